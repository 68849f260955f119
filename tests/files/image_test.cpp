// Image readers and writers: Netpbm, the predictive format, PNG (against
// pixels decoded by other tools), comments, custom and built mipmaps.
#include "files/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string fixture(const std::string& name) {
  std::string bytes = read_file(std::string(DUNERIG_FIXTURES) + "/images/" + name);
  EXPECT_NE(bytes, "<none>") << name;
  return bytes;
}

Bytes to_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes level0(const Image& image) {
  // Only the first width·height·channels bytes are level 0, and the rest of a chain holds the
  // mipmaps; min keeps a short pixel vector from being read past its end.
  size_t n = static_cast<size_t>(image.width) * image.height * image.channels;
  return Bytes(image.pixels.begin(), image.pixels.begin() + std::min(n, image.pixels.size()));
}

// Drops every fourth byte (alpha) of RGBA data.
Bytes rgb_of(const Bytes& rgba) {
  Bytes out;
  for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), &rgba[i], &rgba[i] + 3);
  return out;
}

// Big-endian 16-bit samples from another tool's raw output.
std::vector<uint16_t> samples_of(const std::string& be) {
  std::vector<uint16_t> out;
  // Stopping at i + 1 < size drops a lone trailing byte.
  for (size_t i = 0; i + 1 < be.size(); i += 2) {
    // The first byte is the high half: bytes 0x12 and 0x34 give 0x1234.
    out.push_back(static_cast<uint8_t>(be[i]) << 8 | static_cast<uint8_t>(be[i + 1]));
  }
  return out;
}

