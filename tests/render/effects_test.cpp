// Lens flares, billboards and the sky box drawn on a real context (Mesa
// under xvfb-run): a flare shines only from a bright pixel with nothing nearer
// than its light, fades at the screen's edge; billboards blend their tint over
// what is behind them, farthest first, each with its own texture; and the
// sky's faces meet without a seam.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/model.h"
#include "files/settings.h"
#include "files/texture.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/billboards.h"
#include "render/counters.h"
#include "render/flares.h"
#include "render/frame.h"
#include "render/gl_extensions.h"
#include "render/ground_textures.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/terrain_draw.h"
#include "test_util.h"
#include "track/track.h"

namespace {

constexpr int width = 320, height = 240;

TEST(FlareGeometry, EdgeFadeAndDepthDistance) {
  const float tx = 1.2f, ty = 0.9f, m = ty / 32;
  struct Case {
    float sx, sy, fade;
  } cases[] = {
      {0, 0, 1},                  // the centre
      {tx - 2 * m, 0, 1},         // inside the margin
      {tx - m / 2, 0, 0.5f},      // halfway through it
      {-(tx - m / 4), 0, 0.25f},  // either side
      {0, ty - m / 2, 0.5f},      // and at the top
      {tx, 0, 0},                 // at the edge
  };
  for (const Case& c : cases)
    EXPECT_NEAR(flare_edge_fade(c.sx, c.sy, tx, ty), c.fade, 1e-4f) << c.sx << "," << c.sy;
  EXPECT_NEAR(flare_depth_distance(0), 0, 1e-3f);  // the near plane
  EXPECT_NEAR(flare_depth_distance(1), 1, 1e-3f);  // the far plane
  // Behind the eye or off the side the flare has no spot.
  const float behind[3] = {0.1f, 0, 1}, aside[3] = {2, 0, -1}, ahead[3] = {0.6f, 0.45f, -1};
  EXPECT_FALSE(flare_spot(behind, tx, ty, width, height).on_screen);
  EXPECT_FALSE(flare_spot(aside, tx, ty, width, height).on_screen);
  FlareSpot s = flare_spot(ahead, tx, ty, width, height);
  ASSERT_TRUE(s.on_screen);
  EXPECT_NEAR(s.px, 240, 1);  // three quarters across
  EXPECT_NEAR(s.py, 180, 1);
}

class EffectsTest : public TempDataDirs {
 protected:
  GameWindow* win = nullptr;
  TextureHandle white = 0;

  void SetUp() override {
    TempDataDirs::SetUp();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display to open a window on (run under xvfb-run)";
    win = gl_window_open("Dunerig test", width, height, 24, 0, 24, 0, 0);
    if (!win) GTEST_SKIP() << "the window could not be opened: " << SDL_GetError();
    ASSERT_TRUE(render_gl_attach());
    settings_reset_defaults();
    std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\xff');
    write_file(data + "white.ppm", ppm);
    white = texture_load("@white.ppm");
    ASSERT_NE(white, 0u);
  }
  void TearDown() override {
    lighting = Lighting{};
    settings_reset_defaults();
    if (win) {
      render_gl_detach();
      gl_window_close(win);
    }
    TempDataDirs::TearDown();
  }

  // One flare of one element at the mirror point, white at full intensity.
  void flare_set(int kind, float x, float y, float z) {
    Flare f;
    f.kind = kind;
    f.position[0] = x, f.position[1] = y, f.position[2] = z;
    FlareElement e;
    e.offset[0] = 0;
    e.offset[1] = -1;
    e.size = 0.1f;
    e.texture = white;
    f.elements.push_back(e);
    lighting = Lighting{};
    lighting.flares.push_back(f);
  }

  static int pixel_x(float sx) {
    return static_cast<int>((sx + view_tan_x) / (2 * view_tan_x) * width);
  }
  static int pixel_y(float sy) {
    return static_cast<int>((sy + view_tan_y) / (2 * view_tan_y) * height);
  }

