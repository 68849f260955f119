// The ground height field: height and normal queries on analytic fields,
// sample lighting, deformation, and loading and saving small track folders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "files/memory_files.h"
#include "platform/platform.h"
#include "test_util.h"
#include "track/track.h"

namespace {

// A field of n, s with heights from f(i, j), not loaded from files.
Terrain field_make(int n, float s, const std::function<float(int, int)>& f) {
  // Builds a field straight from f without touching files; each sample is stored at index i +
  // j·grid_size, so i runs along x and j along z.
  Terrain t;
  t.grid_shift = n;
  // With (2 << n) + 1 samples per side, n = 2 gives 9 samples and 8 cells, so extent is 8·s and
  // each tile spans two cells.
  t.grid_size = (2 << n) + 1;
  t.spacing = s;
  t.tile_size = 2 * s;
  t.extent = s * (2 << n);
  t.heights.resize(static_cast<size_t>(t.grid_size) * t.grid_size);
  // Extremes that any real height beats, so the first sample sets both bounds and later samples
  // widen them.
  t.min_height = 1e30f;
  t.max_height = -1e30f;
  for (int j = 0; j < t.grid_size; j++) {
    for (int i = 0; i < t.grid_size; i++) {
      float h = f(i, j);
      t.heights[i + j * t.grid_size] = h;
      t.min_height = std::min(t.min_height, h);
      t.max_height = std::max(t.max_height, h);
    }
  }
  // Three shading bytes per sample, all 128, and no shadow anywhere, matching the buffer sizes a
  // loaded field has, so the lighting and deformation tests can run on a made field.
  t.shading.assign(3 * t.heights.size(), 128);
  t.shadows.assign(t.heights.size(), 0);
  return t;
}

float sample_at(const Terrain& t, int i, int j) {
  // Same row-major indexing as field_make: i is the column along x, j the row along z.
  return t.heights[i + j * t.grid_size];
}

// A repeatable pseudo-random height, quantised like the loader's samples.
float bumpy(int i, int j) {
  // Mixes i and j with fixed multipliers in 32-bit unsigned arithmetic, so it wraps rather than
  // overflows and repeats exactly from run to run.
  uint32_t v = static_cast<uint32_t>(i * 73856093u ^ j * 19349663u) * 2654435761u;
  // The top 16 bits give 0..65535, spread over −20..40 in steps of 60/65535, the same kind of
  // 16-bit quantisation a loaded field has.
  return -20 + (v >> 16) * (60.0f / 65535);
}

TEST(TerrainHeight, PlaneIsReproducedEverywhereWithTheSameNormal) {
  const float s = 2;
  // Since x = i·s and z = j·s, the samples lie on h = 3 + 0.5x − 0.25z, and interpolating linearly
  // inside any triangle reproduces a plane exactly.
  Terrain t = field_make(2, s, [&](int i, int j) { return 3 + 0.5f * i * s - 0.25f * j * s; });
  for (float x = 0.3f; x < t.extent; x += 1.7f) {
    for (float z = 0.1f; z < t.extent; z += 1.3f) {
      EXPECT_NEAR(terrain_height(&t, x, z), 3 + 0.5f * x - 0.25f * z, 1e-4) << x << "," << z;
      float n[3];
      terrain_normal(&t, x, z, n);
      // The normal is not unit length: its y is s² = 4 whatever the slope, which is what crossing
      // two cell edges of length s gives.
      EXPECT_FLOAT_EQ(n[1], s * s);
      // Slope form (nx/ny, 1, nz/ny) is minus the gradient.
      EXPECT_NEAR(n[0] / n[1], -0.5f, 1e-5);
      EXPECT_NEAR(n[2] / n[1], 0.25f, 1e-5);
    }
  }
}

// Heights 1 on samples with i + j even, 0 elsewhere: every cell's cut
// diagonal joins two 1s, so a ridge runs along it whichever way it goes.
TEST(TerrainHeight, CellsAreCutAlongAlternatingDiagonals) {
  // One 5 × 5 field with spacing 1: extent 4, cells (i, j) for i and j in 0..3.
  Terrain t = field_make(1, 1, [](int i, int j) { return (i + j) % 2 == 0 ? 1.0f : 0.0f; });
  for (int j = 0; j < 4; j++) {
    for (int i = 0; i < 4; i++) {
      // Even cells are cut from (i, j) to (i+1, j+1), odd cells from (i+1, j) to (i, j+1); either
      // way the cut joins two samples of height 1.
      bool even = (i + j) % 2 == 0;
      for (float fu : {0.1f, 0.25f, 0.5f, 0.8f}) {
        for (float fw : {0.15f, 0.5f, 0.7f}) {
          float expect;
          if (even) {
            // Worked: fu = 0.25, fw = 0.7 in an even cell gives 1 − 0.45 = 0.55.
            expect = 1 - std::fabs(fu - fw);  // ridge from (i, j) to (i+1, j+1)
          } else {
            // Worked: fu = 0.5, fw = 0.7 in an odd cell sums to 1.2, past the cut, so the far
            // triangle gives 2 − 1.2 = 0.8.
            expect = fu + fw <= 1 ? fu + fw : 2 - fu - fw;  // ridge from (i+1, j) to (i, j+1)
          }
          EXPECT_NEAR(terrain_height(&t, i + fu, j + fw), expect, 1e-6)
              << "cell " << i << "," << j << " at " << fu << "," << fw;
        }
      }
      // The centre lies on the cut in either kind of cell, where the ridge is 1.
      EXPECT_FLOAT_EQ(terrain_height(&t, i + 0.5f, j + 0.5f), 1.0f);
    }
  }
  // The normals of the two triangles of an even cell lean opposite ways in x.
  float lower[3], upper[3];
  // In cell (0, 0), (0.75, 0.25) has fu > fw and lies below the cut; (0.25, 0.75) lies above it.
  terrain_normal(&t, 0.75f, 0.25f, lower);
  terrain_normal(&t, 0.25f, 0.75f, upper);
  // Below the cut h = 1 − fu + fw, gradient (−1, 1), so with ny = s² = 1 the normal is (1, 1, −1);
  // above it the signs swap.
  EXPECT_FLOAT_EQ(lower[0], 1);
  EXPECT_FLOAT_EQ(lower[2], -1);
  EXPECT_FLOAT_EQ(upper[0], -1);
  EXPECT_FLOAT_EQ(upper[2], 1);
  // And an odd cell's lower triangle rises toward both far corners.
  float odd[3];
  // (1.2, 0.2) is in odd cell (1, 0) with fu + fw = 0.4 < 1, where h = fu + fw, gradient (1, 1),
  // normal (−1, 1, −1).
  terrain_normal(&t, 1.2f, 0.2f, odd);
  EXPECT_FLOAT_EQ(odd[0], -1);
  EXPECT_FLOAT_EQ(odd[2], -1);
}

TEST(TerrainHeight, CentreOfAnEvenCellIsTheDiagonalAverage) {
  // Field of 9 × 9 samples, spacing 2, with unrelated heights so no two cells agree by chance.
  Terrain t = field_make(2, 2, bumpy);
  for (int j = 0; j < t.grid_size - 1; j++) {
    // Starting at j % 2 and stepping by 2 keeps i + j even, so only even cells are visited.
    for (int i = (j % 2); i < t.grid_size - 1; i += 2) {
      // An even cell's cut runs from (i, j) to (i+1, j+1), and its midpoint is the cell centre, so
      // the height there is their mean.
      float avg = (sample_at(t, i, j) + sample_at(t, i + 1, j + 1)) / 2;
      float x = (i + 0.5f) * 2, z = (j + 0.5f) * 2;
      EXPECT_NEAR(terrain_height(&t, x, z), avg, 1e-4);
      // Approached from inside either triangle the height tends to the same value.
      EXPECT_NEAR(terrain_height(&t, x + 1e-3f, z - 1e-3f), avg, 0.1);
      EXPECT_NEAR(terrain_height(&t, x - 1e-3f, z + 1e-3f), avg, 0.1);
    }
  }
}

TEST(TerrainHeight, SamplePositionsGiveTheSampleExactly) {
  // Spacing 0.5 is exact in binary, so i·0.5 lands on each sample position exactly and the test
  // can demand equality rather than nearness.
  Terrain t = field_make(3, 0.5f, bumpy);
  for (int j = 0; j < t.grid_size; j++) {
    for (int i = 0; i < t.grid_size; i++) {
      EXPECT_EQ(terrain_height(&t, i * 0.5f, j * 0.5f), sample_at(t, i, j)) << i << "," << j;
    }
  }
}

TEST(TerrainHeight, OutsideTheFieldTheBorderContinuesFlat) {
  // Extent 16, so each z in the list, including e, is on the field while the x values step off it.
  Terrain t = field_make(2, 2, bumpy);
  float e = t.extent;
  for (float z : {0.0f, 1.3f, 5.0f, 9.9f, e}) {
    EXPECT_FLOAT_EQ(terrain_height(&t, -3, z), terrain_height(&t, 0, z));
    EXPECT_FLOAT_EQ(terrain_height(&t, -1e6f, z), terrain_height(&t, 0, z));
    EXPECT_FLOAT_EQ(terrain_height(&t, e + 0.5f, z), terrain_height(&t, e, z));
    EXPECT_FLOAT_EQ(terrain_height(&t, z, e + 7), terrain_height(&t, z, e));
    EXPECT_FLOAT_EQ(terrain_height(&t, z, -2), terrain_height(&t, z, 0));
  }
  // Off both edges at once the position clamps to the corner sample itself.
  EXPECT_EQ(terrain_height(&t, -5, -5), sample_at(t, 0, 0));
  EXPECT_EQ(terrain_height(&t, 1e30f, 1e30f), sample_at(t, t.grid_size - 1, t.grid_size - 1));
  // Positions that are not numbers still land on the field.
  float h = terrain_height(&t, NAN, INFINITY);
  EXPECT_TRUE(std::isfinite(h));
  float n[3];
  terrain_normal(&t, -1e30f, NAN, n);
  // The normal off the field keeps y = s² = 4, as on it.
  EXPECT_FLOAT_EQ(n[1], 4);
}

// ---- Sample lighting ----

class TerrainLighting : public ::testing::Test {
 protected:
  // The lighting is global, so SetUp keeps a copy and TearDown puts it back, keeping these changes
  // out of other tests.
  Lighting saved;
  void SetUp() override {
    saved = lighting;
    // Sun straight overhead, white, with ambient 0.5 in each channel.
    lighting.sun_vector[0] = 0, lighting.sun_vector[1] = 1, lighting.sun_vector[2] = 0;
    for (int c = 0; c < 3; c++) lighting.sun_color[c] = 1, lighting.ambient[c] = 0.5f;
  }
  void TearDown() override { lighting = saved; }
};

TEST_F(TerrainLighting, ColourFollowsSunAngleAndShadow) {
  Terrain flat = field_make(1, 2, [](int, int) { return 5.0f; });
  uint8_t rgb[3];
  // Sample (2, 2) of a flat 5 × 5 field faces the sun squarely.
  terrain_vertex_colour(&flat, 2, 2, rgb);
  EXPECT_EQ(rgb[0], 191);  // (1 + 0.5) · 0.5 · 255 = 191.25
  // Shadow 255 here means full darkness, which drops the sun term for this sample.
  flat.shadows[2 + 2 * flat.grid_size] = 255;
  terrain_vertex_colour(&flat, 2, 2, rgb);
  EXPECT_EQ(rgb[1], 63);  // ambient only: 63.75

  // A 45° slope in x: every sample, border ones included, sees the sun at 45°.
  Terrain slope = field_make(1, 2, [](int i, int) { return 2.0f * i; });
  // Indices off the field (−3, −1, 5, 9) are included and must give the same colour as those on
  // it.
  for (int j : {-3, 0, 2, 4, 9}) {
    for (int i : {-1, 0, 1, 4, 5}) {
      terrain_vertex_colour(&slope, i, j, rgb);
      EXPECT_EQ(rgb[2], 153) << i << "," << j;  // (0.7071 + 0.5) · 127.5 = 153.9
    }
  }

  // A coloured, brighter sun saturates a channel at 255 and leaves another dark.
  lighting.sun_color[0] = 3, lighting.sun_color[1] = 0;
  lighting.ambient[1] = 0;
  terrain_vertex_colour(&flat, 0, 0, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
}

TEST_F(TerrainLighting, DeformDigsAndDarkensLockedOnlyDarkens) {
  // Flat 17 × 17 field of zeros with spacing 1.
  Terrain t = field_make(3, 1, [](int, int) { return 0.0f; });
  uint8_t lit[3];
  terrain_vertex_colour(&t, 0, 0, lit);
  // Every sample starts at the colour of a lit flat sample, so any darkening by a deformation
  // shows as a smaller sum.
  for (size_t k = 0; k < t.shading.size(); k++) t.shading[k] = lit[k % 3];
  auto shading_sum = [](const Terrain& f) {
    long sum = 0;
    for (uint8_t b : f.shading) sum += b;
    return sum;
  };
  long before = shading_sum(t);

  // A locked copy: 40 deformations must leave its heights and dirty flag alone, yet its shading
  // still gets darker.
  Terrain locked = t;
  locked.locked = true;
  for (int k = 0; k < 40; k++) terrain_deform(&locked, 8.3f, 8.6f, -0.5f, k);
  EXPECT_EQ(locked.heights, t.heights);
  EXPECT_FALSE(locked.dirty);
  EXPECT_LT(shading_sum(locked), before);

  // A zero amount changes neither heights, flag nor shading.
  terrain_deform(&t, 8.3f, 8.6f, 0, 1);  // nothing at all
  EXPECT_FALSE(t.dirty);
  EXPECT_EQ(shading_sum(t), before);

  // −2 at (8.3, 8.6) is shared among the surrounding samples.
  terrain_deform(&t, 8.3f, 8.6f, -2, 7);
  EXPECT_TRUE(t.dirty);
  double total = 0;
  int changed = 0;
  for (float h : t.heights) {
    total += h;
    changed += h != 0;
  }
  EXPECT_NEAR(total, -2, 1e-5);  // the weights share out the whole amount
  // At most 16 samples move, a 4 × 4 patch or less around the point.
  EXPECT_LE(changed, 16);
  // (8, 9) is the sample nearest (8.3, 8.6) and sinks deepest; (10, 10) is farther and sinks less,
  // if at all.
  EXPECT_LT(sample_at(t, 8, 9), sample_at(t, 10, 10));  // the nearest sample moves most
  // The bounds follow the new heights: something fell below 0 and nothing rose above it.
  EXPECT_LT(t.min_height, 0);
  EXPECT_EQ(t.max_height, 0);
  EXPECT_LT(shading_sum(t), before);

  // Off the field no height changes, but nothing breaks either.
  Terrain outside = field_make(1, 1, [](int, int) { return 0.0f; });
  // A position far off the field and one that is not a number both leave every height at 0.
  terrain_deform(&outside, -1e20f, 3, 1, 0);
  terrain_deform(&outside, NAN, 3, 1, 0);
  for (float h : outside.heights) EXPECT_EQ(h, 0);
}

// ---- Loading and saving ----

// A small track folder in the temporary data directory.
class TerrainFiles : public TempDataDirs {
 protected:
  std::string dir;  // the track folder on disk, ending in '/'
  // A data name: the leading @ has the folder looked up through the data directories.
  const char* name = "@tracks/t";

  void SetUp() override {
    TempDataDirs::SetUp();
    // Messages are cleared so message_recent sees only what this test's loads post.
    dir = data + "tracks/t/";
    messages_clear();
  }

  static std::string samples_bytes(const std::vector<uint16_t>& v) {
    std::string body;
    // Each sample as two bytes, low byte first.
    for (uint16_t x : v) body += static_cast<char>(x & 255), body += static_cast<char>(x >> 8);
    return body;
  }

  // The digest of samples as the loader feeds them to it, in hex.
  static std::string samples_digest(const std::vector<uint16_t>& v) {
    // A 20-byte digest of exactly the bytes samples_bytes writes, for comparing with height_hash.
    Digest d;
    digest_init(&d);
    std::string bytes = samples_bytes(v);
    digest_update(&d, bytes.data(), bytes.size());
    digest_final(&d);
    return digest_hex(d.result);
  }

  static std::string ppm(int w, int h, uint8_t value) {
    // A binary PPM with every byte the same; for 17 × 17 the header "P6\n17 17\n255\n" is 13
    // bytes.
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
           std::string(static_cast<size_t>(3) * w * h, static_cast<char>(value));
  }

  // Everything a load needs around a terrain.hf: shading, texturelist, tilemap.
  void companions_write(int n, bool with_texturelist = true) {
    // Shading has one pixel per sample, (2 << n) + 1 per side, and the tile map one byte per tile,
    // 1 << n per side; byte 1 picks the second texture, grass.
    int size = (2 << n) + 1;
    write_file(dir + "shadingx2.ppm", ppm(size, size, 100));
    if (with_texturelist) write_file(dir + "texturelist", "dirt.png\ngrass.png\n");
    write_file(dir + "tilemap", std::string(static_cast<size_t>(1) << (2 * n), '\1'));
  }

  void binary_write(int n, float s, float lo, float hi, const std::vector<uint16_t>& v) {
    char header[128];
    // A ':' after the header line means the samples follow in the same file; a header without it
    // makes the loader read terrain.png, as the PNG tests show.
    snprintf(header, sizeof header, "%d %g %g %g\n:", n, s, lo, hi);
    write_file(dir + "terrain.hf", header + samples_bytes(v));
  }

  bool recent_contains(const std::string& text) {
    // Only the last 40 messages are searched.
    for (int k = 0; k < 40; k++) {
      if (text == message_recent(k)) return true;
    }
    return false;
  }
};

std::vector<uint16_t> ramp_values(int count) {
  std::vector<uint16_t> v(count);
  // Multiplying by 7919 and keeping the low 16 bits makes neighbouring samples differ widely.
  for (int k = 0; k < count; k++) v[k] = static_cast<uint16_t>((k * 7919u) & 0xffff);
  return v;
}

TEST_F(TerrainFiles, SizesFollowTheHeader) {
  std::vector<uint16_t> v(129 * 129, 0);
  // One sample at the top value and the rest at 0 pin both ends of the −5..20 range.
  v[0] = 65535;
  binary_write(6, 2, -5, 20, v);
  companions_write(6);
  Terrain t;
  // Method 3 is asked for; as the comment below says, without GL it falls back to 1.
  ASSERT_EQ(terrain_load(&t, name, 3), 1) << message_recent(0);
  EXPECT_EQ(t.grid_shift, 6);
  EXPECT_EQ(t.grid_size, 129);
  EXPECT_FLOAT_EQ(t.spacing, 2);
  EXPECT_FLOAT_EQ(t.tile_size, 4);
  EXPECT_FLOAT_EQ(t.extent, 256);
  EXPECT_EQ(t.tile_map.size(), 64u * 64u);
  EXPECT_EQ(t.heights.size(), 129u * 129u);
  EXPECT_EQ(t.heights[0], 20.0f);                            // 65535 → max
  EXPECT_EQ(t.heights[1], -5.0f);                            // 0 → min
  EXPECT_EQ(t.shadows, std::vector<uint8_t>(129 * 129, 0));  // no shadows.pgm: all lit
  EXPECT_EQ(t.shading[0], 100);
  // No GL context: the direct method cannot be had and the software one is used.
  EXPECT_EQ(t.texture_method, 1);
  EXPECT_TRUE(recent_contains("Terrain texture rendering with TexSubImage"));
  EXPECT_EQ(t.surfaces[1].texture_name, "@grass.png");
  EXPECT_EQ(t.surfaces[1].texture, 0u);
  EXPECT_EQ(t.dir, name);
  terrain_free(&t);
  EXPECT_TRUE(t.heights.empty());

  // Method 2 is kept when asked for.
  ASSERT_EQ(terrain_load(&t, name, 2), 1);
  EXPECT_EQ(t.texture_method, 2);
  EXPECT_TRUE(recent_contains("Terrain texture rendering with CopyTexSubImage"));
}

TEST_F(TerrainFiles, BinaryAndPngSamplesGiveTheSameHeightsAndDigest) {
  const int n = 2, size = 9;
  std::vector<uint16_t> v = ramp_values(size * size);
  binary_write(n, 1.5f, 3, 40, v);
  companions_write(n);
  Terrain bin;
  ASSERT_EQ(terrain_load(&bin, name, 1), 1) << message_recent(0);

  // The digest is taken over the stored sample bytes, not the scaled heights.
  EXPECT_EQ(digest_hex(bin.height_hash), samples_digest(v));

  // The same header without ':' or body, so the same samples now come from a 16-bit PNG written
  // through the data name.
  write_file(dir + "terrain.hf", "2 1.5 3 40\n");
  ASSERT_TRUE(write_png_gray16((std::string(name) + "/terrain.png").c_str(), v.data(), size, size));
  Terrain png;
  ASSERT_EQ(terrain_load(&png, name, 1), 1) << message_recent(0);
  EXPECT_EQ(png.heights, bin.heights);
  EXPECT_EQ(0, memcmp(png.height_hash, bin.height_hash, 20));
  // Height = lo + v·(hi − lo)/65535; for k = 5, v = 39595 and 3 + 39595·37/65535 ≈ 25.35.
  for (int k : {0, 5, 80}) EXPECT_FLOAT_EQ(bin.heights[k], 3 + v[k] * (37.0f / 65535));
}

TEST_F(TerrainFiles, DebugLevelsAddLogLines) {
  // A 5 × 5 field, 25 samples.
  binary_write(1, 1, 0, 1, ramp_values(25));
  companions_write(1);
  std::string log = root + "/log.txt";
  // The log goes to a file under the temporary root; it is closed before each read so the text
  // read back holds what the load wrote.
  setenv("KWIL_LOGFILE", log.c_str(), 1);
  log_close();
  struct Level {
    int level;
    bool memory_lines, digest_line;
  };
  // Level 0 adds nothing, level 1 the three texture memory lines, level 2 also the digest line.
  for (Level l : {Level{0, false, false}, Level{1, true, false}, Level{2, true, true}}) {
    SCOPED_TRACE(l.level);
    debug_level = l.level;
    Terrain t;
    ASSERT_EQ(terrain_load(&t, name, 1), 1);
    log_close();
    std::string text = read_file(log);
    char hex[41];
    // Twenty digest bytes as 40 hex digits plus the terminator fill hex[41].
    for (int k = 0; k < 20; k++) snprintf(hex + 2 * k, 3, "%02x", t.height_hash[k]);
    EXPECT_EQ(text.find(std::string(hex) + "\n") != std::string::npos, l.digest_line);
    for (const char* line : {"0 bytes texture memory used before ground tiles loaded\n",
                             "0 bytes texture memory used after ground tiles loaded\n",
                             "0 bytes texture memory used after low detail ground textures\n"}) {
      EXPECT_EQ(text.find(line) != std::string::npos, l.memory_lines) << line;
    }
  }
  // Both are global, so they are reset for later tests.
  debug_level = 0;
  unsetenv("KWIL_LOGFILE");
}

TEST_F(TerrainFiles, SmallPngRepeatsItsLastColumnAndRowMissingPngIsFlat) {
  // Range 0..65535 makes each height equal its raw sample; no ':' after the header sends the
  // loader to terrain.png.
  write_file(dir + "terrain.hf", "1 1 0 65535 ");
  companions_write(1);
  // Columns past the PNG's last repeat column 1 and rows past it repeat row 1: sample (4, 0) is 2,
  // (0, 3) is 3, (4, 4) is 4.
  std::vector<uint16_t> v = {1, 2, 3, 4};  // 2 × 2 for a 5 × 5 field
  ASSERT_TRUE(write_png_gray16((std::string(name) + "/terrain.png").c_str(), v.data(), 2, 2));
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1);
  EXPECT_EQ(sample_at(t, 0, 0), 1);
  EXPECT_EQ(sample_at(t, 4, 0), 2);
  EXPECT_EQ(sample_at(t, 0, 3), 3);
  EXPECT_EQ(sample_at(t, 4, 4), 4);

  // The PNG went into the home directory because it was written through the data name, so that is
  // where it is removed.
  ASSERT_EQ(remove((home + "tracks/t/terrain.png").c_str()), 0);  // written as a data name
  ASSERT_EQ(terrain_load(&t, name, 1), 1);
  // With no PNG the whole field is flat at 0.
  EXPECT_EQ(t.heights, std::vector<float>(25, 0.0f));
}

TEST_F(TerrainFiles, ShortBinaryBodyFillsWithBytesOf255) {
  // Four whole samples, then one low byte alone.
  write_file(dir + "terrain.hf", std::string("1 1 0 65535\n:") + samples_bytes({10, 20, 30, 40}) +
                                     std::string(1, '\x05'));
  companions_write(1);
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1);
  // Sample 4 has only its low byte 0x05; the high byte is filled with 0xff, giving 0xff05, and
  // every sample after it is 65535.
  EXPECT_EQ(t.heights[3], 40);
  EXPECT_EQ(t.heights[4], 0xff05);
  EXPECT_EQ(t.heights[5], 65535);
  EXPECT_EQ(t.heights[24], 65535);
}

