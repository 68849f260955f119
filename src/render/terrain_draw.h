// Drawing the ground from its level-of-detail mesh.
#pragma once

struct GroundTextureSet;
struct Terrain;

// Brings the ground's error bounds up to date a slice at a time (all of them
// the first time) and draws the ground seen from eye looking along forward,
// lit by its baked shading over a plain dirt colour. Counts the triangles in
// the ground polygon counter. The skirt beyond the field's edge follows
// (render/ground_skirt.h), in the same colouring.
void terrain_draw_plain(Terrain* t, const float eye[3], const float forward[3]);
// The same ground textured with its composed ground textures (brought up to
// date beforehand with ground_textures_update); without them, as terrain_draw_plain.
void terrain_draw(Terrain* t, GroundTextureSet* g, const float eye[3], const float forward[3]);
// Whether the ground is handed to GL in vertex arrays (off under
// "--novertexarrays": one vertex at a time, for drivers that mishandle them).
extern bool terrain_vertex_arrays;
// The ground's height error allowed per foot of distance (feet per foot):
// 0.125 / "Ground Geometric Detail" unless "--detail" says otherwise.
extern float terrain_tolerance;
// Ground nearer the eye than this is drawn from every sample, and the
// coarser ground around it begins at the outer distance (feet).
extern float terrain_full_detail_distance, terrain_full_detail_outer;