  // Draws a black frame with a white patch at the far plane around screen
  // point (sx, sy), optionally a white square nearer, then the flares, from
  // an eye at the origin looking down -z. Returns the frame's pixels.
  std::vector<uint8_t> frame(float sx, float sy, bool near_square = false) {
    FrameSize size;
    std::vector<uint8_t> rgb;
    if (!frame_begin(win, &size)) return rgb;
    set_projection(width, height);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(std::min(pixel_x(sx), width - 1) - 3, std::min(pixel_y(sy), height - 1) - 3, 7, 7);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    if (near_square) {
      // A white statue 10 ft away in front of the light.
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glDisable(GL_TEXTURE_2D);
      glColor3f(1, 1, 1);
      glBegin(GL_QUADS);
      glVertex3f(sx * 10 - 0.5f, sy * 10 - 0.5f, -10);
      glVertex3f(sx * 10 + 0.5f, sy * 10 - 0.5f, -10);
      glVertex3f(sx * 10 + 0.5f, sy * 10 + 0.5f, -10);
      glVertex3f(sx * 10 - 0.5f, sy * 10 + 0.5f, -10);
      glEnd();
    }
    glDepthFunc(GL_ALWAYS);
    flares_draw(Camera{});
    gl_pixels_read(width, height, &rgb);
    frame_end(win);
    return rgb;
  }

