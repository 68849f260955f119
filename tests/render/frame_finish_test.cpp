// "--glfinish": each drawn frame waits for GL to finish before it is shown,
// and only under the option; without a GL context nothing is waited for.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "core/draw_options.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/gl_extensions.h"
#include "test_util.h"

namespace {

void parse(std::vector<std::string> args) {
  startup_defaults();
  std::vector<char*> argv;
  static std::string program = "dunerig";
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  ASSERT_EQ(command_line_parse(static_cast<int>(argv.size()), argv.data()), -1);
}

TEST(FrameFinish, OnlyUnderTheOptionAndOnlyWithAContext) {
  parse({"--glfinish"});
  ASSERT_TRUE(gl_finish);
  long before = frames_finished;
  frame_finish();  // no context yet: nothing to wait for
  EXPECT_EQ(frames_finished, before);

  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
    GTEST_SKIP() << "no display to open a window on (run under xvfb-run)";
  GameWindow* win = gl_window_open("Dunerig test", 64, 64, 24, 0, 16, 0, 0);
  if (!win) GTEST_SKIP() << "the window could not be opened: " << SDL_GetError();
  ASSERT_TRUE(render_gl_attach());
  frame_finish();
  EXPECT_EQ(frames_finished, before + 1);
  parse({});
  frame_finish();
  EXPECT_EQ(frames_finished, before + 1);
  render_gl_detach();
  gl_window_close(win);
}

}  // namespace
