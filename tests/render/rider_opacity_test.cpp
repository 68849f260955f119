// Which riders are drawn faded: online, a rider the local bike passes through
// (one not heard from for a second) fades as it nears the local bike, by
// "Ghost Fade Distance"; one the local bike collides with stays solid; and a
// slot drawn as a demo ghost fades near the eye. No window needed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "bike/bike.h"
#include "files/files.h"
#include "files/settings.h"
#include "net/net.h"
#include "race/race.h"
#include "render/scene.h"
#include "test_util.h"
#include "track/track.h"
#include "track_world.h"

namespace {

class RiderOpacity : public TrackWorld {
 protected:
  void SetUp() override {
    TrackWorld::SetUp();
    if (HasFatalFailure()) return;
    setting_ghost_fade_distance.value = 10;
    tick_count = 10000;
    net.client_slot = 0;
    net.race_running = true;
    const StartSlot& at = track.timing.slots[0];
    x = at.x, z = at.z, angle = at.angle;
    local = add(0, human, x, z);
  }

  void TearDown() override {
    net.race_running = false;
    net.client_slot = net_no_slot;
    setting_ghost_fade_distance.value = 10;
    TrackWorld::TearDown();
  }

  Bike* add(int slot, int ctrl, float bx, float bz) { return bike_add(slot, ctrl, bx, bz, angle); }

  // A camera far from both bikes, so that only the local bike can fade them.
  static Camera far_camera() {
    Camera c;
    c.position[0] = c.position[2] = -5000;
    c.position[1] = 500;
    return c;
  }

  float x = 0, z = 0, angle = 0;
  Bike* local = nullptr;
};

TEST_F(RiderOpacity, OnlineAPassThroughRiderFadesNearTheLocalBike) {
  struct Case {
    const char* what;
    float apart;    // feet along x from the local bike
    bool heard;     // a state arrived within the second: the bikes collide
    bool running;   // the server's race is running
    float opacity;  // expected, within 0.06
  } cases[] = {
      {"far off", 20, false, true, 1},
      {"at the fade distance", 10, false, true, 1},
      {"three quarters of it", 7.5f, false, true, 0.5f},
      {"within half of it", 4, false, true, 0},
      {"near but colliding", 4, true, true, 1},
      {"near, no race running", 4, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bike_destroy(bikes[1]);
    bikes[1] = nullptr;
    add(1, replay, x + c.apart, z);
    net.race_running = c.running;
    net_history[1].last_state_tick = c.heard ? tick_count - 10 : tick_count - 1000;
    EXPECT_NEAR(rider_opacity(1, far_camera()), c.opacity, 0.06f);
    EXPECT_EQ(rider_opacity(0, far_camera()), 1) << "the local rider never fades";
  }
  // With the setting at 0 nothing fades.
  setting_ghost_fade_distance.value = 0;
  EXPECT_EQ(rider_opacity(1, far_camera()), 1);
}

TEST_F(RiderOpacity, TheNamedGhostSlotFadesNearTheEye) {
  net.race_running = false;
  Bike* robot_bike = add(1, robot, x + 30, z);
  const dReal* p = dBodyGetPosition(robot_bike->bodies[body_frame]);
  for (float d : {20.0f, 7.5f, 3.0f}) {
    Camera c;
    c.position[0] = static_cast<float>(p[0]) + d;
    c.position[1] = static_cast<float>(p[1]);
    c.position[2] = static_cast<float>(p[2]);
    float expected = d >= 10 ? 1 : d <= 5 ? 0 : (d - 5) / 5;
    EXPECT_NEAR(rider_opacity(1, c, 1), expected, 1e-3f) << d;
    EXPECT_EQ(rider_opacity(1, c), 1) << "a robot not named the ghost stays solid";
  }
}

}  // namespace
