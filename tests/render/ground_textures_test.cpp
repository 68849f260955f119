// Ground textures composed in memory: tiles, decals and shading in their
// order, and the detail windows following the eye a texture at a time.
#include "render/ground_textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/counters.h"
#include "track/track.h"

namespace {

Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Image im;
  im.width = w;
  im.height = h;
  im.channels = 4;
  im.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t k = 0; k < im.pixels.size(); k += 4) {
    im.pixels[k] = r;
    im.pixels[k + 1] = g;
    im.pixels[k + 2] = b;
    im.pixels[k + 3] = a;
  }
  return im;
}

// A flat ground of 2^shift × 2^shift tiles (2 ft samples, 4 ft tiles) in a
// checkerboard of a red and a blue surface, evenly shaded.
Terrain checker_ground(int shift, uint8_t shade = 128) {
  Terrain t;
  t.grid_shift = shift;
  t.grid_size = (1 << (shift + 1)) + 1;
  t.spacing = 2;
  t.tile_size = 4;
  t.extent = t.spacing * (1 << (shift + 1));
  t.heights.assign(static_cast<size_t>(t.grid_size) * t.grid_size, 0);
  t.shading.assign(3 * t.heights.size(), shade);
  int tiles = 1 << shift;
  for (int j = 0; j < tiles; j++)
    for (int i = 0; i < tiles; i++) t.tile_map.push_back((i + j) & 1);
  t.surfaces.resize(256);
  t.surfaces[0].pixels = solid(4, 4, 200, 0, 0);
  t.surfaces[1].pixels = solid(4, 4, 0, 0, 200);
  return t;
}

const uint8_t* texel(const std::vector<uint8_t>& rgb, int size, int u, int v) {
  return &rgb[3 * (static_cast<size_t>(v) * size + u)];
}

TEST(GroundCompose, PackedArithmeticGivesTheSameBytesAsOneAtATime) {
  Terrain t = checker_ground(4);
  // Shading from black to twice as bright, so rounding and both clamps show.
  for (size_t k = 0; k < t.shading.size(); k++) t.shading[k] = static_cast<uint8_t>(k * 37 % 256);
  t.surfaces[0].pixels = solid(4, 4, 255, 7, 130);
  t.surfaces[1].pixels = solid(4, 4, 3, 200, 99);
  for (int size : {16, 13}) {  // 13: a row that does not divide into fours
    SCOPED_TRACE(size);
    std::vector<uint8_t> packed(3 * size * size), single(3 * size * size);
    ground_compose_packed = true;
    ground_compose(&t, 1, 2, 5, size, packed.data());
    ground_compose_packed = false;
    ground_compose(&t, 1, 2, 5, size, single.data());
    EXPECT_EQ(packed, single);
    int clamped = 0;
    for (uint8_t b : single) clamped += b == 255;
    EXPECT_GT(clamped, 0) << "the shading never reached the clamp";
  }
  ground_compose_packed = true;
}

TEST(GroundCompose, TilesThenDecalsThenShading) {
  Terrain t = checker_ground(3);
  std::vector<uint8_t> rgb(3 * 16 * 16);
  // Tiles 0..3 across 16 texels: 4 texels a tile.
  ground_compose(&t, 0, 0, 4, 16, rgb.data());
  EXPECT_EQ(texel(rgb, 16, 1, 1)[0], 200);  // tile (0, 0): red
  EXPECT_EQ(texel(rgb, 16, 5, 1)[2], 200);  // tile (1, 0): blue
  EXPECT_EQ(texel(rgb, 16, 5, 5)[0], 200);  // tile (1, 1): red

  // Shading at half of its neutral value halves the colours.
  std::fill(t.shading.begin(), t.shading.end(), 64);
  ground_compose(&t, 0, 0, 4, 16, rgb.data());
  EXPECT_EQ(texel(rgb, 16, 1, 1)[0], 100);

  // An opaque white decal 4 ft square over tile (2, 2), shaded by the same half.
  Decal d;
  d.pixels = solid(2, 2, 255, 255, 255);
  d.x = 10;
  d.z = 10;
  d.size = 4;
  t.decals.push_back(d);
  ground_compose(&t, 0, 0, 4, 16, rgb.data());
  const uint8_t* centre = texel(rgb, 16, 9, 9);
  EXPECT_EQ(centre[0], 128);
  EXPECT_EQ(centre[1], 128);
  EXPECT_EQ(texel(rgb, 16, 1, 1)[0], 100);  // away from the decal: untouched
  EXPECT_EQ(texel(rgb, 16, 1, 1)[1], 0);

  // A half-transparent decal mixes half of its colour in.
  t.decals[0].pixels = solid(2, 2, 0, 200, 0, 128);
  std::fill(t.shading.begin(), t.shading.end(), 128);
  ground_compose(&t, 0, 0, 4, 16, rgb.data());
  centre = texel(rgb, 16, 9, 9);
  EXPECT_NEAR(centre[0], 100, 1);  // red tile (2, 2) half covered
  EXPECT_NEAR(centre[1], 100, 1);
}