// 257² samples take more than one read: a body cut short in the second
// keeps every sample at its own place, the fill starts at the cut, and the
// digest covers the whole field as stored.
TEST_F(TerrainFiles, BodyCutInALaterReadFillsFromTheCut) {
  // 257² = 66049 samples; 40000 whole ones and then half of one.
  const size_t samples = 257 * 257, kept = 40000;
  std::vector<uint16_t> v = ramp_values(kept);
  write_file(dir + "terrain.hf", "7 1 0 65535\n:" + samples_bytes(v) + std::string(1, '\x05'));
  companions_write(7);
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1) << message_recent(0);

  // The field as the loader should hold it: the kept samples, the half sample as 0xff05, then
  // 65535 to the end.
  std::vector<uint16_t> stored = v;
  stored.push_back(0xff05);
  stored.resize(samples, 65535);
  EXPECT_EQ(t.heights, std::vector<float>(stored.begin(), stored.end()));
  EXPECT_EQ(digest_hex(t.height_hash), samples_digest(stored));
}

TEST_F(TerrainFiles, ShadingX2WinsAndShadingIsHalved) {
  std::vector<uint16_t> v(25, 0);
  binary_write(1, 1, 0, 1, v);
  companions_write(1);
  // shading.ppm is unreadable, but shadingx2.ppm is present and read instead, so the bad file
  // never matters.
  write_file(dir + "shading.ppm", "not a picture");
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1) << message_recent(0);
  // shadingx2.ppm values are stored as they are.
  EXPECT_EQ(t.shading, std::vector<uint8_t>(75, 100));

  ASSERT_EQ(remove((dir + "shadingx2.ppm").c_str()), 0);
  write_file(dir + "shading.ppm", ppm(5, 5, 255));
  ASSERT_EQ(terrain_load(&t, name, 1), 1) << message_recent(0);
  // shading.ppm values are halved with the remainder dropped: 255 becomes 127.
  EXPECT_EQ(t.shading, std::vector<uint8_t>(75, 127));
}