  static int red_at(const std::vector<uint8_t>& rgb, int x, int y) {
    if (rgb.empty()) return -1;
    return rgb[(static_cast<size_t>(y) * width + x) * 3];
  }
};

TEST_F(EffectsTest, FlaresShineOnlyFromABrightPixelAndFadeAtTheEdge) {
  const float tx = [] {
    set_projection(width, height);
    return view_tan_x;
  }();
  const float m = std::min(view_tan_x, view_tan_y) / 32;
  struct Case {
    const char* name;
    float dir[3];  // the direction flare's direction from the eye
    bool flares_on;
    bool patch;  // the light's pixel is white
    float intensity;
  } cases[] = {
      {"ahead", {0.3f, 0.2f, -1}, true, true, 1},
      {"behind the eye", {0.3f, 0.2f, 1}, true, true, 0},
      {"flares off", {0.3f, 0.2f, -1}, false, true, 0},
      {"no bright pixel", {0.3f, 0.2f, -1}, true, false, 0},
      {"within the edge margin", {tx - 2 * m, 0, -1}, true, true, 1},
      {"halfway through the margin", {tx - m / 2, 0, -1}, true, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setting_lens_flare.index = c.flares_on ? 1 : 0;
    flare_set(1, c.dir[0], c.dir[1], c.dir[2]);
    // For the flare behind the eye the patch is where its mirror would be
    // if it were taken as in front.
    float sx = c.dir[0] / std::fabs(c.dir[2]), sy = c.dir[1] / std::fabs(c.dir[2]);
    std::vector<uint8_t> rgb = frame(c.patch ? sx : 0.9f * tx, c.patch ? sy : -0.5f);
    ASSERT_FALSE(rgb.empty());
    EXPECT_NEAR(lighting.flares[0].intensity, c.intensity, 0.02f);
    // The element sits at the mirror point, coloured by the intensity.
    int shade = red_at(rgb, pixel_x(-sx), pixel_y(-sy));
    EXPECT_NEAR(shade, 255 * c.intensity, 10);
  }
}

TEST_F(EffectsTest, APointFlareCoveredByANearerStatueIsNotDrawn) {
  setting_lens_flare.index = 1;
  const float sx = 0.3f, sy = 0.2f;
  for (bool covered : {false, true}) {
    SCOPED_TRACE(covered ? "covered" : "in the open");
    flare_set(0, sx * 1000, sy * 1000, -1000);
    std::vector<uint8_t> rgb = frame(sx, sy, covered);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(red_at(rgb, pixel_x(sx), pixel_y(sy)), 255);  // the pixel is white either way
    EXPECT_EQ(lighting.flares[0].intensity, covered ? 0 : 1);
    EXPECT_EQ(red_at(rgb, pixel_x(-sx), pixel_y(-sy)), covered ? 0 : 255);
  }
}

// Three billboards seen from the origin looking down -z, farthest first: a
// blue one to the left and a half-transparent green one at the centre (both
// with the white texture), and a red-textured one nearer, covering the green
// one's right part. The white ones share a bind, the red one has its own.
TEST_F(EffectsTest, BillboardsBlendTheirTintFarthestFirstWithTheirOwnTextures) {
  write_file(data + "red.ppm", "P6\n2 2\n255\n" + std::string("\xff\x00\x00", 3) +
                                   std::string("\xff\x00\x00", 3) + std::string("\xff\x00\x00", 3) +
                                   std::string("\xff\x00\x00", 3));
  TextureHandle red = texture_load("@red.ppm");
  ASSERT_NE(red, 0u);
  auto board = [](float x, float z, TextureHandle texture, uint8_t r, uint8_t g, uint8_t b,
                  uint8_t a) {
    Billboard o;
    o.x = x, o.y = -0.5f, o.z = z;  // 1 ft high, centred on the eye's level
    o.texture = texture;
    o.colour[0] = r, o.colour[1] = g, o.colour[2] = b, o.colour[3] = a;
    return o;
  };
  // Listed nearest first, so only the drawing order puts the red one on top.
  std::vector<Billboard> list = {board(0.25f, -8, red, 255, 255, 255, 255),
                                 board(0, -10, white, 0, 255, 0, 128),
                                 board(-1.5f, -12, white, 0, 0, 255, 255)};
  FrameSize size;
  ASSERT_TRUE(frame_begin(win, &size));
  set_projection(width, height);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  frame_counters_reset();
  billboards_draw(list, Camera{});
  EXPECT_EQ(frame_counters.billboards.count, 3);
  EXPECT_EQ(frame_counters.texture_changes.count, 2);
  std::vector<uint8_t> rgb;
  gl_pixels_read(width, height, &rgb);
  frame_end(win);
  ASSERT_FALSE(rgb.empty());
  auto at = [&](float sx) {
    const uint8_t* p = &rgb[(static_cast<size_t>(pixel_y(0)) * width + pixel_x(sx)) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  struct Case {
    const char* where;
    float sx;
    int r, g, b;
  } cases[] = {
      {"blue alone", -0.125f, 0, 0, 255},   {"green alone, half over black", -0.04f, 0, 128, 0},
      {"red over green", 0.02f, 255, 0, 0}, {"red alone", 0.08f, 255, 0, 0},
      {"nothing", 0.3f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<int> p = at(c.sx);
    EXPECT_NEAR(p[0], c.r, 2) << c.where;
    EXPECT_NEAR(p[1], c.g, 2) << c.where;
    EXPECT_NEAR(p[2], c.b, 2) << c.where;
  }
}

// Mean difference per channel between two pixel rows, over the middle half.
double rows_difference(const std::vector<uint8_t>& rgb, int a, int b) {
  double sum = 0;
  int n = 0;
  for (int x = width / 4; x < 3 * width / 4; x++)
    for (int c = 0; c < 3; c++, n++)
      sum += std::abs(rgb[(static_cast<size_t>(a) * width + x) * 3 + c] -
                      rgb[(static_cast<size_t>(b) * width + x) * 3 + c]);
  return sum / n;
}

TEST_F(EffectsTest, TheSkyFacesMeetWithoutASeam) {
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  data_reset();
  lighting_load("rabbithill");
  for (TextureHandle t : lighting.sky_textures) ASSERT_NE(t, 0u);
  // Looking 45 degrees up toward each side, the edge between that side face
  // and the top face runs across the middle row of the screen.
  const float targets[4][3] = {{0, 1, -1}, {1, 1, 0}, {0, 1, 1}, {-1, 1, 0}};
  for (const auto& target : targets) {
    SCOPED_TRACE(std::to_string(target[0]) + "," + std::to_string(target[2]));
    FrameSize size;
    ASSERT_TRUE(frame_begin(win, &size));
    set_projection(width, height);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float eye[3] = {0, 0, 0};
    camera_rotation_load(camera_look_at(eye, target));
    glDisable(GL_DEPTH_TEST);
    sky_draw();
    std::vector<uint8_t> rgb;
    gl_pixels_read(width, height, &rgb);
    frame_end(win);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * height * 3);
    const int mid = height / 2;
    double across = rows_difference(rgb, mid - 2, mid + 2);
    double above = rows_difference(rgb, mid + 2, mid + 6);  // within the top face
    double below = rows_difference(rgb, mid - 6, mid - 2);  // within the side face
    EXPECT_LE(across, std::max(2.5, 1.5 * std::max(above, below)))
        << "above " << above << ", below " << below;
  }
}

// A rolling 64 ft field of two surfaces in stripes, evenly shaded.
Terrain striped_ground() {
  Terrain t;
  t.grid_shift = 4;
  t.grid_size = 33;
  t.spacing = 2;
  t.tile_size = 4;
  t.extent = 64;
  for (int j = 0; j < 33; j++)
    for (int i = 0; i < 33; i++) t.heights.push_back(2 * std::sin(i * 0.3f) * std::cos(j * 0.2f));
  t.min_height = -2, t.max_height = 2;
  t.shading.assign(3 * t.heights.size(), 128);
  t.shadows.assign(t.heights.size(), 0);
  for (int k = 0; k < 16 * 16; k++) t.tile_map.push_back((k / 3) & 1);
  t.surfaces.resize(256);
  for (int s = 0; s < 2; s++) {
    Image& im = t.surfaces[s].pixels;
    im.width = im.height = 4;
    im.channels = 3;
    im.pixels.assign(4 * 4 * 3, 0);
    for (size_t k = 0; k < im.pixels.size(); k += 3) im.pixels[k + s] = 200;
  }
  return t;
}

TEST_F(EffectsTest, GroundMipmapsFollowTheSetting) {
  Terrain t = striped_ground();
  for (int on : {0, 1}) {
    SCOPED_TRACE(on ? "mipmaps on" : "mipmaps off");
    setting_ground_mipmaps.index = on;
    GroundTextureSet* g = ground_textures_create(&t, 64, 0, 1);
    const float eye[3] = {32, 10, 32};
    ground_textures_update(g, &t, eye);
    GroundTextureUse use = ground_texture_for_node(g, &t, 0, 0, 0);
    ASSERT_NE(use.texture, 0u);
    glBindTexture(GL_TEXTURE_2D, use.texture);
    GLint filter = 0, half = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &half);
    EXPECT_EQ(filter, on ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    EXPECT_EQ(half, on ? 32 : 0);
    ground_textures_free(g);
  }
}

TEST_F(EffectsTest, GroundDrawnWithoutVertexArraysLooksTheSame) {
  Terrain t = striped_ground();
  GroundTextureSet* g = ground_textures_create(&t, 64, 0, 1);
  const float eye[3] = {32, 40, -4}, target[3] = {32, 0, 30};
  for (int k = 0; k < 100; k++) ground_textures_update(g, &t, eye);  // every texture composed
  Camera camera = camera_look_at(eye, target);
  const float forward[3] = {-camera.rotation[2][0], -camera.rotation[2][1], -camera.rotation[2][2]};
  std::vector<uint8_t> pictures[2][2];  // [arrays][textured]
  for (int arrays : {1, 0})
    for (int textured : {0, 1}) {
      terrain_vertex_arrays = arrays == 1;
      FrameSize size;
      ASSERT_TRUE(frame_begin(win, &size));
      set_projection(width, height);
      glClearColor(1, 0, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      camera_rotation_load(camera);
      glTranslatef(-eye[0], -eye[1], -eye[2]);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      if (textured) {
        terrain_draw(&t, g, eye, forward);
      } else {
        terrain_draw_plain(&t, eye, forward);
      }
      gl_pixels_read(width, height, &pictures[arrays][textured]);
      frame_end(win);
    }
  terrain_vertex_arrays = true;
  ground_textures_free(g);
  for (int textured : {0, 1}) {
    SCOPED_TRACE(textured ? "textured" : "plain");
    const std::vector<uint8_t>& p = pictures[1][textured];
    int ground = 0;
    for (size_t k = 0; k + 2 < p.size(); k += 3)
      ground += !(p[k] == 255 && p[k + 1] == 0 && p[k + 2] == 255);
    EXPECT_GT(ground, width * height / 8);  // the field fills a good part of the picture
    EXPECT_TRUE(pictures[0][textured] == p);
  }
}

// A shiny square of 2 × 2 ft in the z = 0 plane facing +z, as a 16 × 16 grid
// so that reflections interpolated between its vertices stay close to
// reflections worked out at every pixel.
std::string shiny_grid() {
  const int n = 16;
  std::string text = "JM1\n-1 1 1 1 1 " + std::to_string((n + 1) * (n + 1)) + " " +
                     std::to_string(2 * n * n) + "\n";
  char line[128];
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      snprintf(line, sizeof line, "%g %g 0 0 0 1 %g %g\n", -1 + 2.0 * i / n, -1 + 2.0 * j / n,
               1.0 * i / n, 1.0 * j / n);
      text += line;
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      snprintf(line, sizeof line, "%d %d %d %d %d %d\n", a, b, c, a, c, d);
      text += line;
    }
  return text;
}

TEST_F(EffectsTest, ShadersAndFixedFunctionReflectTheSameWayFromATurnedCamera) {
  if (!shaders || !program_handle(program_env)) GTEST_SKIP() << "no environment program";
  // An environment picture whose red and green give its coordinates.
  std::string ppm = "P6\n64 64\n255\n";
  for (int v = 0; v < 64; v++)
    for (int u = 0; u < 64; u++) {
      ppm += static_cast<char>(u * 4);
      ppm += static_cast<char>(v * 4);
      ppm += static_cast<char>(100);
    }
  write_file(data + "env.ppm", ppm);
  lighting.sky_env = texture_load("@env.ppm");
  ASSERT_NE(lighting.sky_env, 0u);
  write_file(data + "grid.jm", shiny_grid());
  Model* model = model_load((data + "grid.jm").c_str());
  ASSERT_NE(model, nullptr);
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, origin[3] = {0, 0, 0};
  // From the front, from the side, and from above and behind, looking at the square.
  const float eyes[3][3] = {{0.3f, 0.2f, 2.2f}, {1.6f, 0.4f, 1.1f}, {-0.7f, 1.5f, 1.1f}};
  for (const auto& eye : eyes) {
    SCOPED_TRACE(std::to_string(eye[0]) + "," + std::to_string(eye[1]) + "," +
                 std::to_string(eye[2]));
    Camera camera = camera_look_at(eye, origin);
    std::vector<uint8_t> pictures[2];
    for (int programmed : {0, 1}) {
      FrameSize size;
      ASSERT_TRUE(frame_begin(win, &size));
      set_projection(width, height);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      fog_setup();  // none: the track has no fog
      camera_rotation_load(camera);
      float m[9];
      camera_env_matrix(camera, m);
      set_env_matrix(m);
      glTranslatef(-eye[0], -eye[1], -eye[2]);
      use_program(programmed ? program_env : program_fixed);
      model_draw_shiny(model, eye, identity, origin, nullptr);
      use_program(program_fixed);
      gl_pixels_read(width, height, &pictures[programmed]);
      frame_end(win);
    }
    int covered = 0;
    double difference = 0;
    for (size_t k = 0; k + 2 < pictures[0].size(); k += 3) {
      if (pictures[0][k + 2] < 50 || pictures[1][k + 2] < 50) continue;  // off the square
      covered++;
      difference += std::abs(pictures[0][k] - pictures[1][k]) +
                    std::abs(pictures[0][k + 1] - pictures[1][k + 1]);
    }
    ASSERT_GT(covered, width * height / 20);
    EXPECT_LT(difference / (2 * covered), 6.0) << "mean difference in red and green";
  }
  model_free(model);
}

}  // namespace