// The byte offset of level k in a chain.
size_t level_offset(int width, int height, int channels, int k) {
  size_t offset = 0;
  // Each level halves both sides but never below 1: for 6×4 RGBA, level 1 starts at 96 and level 2
  // at 96 + 24 = 120.
  for (int i = 0; i < k; ++i) {
    offset += static_cast<size_t>(width) * height * channels;
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  return offset;
}

class ImageTest : public TempDataDirs {
 protected:
  // Writes bytes as data file name and reads it with a stream reader.
  bool read_stream(const std::string& bytes, bool (*reader)(DataFile*, Image*), Image* out) {
    write_file(data + "stream.img", bytes);
    DataFile* f = data_open("@stream.img", "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return false;
    bool ok = reader(f, out);
    data_close(f);
    return ok;
  }
};

// ---- Chains and mipmaps ----

TEST(ImageChain, SizesSumEveryLevelDownToOnePixel) {
  struct Case {
    int w, h, channels;
    size_t bytes;
  } cases[] = {
      {4, 2, 4, (8 + 2 + 1) * 4},  // 4×2, 2×1, 1×1
      {1, 1, 3, 3},
      {3, 2, 1, 6 + 1},      // 3×2 halves straight to 1×1
      {5, 1, 1, 5 + 2 + 1},  // 5×1, 2×1, 1×1
      {64, 64, 1, 5461},     // 4096 + 1024 + ... + 1
      {1, 8, 3, (8 + 4 + 2 + 1) * 3},
      {0, 8, 3, 0},
  };
  // The 64×64 grey case sums 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461 over seven levels, and a
  // width of 0 gives no bytes at all.
  for (const Case& c : cases) {
    EXPECT_EQ(image_chain_size(c.w, c.h, c.channels), c.bytes) << c.w << "x" << c.h;
  }
}

Image chain_image(int w, int h, int channels, const Bytes& level_zero) {
  Image image;
  image.width = w;
  image.height = h;
  image.channels = channels;
  image.pixels = level_zero;
  // The rest of the chain is filled with 0xee, so any mipmap byte that build_mipmaps fails to
  // write shows up as 0xee.
  image.pixels.resize(image_chain_size(w, h, channels), 0xee);
  return image;
}

TEST(ImageMipmaps, RgbaChainOfFourByTwo) {
  // Opaque pixels: plain means. Row 0: 0 10 20 30, row 1: 40 50 60 70 (red).
  Bytes level = {0,  1, 2, 255, 10, 1, 2, 255, 20, 1, 2, 255, 30, 1, 2, 255,
                 40, 1, 2, 255, 50, 1, 2, 255, 60, 1, 2, 255, 70, 1, 2, 255};
  Image image = chain_image(4, 2, 4, level);
  build_mipmaps(&image, false);
  // A 4×2 RGBA chain holds 32 + 8 + 4 = 44 bytes, and level 1 starts at byte 32.
  ASSERT_EQ(image.pixels.size(), 44u);
  // 2×1: (0+10+40+50)/4 = 25, (20+30+60+70)/4 = 45; then 1×1: (25+45)/2 = 35.
  Bytes tail(image.pixels.begin() + 32, image.pixels.end());
  EXPECT_EQ(tail, (Bytes{25, 1, 2, 255, 45, 1, 2, 255, 35, 1, 2, 255}));
}

TEST(ImageMipmaps, AlphaWeightsColourAndSetsAlpha) {
  // Three transparent white pixels and one opaque red one.
  Bytes block = {255, 255, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 0};
  // When colour is weighted by alpha only the red pixel counts, so the colour is pure red; the
  // alpha is the mean 255/4 = 63, or with max_alpha the largest value, 255.
  struct Case {
    bool max_alpha;
    Bytes expected;
  } cases[] = {{false, {255, 0, 0, 63}}, {true, {255, 0, 0, 255}}};
  for (const Case& c : cases) {
    Image image = chain_image(2, 2, 4, block);
    build_mipmaps(&image, c.max_alpha);
    // Bytes from 16 on are the single 1×1 level of a 2×2 RGBA chain.
    EXPECT_EQ(Bytes(image.pixels.begin() + 16, image.pixels.end()), c.expected) << c.max_alpha;
  }
}

TEST(ImageMipmaps, AllTransparentAndAllOpaqueBlocksUsePlainMeans) {
  struct Case {
    Bytes block, expected;
  } cases[] = {
      // Alpha sum 0: weighting would divide by zero.
      {{8, 0, 0, 0, 0, 4, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0}, {2, 1, 0, 0}},
      // Alpha sum 1020: the plain mean of 9, 0, 0, 0 truncates to 2.
      {{9, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {2, 0, 0, 255}},
      // Alpha sum 2: weighted by 1, 1, 0, 0 gives (100 + 50) / 2.
      {{100, 0, 0, 1, 50, 0, 0, 1, 7, 0, 0, 0, 7, 0, 0, 0}, {75, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Image image = chain_image(2, 2, 4, c.block);
    build_mipmaps(&image, false);
    EXPECT_EQ(Bytes(image.pixels.begin() + 16, image.pixels.end()), c.expected);
  }
}

TEST(ImageMipmaps, ThinLevelsAverageAlongTheirLength) {
  // A grey column 1×4 and an RGB 3×3 whose 2×2 block mean truncates.
  Image column = chain_image(1, 4, 1, {10, 21, 30, 41});
  // A 1×4 column halves to 1×2 and then 1×1 because the width of 1 can't halve: (10+21)/2 = 15,
  // (30+41)/2 = 35, then (15+35)/2 = 25.
  build_mipmaps(&column, false);
  EXPECT_EQ(column.pixels, (Bytes{10, 21, 30, 41, 15, 35, 25}));

  // A 3×3 RGB image halves straight to 1×1, so its chain is 27 + 3 bytes.
  Image square = chain_image(3, 3, 3, Bytes(27, 0));
  square.pixels[0] = 1;
  square.pixels[3] = 2;
  square.pixels[9] = 2;
  square.pixels[12] = 2;  // (1 + 2 + 2 + 2) / 4 = 1; the third column and row are dropped
  // The 200 belongs to pixel (2,0), in the dropped third column, so it never reaches the mean.
  square.pixels[6] = 200;
  build_mipmaps(&square, false);
  EXPECT_EQ(Bytes(square.pixels.begin() + 27, square.pixels.end()), (Bytes{1, 0, 0}));
}

// ---- Netpbm ----

TEST_F(ImageTest, PpmMaximumFifteenScalesToFullRange) {
  Image image;
  ASSERT_TRUE(read_stream(
      std::string("P6 2 1 15\n") + char(15) + char(0) + char(7) + char(1) + char(2) + char(3),
      read_pnm, &image));
  EXPECT_EQ(image.channels, 3);
  // Samples scale by 255/15, so 7 becomes 119 and 1 becomes 17; the 1×1 level averages the two
  // pixels, for example (255+17)/2 = 136.
  EXPECT_EQ(image.pixels, (Bytes{255, 0, 119, 17, 34, 51, 136, 17, 85}));  // with the 1×1 level
}

TEST_F(ImageTest, AsciiValuesRescaleTruncateAndClamp) {
  struct Case {
    const char* text;
    Bytes expected;
  } cases[] = {
      // 50 × 255 / 100 = 127.5 truncates; values above the maximum clamp.
      {"P2 3 1 100\n50 # c\n 100 200", {127, 255, 255}},
      // A lone sign is consumed and its value, unreadable, is -1, stored as
      // 0; reading resumes at the next number.
      {"P2 3 1 255\n5 - 9", {5, 0, 9}},
      {"P2 3 1 255\n5 + -9", {5, 0, 0}},
      {"P2 2 1 255\n-4 300", {0, 255}},
  };
  for (const Case& c : cases) {
    Image image;
    // For these PGM reads the pixels hold only width·height bytes, with no mipmap levels.
    ASSERT_TRUE(read_stream(c.text, read_pgm, &image)) << c.text;
    EXPECT_EQ(image.pixels, c.expected) << c.text;
  }
}

TEST_F(ImageTest, NetpbmHeaderErrorsKeepTheirText) {
  struct Case {
    bool ppm;
    std::string text;
    const char* error;
  } cases[] = {
      {true, "P5 1 1 255\n\x01", "Can't parse PPM header"},
      {true, "", "Can't parse PPM header"},
      {true, "P6 x", "Can't get PPM dimensions"},
      {true, "P6 2 -1 255\n", "Can't get PPM dimensions"},
      {true, "P6 2 2\n", "Can't get PPM dimensions"},
      {true, "P3 2 2 0\n", "Can't get PPM dimensions"},
      {true, "P3 2 2 65536\n", "Can't get PPM dimensions"},
      {true, "P6 0 2 255\n", "Can't get PPM dimensions"},
      {true, "P6 100000 100000 255\n", "Can't get PPM dimensions"},
      {false, "P6 1 1 255\n\x01\x02\x03", "Can't parse PGM header"},
      {false, "P5 # only a comment", "Can't get PGM dimensions"},
      {false, "P2 3 # c\n-2 255", "Can't get PGM dimensions"},
  };
  // The PPM reader refuses a P5 stream and the PGM reader a P6 one as header errors; a missing
  // maximum, a maximum of 0 or 65536, a zero or negative size and a 100000×100000 size are
  // dimension errors, and image_error holds the text of the latest failure.
  for (const Case& c : cases) {
    Image image;
    EXPECT_FALSE(read_stream(c.text, c.ppm ? read_pnm : read_pgm, &image)) << c.text;
    EXPECT_STREQ(image_error(), c.error) << c.text;
  }
}

TEST_F(ImageTest, TruncatedBinaryNetpbmFails) {
  Image image;
  // A 2×2 RGB image needs 12 bytes, but only 4 follow the header.
  EXPECT_FALSE(read_stream("P6 2 2 255\n\x01\x02\x03\x04", read_pnm, &image));
  // A maximum of 65535 takes two bytes per sample, so 8 bytes are needed and only 6 are given.
  EXPECT_FALSE(read_stream("P5 2 2 65535\n\x01\x02\x03\x04\x05\x06", read_pgm, &image));
  // A header promising a large image over a few bytes fails without trouble.
  EXPECT_FALSE(read_stream("P6 8000 8000 255\nabc", read_pnm, &image));
}

TEST_F(ImageTest, TextNetpbmWhoseValuesRunOutFails) {
  struct Case {
    bool ppm;
    const char* text;
  } cases[] = {
      // A few bytes of header promising millions of pixels and none of them.
      {true, "P3 313 31313 15"},
      {true, "P3 1 1 255\n1 2"},
      {true, "P3 1 1 255\n1 2 -"},
      {false, "P2 3 1 255\n12"},
      // Stuck on a character no number, comment or space can take: nothing
      // after it can be read.
      {false, "P2 4 1 255\n7 x 9 9"},
      {true, "P3 2 1 255\n1 2 3 4 5 \x01 6"},
  };
  for (const Case& c : cases) {
    Image image;
    EXPECT_FALSE(read_stream(c.text, c.ppm ? read_pnm : read_pgm, &image)) << c.text;
    // Each reader has its own early-end message, which is checked against the kind of stream read.
    EXPECT_STREQ(image_error(), c.ppm ? "PPM pixel data ends early" : "PGM pixel data ends early")
        << c.text;
  }
  // Complete, with comments between the values and none after the last.
  Image image;
  ASSERT_TRUE(read_stream("P3 1 1 255\n1 # red\n2\n# green\n 3", read_pnm, &image));
  EXPECT_EQ(image.pixels, (Bytes{1, 2, 3}));
}

TEST_F(ImageTest, NetpbmFixturesMatchOtherToolsDecoding) {
  struct Case {
    const char* file;
    bool ppm;
    const char* expected;
  } cases[] = {
      {"p6_max15.ppm", true, "p6_max15.rgb"},        // header comments, maximum 15
      {"p3_max15.ppm", true, "p6_max15.rgb"},        // the same pixels in ASCII with a comment
      {"p6_max65535.ppm", true, "p6_max65535.rgb"},  // two bytes per sample
      {"p5_max51.pgm", false, "p5_max51.gray"},     {"p2_max51.pgm", false, "p5_max51.gray"},
  };
  for (const Case& c : cases) {
    Image image;
    ASSERT_TRUE(read_stream(fixture(c.file), c.ppm ? read_pnm : read_pgm, &image)) << c.file;
    EXPECT_EQ(level0(image), to_bytes(fixture(c.expected))) << c.file;
    // PPM results carry a full mipmap chain, while PGM results hold level 0 only.
    EXPECT_EQ(image.pixels.size(), c.ppm ? image_chain_size(image.width, image.height, 3)
                                         : static_cast<size_t>(image.width) * image.height)
        << c.file;
  }
}

// ---- Predictive "J6"/"J7" ----

TEST_F(ImageTest, AllZeroJ6IsBlack) {
  Image image;
  ASSERT_TRUE(
      read_stream("J6\n# zeros\n4 3\n" + std::string(4 * 3 * 3, '\0'), read_image_stream, &image));
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.channels, 3);
  // Stored zeros predict zero everywhere, and every mipmap level averages to zero too.
  EXPECT_EQ(image.pixels, Bytes(image_chain_size(4, 3, 3), 0));
}

// Stored bytes of a 3×2 "J6" image and their decoded values, worked by hand:
// green's (1,1) predicts 250 + 250 - 0, clamped to 255; blue's (1,1)
// predicts 0 + 0 - 200, clamped to 0.
const Bytes j6_stored = {10, 0, 200, 5, 250, 56, 250, 0, 0, 3, 250, 56, 0, 0, 7, 0, 0, 1};
const Bytes j6_decoded = {10, 0, 200, 15, 250, 0, 9, 250, 0, 13, 250, 0, 18, 255, 7, 12, 255, 8};

TEST_F(ImageTest, J6PredictionUsesLeftAboveAndClampedGradient) {
  Image image;
  // The size may share the magic's line, as long as a newline ends the header before the stored
  // bytes.
  std::string bytes = "J6 3 2\n" + std::string(j6_stored.begin(), j6_stored.end());
  ASSERT_TRUE(read_stream(bytes, read_image_stream, &image));
  EXPECT_EQ(level0(image), j6_decoded);
  EXPECT_EQ(image.pixels.size(), image_chain_size(3, 2, 3));
}

TEST_F(ImageTest, PredictiveChannelsAreAddedOrDropped) {
  // J7 2×1: the second pixel adds its stored bytes to the first.
  std::string j7 = "J7 2 1\n" + std::string("\x01\x02\x03\x04\x01\x01\x01\x01", 8);
  Image image;
  // J7 stores four channels, and read_image_stream keeps the first three.
  ASSERT_TRUE(read_stream(j7, read_image_stream, &image));  // three channels
  EXPECT_EQ(level0(image), (Bytes{1, 2, 3, 2, 3, 4}));

  write_file(data + "j7.img", j7);
  // read_rgba keeps the fourth channel as well: 4, then 4 + 1 = 5.
  ASSERT_TRUE(read_rgba("@j7.img", &image));
  EXPECT_EQ(image.channels, 4);
  EXPECT_EQ(level0(image), (Bytes{1, 2, 3, 4, 2, 3, 4, 5}));

  write_file(data + "j6.img", "J6 3 2\n" + std::string(j6_stored.begin(), j6_stored.end()));
  // A three-channel J6 image read through read_rgba gets alpha 0 on every pixel.
  ASSERT_TRUE(read_rgba("@j6.img", &image));
  Bytes with_alpha;
  for (size_t i = 0; i < j6_decoded.size(); i += 3) {
    with_alpha.insert(with_alpha.end(), &j6_decoded[i], &j6_decoded[i] + 3);
    with_alpha.push_back(0);
  }
  EXPECT_EQ(level0(image), with_alpha);
}

TEST_F(ImageTest, BrokenPredictiveAndUnknownStreamsFail) {
  // The cases are: too few pixel bytes for 2×2, a size that isn't a number, a negative width, the
  // unknown magic J9, and a GIF header.
  const char* cases[] = {"J6 2 2\n\x01\x02", "J7 x", "J6 -3 2\n", "J9 1 1\n\x01\x02\x03", "GIF89a"};
  for (const char* text : cases) {
    Image image;
    EXPECT_FALSE(read_stream(text, read_image_stream, &image)) << text;
  }
}

// ---- PNG ----

struct PngCase {
  const char* file;
  const char* expected;  // RGBA bytes decoded by ImageMagick and checked against netpbm
  // channels is what read_png reports: 3 for the fixtures without alpha or transparency, and 4 for
  // the others.
  int channels;
};

const PngCase png_cases[] = {
    {"palette.png", "palette.rgba", 3},     {"gray2.png", "gray2.rgba", 3},
    {"grayalpha.png", "grayalpha.rgba", 4}, {"trns_palette.png", "trns_palette.rgba", 4},
    {"trns_rgb.png", "trns_rgb.rgba", 4},   {"interlaced.png", "interlaced.rgba", 4},
    {"text.png", "text.rgba", 3},
};

TEST_F(ImageTest, PngFixturesMatchOtherToolsDecoding) {
  for (const PngCase& c : png_cases) {
    write_file(data + c.file, fixture(c.file));
    std::string name = std::string("@") + c.file;
    Bytes rgba = to_bytes(fixture(c.expected));
    Image image;
    ASSERT_TRUE(read_png(name.c_str(), &image)) << c.file << ": " << image_error();
    EXPECT_EQ(image.channels, c.channels) << c.file;
    // Three-channel results are compared with the alpha dropped from the reference RGBA.
    EXPECT_EQ(level0(image), c.channels == 4 ? rgba : rgb_of(rgba)) << c.file;
    EXPECT_EQ(image.pixels.size(), image_chain_size(image.width, image.height, c.channels));

    Image four;
    // read_rgba returns four channels for every fixture, matching the reference including alpha.
    ASSERT_TRUE(read_rgba(name.c_str(), &four)) << c.file;
    EXPECT_EQ(four.channels, 4);
    EXPECT_EQ(level0(four), rgba) << c.file;
  }
}

TEST_F(ImageTest, SixteenBitPngStripsToTheHighByte) {
  write_file(data + "rgb16.png", fixture("rgb16.png"));
  std::vector<uint16_t> samples = samples_of(fixture("rgb16.rgb16"));
  Bytes high;
  // Only the high byte of each 16-bit sample survives, so 0x1234 is read as 0x12.
  for (uint16_t s : samples) high.push_back(s >> 8);
  Image image;
  ASSERT_TRUE(read_png("@rgb16.png", &image));
  EXPECT_EQ(image.channels, 3);
  EXPECT_EQ(level0(image), high);
}

TEST_F(ImageTest, Gray16ReaderDeliversSamplesAndWidensEightBits) {
  struct Case {
    const char* file;
    // std::function lets each case hold a different lambda, and the expected samples are read only
    // when the case runs.
    std::function<std::vector<uint16_t>()> expected;
  } cases[] = {
      {"gray16.png", [] { return samples_of(fixture("gray16.gray16")); }},
      // Two-bit grey expands to 8 bits, then v × 257.
      {"gray2.png",
       [] {
         std::vector<uint16_t> out;
         // Multiplying by 257 repeats the byte in both halves: 0x55 becomes 0x5555.
         for (char v : fixture("gray2.gray")) out.push_back(static_cast<uint8_t>(v) * 257);
         return out;
       }},
      // Grey with alpha: the alpha is dropped.
      {"grayalpha.png",
       [] {
         std::vector<uint16_t> out;
         for (char v : fixture("grayalpha.gray")) out.push_back(static_cast<uint8_t>(v) * 257);
         return out;
       }},
  };
  for (const Case& c : cases) {
    write_file(data + c.file, fixture(c.file));
    std::vector<uint16_t> samples;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png_gray16((std::string("@") + c.file).c_str(), &samples, &w, &h)) << c.file;
    EXPECT_EQ(samples, c.expected()) << c.file;
    EXPECT_EQ(samples.size(), static_cast<size_t>(w) * h) << c.file;
  }
}

TEST_F(ImageTest, Gray16ReaderTurnsColourToGreySilently) {
  // Palette, palette and RGB with transparency, interlaced RGBA: all 7 × 5.
  for (const char* file : {"palette.png", "trns_palette.png", "trns_rgb.png", "interlaced.png"}) {
    write_file(data + file, fixture(file));
    // Clearing first means any message found afterwards can only come from this read.
    messages_clear();
    std::vector<uint16_t> samples;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png_gray16((std::string("@") + file).c_str(), &samples, &w, &h)) << file;
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    ASSERT_EQ(samples.size(), 35u);
    // Eight-bit grey widened: both bytes of every sample are equal.
    for (uint16_t s : samples) EXPECT_EQ(s >> 8, s & 0xff) << file;
    EXPECT_STREQ(message_recent(0), "") << file;
  }
}

TEST_F(ImageTest, WrittenPngsReadBackExactly) {
  // RGB rows arrive bottom-up: row 0 of the buffer is the image's last row.
  const int w = 3, h = 2;
  Bytes bottom_up = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // A name with a subdirectory is written under the home directory, and the subdirectory is
  // created there.
  ASSERT_TRUE(write_png_rgb("@shots/shot.png", bottom_up.data(), w, h));
  Image image;
  ASSERT_TRUE(read_png("@shots/shot.png", &image));
  EXPECT_EQ(image.width, w);
  EXPECT_EQ(image.height, h);
  EXPECT_EQ(image.channels, 3);
  // Buffer row 0 (bytes 1 to 9) is the bottom row, so it comes last when the image is read back.
  EXPECT_EQ(level0(image), (Bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_NE(read_file(home + "shots/shot.png"), "<none>");  // written into the home directory

  // Values at both ends and around byte boundaries check that both bytes of each sample survive
  // the round trip.
  std::vector<uint16_t> heights = {0, 1, 255, 256, 0x1234, 0xfedc, 65535, 32768};
  ASSERT_TRUE(write_png_gray16("@maps/height.png", heights.data(), 4, 2));
  std::vector<uint16_t> back;
  int bw = 0, bh = 0;
  ASSERT_TRUE(read_png_gray16("@maps/height.png", &back, &bw, &bh));
  EXPECT_EQ(bw, 4);
  EXPECT_EQ(bh, 2);
  EXPECT_EQ(back, heights);
}

TEST_F(ImageTest, CommentJoinsTextChunksInFileOrderThenTheSidecar) {
  write_file(data + "text.png", fixture("text.png"));
  Image image;
  ASSERT_TRUE(read_png("@text.png", &image));
  // Two tEXt chunks before the pixels, a zTXt and a tEXt after them.
  EXPECT_EQ(image.comment, "First text|Someone|Packed words|after the pixels");
  // A sidecar file named after the image plus ".info" is appended to the comment as it stands,
  // with no separator.
  write_file(data + "text.png.info", "sidecar\nlines\n");
  ASSERT_TRUE(read_png("@text.png", &image));
  EXPECT_EQ(image.comment, "First text|Someone|Packed words|after the pixelssidecar\nlines\n");
}

TEST_F(ImageTest, MaxAlphaTagKeepsTheLargestAlpha) {
  write_file(data + "ga.png", fixture("grayalpha.png"));
  Image plain, tagged;
  ASSERT_TRUE(read_png("@ga.png", &plain));
  // The [mip_max_alpha] tag in the sidecar changes only the mipmap alpha, from the mean of the
  // block to its largest value.
  write_file(data + "ga.png.info", "[mip_max_alpha]");
  ASSERT_TRUE(read_png("@ga.png", &tagged));
  ASSERT_EQ(plain.width, 6);
  EXPECT_EQ(level0(plain), level0(tagged));
  // Level 1 pixel 0 covers level-0 pixels (0,0), (1,0), (0,1), (1,1).
  auto alpha = [](const Image& im, size_t pixel) { return im.pixels[pixel * 4 + 3]; };
  int a[4] = {alpha(plain, 0), alpha(plain, 1), alpha(plain, 6), alpha(plain, 7)};
  // Level 1 of the 6×4 RGBA chain starts at byte 96, which is pixel 24.
  size_t first = level_offset(6, 4, 4, 1) / 4;
  EXPECT_EQ(alpha(tagged, first), *std::max_element(a, a + 4));
  EXPECT_EQ(alpha(plain, first), (a[0] + a[1] + a[2] + a[3]) / 4);
  // The fixture's first 2×2 block has unequal alphas, so the two rules must give different
  // results.
  EXPECT_NE(alpha(plain, first), alpha(tagged, first));
}

// An RGB image whose pixel (x, y) is (x, y, 7), written bottom-up.
void write_position_png(const char* name, int w, int h) {
  Bytes pixels;
  // Rows are emitted from y = h − 1 down to 0 because write_png_rgb takes rows bottom-up, so row y
  // of the file has green equal to y.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 7});
  }
  ASSERT_TRUE(write_png_rgb(name, pixels.data(), w, h));
}

TEST_F(ImageTest, CustomMipmapsComeFromBelowLevelZero) {
  write_position_png("@custom.png", 64, 96);
  // The sidecar goes under the home directory, beside the file the writer just put there.
  write_file(home + "custom.png.info", "[mip_custom]");
  Image image;
  // With [mip_custom] a 64×96 file reads as 64×64: level 0 is the top 64 rows, and the smaller
  // levels are copied from the 32 rows below.
  ASSERT_TRUE(read_png("@custom.png", &image));
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 64);
  ASSERT_EQ(image.pixels.size(), image_chain_size(64, 64, 3));
  // Where each level's top-left corner sits in the file: level 1 below level
  // 0, level 2 beside level 1 (which reached the bottom), then stacked down.
  const int corner[7][2] = {{0, 0}, {0, 64}, {32, 64}, {32, 80}, {32, 88}, {32, 92}, {32, 94}};
  // Each pixel's red and green give its place in the file, so every level shows where it was
  // copied from; at level 3, pixel (1,2) must read (33,82).
  for (int k = 0, size = 64; k < 7; ++k, size /= 2) {
    size_t at = level_offset(64, 64, 3, k);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const uint8_t* p = &image.pixels[at + (static_cast<size_t>(y) * size + x) * 3];
        ASSERT_EQ(p[0], corner[k][0] + x) << "level " << k;
        ASSERT_EQ(p[1], corner[k][1] + y) << "level " << k;
      }
    }
  }
}

