// The texture layer with a recording backend instead of GL: the cache and its
// generations, case mismatches, power-of-two resampling, the detail skip,
// repeat flags, animations and their errors, variant lists and CPU images.
#include "files/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/font.h"
#include "files/image.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the recording backend holds for each live texture.
struct FakeTexture {
  // Size and channel count of level 0 as given at creation; the replace callback checks later
  // uploads against them.
  int w = 0, h = 0, channels = 0;
  bool repeat_s = false, repeat_t = false;
  // A copy of the whole uploaded mip chain, image_chain_size bytes long, so tests can compare
  // pixels after the caller's buffer is gone.
  Bytes chain;
  // Counts replace calls, so a test can see that an unchanged animation step caused no upload.
  int replaced = 0;
};

// Keyed by handle; the destroy callback erases the entry, so count() tells whether a texture is
// still alive.
std::map<TextureHandle, FakeTexture> fake_textures;
// Starts at 1 because the tests treat handle 0 as failure; each create takes the current value and
// advances it.
TextureHandle fake_next = 1;
int fake_created = 0, fake_destroyed = 0;

// The three callbacks are, by their bodies, create, replace in place and destroy.
const TextureBackend fake_backend = {
    [](const uint8_t* chain, int w, int h, int channels, bool repeat_s, bool repeat_t) {
      FakeTexture t{w,        h,        channels,
                    repeat_s, repeat_t, Bytes(chain, chain + image_chain_size(w, h, channels)),
                    0};
      fake_created++;
      fake_textures[fake_next] = t;
      return fake_next++;
    },
    [](TextureHandle id, const uint8_t* chain, int w, int h, int channels) {
      // at() throws for a handle that was never made or was already destroyed, so a stray replace
      // fails the test.
      FakeTexture& t = fake_textures.at(id);
      EXPECT_EQ(t.w, w);
      EXPECT_EQ(t.h, h);
      EXPECT_EQ(t.channels, channels);
      t.chain.assign(chain, chain + image_chain_size(w, h, channels));
      t.replaced++;
    },
    [](TextureHandle id) {
      // erase returns 0 when the handle is gone, which turns a second delete into a test failure
      // instead of a silent no-op.
      EXPECT_EQ(fake_textures.erase(id), 1u) << "deleting texture " << id << " twice";
      fake_destroyed++;
    },
};

// A binary PPM whose pixel (x, y) is (x, y, seed) (each mod 256).
std::string ppm(int w, int h, int seed = 0) {
  // Binary RGB header with a maximum value of 255; the red and green bytes give each pixel's own
  // coordinates, which lets resampling tests check where a pixel came from.
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // The char cast keeps the value mod 256, so at x = 300 the byte is 44.
      s += static_cast<char>(x);
      s += static_cast<char>(y);
      s += static_cast<char>(seed);
    }
  }
  return s;
}

// A "J7" image of RGBA pixels: each byte stored as its difference from the
// predictor (left, above, or left + above - above-left clamped).
std::string j7_encode(int w, int h, const Bytes& rgba) {
  // Unlike the PPM header there is no maximum value line; the bytes begin right after the size
  // line.
  std::string s = "J7\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  // Four bytes per pixel, row-major; the size_t cast keeps large offsets from overflowing int.
  auto at = [&](int x, int y, int c) { return rgba[(static_cast<size_t>(y) * w + x) * 4 + c]; };
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      for (int c = 0; c < 4; c++) {
        int prediction = 0;
        // First row predicts from the left (0 at the corner), first column from above, elsewhere
        // the gradient: left 10, above 20, above-left 5 predicts 25; left 200, above 200,
        // above-left 50 gives 350, clamped to 255.
        if (y == 0) {
          prediction = x > 0 ? at(x - 1, y, c) : 0;
        } else if (x == 0) {
          prediction = at(x, y - 1, c);
        } else {
          prediction = std::clamp(at(x - 1, y, c) + at(x, y - 1, c) - at(x - 1, y - 1, c), 0, 255);
        }
        // The difference wraps mod 256 in the char cast: a value of 10 predicted as 20 is stored
        // as byte 246.
        s += static_cast<char>(at(x, y, c) - prediction);
      }
    }
  }
  return s;
}

