// The ground beyond the field's edge, out to the far plane, so that the world
// does not end in nothing seen from outside the field or from high up.
#pragma once

#include <vector>

struct Terrain;

// The skirt's mesh: rings of vertices around the field, from just under its
// edge out to the horizon, as triangles over `positions` (x, y, z feet).
struct GroundSkirt {
  std::vector<float> positions;
  std::vector<float> uv;              // tile repeats, one per tile's width
  std::vector<unsigned char> colour;  // RGB at half intensity (128 = full)
  std::vector<unsigned> triangles;    // three indices each
};

// Builds the skirt of a loaded ground. Its first ring lies 4 ft inside the
// edge below the ground, its second on the edge's heights; further rings
// flatten towards the field's mean edge height.
void ground_skirt_build(const Terrain* t, GroundSkirt* skirt);
// The surface type most of the field's edge tiles have: the skirt wears it.
int ground_skirt_surface(const Terrain* t);
// Draws the skirt: textured with that surface's tile texture when one can be
// loaded (ground textures in use), otherwise, as the plain ground, the dirt
// colour under the baked shading.
void ground_skirt_draw(const Terrain* t, bool textured);