TEST_F(ImageTest, CustomMipmapsWithABadHeightWarnAndAreBuilt) {
  // A height of 96 = 64 + 32 fits the custom layout and 100 doesn't, so the custom levels are
  // refused with a warning and the mipmaps are built from the full 64×100 image.
  write_position_png("@odd.png", 64, 100);
  write_file(home + "odd.png.info", "[mip_custom]");
  messages_clear();
  Image image;
  ASSERT_TRUE(read_png("@odd.png", &image));
  EXPECT_STREQ(message_recent(0), "Warning: Invalid height for custom MIP map in '@odd.png'");
  EXPECT_EQ(image.height, 100);
  // The height stays 100, and the chain is sized for the whole 64×100 image.
  ASSERT_EQ(image.pixels.size(), image_chain_size(64, 100, 3));
  size_t level1 = level_offset(64, 100, 3, 1);
  EXPECT_EQ(image.pixels[level1 + 3 * 5 + 0], 10);      // (10 + 11 + 10 + 11) / 4
  EXPECT_EQ(image.pixels[level1 + 32 * 3 * 2 + 1], 4);  // row 2 averages rows 4 and 5
}

TEST_F(ImageTest, PngsAreFoundAsGzipAndArchiveMembers) {
  // The ".gz" file is found under its name without the suffix.
  write_file(data + "pics/inter.png.gz", fixture("interlaced_member.png.gz"));
  std::string png = fixture("palette.png");
  // A one-member archive: the index line "<size> name", the "-" end line, the member's bytes, then
  // trailing bytes that belong to no member.
  write_file(data + "pack.saf", std::to_string(png.size()) + " art/pal.png\n-\n" + png + "tail");
  Image image;
  ASSERT_TRUE(read_png("@pics/inter.png", &image));
  EXPECT_EQ(level0(image), to_bytes(fixture("interlaced.rgba")));
  // The lookup of "art/PAL.png" finds the member stored as "art/pal.png", despite the different
  // case.
  ASSERT_TRUE(read_png("@art/PAL.png", &image));
  EXPECT_EQ(level0(image), rgb_of(to_bytes(fixture("palette.rgba"))));
}