// A "J7" frame of one colour.
std::string j7_solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Bytes rgba;
  // w * h pixels of the same four bytes.
  for (int i = 0; i < w * h; i++) rgba.insert(rgba.end(), {r, g, b, a});
  return j7_encode(w, h, rgba);
}

// The number of recent messages that contain text.
int messages_containing(const std::string& text) {
  int n = 0;
  // Stops at the first empty line, which the loop treats as the end of the recorded messages.
  for (int i = 0; i < message_log_lines; i++) {
    std::string line = message_recent(i);
    if (line.empty()) break;
    if (line.find(text) != std::string::npos) n++;
  }
  return n;
}

class TextureTest : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("KWIL_LOGFILE", (root + "/log.txt").c_str(), 1);
    fake_textures.clear();
    fake_created = fake_destroyed = 0;
    // texture_load returns 0 without both a backend and a context, as a later test shows, so both
    // are set before each test.
    texture_backend_set(&fake_backend);
    gl_context_set(true);
    // Emptied so no texture or image from an earlier test can be found by name.
    texture_cache_clear();
    // texture_detail and debug_level are globals that tests change; both are reset here and again
    // in TearDown.
    texture_detail = 0;
    debug_level = 0;
    messages_clear();
  }
  void TearDown() override {
    // Cleared while the fake backend is still installed, so any deletes the clear makes are
    // recorded by it.
    texture_cache_clear();
    texture_backend_set(nullptr);
    gl_context_set(false);
    texture_detail = 0;
    debug_level = 0;
    TempDataDirs::TearDown();
  }
  // Writes into the temporary data directory; tests then request the file with an "@" prefix.
  void put(const std::string& name, const std::string& bytes) { write_file(data + name, bytes); }
  const FakeTexture& fake(TextureHandle t) { return fake_textures.at(t); }
};

// Only the first request is exact; each mismatched spelling warns again, while a later exact
// spelling adds no warning, and all requests share one backend texture.
TEST_F(TextureTest, CaseMismatchFindsTheSameTextureAndWarnsOnEveryRequest) {
  put("a.ppm", ppm(4, 4));
  TextureHandle t = texture_load("@a.ppm");
  ASSERT_NE(t, 0u);
  EXPECT_EQ(messages_containing("case mismatch"), 0);
  EXPECT_EQ(texture_load("@A.ppm"), t);
  EXPECT_EQ(messages_containing("Warning: case mismatch on '@A.ppm'"), 1);
  EXPECT_EQ(texture_load("@A.PPM"), t);
  EXPECT_EQ(messages_containing("Warning: case mismatch on"), 2);
  EXPECT_EQ(texture_load("@a.ppm"), t);
  EXPECT_EQ(messages_containing("Warning: case mismatch on"), 2);
  EXPECT_EQ(fake_created, 1);
  // The cache keeps the spelling of the first load.
  EXPECT_STREQ(texture_name(t), "@a.ppm");
}

