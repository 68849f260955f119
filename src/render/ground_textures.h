// Ground textures: pictures of the ground composed from the tile textures,
// the decals and the baked shading, at several resolutions around the eye.
#pragma once

#include <cstdint>

#include "files/texture.h"

struct Terrain;

#include <vector>

struct Image;

// The pictures a composition reads: one per surface type and one per decal.
// Empty entries fall back to the pixels the ground itself keeps.
struct GroundPictures {
  std::vector<Image> surfaces;
  std::vector<Image> decals;
};

// Composes the ground of tiles [tile_x, tile_x + tiles) × [tile_z, tile_z +
// tiles) into a size × size RGB picture, rows along z: each tile one copy of
// its surface's picture, the decals over it, the shading applied last.
void ground_compose(const Terrain* t, int tile_x, int tile_z, int tiles, int size, uint8_t* rgb,
                    const GroundPictures* pictures = nullptr);
// Whether the composition in memory may work on packed values, four at a
// time (off under "--nommx"); either way it gives the same bytes.
extern bool ground_compose_packed;
// Reads the surface and decal pictures the ground did not keep in memory.
void ground_pictures_load(const Terrain* t, GroundPictures* pictures);

// Detail levels: level k covers 2^k × 2^k tiles per texture.
constexpr int ground_detail_levels = 6;

// The ground textures of one loaded ground: block textures over the whole
// field and 4 × 4 windows of detail textures around the eye.
struct GroundTextureSet;

// Starts the ground textures for a ground: size texels square, the finest
// detail level kept (0..5), composed in memory (method 1), drawn in the back
// buffer and copied (2) or drawn into the texture through a framebuffer
// object (3; 2 without framebuffer objects). Every texture starts dirty.
GroundTextureSet* ground_textures_create(const Terrain* t, int size, int finest_level,
                                         int method = 1);
void ground_textures_free(GroundTextureSet* g);
// Moves the detail windows with the eye (sample column and row), then
// recomposes every dirty block and the coarsest stale detail texture.
void ground_textures_update(GroundTextureSet* g, const Terrain* t, const float eye[3]);
// Marks everything under a ground area (feet) dirty, e.g. after a decal change.
void ground_textures_mark(GroundTextureSet* g, float x0, float z0, float x1, float z1);
// Marks the textures over the ground's latest changes (deformation changes
// its shading) for composing again, and clears the change record.
void ground_changes_take(GroundTextureSet* g, Terrain* t);
// The texture to draw a quadtree node with, and the part of it the node
// covers: texture coordinates s = s0 + (x - x0) * scale, t likewise along z.
struct GroundTextureUse {
  TextureHandle texture = 0;
  float x0 = 0, z0 = 0;   // world feet at texture coordinate (0, 0)
  float scale = 0;        // texture units per foot
  int detail_level = -1;  // -1 for a block texture
};
GroundTextureUse ground_texture_for_node(const GroundTextureSet* g, const Terrain* t, int level,
                                         int a, int b);
// Compositions done so far (for the statistics and the tests).
long ground_textures_composed(const GroundTextureSet* g);