// Rewrites the IHDR size of a PNG (and its CRC).
std::string with_size(std::string png, uint32_t w, uint32_t h) {
  // IHDR's width and height are big-endian at bytes 16 to 23, after the 8-byte signature and the
  // chunk's length and type fields.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  // The CRC covers the chunk type and its 13 data bytes (17 bytes from offset 12) and is stored
  // right after them, at byte 29.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

TEST_F(ImageTest, BrokenPngsFailCleanly) {
  std::string good = fixture("palette.png");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"signature", "\x89PNG\r\n\x1a\x0b" + good.substr(8)},
      {"cut in the pixels", good.substr(0, good.find("IDAT") + 20)},
      {"huge", with_size(good, 100000, 100000)},
      {"taller than its data", with_size(good, 7, 50000)},
  };
  // Each broken file must be refused by all three readers, not only by read_png.
  for (const Case& c : cases) {
    write_file(data + "bad.png", c.bytes);
    Image image;
    EXPECT_FALSE(read_png("@bad.png", &image)) << c.name;
    EXPECT_FALSE(read_rgba("@bad.png", &image)) << c.name;
    std::vector<uint16_t> samples;
    int w, h;
    EXPECT_FALSE(read_png_gray16("@bad.png", &samples, &w, &h)) << c.name;
  }
  Image image;
  // A file found in no directory fails as well.
  EXPECT_FALSE(read_png("@missing.png", &image));
}

}  // namespace
