// Lighting and sky: defaults, keywords, flares, fog and the unknown-keyword stop.
#include <gtest/gtest.h>

#include <cmath>

#include "test_util.h"
#include "track/track.h"

namespace {

// Messages are cleared so message_recent(0) holds only what this test's loads report; load writes
// data/tracks/l/lighting and loads the directory by name.
class LightingTest : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    messages_clear();
  }
  void load(const std::string& text) {
    write_file(data + "tracks/l/lighting", text);
    lighting_load("tracks/l");
  }
};

void expect_vector(const float* v, float x, float y, float z) {
  EXPECT_NEAR(v[0], x, 1e-6);
  EXPECT_NEAR(v[1], y, 1e-6);
  EXPECT_NEAR(v[2], z, 1e-6);
}

// The fog from the first load is gone after loading a directory with no file, and the default sun
// (1, 1, 1) stays unnormalised, unlike after a file is read.
TEST_F(LightingTest, MissingFileKeepsTheDefaultsUnnormalised) {
  load("fog [ 0 0 0 ] 0.5\n");
  lighting_load("tracks/none");
  expect_vector(lighting.sun_vector, 1, 1, 1);
  expect_vector(lighting.ambient, 0.5f, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(lighting.fog_density, 0);
  EXPECT_EQ(lighting.sky_names[0], "");
  EXPECT_EQ(lighting.sky_env_name, "");
}

// The sun [0 2 0] is normalised to (0, 1, 0), and the five unset sky faces take their defaults in
// the order n, e, s, w, u.
TEST_F(LightingTest, SunOverheadWithDefaultSky) {
  load("sun_vector [ 0 2 0 ]\n");
  expect_vector(lighting.sun_vector, 0, 1, 0);
  const char* faces[5] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lighting.sky_names[i], faces[i]);
  EXPECT_EQ(lighting.sky_env_name, "@sky-env.ppm");
  EXPECT_TRUE(lighting.flares.empty());
  EXPECT_STREQ(message_recent(0), "");
}

// Leading tabs, CRLF endings and blank lines are all accepted.
TEST_F(LightingTest, KeywordsSetTheirValues) {
  load(
      "\n"
      "  \tsun_color\t[ 1 0.9 0.8 ]\r\n"
      "ambient [ 0.3 0.3 0.4 ]\n"
      "   \n"
      "global_ambient [ 0.1 ]\n"
      "sky_e @dusk-e.png  \n"
      "sky_env @shiny.ppm\n"
      "sun_vector [ 3 0 4 ]\n"
      "fog [ 0.5 0.6 0.7 ] 0.002\n");
  expect_vector(lighting.sun_color, 1, 0.9f, 0.8f);
  expect_vector(lighting.ambient, 0.3f, 0.3f, 0.4f);
  // Only the component that parsed changes.
  expect_vector(lighting.global_ambient, 0.1f, 0.2f, 0.2f);
  // [3 0 4] has length 5, so it becomes (0.6, 0, 0.8).
  expect_vector(lighting.sun_vector, 0.6f, 0, 0.8f);
  EXPECT_EQ(lighting.sky_names[1], "@dusk-e.png");
  EXPECT_EQ(lighting.sky_names[0], "@sky-n.ppm");
  EXPECT_EQ(lighting.sky_env_name, "@shiny.ppm");
  expect_vector(lighting.fog_colour, 0.5f, 0.6f, 0.7f);
  EXPECT_FLOAT_EQ(lighting.fog_density, 0.002f);
}

