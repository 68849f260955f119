// The editor view through the main loop: the race stands still while the
// track is edited offline, leaving settles the bikes on the edited ground
// and brings the ground's level of detail up to date; the editor's keys;
// the pointer picking the ground.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "core/controls.h"
#include "core/editor_input.h"
#include "core/fake_clock.h"
#include "core/race_fixture.h"
#include "editor/editor.h"
#include "platform/input.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

class EditorViewTest : public RaceFixture {
 protected:
  MainLoop loop;
  Bike* bike = nullptr;

  void SetUp() override {
    RaceFixture::SetUp();
    event_queue_clear();
    input_devices_close();
    key_system_names_clear();
    controls_reset();
    bind_all(nullptr);
    quit_requested = false;
    editor_enabled = true;
    editor_enable();
    int lineup[max_riders] = {};
    lineup[0] = lineup_human;
    lineup[1] = lineup_robot;
    bike = load_race(lineup, false, false, 0, 1, 0);
    ASSERT_NE(bike, nullptr);
    ASSERT_NE(editor, nullptr) << "a track loaded with the editor on has its state";
    loop = MainLoop{};
    loop.clock = fake_clock;
    loop.sleep = fake_sleep;
    fake_now = 1000.0;
    main_loop_begin(&loop);
  }
  void TearDown() override {
    editor_view_follow(rider_view);
    menu_open(menu_none);
    event_queue_clear();
    bindings_free();
    editor_enabled = false;
    RaceFixture::TearDown();
  }
  void frame(int ticks = 8) {
    fake_now += ticks * tick_length;
    main_loop_pass(&loop);
  }
  void key(uint32_t code, bool down = true) { input_dispatch(&loop, {code, down, time_now()}); }
  void tab() {
    key('\t');
    frame(1);
  }
  float frame_y() { return static_cast<float>(dBodyGetPosition(bike_frame_body(bike))[1]); }
};