TEST(GroundTextureWindows, BlocksFirstThenOneDetailTextureAFrameCoarsestFirst) {
  Terrain t = checker_ground(8);  // 256 tiles: 4 × 4 blocks of 64
  GroundTextureSet* g = ground_textures_create(&t, 16, 2);
  const float eye[3] = {200, 5, 300};
  const int eye_a = static_cast<int>(eye[0] / 4), eye_b = static_cast<int>(eye[2] / 4);  // tile
  ground_textures_update(g, &t, eye);
  EXPECT_EQ(ground_textures_composed(g), 16 + 1);  // every block and one detail texture
  EXPECT_NE(ground_texture_for_node(g, &t, 8, eye_a, eye_b).detail_level, 2);
  // Levels 2..5, 16 textures each: the rest come one a frame.
  for (int frame = 0; frame < 100; frame++) ground_textures_update(g, &t, eye);
  EXPECT_EQ(ground_textures_composed(g), 16 + 4 * 16);
  // Now the node under the eye has the finest kept level, and its corner
  // maps inside that texture; a far node has its block.
  GroundTextureUse near = ground_texture_for_node(g, &t, 8, eye_a, eye_b);
  EXPECT_EQ(near.detail_level, 2);
  float s = (eye_a * 4 - near.x0) * near.scale;
  EXPECT_GE(s, 0);
  EXPECT_LT(s, 1);
  EXPECT_EQ(ground_texture_for_node(g, &t, 3, 7, 7).detail_level, -1);

  // Moving by one finest texture re-composes only the textures that came
  // into view, not the whole windows.
  long before = ground_textures_composed(g);
  const float moved[3] = {eye[0] + 16, eye[1], eye[2]};
  for (int frame = 0; frame < 100; frame++) ground_textures_update(g, &t, moved);
  long again = ground_textures_composed(g) - before;
  EXPECT_GT(again, 0);
  EXPECT_LE(again, 4 * 4);

  // A change marked on the ground re-composes what lies under it: here only
  // a block, far from every detail window.
  before = ground_textures_composed(g);
  ground_textures_mark(g, 900, 900, 904, 904);
  ground_textures_update(g, &t, moved);
  EXPECT_EQ(ground_textures_composed(g) - before, 1);
  ground_textures_free(g);
}

TEST(GroundTextureWindows, DeformedGroundIsComposedAgainAndItsBoundsRecomputed) {
  Terrain t = checker_ground(7);
  lod_init(&t, 0.0025f);
  ASSERT_TRUE(lod_recompute(&t, -1));
  std::vector<float> bounds = t.lod.error;
  GroundTextureSet* g = ground_textures_create(&t, 16, 5);
  const float eye[3] = {100, 5, 100};
  for (int frame = 0; frame < 20; frame++) ground_textures_update(g, &t, eye);
  long before = ground_textures_composed(g);

  // A wheel digs in far from the eye: the block under it and the level-5
  // detail texture there (its window spans this small field) are composed
  // again, nothing else.
  terrain_deform(&t, 400, 400, -3, 1);
  ground_changes_take(g, &t);
  EXPECT_FALSE(t.changed.any);
  ground_textures_update(g, &t, eye);
  ground_textures_update(g, &t, eye);
  ground_textures_update(g, &t, eye);
  EXPECT_EQ(ground_textures_composed(g) - before, 2);
  // The bounds are recomputed a slice a frame until the pass completes.
  int frames = 0;
  while (!lod_recompute(&t, 1000)) ASSERT_LT(++frames, 100000);
  EXPECT_NE(t.lod.error, bounds);
  EXPECT_GT(t.lod.error[0], bounds[0]);  // the root must now split for the dent
  ground_textures_free(g);
}

TEST(GroundCompose, TheDecalCounterCountsDecalsComposedIntoTheArea) {
  Terrain t = checker_ground(4);  // 16 × 16 tiles of 4 ft
  Decal d;
  d.pixels = solid(2, 2, 0, 255, 0);
  d.x = 10, d.z = 10, d.size = 4;
  t.decals.push_back(d);
  std::vector<uint8_t> rgb(8 * 8 * 3);
  frame_counters_reset();
  ground_compose(&t, 0, 0, 8, 8, rgb.data());  // tiles 0..7: over the decal
  EXPECT_EQ(frame_counters.decals.count, 1);
  ground_compose(&t, 8, 8, 8, 8, rgb.data());  // the far corner: none
  EXPECT_EQ(frame_counters.decals.count, 1);
  frame_counters_reset();
  EXPECT_EQ(frame_counters.decals.count, 0);
}

}  // namespace