// Elements gather until flare_point (kind 0) or flare_vector (kind 1) takes them; a line lacking
// its texture or an offset number is dropped, and elements after the last flare are lost.
TEST_F(LightingTest, FlaresCollectTheirElements) {
  load(
      "flare_element [ 0 0.5 ] [ 1 0.8 0.6 ] 2 @flare1.png\n"
      "flare_element [ 0.1 -0.5 ] [ 0.5 0.5 0.5 ] 1.5 @flare2.png\n"
      "flare_element [ 0.1 -0.5 ] [ 0.5 0.5 0.5 ] 1.5\n"
      "flare_element [ 0.1 ] [ 0.5 0.5 0.5 ] 1.5 @short.png\n"
      "flare_point [ 0 100 0 ]\n"
      "flare_vector [ 1 1 0 ]\n"
      "flare_element [ 0 0 ] [ 1 1 1 ] 1 @dropped.png\n");
  ASSERT_EQ(lighting.flares.size(), 2u);
  const Flare& point = lighting.flares[0];
  EXPECT_EQ(point.kind, 0);
  expect_vector(point.position, 0, 100, 0);
  ASSERT_EQ(point.elements.size(), 2u);
  EXPECT_FLOAT_EQ(point.elements[0].offset[1], 0.5f);
  expect_vector(point.elements[0].colour, 1, 0.8f, 0.6f);
  EXPECT_FLOAT_EQ(point.elements[0].size, 2);
  EXPECT_EQ(point.elements[0].texture_name, "@flare1.png");
  EXPECT_EQ(point.elements[1].texture_name, "@flare2.png");
  EXPECT_FLOAT_EQ(point.elements[1].offset[0], 0.1f);
  const Flare& direction = lighting.flares[1];
  EXPECT_EQ(direction.kind, 1);
  expect_vector(direction.position, 1, 1, 0);
  EXPECT_TRUE(direction.elements.empty());
}

// Ten elements are given; the eighth, offset 7, is the last one kept.
TEST_F(LightingTest, AFlareTakesAtMostEightElements) {
  std::string text;
  for (int i = 0; i < 10; ++i)
    text += "flare_element [ 0 " + std::to_string(i) + " ] [ 1 1 1 ] 1 @e.png\n";
  load(text + "flare_point [ 1 2 3 ]\n");
  ASSERT_EQ(lighting.flares.size(), 1u);
  ASSERT_EQ(lighting.flares[0].elements.size(), 8u);
  EXPECT_FLOAT_EQ(lighting.flares[0].elements[7].offset[1], 7);
}

// The misspelt keyword stops reading: ambient before it is set, sun_color after it keeps its
// default (1, 1, 1).
TEST_F(LightingTest, UnknownKeywordStopsTheFile) {
  load("ambient [ 0.1 0.1 0.1 ]\nsunvector [ 0 1 0 ]\nsun_color [ 0 0 0 ]\n");
  EXPECT_STREQ(message_recent(0), "Error reading lighting: Unknown identifier 'sunvector'\n");
  expect_vector(lighting.ambient, 0.1f, 0.1f, 0.1f);
  expect_vector(lighting.sun_color, 1, 1, 1);
  // What was read stays and the rest of the loading still happens.
  EXPECT_EQ(lighting.sky_names[4], "@sky-u.ppm");
  const float n = 1 / std::sqrt(3.0f);
  expect_vector(lighting.sun_vector, n, n, n);
}

// A leading '@' names the same data folder.
TEST_F(LightingTest, DirectoryMayBeADataName) {
  write_file(data + "tracks/l/lighting", "fog [ 0.5 0.5 0.5 ] 0.25\n");
  lighting_load("@tracks/l");
  EXPECT_FLOAT_EQ(lighting.fog_density, 0.25f);
}

// With only three numbers neither the colour nor the density changes.
TEST_F(LightingTest, FogNeedsAllFourNumbers) {
  load("fog [ 0.5 0.5 0.5 ]\n");
  expect_vector(lighting.fog_colour, 1, 1, 1);
  EXPECT_FLOAT_EQ(lighting.fog_density, 0);
}

// The second load drops the flare, the sky face and the fog set by the first.
TEST_F(LightingTest, EveryLoadStartsFromTheDefaults) {
  load(
      "flare_element [ 0 0 ] [ 1 1 1 ] 1 @a.png\nflare_point [ 0 0 0 ]\nsky_n @n.png\n"
      "fog [ 0 0 0 ] 1\n");
  ASSERT_EQ(lighting.flares.size(), 1u);
  load("ambient [ 0 0 0 ]\n");
  EXPECT_TRUE(lighting.flares.empty());
  EXPECT_EQ(lighting.sky_names[0], "@sky-n.ppm");
  EXPECT_FLOAT_EQ(lighting.fog_density, 0);
}

}  // namespace
