// Placement at any heading: a catalogue bike placed on flat ground, on and off
// the axes and with the rider's springs at their corner cases, settles on its
// wheels and the physics engine reports nothing on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"
#include "files/files.h"
#include "test_util.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Every message the physics engine posted (constraint solver failures among them).
std::vector<std::string> engine_messages;

void engine_message_keep(int number, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  engine_messages.push_back(std::to_string(number) + ": " + text);
}

// How the rider sits and how the rider body is sprung for one case.
struct Rider {
  const char* what;
  float sit, y_spring, y_damping;
  bool crash;  // detached from the frame right after placement
};

// Where the bike ended up after settling.
struct Rest {
  double frame[3];    // x and z in the bike's own axes about the placement point, y height
  double frame_up_y;  // y component of the frame's up axis
  double wheel_y[2];  // front and rear wheel centre heights
  std::vector<std::string> messages;
};

// A fresh world over a flat 256 ft field; the bikes' collision shapes come
// from the game folder.
class PlacementHeading : public TempDataDirs {
 protected:
  Track ground;

  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR "/", 1);
    data_reset();
    physics_world_create();
    fixture_ground(&ground, 6, 2, [](float, float) { return 0.0f; }, {{1, 1000}}, {{1, 2, 1000}});
    bike_track = &ground;
    bike_tick = 0;
    dSetMessageHandler(engine_message_keep);
  }

  void TearDown() override {
    dSetMessageHandler(nullptr);
    bike_track = nullptr;
    physics_world_destroy();
    TempDataDirs::TearDown();
  }

  // Places a fresh bike at (128, 128) facing heading and runs two seconds of
  // game ticks for it alone.
  Rest settle(double heading, const Rider& rider) {
    engine_messages.clear();
    Bike* bike = bike_create("crf450(2011)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(bike, nullptr);
    Rest rest = {};
    if (!bike) return rest;
    EXPECT_NE(bike->shapes[part_frame], nullptr) << message_recent(0);
    set_rider_springs(bike, rider.y_spring, 0.5f);
    set_rider_dampings(bike, rider.y_damping, 0.5f);
    bike_place(bike, 128, 128, static_cast<float>(heading));
    dJointGroupEmpty(physics_contacts());
    set_sit(bike, rider.sit);
    if (rider.crash) crash_start(bike);
    for (int i = 0; i < 256; i++) {
      bike_collide(bike);
      physics_step();
      bike_post_step(bike, true);
      bike_tick++;
    }
    const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
    const double dx = p[0] - 128, dz = p[2] - 128;
    const double c = std::cos(heading), s = std::sin(heading);
    rest.frame[0] = c * dx - s * dz;
    rest.frame[1] = p[1];
    rest.frame[2] = s * dx + c * dz;
    rest.frame_up_y = dBodyGetRotation(bike->bodies[body_frame])[5];
    rest.wheel_y[0] = dBodyGetPosition(bike->bodies[body_front_wheel])[1];
    rest.wheel_y[1] = dBodyGetPosition(bike->bodies[body_rear_wheel])[1];
    rest.messages = engine_messages;
    bike_destroy(bike);
    dJointGroupEmpty(physics_contacts());
    return rest;
  }
};

// Headings on the axes (0 leaves every body exactly axis-aligned, so joint
// errors, rates and right-hand sides come out exactly zero) and off them.
const double headings[] = {0, pi / 2, pi, -pi / 2, 0.3, 2.5, -3, 1e-9};

TEST_F(PlacementHeading, BikeRestsOnItsWheelsAtEveryHeading) {
  const Rider riders[] = {
      {"standing rider, default springs", 0, 0.5f, 0.5f, false},
      {"seated rider", 1, 0.5f, 0.5f, false},
      // The vertical spring's rest point falls exactly on the rider body.
      {"quarter seated rider", 0.25f, 0.5f, 0.5f, false},
      {"no vertical spring or damping", 0, 0, 0, false},
      {"vertical damping alone", 0, 0, 0.5f, false},
  };
  for (const Rider& rider : riders) {
    // The same bike settled at a heading off the axes is the reference.
    const Rest reference = settle(0.7, rider);
    for (double heading : headings) {
      const Rest rest = settle(heading, rider);
      const std::string where = std::string(rider.what) + ", heading " + std::to_string(heading);
      EXPECT_TRUE(rest.messages.empty())
          << where << ": " << rest.messages.size() << " engine messages, first "
          << (rest.messages.empty() ? "" : rest.messages[0]);
      // Upright on both wheels, where it was placed, at the reference height.
      EXPECT_GT(rest.frame_up_y, 0.99) << where;
      for (int k = 0; k < 3; k++) EXPECT_NEAR(rest.frame[k], reference.frame[k], 0.01) << where;
      for (int w = 0; w < 2; w++) {
        EXPECT_GT(rest.wheel_y[w], 0.5) << where << ", wheel " << w;
        EXPECT_NEAR(rest.wheel_y[w], reference.wheel_y[w], 0.01) << where << ", wheel " << w;
      }
    }
  }
}

// With the rider crashed off, only the rider-body contacts hold the rider body
// to the frame; the bike must still be held up by the ground.
TEST_F(PlacementHeading, CrashedRiderAtEveryHeading) {
  const Rider crashed_rider = {"crashed rider", 0, 0.5f, 0.5f, true};
  for (double heading : headings) {
    const Rest rest = settle(heading, crashed_rider);
    const std::string where = "heading " + std::to_string(heading);
    EXPECT_TRUE(rest.messages.empty())
        << where << ": " << rest.messages.size() << " engine messages, first "
        << (rest.messages.empty() ? "" : rest.messages[0]);
    EXPECT_GT(rest.frame[1], 0.5) << where;
    for (int w = 0; w < 2; w++) EXPECT_GT(rest.wheel_y[w], 0.5) << where << ", wheel " << w;
  }
}

}  // namespace