TEST_F(TerrainFiles, ShadowsAreStoredAsDarkness) {
  binary_write(1, 1, 0, 1, std::vector<uint16_t>(25, 0));
  companions_write(1);
  std::string pgm = "P5\n5 5\n255\n" + std::string(25, '\xff');
  // 255 is full light and gives shadow 0; the last pixel, 55, gives darkness 255 − 55 = 200.
  pgm[pgm.size() - 1] = 55;
  write_file(dir + "shadows.pgm", pgm);
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1) << message_recent(0);
  EXPECT_EQ(t.shadows[0], 0);
  EXPECT_EQ(t.shadows[24], 200);

  // A 4 × 4 shadow map for a 5 × 5 field fails the load, and the record is left without heights.
  write_file(dir + "shadows.pgm", "P5\n4 4\n255\n" + std::string(16, '\xff'));
  EXPECT_EQ(terrain_load(&t, name, 1), 0);
  EXPECT_TRUE(t.heights.empty());
  // A header with no pixel bytes fails with this message.
  write_file(dir + "shadows.pgm", "P5\n5 5\n255\n");
  EXPECT_EQ(terrain_load(&t, name, 1), 0);
  EXPECT_STREQ(message_recent(0), "Error reading shadows");
}

TEST_F(TerrainFiles, FailuresPostTheirMessageAndFreeTheRecord) {
  struct Case {
    const char* what;
    // Spoils one part of an otherwise good folder.
    std::function<void(const std::string& dir)> spoil;
    std::vector<std::string> messages;  // newest last
  };
  const std::vector<Case> cases = {
      {"no terrain.hf",
       [](const std::string& d) { remove((d + "terrain.hf").c_str()); },
       {"Can't open '@tracks/t/terrain.hf'"}},
      {"no shading",
       [](const std::string& d) { remove((d + "shadingx2.ppm").c_str()); },
       {"Can't open '@tracks/t/shading.ppm'"}},
      {"no tilemap",
       [](const std::string& d) { remove((d + "tilemap").c_str()); },
       {"Can't open '@tracks/t/tilemap'"}},
      {"no texturelist",
       [](const std::string& d) { remove((d + "texturelist").c_str()); },
       {"Can't open '@tracks/t/texturelist'"}},
      {"shading one short",
       [](const std::string& d) { write_file(d + "shadingx2.ppm", ppm(4, 4, 1)); },
       {"Bad shading dimensions (4x4)"}},
      {"broken shading",
       [](const std::string& d) { write_file(d + "shadingx2.ppm", "P6\n5 5\n255\nabc"); },
       {"Error reading shading"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    binary_write(1, 1, 0, 1, std::vector<uint16_t>(25, 0));
    companions_write(1);
    // Removed so that without shadingx2.ppm nothing is left to read; the message then names
    // shading.ppm, the file the loader turns to next.
    remove((dir + "shading.ppm").c_str());
    c.spoil(dir);
    messages_clear();
    Terrain t;
    EXPECT_EQ(terrain_load(&t, name, 3), 0);
    EXPECT_TRUE(t.heights.empty());
    EXPECT_TRUE(t.dir.empty());
    // messages lists oldest first while message_recent(0) is the newest, so the index counts back
    // from the end.
    for (size_t k = 0; k < c.messages.size(); k++) {
      EXPECT_EQ(c.messages[k], message_recent(static_cast<int>(c.messages.size() - 1 - k)));
    }
  }
}

TEST_F(TerrainFiles, BadHeadersAreRejected) {
  companions_write(1);
  for (const char* header :
       {"", "1 1 0", "x 1 0 1", "0 1 0 1", "12 1 0 1", "-3 1 0 1", "1 0 0 1", "1 -2 0 1",
        "1 nan 0 1", "1 inf 0 1", "1 1 nan 1", "1 1 0 inf", "1 1 -3e38 3e38", "11 1e36 0 1"}) {
    SCOPED_TRACE(header);
    write_file(dir + "terrain.hf", std::string(header) + "\n:");
    messages_clear();
    Terrain t;
    EXPECT_EQ(terrain_load(&t, name, 1), 0);
    // The header is rejected first, then the read of the heights is reported as failed.
    EXPECT_STREQ(message_recent(1), "Bad height field parameters");
    EXPECT_STREQ(message_recent(0), "Error reading heights");
  }
}

TEST_F(TerrainFiles, TileinfoIsPreferredOverTexturelist) {
  binary_write(1, 1, 0, 1, std::vector<uint16_t>(25, 0));
  companions_write(1);
  // tileinfo defines one texture and one tile type, overriding the texturelist companions_write
  // leaves.
  write_file(dir + "tileinfo", "texture @mud.png\naddtile\n");
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1);
  EXPECT_EQ(t.surface_count, 1);
  EXPECT_EQ(t.surfaces[0].texture_name, "@mud.png");
  EXPECT_EQ(t.tile_map, std::vector<uint8_t>(4, 0));  // byte 1 clamped to the one type
}

TEST_F(TerrainFiles, SavedFieldReloadsWithinOneStep) {
  const int n = 3, size = 17;
  // 17 × 17 samples, range −10..30.
  binary_write(n, 2, -10, 30, ramp_values(size * size));
  companions_write(n);
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1);
  terrain_deform(&t, 10, 12, 6.5f, 3);  // raises the top beyond the header's range
  // Chosen to show shading.ppm as doubled shadingx2.ppm: 200·2 saturates at 255, 127·2 = 254.
  t.shading[0] = 200;
  t.shading[1] = 127;
  t.tile_map[5] = 0;
  ASSERT_EQ(terrain_save(&t), 1) << message_recent(0);

  // Written into the home directory, which the data names find first.
  std::string saved = home + "tracks/t/";
  EXPECT_EQ(read_file(saved + "shadingx2.ppm").substr(0, 13), "P6\n17 17\n255\n");
  std::string doubled = read_file(saved + "shading.ppm");
  // 13 header bytes and 3·17·17 = 867 pixel bytes.
  ASSERT_EQ(doubled.size(), 13 + 3u * size * size);
  EXPECT_EQ(static_cast<uint8_t>(doubled[13]), 255);  // 200 · 2 saturates
  EXPECT_EQ(static_cast<uint8_t>(doubled[14]), 254);
  // The saved terrain.hf has no ':', so its samples go to terrain.png.
  EXPECT_EQ(read_file(saved + "terrain.hf").find(':'), std::string::npos);

  Terrain back;
  ASSERT_EQ(terrain_load(&back, name, 1), 1) << message_recent(0);
  // The save stores the new range and 16-bit samples, so each reloaded height is within one step,
  // (max − min)/65535.
  float step = (t.max_height - t.min_height) / 65535;
  EXPECT_GT(t.max_height, 30);
  EXPECT_FLOAT_EQ(back.max_height, t.max_height);
  EXPECT_FLOAT_EQ(back.min_height, t.min_height);
  for (size_t k = 0; k < t.heights.size(); k++) {
    ASSERT_NEAR(back.heights[k], t.heights[k], step) << k;
  }
  EXPECT_EQ(back.shading, t.shading);  // shadingx2.ppm is read back as stored
  EXPECT_EQ(back.tile_map, t.tile_map);
}

