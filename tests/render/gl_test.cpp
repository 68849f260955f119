// GL extensions and shaders on a real context (Mesa under xvfb-run): the
// whole-word extension test, detection without the vertex shader, the five
// programs, counted program switches, and textures uploaded by the texture
// layer drawn and read back, fixed-function and through "lit".
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/texture.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/counters.h"
#include "render/gl_extensions.h"
#include "render/shaders.h"
#include "test_util.h"

namespace {

// Matching counts only a whole space-separated word. "GL_ARB_multitexture" is rejected when it
// appears only as the start of "GL_ARB_multitexture_foo". It is found in "XGL_ARB_multitexture
// GL_ARB_multitexture" through the second word. An empty list or an empty name never matches.
TEST(GlExtensionWord, OnlyWholeWordsMatch) {
  const char* list = "GL_ARB_multitexture_foo GL_EXT_framebuffer_object GL_SGIS_generate_mipmap";
  struct Case {
    const char* extensions;
    const char* name;
    bool present;
  } cases[] = {
      {list, "GL_ARB_multitexture", false},  // only as the start of a longer word
      {list, "GL_EXT_framebuffer_object", true},
      {list, "GL_SGIS_generate_mipmap", true},                             // last word
      {list, "GL_ARB_multitexture_foo", true},                             // first word
      {list, "framebuffer_object", false},                                 // the end of a word
      {list, "GL_EXT_framebuffer_object GL_SGIS_generate_mipmap", false},  // a space
      {"GL_A GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"XGL_ARB_multitexture GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"", "GL_ARB_multitexture", false},
      {list, "", false},
      {"NULL", "NULL", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gl_extension_present(c.extensions, c.name), c.present)
        << "'" << c.name << "' in '" << c.extensions << "'";
  }
}

// This runs outside the fixture, so no window is current. Attaching must fail and mark no context,
// and use_program must leave the current program at 0.
TEST(GlAttach, WithoutAContextNothingIsAttached) {
  ASSERT_EQ(gl_window_current(), nullptr);
  EXPECT_FALSE(render_gl_attach());
  EXPECT_FALSE(gl_context_exists());
  use_program(program_lit);  // shaders are off: fixed function stays
  EXPECT_EQ(program_current(), 0);
}

// Opens a 320 × 240 window and attaches the renderer to it. The test is skipped rather than failed
// when there is no display or the window cannot open.
class GlTest : public TempDataDirs {
 protected:
  GameWindow* win = nullptr;
  std::string log_path;