TEST_F(EditorViewTest, OfflineTheRaceStandsStillInTheEditorViewMenuOrNot) {
  frame(64);
  ASSERT_GT(tick_count, 0);
  tab();  // rider view -> editor view
  ASSERT_EQ(loop.view_mode, editor_view);
  ASSERT_TRUE(editor_view_active());
  int64_t entered = tick_count;
  const dReal* p = dBodyGetPosition(bike_frame_body(bike));
  float before[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  for (int i = 0; i < 10; i++) frame(16);
  EXPECT_EQ(tick_count, entered);
  EXPECT_EQ(loop.ticks_last_pass, 0);
  menu_open(menu_main);
  frame(16);
  EXPECT_EQ(tick_count, entered) << "a menu over the editor does not start the race";
  menu_open(menu_none);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(static_cast<float>(p[k]), before[k]);

  // Leaving goes to the chase view; the simulated time spent editing is
  // not caught up afterwards.
  tab();
  EXPECT_EQ(loop.view_mode, chase_view);
  EXPECT_FALSE(editor_view_active());
  EXPECT_LE(tick_count - entered, 1);
  frame(8);
  EXPECT_EQ(loop.ticks_last_pass, 8);
}

TEST_F(EditorViewTest, LeavingSettlesTheBikesOnTheEditedGroundAndRefreshesItsDetail) {
  frame(1);
  tab();
  ASSERT_EQ(loop.view_mode, editor_view);
  // The bounds a drawn frame would have made.
  Terrain& t = track.terrain;
  lod_init(&t, 0.0025f);
  lod_recompute(&t, -1);
  // Raise the ground 3 ft under the bike, as a brush would.
  const dReal* p = dBodyGetPosition(bike_frame_body(bike));
  int ci = static_cast<int>(p[0] / t.spacing), cj = static_cast<int>(p[2] / t.spacing);
  int reach = static_cast<int>(std::ceil(12 / t.spacing));
  for (int j = cj - reach; j <= cj + reach; j++)
    for (int i = ci - reach; i <= ci + reach; i++)
      t.heights[i + static_cast<size_t>(j) * t.grid_size] += 3;
  editor_heights_changed(editor, &track, ci - reach, cj - reach, ci + reach, cj + reach);
  ASSERT_TRUE(t.lod.stale || t.lod.cursor_level >= 0);
  float y = frame_y();
  ASSERT_TRUE(bike_touches_ground(bike)) << "the bike sits inside the raised ground";

  tab();
  ASSERT_EQ(loop.view_mode, chase_view);
  EXPECT_GE(frame_y(), y + 2.5f);
  EXPECT_LE(frame_y(), y + 3.5f);
  EXPECT_FALSE(t.lod.stale);
  EXPECT_LT(t.lod.cursor_level, 0) << "no pass is left half done";
  Terrain fresh;
  fresh.grid_shift = t.grid_shift;
  fresh.grid_size = t.grid_size;
  fresh.spacing = t.spacing;
  fresh.extent = t.extent;
  fresh.heights = t.heights;
  lod_init(&fresh, 0.0025f);
  lod_recompute(&fresh, -1);
  EXPECT_EQ(t.lod.error, fresh.lod.error) << "every bound is made from the edited ground";
  EXPECT_TRUE(t.changed.any);
  EXPECT_EQ(t.changed.i0, 0);
  EXPECT_EQ(t.changed.i1, t.grid_size - 1);
  EXPECT_EQ(editor->status, "OK");
  // The settled bike rides on: nothing blows it off the raised ground.
  frame(64);
  EXPECT_GE(frame_y(), y + 2.0f);
  EXPECT_LE(frame_y(), y + 4.0f);
}

TEST_F(EditorViewTest, KeysPickToolsChangeValuesUndoAndLeaveTabAlone) {
  tab();
  ASSERT_EQ(loop.view_mode, editor_view);
  struct ToolKey {
    bool shift;
    int digit;
    EditorTool tool;
  };
  const ToolKey tools[] = {{false, 1, EditorTool::raise},
                           {false, 5, EditorTool::snap},
                           {false, 9, EditorTool::gradient_radial_add},
                           {true, 1, EditorTool::gradient_placement},
                           {true, 3, EditorTool::timing_gate},
                           {true, 7, EditorTool::decals}};
  const uint32_t shift = key_code(0x2a);
  for (const ToolKey& k : tools) {
    if (k.shift) key(shift);
    key(key_code(0x02 + k.digit - 1));
    key(key_code(0x02 + k.digit - 1), false);
    // The character the key also types is taken without a second effect.
    key(static_cast<uint32_t>(k.shift ? "!@#$%^&*("[k.digit - 1] : '0' + k.digit));
    if (k.shift) key(shift, false);
    EXPECT_EQ(editor->tool, k.tool) << k.shift << " " << k.digit;
  }

  key(key_code(0x02));  // 1: Raise
  double radius = editor->controls[ctl_radius].value;
  key(']');
  EXPECT_DOUBLE_EQ(editor->controls[ctl_radius].value, radius + editor->controls[ctl_radius].step);
  key('[');
  key('[');
  EXPECT_DOUBLE_EQ(editor->controls[ctl_radius].value, radius - editor->controls[ctl_radius].step);
  int minus = editor_minus_equal_control(editor->tool);
  ASSERT_GE(minus, 0);
  double value = editor->controls[minus].value;
  key('-');
  EXPECT_DOUBLE_EQ(editor->controls[minus].value, value - 0.5);

  // A tap of a camera key shorter than a tick still moves the camera.
  double zoom = editor->controls[ctl_zoom].value;
  key(key_code(0x151));  // Page Down
  key(key_code(0x151), false);
  EXPECT_GT(editor->controls[ctl_zoom].value, zoom) << "zoomed out";
  float yaw = editor_camera.yaw;
  key(key_code(0x10));  // Q
  key(key_code(0x10), false);
  EXPECT_NE(editor_camera.yaw, yaw) << "turned";

  key(0x7e);  // '~' means nothing here
  EXPECT_EQ(editor->status, "Pressed 0x7e");

  // A stroke of the left button raises the ground under the cursor; Ctrl+Z
  // takes it back.
  Terrain& t = track.terrain;
  std::vector<float> heights = t.heights;
  key(button_mouse_left);
  frame(32);
  key(button_mouse_left, false);
  EXPECT_NE(t.heights, heights);
  const uint32_t ctrl = key_code(0x1d);
  key(ctrl);
  key(key_code(0x2c));
  key(ctrl, false);
  EXPECT_EQ(t.heights, heights);
  EXPECT_EQ(editor->status, "Undo!");
  key('u');
  EXPECT_EQ(editor->status, "No more undo levels!");

  // The pause key does nothing to the race in the editor.
  key(binding_codes[binding_pause]);
  EXPECT_FALSE(loop.paused);
  key('\t');
  EXPECT_EQ(loop.view_mode, chase_view);
}

// A camera at eye looking at target, and the pixel of a 640 × 480 window
// that the world point p projects to.
struct Projected {
  Camera camera;
  float px, py;
};
Projected project(const float eye[3], const float target[3], const float p[3], float tan_x,
                  float tan_y) {
  Projected r;
  r.camera = camera_look_at(eye, target);
  float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  float ex = 0, ey = 0, ez = 0;
  for (int k = 0; k < 3; k++) {
    ex += r.camera.rotation[0][k] * d[k];
    ey += r.camera.rotation[1][k] * d[k];
    ez -= r.camera.rotation[2][k] * d[k];
  }
  r.px = ((ex / ez / tan_x) + 1) / 2 * 640 - 0.5f;
  r.py = (1 - ey / ez / tan_y) / 2 * 480 - 0.5f;
  return r;
}

TEST_F(EditorViewTest, ThePointerPicksTheGroundItIsOver) {
  const Terrain* t = &track.terrain;
  float tan_x = 0.577f, tan_y = 0.433f;
  struct Case {
    float eye_offset[3];  // from the ground point, feet
    float target_offset[3];
  };
  const Case cases[] = {
      {{0, 60, 40}, {0, 0, 0}},        // looked at from above and behind
      {{30, 8, -70}, {-5, 0, 10}},     // low, off the centre of the view
      {{0, 200, 1}, {3, 0, -2}},       // nearly straight down
      {{-120, 25, 90}, {10, -3, -8}},  // a long, shallow look
  };
  for (float gx : {0.3f, 0.5f, 0.62f})
    for (const Case& c : cases) {
      float g[3] = {t->extent * gx, 0, t->extent * (1 - gx)};
      g[1] = terrain_height(t, g[0], g[2]);
      float eye[3], target[3];
      for (int k = 0; k < 3; k++) {
        eye[k] = g[k] + c.eye_offset[k];
        target[k] = g[k] + c.target_offset[k];
      }
      eye[1] = std::max(eye[1], terrain_height(t, eye[0], eye[2]) + 2);
      Projected v = project(eye, target, g, tan_x, tan_y);
      float out[3];
      ASSERT_TRUE(ground_pick(t, v.camera, v.px, v.py, 640, 480, tan_x, tan_y, out))
          << gx << " " << c.eye_offset[0];
      // A nearer crossing of the same ray is a correct answer too: then
      // the point lies on the segment from the eye and on the ground.
      float along = std::hypot(out[0] - g[0], out[2] - g[2]);
      float ray[3], hit[3], ray_length = 0, hit_along = 0;
      for (int k = 0; k < 3; k++) {
        ray[k] = g[k] - eye[k];
        hit[k] = out[k] - eye[k];
        ray_length += ray[k] * ray[k];
      }
      ray_length = std::sqrt(ray_length);
      for (int k = 0; k < 3; k++) hit_along += hit[k] * ray[k] / ray_length;
      float off_ray = 0;
      for (int k = 0; k < 3; k++)
        off_ray += std::pow(hit[k] - hit_along * ray[k] / ray_length, 2.0f);
      EXPECT_LT(std::sqrt(off_ray), 0.05f) << "the point is on the pointer's ray";
      if (along > 0.05f) {
        float to_g = std::hypot(g[0] - eye[0], g[2] - eye[2]);
        float to_out = std::hypot(out[0] - eye[0], out[2] - eye[2]);
        EXPECT_LT(to_out, to_g) << "a farther crossing than the first";
      }
      EXPECT_NEAR(out[1], terrain_height(t, out[0], out[2]), 1e-3f);
    }

  // Looking at the sky, or from outside the field away from it, finds nothing.
  float g[3] = {t->extent / 2, 0, t->extent / 2};
  g[1] = terrain_height(t, g[0], g[2]);
  float up_eye[3] = {g[0], g[1] + 10, g[2]}, up_target[3] = {g[0] + 10, g[1] + 30, g[2]};
  float out[3];
  Camera sky = camera_look_at(up_eye, up_target);
  EXPECT_FALSE(ground_pick(t, sky, 320, 240, 640, 480, tan_x, tan_y, out));
  float off_eye[3] = {-50, 100, -50}, off_target[3] = {-200, 90, -200};
  Camera away = camera_look_at(off_eye, off_target);
  EXPECT_FALSE(ground_pick(t, away, 320, 240, 640, 480, tan_x, tan_y, out));
}

}  // namespace