// A save whose writes fail partway through (a full disk) leaves every ground
// file as it was, never cut short and never some new beside some old, and no
// temporary.
TEST_F(TerrainFiles, SaveFailingMidwayLeavesNoFileCutShort) {
  const int n = 3, size = 17;
  binary_write(n, 2, -10, 30, ramp_values(size * size));
  companions_write(n);
  Terrain t;
  ASSERT_EQ(terrain_load(&t, name, 1), 1);
  // A decal so that the decals file is written too.
  t.decals.push_back({});
  t.decals.back().texture_name = "@mud.png";
  ASSERT_EQ(terrain_save(&t), 1) << message_recent(0);
  const std::string saved = home + "tracks/t/";
  const char* const files[] = {"terrain.hf",    "terrain.png", "shading.ppm",
                               "shadingx2.ppm", "tilemap",     "decals"};
  std::vector<std::string> before, after;
  for (const char* file : files) before.push_back(read_file(saved + file));

  terrain_deform(&t, 10, 12, 6.5f, 3);
  t.tile_map[5] = 0;
  t.decals.back().size = 3;
  ASSERT_EQ(terrain_save(&t), 1);
  for (const char* file : files) after.push_back(read_file(saved + file));

  // A budget running out inside each file in turn, and one at the very start.
  std::vector<long long> budgets = {0};
  long long total = 0;
  for (const std::string& bytes : after) {
    ASSERT_NE(bytes, "<none>");
    budgets.push_back(total + static_cast<long long>(bytes.size()) / 2);
    total += static_cast<long long>(bytes.size());
  }
  for (size_t b = 0; b < budgets.size(); b++) {
    SCOPED_TRACE(budgets[b]);
    // Budget b > 0 stops inside file b − 1; budget 0 stops in the first.
    const size_t failing = b == 0 ? 0 : b - 1;
    // Each attempt starts from the old files.
    for (size_t k = 0; k < std::size(files); k++) write_file(saved + files[k], before[k]);
    data_fail_writes_after(budgets[b]);
    int result = terrain_save(&t);
    // −1 lifts the limit before the checks read files back.
    data_fail_writes_after(-1);
    EXPECT_EQ(result, 0);
    for (size_t k = 0; k < std::size(files); k++) {
      SCOPED_TRACE(files[k]);
      std::string now = read_file(saved + files[k]);
      // Even the files written whole before the one that failed keep their
      // old contents: a new header beside an old PNG would misread heights.
      EXPECT_EQ(now, before[k]) << "the write failed in " << files[failing];
      // No temporary .new file is left behind.
      EXPECT_EQ(read_file(saved + files[k] + ".new"), "<none>");
    }
  }
}

}  // namespace

