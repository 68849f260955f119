// The two model passes on a real context (Mesa under xvfb-run): the lit pass
// stops at the first shiny mesh and raises the shininess to at least 0.125;
// the shiny pass adds env_strength × specular. Skipped without a display.
#include "render/model_draw.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "bike/bike.h"
#include "files/model.h"
#include "files/shape.h"
#include "files/texture.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/counters.h"
#include "test_util.h"
#include "track/track.h"

namespace {

// A square over the whole viewport (identity matrices) facing the viewer.
std::string square(const char* material) {
  return std::string(material) +
         " 4 2\n"
         "-1 -1 0  0 0 1  0 0\n"
         " 1 -1 0  0 0 1  1 0\n"
         " 1  1 0  0 0 1  1 1\n"
         "-1  1 0  0 0 1  0 1\n"
         "0 1 2  0 2 3\n";
}

const float eye[3] = {0, 0, 5};
const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float origin[3] = {0, 0, 0};

class ModelDrawTest : public TempDataDirs {
 protected:
  GameWindow* win = nullptr;

  void SetUp() override {
    TempDataDirs::SetUp();
    log_close();
    setenv("KWIL_LOGFILE", (root + "/log.txt").c_str(), 1);
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display to open a window on (run under xvfb-run)";
    win = gl_window_open("Dunerig test", 320, 240, 24, 0, 16, 0, 0);
    if (!win) GTEST_SKIP() << "the window could not be opened: " << SDL_GetError();
    gl_context_set(true);
    lighting = Lighting{};  // no environment texture: the shiny colour shows as it is
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    frame_counters_reset();
  }
  void TearDown() override {
    if (win) {
      gl_context_set(false);
      gl_window_close(win);
    }
    TempDataDirs::TearDown();
  }
  Model* load(const std::string& text) {
    std::string path = data + "m" + std::to_string(serial++) + ".jm";
    write_file(path, text);
    return model_load(path.c_str());
  }
  // The centre pixel's red, green and blue.
  void centre(int rgb[3]) {
    glFinish();
    unsigned char px[4] = {};
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    for (int i = 0; i < 3; i++) rgb[i] = px[i];
  }
  int serial = 0;
};

TEST_F(ModelDrawTest, ShinyMeshIsLeftToTheShinyPassAtItsStrength) {
  Model* lit_then_shiny = load("JM1\n" + square("8 1 1 1 1") + square("-1 0.3 1 0.5 0.25"));
  Model* shiny_first = load("JM1\n" + square("-1 0.3 1 0.5 0.25") + square("8 1 1 1 1"));
  ASSERT_TRUE(lit_then_shiny && shiny_first);

  model_draw(lit_then_shiny, eye, identity, origin, nullptr);
  EXPECT_EQ(frame_counters.model_polygons.count, 2);  // the lit square only
  model_draw(shiny_first, eye, identity, origin, nullptr);
  EXPECT_EQ(frame_counters.model_polygons.count, 2);  // stops at once

  glClear(GL_COLOR_BUFFER_BIT);
  model_draw_shiny(shiny_first, eye, identity, origin, nullptr);
  int rgb[3];
  centre(rgb);
  EXPECT_NEAR(rgb[0], 0.3 * 255, 2);
  EXPECT_NEAR(rgb[1], 0.15 * 255, 2);
  EXPECT_NEAR(rgb[2], 0.075 * 255, 2);
  // Additive: a second pass doubles it.
  model_draw_shiny(shiny_first, eye, identity, origin, nullptr);
  centre(rgb);
  EXPECT_NEAR(rgb[0], 0.6 * 255, 3);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  model_free(lit_then_shiny);
  model_free(shiny_first);
}

TEST_F(ModelDrawTest, ZeroShininessIsDrawnWithAnEighth) {
  struct Case {
    const char* material;
    float drawn;
  } cases[] = {{"0 1 1 1 1", 0.125f}, {"-0 1 1 1 1", 0.125f}, {"16 1 1 1 1", 16}};
  for (const Case& c : cases) {
    Model* m = load("JM1\n" + square(c.material));
    ASSERT_NE(m, nullptr);
    model_draw(m, eye, identity, origin, nullptr);
    GLfloat shininess = -1;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, c.drawn) << c.material;
    model_free(m);
  }
}

// What each view mode leaves out, counted in drawn triangles: every model
// here is one triangle.
TEST_F(ModelDrawTest, BikeModesDrawTheirParts) {
  const char* triangle =
      "JM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
  for (const char* part :
       {"_frame", "_fork_upper", "_fork_lower", "_swingarm", "_side_plates", "_front_plate"})
    write_file(data + "yz125" + part + ".jm", triangle);
  for (const char* m :
       {"front_wheel", "rear_wheel", "rider_head", "rider_body", "rider_body_fp", "rider_plate"})
    write_file(data + m + ".jm", triangle);
  data_reset();
  model_cache_clear();
  physics_world_create();
  Bike* bike = bike_create("yz125", 0, "3", nullptr, nullptr, nullptr, nullptr);
  struct Case {
    int mode, triangles;
  } cases[] = {
      {0, 11},  // six bike parts, two wheels, body, back plate and head
      {1, 8},   // the rider hidden
      {2, 9},   // the first-person body only
  };
  for (const Case& c : cases) {
    frame_counters_reset();
    bike_draw(bike, eye, c.mode);
    EXPECT_EQ(frame_counters.model_polygons.count, c.triangles) << "mode " << c.mode;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  bike_destroy(bike);
  physics_world_destroy();
  model_cache_clear();
  shape_cache_clear();
}

TEST(EnvMap, AngularMapPutsUpAtTheCentreAndTheHorizonHalfway) {
  struct Case {
    float d[3];
    float s, t;
  } cases[] = {
      {{0, 1, 0}, 0.5f, 0.5f},      {{1, 0, 0}, 0.75f, 0.5f}, {{0, 0, -1}, 0.5f, 0.25f},
      {{0, -1, 1e-7f}, 0.5f, 1.0f}, {{0, 2, 0}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    float uv[2];
    env_map_coordinate(c.d, uv);
    EXPECT_NEAR(uv[0], c.s, 1e-4) << c.d[0] << " " << c.d[1] << " " << c.d[2];
    EXPECT_NEAR(uv[1], c.t, 1e-4) << c.d[0] << " " << c.d[1] << " " << c.d[2];
  }
}

}  // namespace
