// The command line's ground detail reaching the terrain renderer: "--detail"
// sets how much height error the ground may show, "--max-detail-distance"
// how far around the eye it is drawn from every sample; both change the
// triangles drawn.
#include "core/draw_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/race_fixture.h"
#include "render/counters.h"
#include "render/ground_textures.h"
#include "render/terrain_draw.h"

namespace {

class DrawOptionsTest : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    int lineup[max_riders] = {};
    lineup[0] = lineup_robot;
    ASSERT_NE(load_race(lineup, false, false, 0, 1, 0), nullptr);
  }
  void TearDown() override {
    startup_defaults();
    draw_options_apply();
    RaceFixture::TearDown();
  }

  void parse(std::vector<std::string> args) {
    startup_defaults();
    std::vector<char*> argv;
    static std::string program = "dunerig";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(command_line_parse(static_cast<int>(argv.size()), argv.data()), -1);
  }

  // Ground triangles drawn from the start gate looking down the straight.
  int ground_triangles() {
    draw_options_apply();
    const dReal* p = dBodyGetPosition(bike_frame_body(bikes[0]));
    const float eye[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]) + 5,
                          static_cast<float>(p[2])};
    const float forward[3] = {0, -0.3f, -1};
    frame_counters_reset();
    terrain_draw_plain(&track.terrain, eye, forward);
    return frame_counters.ground_polygons.count;
  }
};

TEST_F(DrawOptionsTest, DetailChangesTheGroundsTriangleCount) {
  parse({});
  int normal = ground_triangles();
  EXPECT_GT(normal, 0);
  parse({"--detail", "0.0002"});
  EXPECT_FLOAT_EQ(detail, 0.0002f);
  int fine = ground_triangles();
  parse({"--detail=0.05"});
  int coarse = ground_triangles();
  EXPECT_GT(fine, normal);
  EXPECT_LT(coarse, normal);
  // Not clamped by the option, but no tolerance at all still draws a ground.
  parse({"--detail", "0"});
  EXPECT_GT(ground_triangles(), fine);
}

TEST_F(DrawOptionsTest, MaxDetailDistanceWidensTheFullDetailGround) {
  parse({"--detail", "0.05", "--max-detail-distance", "0"});
  EXPECT_EQ(max_detail_distance, 0);
  EXPECT_EQ(max_detail_distance_outer, 5);
  int none = ground_triangles();
  parse({"--detail", "0.05"});  // 70 ft by default
  int normal = ground_triangles();
  parse({"--detail", "0.05", "--max-detail-distance", "150"});
  EXPECT_EQ(max_detail_distance_outer, 155);
  int wide = ground_triangles();
  EXPECT_LT(none, normal);
  EXPECT_LT(normal, wide);
}

TEST_F(DrawOptionsTest, NoMmxKeepsTheGroundCompositionToOneValueAtATime) {
  parse({});
  draw_options_apply();
  EXPECT_TRUE(ground_compose_packed);
  parse({"--nommx"});
  EXPECT_FALSE(have_mmx);
  draw_options_apply();
  EXPECT_FALSE(ground_compose_packed);
}

}  // namespace
