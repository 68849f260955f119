// Triangle meshes for the generator's models: a small builder of swept,
// lathed and boxed surfaces with smooth normals and atlas texture
// coordinates, optional skinning weights, and the ".jm" text writer.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline float vec_dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 vec_cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float vec_length(Vec3 a);
// a scaled to length 1 (a itself when it is too short to scale).
Vec3 vec_unit(Vec3 a);
inline Vec3 vec_lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * t;
}

// The most bones a skinned model of ours has (the rider's nine).
constexpr int kMaxBones = 9;

struct ArtVertex {
  Vec3 position, normal;
  float u = 0, v = 0;  // v = 0 at the image's bottom row, 1 at its top row
  std::array<float, kMaxBones> weights = {};
};

// One material of a model: ".jm" mesh header values and its vertices.
struct ArtMesh {
  float shininess = 16;    // specular exponent; -1 for an environment-mapped mesh
  float env_strength = 1;  // reflection strength of an environment-mapped mesh
  Vec3 specular = {0.3f, 0.3f, 0.3f};
  std::vector<ArtVertex> vertices;
  std::vector<std::array<int, 3>> triangles;
};

struct ArtModel {
  int bones = 0;  // 0 writes version 1; otherwise version 2 with this many weights per vertex
  std::string skeleton;
  std::vector<ArtMesh> meshes;
};

// A rectangle of a texture atlas in pixel coordinates of a square picture of
// `size` pixels, rows counted from the top, as the painters draw it.
struct AtlasRect {
  float x0, y0, x1, y1;
  int size;
};
// The texture coordinate of the point (s, t) of a rectangle, s across (0 left,
// 1 right) and t down (0 top row, 1 bottom row).
void atlas_uv(const AtlasRect& r, float s, float t, float* u, float* v);

// A cross-section of a swept surface: a superellipse with half extents
// (a across, b up) and exponent p (2 ellipse, larger for boxier shapes),
// centred on its path point.
struct Section {
  Vec3 centre;
  float a, b, p = 2;
};

// A closed cross-section outline: its point at s (0..1, starting at the top
// and turning towards +a first) in units of the section's half extents.
using Profile = std::function<void(float s, float* x, float* y)>;
// An arched shell outline: a thin curved strip, like a fender's cross-section,
// bulging up by `rise` and `thickness` thick (both in units of b). Like the
// slab below, it needs a multiple of 20 vertices around.
Profile profile_arch(float rise, float thickness);
// A thin slab: the outer face (+a) from the top down over s in 0.05..0.45,
// the inner face back up over 0.55..0.95, narrow edges between. Sweeps of it
// need a multiple of 20 vertices around to keep the corners sharp.
Profile profile_slab();
constexpr float kSlabOuterS0 = 0.05f, kSlabOuterS1 = 0.45f;

// Sweeps sections along their centres, `around` vertices per ring; `up` is
// the sections' reference up direction (b runs along it as far as the path
// allows). Ends are closed with flat caps when cap is true. Texture s runs
// around from the section's top, t along the path. Without a profile the
// outline is each section's superellipse.
void mesh_sweep(ArtMesh* m, const std::vector<Section>& sections, int around, Vec3 up,
                const AtlasRect& uv, bool cap = true, const Profile& profile = nullptr);
// A surface of revolution about the axis from base to top through the radius
// profile r(t) at `along` + 1 rings; `side` is the direction where s = 0.
void mesh_lathe(ArtMesh* m, Vec3 base, Vec3 top, Vec3 side, int around, int along,
                const std::function<float(float)>& radius, const AtlasRect& uv, bool cap = true);
// An ellipsoid with half extents r, axes along x, y and z.
void mesh_ellipsoid(ArtMesh* m, Vec3 centre, Vec3 r, int around, int along, const AtlasRect& uv);
// A box with flat faces between two corners; all faces take the same rectangle.
void mesh_box(ArtMesh* m, Vec3 lo, Vec3 hi, const AtlasRect& uv);
// A box given by its centre and three half-axis vectors.
void mesh_oriented_box(ArtMesh* m, Vec3 centre, Vec3 ax, Vec3 ay, Vec3 az, const AtlasRect& uv);
// A flat quad a b c d (counter-clockwise seen from its front), two-faced when both is true.
void mesh_quad(ArtMesh* m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, const AtlasRect& uv, bool both = false);

// A general grid surface: rows × columns vertices from pos(s, t) with s, t in
// 0..1; wrap joins the last column to the first. Normals are the smoothed
// normals of the grid; faces are wound counter-clockwise about them.
void mesh_grid(ArtMesh* m, int columns, int rows, bool wrap,
               const std::function<Vec3(float s, float t)>& pos, const AtlasRect& uv);

// Appends the mirror image of vertices [first, end) in x (a left part made
// from a right one), keeping the faces' outside.
void mesh_mirror_x(ArtMesh* m, size_t first_vertex, size_t first_triangle);
// Moves every vertex by -origin (a part written in its body's own axes).
void model_translate(ArtModel* model, Vec3 offset);
// Sets every vertex's weights from a function of its position.
void mesh_weigh(ArtMesh* m, const std::function<std::array<float, kMaxBones>(Vec3)>& weigh);

size_t model_vertex_count(const ArtModel& model);
size_t model_triangle_count(const ArtModel& model);

// The ".jm" file text: "JM1" for rigid models, "JM2" with the bone count and
// skeleton name for skinned ones, then every mesh.
std::string jm_text(const ArtModel& model);
