// The ground's level of detail: bounds computed in slices match a whole
// computation, the drawn mesh has no cracks wherever the eye is, and at full
// detail it is exactly the ground the physics rides on.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "track/terrain_detail.h"
#include "track/track.h"

namespace {

// A bumpy ground with 2 ft between samples, 65 × 65 unless asked otherwise.
Terrain bumpy_ground(int shift = 5, float amplitude = 1) {
  Terrain t;
  t.grid_shift = shift;
  t.grid_size = (1 << (shift + 1)) + 1;
  t.spacing = 2;
  t.tile_size = 4;
  t.extent = t.spacing * (1 << (shift + 1));
  t.heights.resize(static_cast<size_t>(t.grid_size) * t.grid_size);
  t.min_height = 1e9f;
  t.max_height = -1e9f;
  for (int j = 0; j < t.grid_size; j++)
    for (int i = 0; i < t.grid_size; i++) {
      float h = amplitude * (6 * std::sin(i * 0.31f) * std::cos(j * 0.17f) +
                             0.7f * std::sin(i * 1.9f + j * 2.3f));
      t.heights[i + static_cast<size_t>(j) * t.grid_size] = h;
      t.min_height = std::min(t.min_height, h);
      t.max_height = std::max(t.max_height, h);
    }
  return t;
}

struct PlanPoint {
  float x, z;
};

// Height of triangle (a, b, c) over (x, z) when the point lies inside it in
// plan view (edges included); false otherwise.
bool triangle_height(const LodVertex& a, const LodVertex& b, const LodVertex& c, float x, float z,
                     float* y) {
  float d = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
  if (std::fabs(d) < 1e-9f) return false;
  float u = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / d;
  float v = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / d;
  const float eps = 1e-4f;
  if (u < -eps || v < -eps || u + v > 1 + eps) return false;
  *y = a.y + u * (b.y - a.y) + v * (c.y - a.y);
  return true;
}

// Every vertex of the mesh that touches a triangle in plan view must be one
// of its corners: a vertex in the middle of another triangle's edge (a
// T-junction) leaves a seam that rasterisation can open even where the
// heights agree.
void expect_no_cracks(const LodMesh& mesh, float cell) {
  std::map<std::pair<int, int>, std::vector<int>> buckets;  // triangles by plan cell
  int triangles = static_cast<int>(mesh.vertices.size() / 3);
  for (int k = 0; k < triangles; k++) {
    float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
    for (int v = 0; v < 3; v++) {
      const LodVertex& p = mesh.vertices[3 * k + v];
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z),
      z1 = std::max(z1, p.z);
    }
    for (int a = static_cast<int>(std::floor(x0 / cell));
         a <= static_cast<int>(std::floor(x1 / cell)); a++)
      for (int b = static_cast<int>(std::floor(z0 / cell));
           b <= static_cast<int>(std::floor(z1 / cell)); b++)
        buckets[{a, b}].push_back(k);
  }
  int checked = 0;
  for (const LodVertex& p : mesh.vertices) {
    auto it = buckets.find(
        {static_cast<int>(std::floor(p.x / cell)), static_cast<int>(std::floor(p.z / cell))});
    ASSERT_NE(it, buckets.end());
    for (int k : it->second) {
      const LodVertex* corners = &mesh.vertices[3 * k];
      float y;
      if (!triangle_height(corners[0], corners[1], corners[2], p.x, p.z, &y)) continue;
      checked++;
      bool corner = false;
      for (int v = 0; v < 3; v++)
        corner = corner ||
                 (std::fabs(corners[v].x - p.x) < 1e-4f && std::fabs(corners[v].z - p.z) < 1e-4f);
      ASSERT_TRUE(corner) << "T-junction at (" << p.x << ", " << p.z << ")";
      ASSERT_NEAR(y, p.y, 1e-3f) << "crack at (" << p.x << ", " << p.z << ")";
    }
  }
  EXPECT_GT(checked, 0);
}

double plan_area(const LodMesh& mesh) {
  double area = 0;
  for (size_t k = 0; k + 2 < mesh.vertices.size(); k += 3) {
    const LodVertex &a = mesh.vertices[k], &b = mesh.vertices[k + 1], &c = mesh.vertices[k + 2];
    // Counter-clockwise seen from above (y up) is a negative x-z determinant.
    area -= 0.5 * ((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z));
  }
  return area;
}

TEST(GroundDetail, BoundsComputedInSlicesMatchOneWholeComputation) {
  Terrain whole = bumpy_ground(), sliced = bumpy_ground();
  lod_init(&whole, 0.0025f);
  lod_init(&sliced, 0.0025f);
  EXPECT_TRUE(lod_recompute(&whole, -1));
  int calls = 0;
  while (!lod_recompute(&sliced, 1000)) ASSERT_LT(++calls, 100000);
  EXPECT_GT(calls, 2);  // the budget really did split the work
  EXPECT_EQ(sliced.lod.error, whole.lod.error);

  // A change of the ground reaches the bounds once recomputed.
  std::vector<float> before = whole.lod.error;
  EXPECT_FALSE(lod_recompute(&whole, -1));  // nothing changed: no new pass
  whole.heights[30 + 30 * whole.grid_size] += 20;
  whole.lod.stale = true;  // as a deformation of the ground marks it
  EXPECT_TRUE(lod_recompute(&whole, -1));
  EXPECT_GT(whole.lod.error[0], before[0]);
}