  void SetUp() override {
    TempDataDirs::SetUp();
    // The log is closed before KWIL_LOGFILE is pointed into this test's root, and
    // AttachLogsTheDriverAndMarksTheContext later reads the driver lines back from log_path.
    log_close();
    log_path = root + "/log.txt";
    setenv("KWIL_LOGFILE", log_path.c_str(), 1);
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display to open a window on (run under xvfb-run)";
    win = gl_window_open("Dunerig test", 320, 240, 24, 0, 16, 0, 0);
    if (!win) GTEST_SKIP() << "the window could not be opened: " << SDL_GetError();
    // Once the window exists, a failed attach fails the test instead of skipping it.
    ASSERT_TRUE(render_gl_attach());
  }
  // A skipped SetUp leaves win null, so nothing is detached or closed.
  void TearDown() override {
    if (win) {
      render_gl_detach();
      gl_window_close(win);
    }
    TempDataDirs::TearDown();
  }
  // Both the vertex and the fragment extension are required.
  // FragmentShaderWithoutVertexShaderRunsWithoutShaders shows that the fragment one alone builds
  // nothing.
  bool driver_has_shaders() {
    const char* e = gl_strings.extensions.c_str();
    return gl_extension_present(e, "GL_ARB_vertex_shader") &&
           gl_extension_present(e, "GL_ARB_fragment_shader");
  }
};

TEST_F(GlTest, AttachLogsTheDriverAndMarksTheContext) {
  EXPECT_TRUE(gl_context_exists());
  EXPECT_NE(gl_strings.vendor, "NULL");
  EXPECT_NE(gl_strings.extensions, "NULL");
  // The log is closed first so that every line written so far can be read back from the file.
  log_close();
  std::string log = read_file(log_path);
  for (const char* key : {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: "}) {
    EXPECT_NE(log.find(key), std::string::npos) << key;
  }
  EXPECT_NE(log.find("GL_RENDERER: " + gl_strings.renderer + "\n"), std::string::npos);
  // The texture-unit count is only checked, and only logged as "N texture units", when
  // multitexture was detected.
  if (has_multitexture) {
    EXPECT_GE(texture_units, 2);
    EXPECT_NE(log.find(std::to_string(texture_units) + " texture units\n"), std::string::npos);
  }
  // Detaching clears the context mark, turns shaders off and zeroes the program handles.
  // Reattaching afterwards leaves the state that TearDown's detach expects.
  render_gl_detach();
  EXPECT_FALSE(gl_context_exists());
  EXPECT_FALSE(shaders);
  EXPECT_EQ(program_handle(program_lit), 0u);
  ASSERT_TRUE(render_gl_attach());
}

TEST_F(GlTest, AllFiveProgramsBuildOnThisDriver) {
  if (!driver_has_shaders()) GTEST_SKIP() << "the driver offers no GLSL";
  ASSERT_TRUE(shaders);
  EXPECT_TRUE(shaders_detected);
  const char* names[] = {"lit", "env", "norm_lit", "norm_env", "norm_spec_lit"};
  // Slots 1 to program_count carry the five names in order, each with its own non-zero handle.
  for (int slot = 1; slot <= program_count; slot++) {
    EXPECT_STREQ(program_name(slot), names[slot - 1]);
    EXPECT_NE(program_handle(slot), 0u) << names[slot - 1];
    for (int other = 1; other < slot; other++) {
      EXPECT_NE(program_handle(slot), program_handle(other));
    }
  }
  // Slots just outside that range, 0 and 6, report handle 0.
  EXPECT_EQ(program_handle(0), 0u);
  EXPECT_EQ(program_handle(6), 0u);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  set_env_matrix(identity);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlTest, FragmentShaderWithoutVertexShaderRunsWithoutShaders) {
  // The extension string has the fragment shader but not the vertex shader, and it has no
  // framebuffer or mipmap extension. The build fails, and all three flags stay false.
  gl_extensions_detect("GL_ARB_multitexture GL_ARB_shader_objects GL_ARB_fragment_shader");
  EXPECT_FALSE(shaders_build());
  EXPECT_FALSE(shaders);
  for (int slot = 1; slot <= program_count; slot++) EXPECT_EQ(program_handle(slot), 0u);
  EXPECT_FALSE(has_fbo);
  EXPECT_FALSE(has_generate_mipmap);
  // With shaders off, asking for "lit" neither changes the program nor counts a switch.
  frame_counters_reset();
  use_program(program_lit);
  EXPECT_EQ(program_current(), 0);
  EXPECT_EQ(frame_counters.shader_changes.count, 0);
}

TEST_F(GlTest, UseProgramCountsOnlyRealSwitches) {
  if (!driver_has_shaders()) GTEST_SKIP() << "the driver offers no GLSL";
  frame_counters_reset();
  struct Step {
    int slot, changes;
  } steps[] = {{0, 0}, {1, 1}, {1, 1}, {2, 2}, {5, 3}, {5, 3}, {0, 4}, {0, 4}};
  for (const Step& s : steps) {
    use_program(s.slot);
    EXPECT_EQ(program_current(), s.slot);
    EXPECT_EQ(frame_counters.shader_changes.count, s.changes) << "slot " << s.slot;
    GLint in_use = -1;
    // GL's own current program must be the slot's handle, and 0 for slot 0.
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(static_cast<unsigned>(in_use), program_handle(s.slot));
  }
}

// Draws t over the whole viewport and reads it back (bottom-up RGB rows).
std::vector<uint8_t> quad_draw(GameWindow* win, TextureHandle t, bool lit) {
  std::vector<uint8_t> rgb;
  FrameSize size{};
  // A frame that cannot begin yields an empty vector, which the caller's size check catches.
  if (!frame_begin(win, &size)) return rgb;
  // With identity matrices the quad from -1 to 1 covers the whole 320 × 240 viewport.
  glViewport(0, 0, 320, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, t);
  // GL_REPLACE makes the fixed-function colour the texel's own, whatever the vertex colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (lit) {
    // Full ambient light on a fully ambient material, nothing else: the
    // lit colour is the texture's own.
    const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, sun[4] = {0, 0, 1, 0};
    // A w of 0 makes the light directional. Only its ambient term is white, so the normal does not
    // matter.
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glFogf(GL_FOG_DENSITY, 0);
    use_program(program_lit);
  }
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  // The texture coordinate t = 0 is at the top edge, so the image's first row (red, green) lands
  // in the upper half of the window.
  glTexCoord2f(0, 1);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, 1);
  glTexCoord2f(0, 0);
  glVertex2f(-1, 1);
  glEnd();
  // Going back to fixed function before reading keeps the next draw from inheriting "lit".
  use_program(program_fixed);
  gl_pixels_read(320, 240, &rgb);
  frame_end(win);
  return rgb;
}