// Sides are raised to the next power of two: 100 x 50 becomes 128 x 64.
TEST_F(TextureTest, NonPowerOfTwoIsResampledByNearestNeighbourWithAWarning) {
  put("odd.ppm", ppm(100, 50));
  TextureHandle t = texture_load("@odd.ppm");
  ASSERT_NE(t, 0u);
  EXPECT_EQ(messages_containing("Warning: Non power of 2 texture '@odd.ppm'"), 1);
  const FakeTexture& f = fake(t);
  ASSERT_EQ(f.w, 128);
  ASSERT_EQ(f.h, 64);
  ASSERT_EQ(f.channels, 3);
  ASSERT_EQ(f.chain.size(), image_chain_size(128, 64, 3));
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 128; x++) {
      const uint8_t* p = &f.chain[(static_cast<size_t>(y) * 128 + x) * 3];
      // Nearest neighbour takes source x = x * 100 / 128: x = 64 reads column 50, x = 127 reads
      // column 99.
      ASSERT_EQ(p[0], x * 100 / 128) << x << "," << y;
      ASSERT_EQ(p[1], y * 50 / 64) << x << "," << y;
    }
  }
  // The rebuilt chain's last level is the mean of everything, not a copy of level 0.
  Image expect;
  expect.width = 128;
  expect.height = 64;
  expect.channels = 3;
  // Only level 0 is copied; the resize then leaves room for the rest of the chain for
  // build_mipmaps to fill.
  expect.pixels.assign(f.chain.begin(), f.chain.begin() + 128 * 64 * 3);
  expect.pixels.resize(image_chain_size(128, 64, 3));
  build_mipmaps(&expect, false);
  EXPECT_EQ(f.chain, expect.pixels);
  // texture_bytes counts the full uploaded chain, not only level 0.
  EXPECT_EQ(texture_bytes, image_chain_size(128, 64, 3));

  // 64 x 32 is already a power of two on both sides, so no warning is expected.
  put("even.ppm", ppm(64, 32));
  messages_clear();
  EXPECT_NE(texture_load("@even.ppm"), 0u);
  EXPECT_EQ(messages_containing("Non power of 2"), 0);
}