TEST(GroundDetail, MeshHasNoCracksAndCoversTheFieldWhereverTheEyeIs) {
  Terrain t = bumpy_ground();
  lod_init(&t, 0.0025f);
  lod_recompute(&t, -1);
  const float down[3] = {0, -1, 0};
  const float eyes[][3] = {{64, 10, 64}, {3, 8, 120}, {-80, 30, 200}, {127, 2, 1}, {64, 400, 64}};
  for (const auto& eye : eyes) {
    lod_refine(&t, eye);
    LodMesh mesh;
    lod_mesh_build(&t, eye, down, &mesh);
    SCOPED_TRACE(testing::Message() << "eye " << eye[0] << ", " << eye[2]);
    EXPECT_NEAR(plan_area(mesh), t.extent * t.extent, 1e-2);
    expect_no_cracks(mesh, 4 * t.spacing);
  }
}

TEST(GroundDetail, DetailFallsWithDistanceAndFullDetailIsTheRiddenGround) {
  // Gently rolling, so that distance rather than roughness decides.
  Terrain t = bumpy_ground(6, 0.01f);
  lod_init(&t, 0.0025f);
  lod_recompute(&t, -1);
  const float eye[3] = {10, 5, 10}, down[3] = {0, -1, 0};
  lod_refine(&t, eye);
  LodMesh mesh;
  lod_mesh_build(&t, eye, down, &mesh);
  auto level_at = [&](float x, float z) {
    for (const LodNode& n : mesh.nodes) {
      float size = t.extent / (1 << n.level);
      if (x >= n.a * size && x < (n.a + 1) * size && z >= n.b * size && z < (n.b + 1) * size)
        return n.level;
    }
    return -1;
  };
  EXPECT_EQ(level_at(10, 10), t.grid_shift);  // under the eye: the samples themselves
  EXPECT_LT(level_at(250, 250), level_at(10, 10));

  // With no tolerance every node splits: the drawn triangles are the ground
  // that the height queries answer for.
  lod_init(&t, 1e-9f);
  lod_recompute(&t, -1);
  lod_refine(&t, eye);
  lod_mesh_build(&t, eye, down, &mesh);
  for (const LodNode& n : mesh.nodes) ASSERT_EQ(n.level, t.grid_shift);
  for (float x = 0.3f; x < t.extent; x += 7.7f)
    for (float z = 0.6f; z < t.extent; z += 5.3f) {
      bool found = false;
      for (size_t k = 0; k + 2 < mesh.vertices.size() && !found; k += 3) {
        float y;
        if (triangle_height(mesh.vertices[k], mesh.vertices[k + 1], mesh.vertices[k + 2], x, z,
                            &y)) {
          EXPECT_NEAR(y, terrain_height(&t, x, z), 1e-3f) << x << ", " << z;
          found = true;
        }
      }
      EXPECT_TRUE(found) << x << ", " << z;
    }
}

TEST(GroundDetail, GroundNearTheEyeIsDrawnInFullAndTheMeshStaysWhole) {
  // Gently rolling: the bounds alone would draw the ground coarsely.
  Terrain t = bumpy_ground(6, 0.01f);
  lod_init(&t, 0.0025f);
  lod_recompute(&t, -1);
  const float down[3] = {0, -1, 0};
  const float eyes[][3] = {{128, 5, 128}, {10, 5, 200}, {-30, 5, 60}, {250, 3, 3}};
  for (const auto& eye : eyes) {
    SCOPED_TRACE(testing::Message() << "eye " << eye[0] << ", " << eye[2]);
    LodMesh plain, full;
    lod_refine(&t, eye);
    lod_mesh_build(&t, eye, down, &plain);
    const float inner = 40, outer = 45;
    lod_full_detail(&t, eye, inner, outer);
    lod_mesh_build(&t, eye, down, &full);
    EXPECT_GT(full.vertices.size(), plain.vertices.size());
    EXPECT_NEAR(plan_area(full), t.extent * t.extent, 1e-2);
    expect_no_cracks(full, 4 * t.spacing);
    // Every node within the inner distance is drawn from the samples.
    for (const LodNode& n : full.nodes) {
      float size = t.extent / (1 << n.level);
      float dx = std::max({n.a * size - eye[0], 0.0f, eye[0] - (n.a + 1) * size});
      float dz = std::max({n.b * size - eye[2], 0.0f, eye[2] - (n.b + 1) * size});
      if (std::hypot(dx, dz) < inner - 0.01f) {
        EXPECT_EQ(n.level, t.grid_shift) << "node " << n.a << ", " << n.b;
      }
    }
  }
  // No distance, no change.
  const float eye[3] = {128, 5, 128};
  LodMesh before, after;
  lod_refine(&t, eye);
  lod_mesh_build(&t, eye, down, &before);
  lod_full_detail(&t, eye, 0, 5);
  lod_mesh_build(&t, eye, down, &after);
  EXPECT_EQ(after.vertices.size(), before.vertices.size());
}

TEST(GroundDetail, NodesBehindTheEyeAreLeftOut) {
  Terrain t = bumpy_ground();
  lod_init(&t, 0.0025f);
  lod_recompute(&t, -1);
  const float eye[3] = {64, 10, 64}, east[3] = {1, 0, 0};
  lod_refine(&t, eye);
  LodMesh mesh;
  lod_mesh_build(&t, eye, east, &mesh);
  ASSERT_FALSE(mesh.vertices.empty());
  for (const LodNode& n : mesh.nodes) {
    float size = t.extent / (1 << n.level);
    EXPECT_GE((n.a + 1) * size, eye[0]) << "a node wholly west of the eye was drawn";
  }
}

}  // namespace
