// Models of the shared track objects, each the size of its collision shape
// and drawn with its existing texture: the start gate (hinged at the origin,
// lying flat towards -z), hay bales and tuff blocks (long along x) and the
// announcer's tower. Statue axes: feet, y up, standing on y = 0.
#include <cmath>

#include "art.h"
#include "fence.h"

namespace {

// Every object's texture is one 64 × 64 picture used whole.
constexpr AtlasRect kWhole = {0, 0, 64, 64, 64};

ArtMesh object_material(float shininess, float specular) {
  ArtMesh m;
  m.shininess = shininess;
  m.specular = {specular, specular, specular};
  return m;
}

// A block rounded along its long x axis: half length, half depth (z) and
// height, with the given squareness.
void block_add(ArtMesh* m, float half_length, float half_depth, float height, float p, Detail d) {
  std::vector<Section> s;
  for (float f : {-1.0f, -0.96f, 0.96f, 1.0f}) {
    float k = std::abs(f) == 1 ? 0.92f : 1;
    s.push_back({{f * half_length, height / 2, 0}, half_depth * k, height / 2 * k, p});
  }
  mesh_sweep(m, s, d == detail_full ? 24 : 12, {0, 1, 0}, kWhole);
}

ArtModel startgate(Detail d) {
  ArtMesh m = object_material(40, 0.5f);
  int around = d == detail_full ? 10 : 6;
  // The hinge tube across the slot, the two side rails and the far rail.
  std::vector<Section> hinge = {{{-1.7f, 0.12f, 0}, 0.12f, 0.12f, 2},
                                {{1.7f, 0.12f, 0}, 0.12f, 0.12f, 2}};
  mesh_sweep(&m, hinge, around, {0, 1, 0}, kWhole);
  for (float x : {-1.55f, 1.55f}) {
    std::vector<Section> rail = {{{x, 0.25f, -0.05f}, 0.09f, 0.09f, 2},
                                 {{x, 0.25f, -3.0f}, 0.09f, 0.09f, 2}};
    mesh_sweep(&m, rail, around, {0, 1, 0}, kWhole);
  }
  std::vector<Section> far = {{{-1.6f, 0.25f, -3.0f}, 0.09f, 0.09f, 2},
                              {{1.6f, 0.25f, -3.0f}, 0.09f, 0.09f, 2}};
  mesh_sweep(&m, far, around, {0, 1, 0}, kWhole);
  // The panel the front wheels rest against; its striped edge is the far end.
  mesh_box(&m, {-1.5f, 0.18f, -2.95f}, {1.5f, 0.34f, -0.1f}, kWhole);
  ArtModel model;
  model.meshes.push_back(m);
  return model;
}

ArtModel tower(Detail d) {
  ArtMesh m = object_material(4, 0.05f);
  // Four posts to the floor of the box, braced on every side.
  for (float x : {-4.0f, 4.0f})
    for (float z : {-4.0f, 4.0f})
      mesh_box(&m, {x - 0.3f, 0, z - 0.3f}, {x + 0.3f, 12, z + 0.3f}, kWhole);
  if (d == detail_full)
    for (int side = 0; side < 4; side++) {
      float c = side < 2 ? -4.0f : 4.0f;
      bool along_x = side % 2 == 0;
      for (float y0 : {0.5f, 6.0f}) {
        Vec3 a = along_x ? Vec3{-4, y0, c} : Vec3{c, y0, -4};
        Vec3 b = along_x ? Vec3{4, y0 + 5.5f, c} : Vec3{c, y0 + 5.5f, 4};
        Vec3 mid = (a + b) * 0.5f, half = (b - a) * 0.5f;
        Vec3 across = along_x ? Vec3{0, 0, 0.12f} : Vec3{0.12f, 0, 0};
        Vec3 thick = vec_unit(vec_cross(half, across)) * 0.15f;
        mesh_oriented_box(&m, mid, half, thick, across, kWhole);
      }
    }
  // The box: floor, walls with a window band, and an overhanging roof.
  mesh_box(&m, {-5, 12, -5}, {5, 13.5f, 5}, kWhole);
  mesh_box(&m, {-5, 17.5f, -5}, {5, 20, 5}, kWhole);
  for (float x : {-4.7f, 4.7f}) {
    mesh_box(&m, {x - 0.3f, 13.5f, -5}, {x + 0.3f, 17.5f, -4.4f}, kWhole);
    mesh_box(&m, {x - 0.3f, 13.5f, 4.4f}, {x + 0.3f, 17.5f, 5}, kWhole);
  }
  mesh_box(&m, {-6, 20, -6}, {6, 21, 6}, kWhole);
  mesh_box(&m, {-4, 21, -4}, {4, 22.5f, 4}, kWhole);
  ArtMesh glass = object_material(60, 0.8f);
  mesh_box(&glass, {-4.6f, 13.5f, -4.6f}, {4.6f, 17.5f, 4.6f}, {30, 30, 34, 34, 64});
  ArtModel model;
  model.meshes.push_back(m);
  model.meshes.push_back(glass);
  return model;
}

// A board panel between two posts and a catch net above it up to the posts'
// tops. Where the ground falls away under a panel, it is sunk to meet it.
ArtModel fence(Detail d) {
  ArtMesh m = object_material(6, 0.08f);
  const float half = fence_length / 2, t = fence_thickness / 2;
  const AtlasRect net = {0, 0, 64, 32, 64}, boards = {0, 32, 64, 64, 64};
  mesh_box(&m, {-half, 0, -t}, {half, fence_board, t}, boards);
  mesh_box(&m, {-half, fence_board, -0.05f}, {half, fence_height - 0.3f, 0.05f}, net);
  // Far off, the posts are left out.
  for (float x : {-half, half})
    if (d == detail_full)
      mesh_box(&m, {x - 0.25f, 0, -0.3f}, {x + 0.25f, fence_height, 0.3f}, boards);
  ArtModel model;
  model.meshes.push_back(m);
  return model;
}

}  // namespace

std::vector<std::string> object_model_names() {
  return {"startgate", "haybale", "tuffblock", "tower", "fence"};
}

ArtModel object_model(const std::string& name, Detail d) {
  if (name == "startgate") return startgate(d);
  if (name == "tower") return tower(d);
  if (name == "fence") return fence(d);
  ArtModel model;
  if (name == "haybale") {
    ArtMesh m = object_material(2, 0.02f);
    block_add(&m, 1.6f, 0.72f, 1.35f, 6, d);
    model.meshes.push_back(m);
  } else if (name == "tuffblock") {
    ArtMesh m = object_material(30, 0.3f);
    block_add(&m, 2.2f, 0.95f, 2.1f, 3.5f, d);
    model.meshes.push_back(m);
  }
  return model;
}
