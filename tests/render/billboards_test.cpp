// The billboards' drawing order: only those in front of the eye, farthest
// first, and same-texture billboards drawn together only where nothing
// between them overlaps as seen from the eye.
#include "render/billboards.h"

#include <gtest/gtest.h>

#include <vector>

#include "track/track.h"

namespace {

Billboard board(float x, float z, TextureHandle texture, float size = 2) {
  Billboard b;
  b.x = x;
  b.z = z;
  b.size = size;
  b.texture = texture;
  return b;
}

// Identity rotation: the eye at the origin looks along -z.
const Camera camera;

TEST(BillboardOrder, OnlyBillboardsInFrontOfTheEyeFarthestFirst) {
  std::vector<Billboard> list = {board(0, -10, 1), board(0, -30, 1), board(0, 0, 1), board(0, 5, 1),
                                 board(0, -20, 0)};
  list.push_back(board(1, -40, 1));
  list.back().colour[3] = 0;  // invisible
  std::vector<int> order;
  billboards_order(list, 0, camera, 0, &order);
  // At the eye plane, behind, untextured and transparent ones are left out.
  EXPECT_EQ(order, (std::vector<int>{1, 0}));
}

TEST(BillboardOrder, RoostParticlesAreKeyedAtTheirNearEdge) {
  std::vector<Billboard> list = {board(0, -0.5f, 1, 1), board(0, -0.5f, 1, 1)};
  std::vector<int> order;
  // The first is a roost particle 1 ft wide: its near edge is behind the eye.
  billboards_order(list, 1, camera, 0, &order);
  EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST(BillboardOrder, SameTextureMovesUpOnlyPastBillboardsThatDoNotOverlapIt) {
  // A far, B right of the view, A again to the left: B does not hide the
  // second A, so both A's can share one texture bind.
  std::vector<Billboard> list = {board(0, -30, 1), board(10, -20, 2), board(-12, -10, 1)};
  std::vector<int> order;
  billboards_order(list, 0, camera, 0, &order);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  billboards_order(list, 0, camera, 1, &order);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));  // reach 1: the sorted order as it is
  billboards_order(list, 0, camera, 4, &order);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));

  // B straight behind the second A as seen from the eye: the order must stay.
  list[1] = board(-24, -20, 2);
  billboards_order(list, 0, camera, 4, &order);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

  // Beyond the reach nothing moves.
  list[1] = board(10, -20, 2);
  list.insert(list.begin() + 2, board(20, -15, 3));
  billboards_order(list, 0, camera, 3, &order);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// The quads face the eye about the vertical, keep each billboard's colour,
// map the whole texture upright, and share a draw only with neighbours in
// the order that have the same texture.
TEST(BillboardQuads, UprightQuadsFacingTheEyeInRunsOfOneTexture) {
  // The eye looks along +x (backward axis -x), so quads spread along z.
  Camera turned;
  turned.rotation[0][0] = 0, turned.rotation[0][2] = 1;
  turned.rotation[2][0] = -1, turned.rotation[2][2] = 0;
  std::vector<Billboard> list = {board(10, 1, 5, 2), board(20, -3, 5, 4), board(30, 0, 6, 2),
                                 board(40, 2, 5, 2)};
  list[1].aspect = 0.5f;
  list[1].y = 3;
  list[1].colour[0] = 10, list[1].colour[3] = 128;
  BillboardQuads quads;
  billboards_quads(list, {3, 1, 0, 2}, turned, &quads);
  ASSERT_EQ(quads.positions.size(), 4u * 4 * 3);
  ASSERT_EQ(quads.texture_coordinates.size(), 4u * 4 * 2);
  ASSERT_EQ(quads.colours.size(), 4u * 4 * 4);

  // The second quad is list[1]: 4 ft high, 2 ft wide, standing at y = 3.
  const float expected[4][3] = {{20, 3, -4}, {20, 3, -2}, {20, 7, -2}, {20, 7, -4}};
  for (int v = 0; v < 4; v++)
    for (int c = 0; c < 3; c++)
      EXPECT_FLOAT_EQ(quads.positions[12 + 3 * v + c], expected[v][c]) << v << " " << c;
  const float st[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  for (int q = 0; q < 4; q++)
    for (int k = 0; k < 8; k++) EXPECT_EQ(quads.texture_coordinates[8 * q + k], st[k]);
  for (int v = 0; v < 4; v++) {
    EXPECT_EQ(quads.colours[16 + 4 * v], 10);
    EXPECT_EQ(quads.colours[16 + 4 * v + 3], 128);
    EXPECT_EQ(quads.colours[4 * v], 255);  // list[3] is white
  }

  // 5, 5, 5 then 6: two draws.
  ASSERT_EQ(quads.runs.size(), 2u);
  EXPECT_EQ(quads.runs[0].texture, 5u);
  EXPECT_EQ(quads.runs[0].first, 0);
  EXPECT_EQ(quads.runs[0].count, 3);
  EXPECT_EQ(quads.runs[1].texture, 6u);
  EXPECT_EQ(quads.runs[1].first, 3);
  EXPECT_EQ(quads.runs[1].count, 1);

  // Reused for a shorter order, nothing of the longer one is left behind.
  billboards_quads(list, {2}, turned, &quads);
  EXPECT_EQ(quads.positions.size(), 12u);
  ASSERT_EQ(quads.runs.size(), 1u);
  EXPECT_EQ(quads.runs[0].texture, 6u);
  EXPECT_EQ(quads.runs[0].count, 1);
  EXPECT_FLOAT_EQ(quads.positions[0], 30);
  EXPECT_FLOAT_EQ(quads.positions[2], -1);  // 2 ft wide about z = 0
}

}  // namespace