// The cases fit a rule that drops up to texture_detail levels while both sides exceed 128: 1024
// square drops two to 256; 256 x 128 drops none; 512 x 256 stops after one at 256 x 128 though
// detail is 4; a "!" name or detail 0 drops none.
TEST_F(TextureTest, DetailSkipDropsLevelsOnlyAbove128AndNeverForBangNames) {
  struct Case {
    const char* request;
    const char* file;
    int w, h, detail;
    int expect_w, expect_h, skipped;
  } cases[] = {
      {"@big.ppm", "big.ppm", 1024, 1024, 2, 256, 256, 2},
      {"@wide.ppm", "wide.ppm", 256, 128, 2, 256, 128, 0},
      {"@tall.ppm", "tall.ppm", 512, 256, 4, 256, 128, 1},
      {"!@full.ppm", "full.ppm", 1024, 1024, 2, 1024, 1024, 0},
      {"@none.ppm", "none.ppm", 512, 512, 0, 512, 512, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Seed 7 makes the blue channel nonzero, so the chain comparison checks every channel.
    put(c.file, ppm(c.w, c.h, 7));
    texture_detail = c.detail;
    TextureHandle t = texture_load(c.request);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(fake(t).w, c.expect_w);
    EXPECT_EQ(fake(t).h, c.expect_h);
    // The uploaded chain is the tail of the file's own chain.
    DataFile* f = data_open((std::string("@") + c.file).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Image full;
    ASSERT_TRUE(read_pnm(f, &full));
    data_close(f);
    // The bytes of the skipped levels: for the 1024 case, the 1024 chain size minus the 256 chain
    // size.
    size_t offset = full.pixels.size() - image_chain_size(c.expect_w, c.expect_h, 3);
    EXPECT_EQ(offset == 0, c.skipped == 0);
    // A skip must upload the unchanged tail of the file's chain, not a resampled copy.
    EXPECT_TRUE(fake(t).chain == Bytes(full.pixels.begin() + offset, full.pixels.end()));
  }
  // "!" names are cached without the mark.
  EXPECT_STREQ(texture_name(texture_load("@full.ppm")), "@full.ppm");
}

// The cases show that only a dash-led "-hrepeat", "-vrepeat" or "-repeat" just before the
// extension sets the flags; "-repeatx" and a bare "hrepeat" set none.
TEST_F(TextureTest, RepeatFlagsComeFromTheName) {
  struct Case {
    const char* name;
    bool repeat_s, repeat_t;
  } cases[] = {
      {"plain.ppm", false, false},       {"wall-hrepeat.ppm", true, false},
      {"pole-vrepeat.ppm", false, true}, {"grass-repeat.ppm", true, true},
      {"x-repeatx.ppm", false, false},   {"hrepeat.ppm", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 2 x 2 is the smallest power-of-two image that still gives a mip chain.
    put(c.name, ppm(2, 2));
    TextureHandle t = texture_load((std::string("@") + c.name).c_str());
    ASSERT_NE(t, 0u);
    EXPECT_EQ(fake(t).repeat_s, c.repeat_s);
    EXPECT_EQ(fake(t).repeat_t, c.repeat_t);
  }
}

TEST_F(TextureTest, PngAndPredictiveFilesLoadWithTheirChannels) {
  Bytes rgb(4 * 4 * 3, 200);
  // write_png_rgb takes an "@" data name, so the PNG lands beside the other test files.
  ASSERT_TRUE(write_png_rgb("@shot.png", rgb.data(), 4, 4));
  put("solid.j7", j7_solid(4, 4, 10, 20, 30, 40));
  TextureHandle png = texture_load("@shot.png");
  TextureHandle j7 = texture_load("@solid.j7");
  ASSERT_NE(png, 0u);
  ASSERT_NE(j7, 0u);
  EXPECT_EQ(fake(png).channels, 3);
  EXPECT_EQ(fake(png).chain[0], 200);
  EXPECT_EQ(fake(j7).channels, 4);
  // A solid image averages to itself, so the last four bytes, the 1 x 1 level, still hold the
  // colour.
  EXPECT_EQ(Bytes(fake(j7).chain.end() - 4, fake(j7).chain.end()), (Bytes{10, 20, 30, 40}));

  put("junk.png", "not an image at all");
  EXPECT_EQ(texture_load("@junk.png"), 0u);
  EXPECT_EQ(texture_load("@missing.png"), 0u);
  // A missing file is silent at debug_level 0 and reported once it is 1.
  EXPECT_EQ(messages_containing("Can't open texture"), 0);
  debug_level = 1;
  EXPECT_EQ(texture_load("@missing.png"), 0u);
  EXPECT_EQ(messages_containing("Can't open texture \"@missing.png\""), 1);
}

// With no context, or no backend, nothing reaches the backend, yet image_load still decodes,
// resamples to 128 x 64 and expands RGB to four channels.
TEST_F(TextureTest, NothingIsUploadedWithoutAContextButImagesStillLoad) {
  put("odd.ppm", ppm(100, 50));
  gl_context_set(false);
  EXPECT_EQ(texture_load("@odd.ppm"), 0u);
  gl_context_set(true);
  texture_backend_set(nullptr);
  EXPECT_EQ(texture_load("@odd.ppm"), 0u);
  EXPECT_EQ(texture_create(Bytes(4, 0).data(), 1, 1, 4, false, false), 0u);
  EXPECT_EQ(fake_created, 0);

  const Image* image = image_load("@odd.ppm");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 128);
  EXPECT_EQ(image->height, 64);
  EXPECT_EQ(image->channels, 4);
  ASSERT_EQ(image->pixels.size(), image_chain_size(128, 64, 4));
  EXPECT_EQ(image->pixels[127 * 4 + 0], 99);  // nearest of x = 127
  EXPECT_EQ(image->pixels[3], 255);           // RGB gains opaque alpha
  // The image cache also matches names regardless of case and warns just like texture_load.
  EXPECT_EQ(image_load("@ODD.ppm"), image);
  EXPECT_EQ(messages_containing("Warning: case mismatch on '@ODD.ppm'"), 1);
  EXPECT_EQ(image_load("@missing.ppm"), nullptr);

  put("big.ppm", ppm(512, 512));
  texture_detail = 1;
  // texture_detail also halves images: 512 with detail 1 gives 256, and the "!" name keeps 512.
  EXPECT_EQ(image_load("@big.ppm")->width, 256);
  put("bigfull.ppm", ppm(512, 512));
  EXPECT_EQ(image_load("!@bigfull.ppm")->width, 512);
}

TEST_F(TextureTest, PurgeDeletesWhatTheNewGenerationDidNotRequest) {
  put("hud.ppm", ppm(2, 2));
  put("old.ppm", ppm(4, 4));
  put("kept.ppm", ppm(8, 8));
  // Header fields, as the .seq cases use them: step count, image count, ticks per step, loop flag;
  // the next line lists the image index of each step.
  put("seq.seq", "ANIM1 1 1 4 1\n0\n" + j7_solid(2, 2, 1, 2, 3, 4));
  TextureHandle hud = texture_load("@hud.ppm");  // generation 0: permanent
  const Image* hud_image = image_load("@hud.ppm");

  // Textures loaded before the first new generation belong to generation 0 and are never purged.
  texture_generation_next();
  TextureHandle old = texture_load("@old.ppm");
  TextureHandle kept = texture_load("@kept.ppm");
  TextureHandle anim = texture_load("@seq.seq");
  ASSERT_TRUE(old && kept && anim && hud);
  ASSERT_NE(image_load("@old.ppm"), nullptr);
  ASSERT_NE(image_load("@kept.ppm"), nullptr);

  texture_generation_next();
  // A new generation restarts texture_bytes, which then counts only textures requested in it.
  EXPECT_EQ(texture_bytes, 0u);
  EXPECT_EQ(texture_load("@kept.ppm"), kept);
  EXPECT_EQ(texture_bytes, image_chain_size(8, 8, 3));  // its bytes count again
  EXPECT_EQ(texture_load("@hud.ppm"), hud);
  EXPECT_EQ(texture_bytes, image_chain_size(8, 8, 3));  // permanent ones are not recounted
  const Image* kept_image = image_load("@kept.ppm");
  debug_level = 1;
  // Purge deletes textures not requested in the current generation, here old and anim, with their
  // images; debug_level 1 makes it log each deletion.
  texture_purge();

  EXPECT_EQ(fake_textures.count(old), 0u);
  EXPECT_EQ(fake_textures.count(anim), 0u);
  EXPECT_EQ(fake_textures.count(kept), 1u);
  EXPECT_EQ(fake_textures.count(hud), 1u);
  EXPECT_EQ(texture_name(old), nullptr);
  EXPECT_STREQ(texture_name(kept), "@kept.ppm");
  // Two handles go: the plain texture and the animation.
  EXPECT_EQ(messages_containing("deleting tid"), 2);
  EXPECT_EQ(messages_containing("(@old.ppm)"), 1);
  EXPECT_EQ(messages_containing("deleting image @old.ppm"), 1);
  EXPECT_EQ(messages_containing("deleting anim 0 for tid"), 1);
  EXPECT_EQ(image_load("@kept.ppm"), kept_image);
  EXPECT_EQ(image_load("@hud.ppm"), hud_image);
  // The purged texture loads afresh when asked for again.
  TextureHandle again = texture_load("@old.ppm");
  EXPECT_NE(again, 0u);
  // A fresh load gets a new handle because the fake never reuses numbers.
  EXPECT_NE(again, old);
}

TEST_F(TextureTest, ReleaseDeletesOnlyTexturesMadeOutsideTheCache) {
  put("cached.ppm", ppm(2, 2));
  TextureHandle cached = texture_load("@cached.ppm");
  // A full 4 x 4 RGBA chain filled with 9s, made outside the cache.
  Bytes chain(image_chain_size(4, 4, 4), 9);
  TextureHandle direct = texture_create(chain.data(), 4, 4, 4, false, false);
  ASSERT_TRUE(cached && direct);
  texture_release(cached);
  texture_release(direct);
  // Release of an already deleted direct texture, and of handle 0, must not reach the destroy
  // callback again.
  texture_release(direct);  // a second release finds nothing to delete
  texture_release(0);
  EXPECT_EQ(fake_textures.count(cached), 1u);
  EXPECT_EQ(fake_textures.count(direct), 0u);
  // Only the direct texture was destroyed, and only once.
  EXPECT_EQ(fake_destroyed, 1);
  EXPECT_EQ(texture_load("@cached.ppm"), cached);
}

// Three frames of distinct reds, each step 4 ticks long.
std::string three_step_seq(bool loop) {
  // Three steps, three images, 4 ticks a step; the step list "0 1 2" shows images in order, with
  // reds 10, 20 and 30.
  return std::string("ANIM1 3 3 4 ") + (loop ? "1" : "0") + "\n0 1 2\n" +
         j7_solid(2, 2, 10, 0, 0, 255) + j7_solid(2, 2, 20, 0, 0, 255) +
         j7_solid(2, 2, 30, 0, 0, 255);
}

// Step is tick / 4: 3 stays at step 0, 4 gives step 1, 11 step 2; 12 is step 3, where the one-shot
// holds the last image and the loop wraps to 3 mod 3 = 0; 1000 is step 250, 250 mod 3 = 1, red 20;
// a negative tick shows the first image.
TEST_F(TextureTest, AnimationsStepByTicksAndStopOnTheLastStepUnlessLooping) {
  put("once.seq", three_step_seq(false));
  put("loop.seq", three_step_seq(true));
  TextureHandle once = texture_load("@once.seq");
  TextureHandle loop = texture_load("@loop.seq");
  ASSERT_TRUE(once && loop);
  EXPECT_EQ(fake(once).chain[0], 10);
  struct Step {
    int64_t tick;
    int once_red, loop_red;
  } steps[] = {
      {0, 10, 10},  {3, 10, 10},  {4, 20, 20},    {11, 30, 30},
      {12, 30, 10}, {20, 30, 30}, {1000, 30, 20}, {-5, 10, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tick);
    anim_update(s.tick);
    EXPECT_EQ(fake(once).chain[0], s.once_red);
    EXPECT_EQ(fake(loop).chain[0], s.loop_red);
  }
  // Uploads happen only when the step changes.
  anim_update(0);
  // Back at step 0; ticks 1 and 2 stay in it, so the replace count must not move.
  int replaced = fake(once).replaced;
  anim_update(1);
  anim_update(2);
  EXPECT_EQ(fake(once).replaced, replaced);

  // Paused, it keeps its frame; started again, it counts from the new tick.
  anim_pause(once);
  // Tick 8 would be step 2, but a paused animation keeps its image.
  anim_update(8);
  EXPECT_EQ(fake(once).chain[0], 10);
  // Counting restarts at 100: tick 105 is step 1 (red 20), tick 200 is step 25, held at the last
  // image since this one does not loop.
  anim_start(once, 100);
  anim_update(105);
  EXPECT_EQ(fake(once).chain[0], 20);
  anim_update(200);
  EXPECT_EQ(fake(once).chain[0], 30);
}

TEST_F(TextureTest, BadSeqFilesAreRejectedWithTheirMessage) {
  // An RGB picture mixed with RGBA J7 frames triggers the depth check.
  Bytes rgb(2 * 2 * 3, 50);
  ASSERT_TRUE(write_png_rgb("@rgb.png", rgb.data(), 2, 2));
  std::string frame = j7_solid(2, 2, 1, 2, 3, 4);
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"no steps", "ANIM1 0 1 4 0\n", "Bad .seq header"},
      {"no images", "ANIM1 1 0 4 0\n0\n", "Bad .seq header"},
      {"short header", "ANIM1 1 1\n", "Bad .seq header"},
      {"index past the images", "ANIM1 1 1 4 0\n1\n" + frame, "Bad image index reading .seq"},
      {"missing index", "ANIM1 2 1 4 0\n0\n", "Bad image index reading .seq"},
      {"ends before a frame", "ANIM1 2 2 4 0\n0 1\n" + frame, "EOF while reading .seq"},
      {"unknown frame word", "ANIM1 1 2 4 0\n0\n" + frame + "GIF x\n",
       "Error reading .seq frame 1"},
      {"missing png", "ANIM1 1 1 4 0\n0\nPNG   @nothing.png  \n", "Can't read @nothing.png"},
      {"sizes differ", "ANIM1 1 2 4 0\n0\n" + frame + j7_solid(4, 2, 0, 0, 0, 0),
       "Width/height mismatch reading .seq"},
      {"depths differ", "ANIM1 1 2 4 0\n0\n" + frame + "PNG @rgb.png\n",
       "Depth mismatch reading .seq"},
      {"truncated frame", "ANIM1 1 1 4 0\n0\nJ7\n2 2\n\x01\x02", "Error reading .seq frame 0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file name, so no case can be answered by an earlier request.
    std::string name = "bad" + std::to_string(n++) + ".seq";
    put(name, c.file);
    messages_clear();
    EXPECT_EQ(texture_load(("@" + name).c_str()), 0u);
    // On failure, a logged line is printed to show what was reported instead.
    EXPECT_EQ(messages_containing(c.message), 1) << message_recent(0);
  }
  // No bad file reached the backend.
  EXPECT_EQ(fake_created, 0);

  // The same frames in a good file: a PNG frame by name, with its own depth.
  put("good.seq", "ANIM1 2 2 1 1\n1 0\nPNG @rgb.png\nPNG\t@rgb.png\n");
  TextureHandle good = texture_load("@good.seq");
  ASSERT_NE(good, 0u);
  EXPECT_EQ(fake(good).channels, 3);
}

// Matches need the prefix at the start of a PNG's file name, in any folder, excluding _norm and
// _spec maps; choices start with "default" and then the remaining suffixes sorted.
TEST_F(TextureTest, VariantListsHoldPngsStartingWithThePrefix) {
  for (const char* name : {"rider_body-red.png", "gear/rider_body-blue.png",
                           "rider_body-x_norm.png", "rider_body-x_spec.png", "rider_body-green.ppm",
                           "other-rider_body-z.png", "rider_head-red.png"}) {
    // The contents are never decoded; only names count.
    put(name, "x");
  }
  data_reset();
  TextureVariants v = list_texture_variants("rider_body-");
  EXPECT_EQ(v.choices, (std::vector<std::string>{"default", "blue", "red"}));
  EXPECT_EQ(v.names, (std::vector<std::string>{"default", "@gear/rider_body-blue.png",
                                               "@rider_body-red.png"}));
  // With no match both lists hold just "default".
  TextureVariants none = list_texture_variants("helmet-");
  EXPECT_EQ(none.choices, std::vector<std::string>{"default"});
  EXPECT_EQ(none.names, std::vector<std::string>{"default"});
}

TEST_F(TextureTest, LabelsPaintTextBetweenTheTwoColoursInsideATransparentRim) {
  const uint8_t a[3] = {250, 10, 10}, b[3] = {0, 0, 120};
  // Made before any digit font exists, so it must come out fully transparent.
  TextureHandle blank = make_label_texture("42", 16, 16, a, b);
  // Ten digits in boxes 4 wide and 5 tall under their marker pixels, each
  // inked with white (full intensity) and black (none).
  const int glyph_w = 4, glyph_h = 5;
  // A 40 x 5 RGBA atlas, all transparent until the marker and ink pixels are set.
  Bytes art(static_cast<size_t>(10 * glyph_w) * glyph_h * 4, 0);
  for (int d = 0; d < 10; d++) {
    for (int y = 0; y < glyph_h; y++) {
      for (int x = 0; x < glyph_w; x++) {
        // Rows are 10 * glyph_w pixels wide; digit d starts at column d * glyph_w.
        uint8_t* p = &art[(static_cast<size_t>(y) * 10 * glyph_w + d * glyph_w + x) * 4];
        if (y == 0 && x == 0) memcpy(p, "\xff\x00\xff\xff", 4);  // the marker
        // Columns 1 and 2 of rows 1 to 4 are inked; columns 0 and 3 stay transparent below the
        // marker.
        if (y > 0 && x == 1) memcpy(p, "\xff\xff\xff\xff", 4);
        if (y > 0 && x == 2) memcpy(p, "\x00\x00\x00\xff", 4);
      }
    }
  }
  // J7 bytes under a .png name; the test expects font_build to read them.
  put("numbers.png", j7_encode(10 * glyph_w, glyph_h, art));
  ASSERT_TRUE(font_build(&digit_font, "@numbers.png", "0123456789"));
  TextureHandle t = make_label_texture("42", 128, 128, a, b);
  // The global digit_font is freed and reset so later tests see no font.
  font_pixels_free(&digit_font);
  digit_font = Font{};
  ASSERT_TRUE(blank && t);

  // Without a digit font nothing is painted: all transparent.
  for (size_t i = 3; i < fake(blank).chain.size(); i += 4) ASSERT_EQ(fake(blank).chain[i], 0);

  const FakeTexture& f = fake(t);
  ASSERT_EQ(f.w, 128);
  ASSERT_EQ(f.h, 128);
  ASSERT_EQ(f.channels, 4);
  EXPECT_FALSE(f.repeat_s || f.repeat_t);
  const uint8_t* level = f.chain.data();
  // Walks each square level from 128 down to 1, checking that the one-pixel rim is transparent
  // white; at size 1 the single pixel is rim.
  for (int w = 128; w >= 1; w /= 2) {
    for (int y = 0; y < w; y++) {
      for (int x = 0; x < w; x++) {
        const uint8_t* p = level + (static_cast<size_t>(y) * w + x) * 4;
        if (y == 0 || x == 0 || y == w - 1 || x == w - 1) {
          ASSERT_EQ(Bytes(p, p + 4), (Bytes{255, 255, 255, 0})) << w << ": " << x << "," << y;
        }
      }
    }
    level += static_cast<size_t>(w) * w * 4;
  }
  // Only level 0, the first 128 * 128 pixels, is counted.
  int painted = 0, full_a = 0, full_b = 0;
  for (int i = 0; i < 128 * 128; i++) {
    const uint8_t* p = &f.chain[i * 4];
    if (p[3] == 0) continue;
    painted++;
    for (int c = 0; c < 3; c++) {
      // Each painted channel must lie between the two colours, as blending between them would
      // give.
      ASSERT_GE(p[c], std::min(a[c], b[c])) << i;
      ASSERT_LE(p[c], std::max(a[c], b[c])) << i;
    }
    if (Bytes(p, p + 3) == Bytes(a, a + 3)) full_a++;
    if (Bytes(p, p + 3) == Bytes(b, b + 3)) full_b++;
  }
  // Two digits, two inked columns, four inked rows: 16 pixels, half pure first colour and half
  // pure second.
  EXPECT_EQ(painted, 2 * 2 * (glyph_h - 1));  // two digits, two inked columns each
  EXPECT_EQ(full_a, 2 * (glyph_h - 1));       // white ink takes the first colour
  EXPECT_EQ(full_b, 2 * (glyph_h - 1));       // black ink the second
  texture_release(t);
  EXPECT_EQ(fake_textures.count(t), 0u);  // labels are not cached
}

}  // namespace