TEST_F(GlTest, ALoadedTextureDrawsWithItsPixels) {
  // Rows top first: red, green / blue, white.
  std::string ppm = "P6\n2 2\n255\n";
  ppm += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
  write_file(data + "quad.ppm", ppm);
  write_file(data + "quad-repeat.ppm", ppm);
  TextureHandle t = texture_load("@quad.ppm");
  ASSERT_NE(t, 0u);
  EXPECT_EQ(texture_bytes, image_chain_size(2, 2, 3));

  struct Probe {
    int x, y;  // window pixels from the bottom left
    uint8_t r, g, b;
  } probes[] = {
      {80, 180, 255, 0, 0}, {240, 180, 0, 255, 0}, {80, 60, 0, 0, 255}, {240, 60, 255, 255, 255}};
  for (bool lit : {false, true}) {
    // The lit pass runs only when shaders were built.
    if (lit && !shaders) continue;
    SCOPED_TRACE(lit ? "lit program" : "fixed function");
    std::vector<uint8_t> rgb = quad_draw(win, t, lit);
    ASSERT_EQ(rgb.size(), 320u * 240 * 3);
    for (const Probe& p : probes) {
      // The pixel index is (y × 320 + x) × 3. For example, (240, 60) starts at byte 43920.
      const uint8_t* px = &rgb[(static_cast<size_t>(p.y) * 320 + p.x) * 3];
      // A tolerance of 8 allows for filtering and rounding at the driver.
      EXPECT_NEAR(px[0], p.r, 8) << p.x << "," << p.y;
      EXPECT_NEAR(px[1], p.g, 8) << p.x << "," << p.y;
      EXPECT_NEAR(px[2], p.b, 8) << p.x << "," << p.y;
    }
  }

  // Clamped by default; "-repeat." names repeat; every level is there.
  TextureHandle repeat = texture_load("@quad-repeat.ppm");
  struct Wrap {
    TextureHandle t;
    GLint mode;
  } wraps[] = {{t, GL_CLAMP_TO_EDGE}, {repeat, GL_REPEAT}};
  for (const Wrap& w : wraps) {
    glBindTexture(GL_TEXTURE_2D, w.t);
    GLint s = 0, tt = 0, min = 0, top_width = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    // Level 1 of a 2 × 2 chain is 1 × 1. Its width being present shows the mipmaps were uploaded.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &top_width);
    EXPECT_EQ(s, w.mode);
    EXPECT_EQ(tt, w.mode);
    EXPECT_EQ(min, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(top_width, 1);  // level 1 of a 2 × 2 chain
  }
  // The texture is unbound before the error check so that no texture is left bound after this
  // test.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