namespace {

// The tracks the game ships load whole, with no warnings.
TEST_F(TerrainFiles, GeneratedTracksLoad) {
  // Points the home at the game's own folder and resets the data paths so the data names find the
  // shipped tracks.
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  data_reset();
  for (const std::string dir : {"rabbithill", "sandridge", "bricktown"}) {
    SCOPED_TRACE(dir);
    messages_clear();
    Terrain t;
    ASSERT_EQ(terrain_load(&t, ("@" + dir).c_str(), 3), 1) << message_recent(0);
    // No message among the last 40 may contain "warning".
    for (int k = 0; k < 40; k++) {
      EXPECT_EQ(std::string(message_recent(k)).find("warning"), std::string::npos)
          << message_recent(k);
    }
    // One tile byte per tile, 1 << grid_shift per side, since a tile spans two cells.
    int side = 1 << t.grid_shift;
    EXPECT_EQ(t.tile_map.size(), static_cast<size_t>(side) * side);
    EXPECT_GE(t.surface_count, 5);
    // Every tile byte names one of the defined surfaces.
    for (uint8_t b : t.tile_map) ASSERT_LT(b, t.surface_count);
    for (int k = 0; k < t.surface_count; k++) {
      EXPECT_FALSE(t.surfaces[k].texture_name.empty()) << k;
      EXPECT_GT(t.surfaces[k].friction[0].speed, 0) << k;
    }
    // Heights stay within the header's range everywhere, including between samples.
    for (float x = 0; x <= t.extent; x += t.extent / 37) {
      for (float z = 0; z <= t.extent; z += t.extent / 41) {
        float h = terrain_height(&t, x, z);
        ASSERT_GE(h, t.min_height);
        ASSERT_LE(h, t.max_height);
      }
    }
    // One RGB triple and one shadow byte per sample, as field_make also sets up.
    EXPECT_EQ(t.shading.size(), 3 * t.heights.size());
    EXPECT_EQ(t.shadows.size(), t.heights.size());
    terrain_free(&t);
  }
}

}  // namespace
