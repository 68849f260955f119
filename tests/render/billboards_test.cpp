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

}  // namespace
