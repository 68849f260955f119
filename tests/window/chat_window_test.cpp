// The chat line as a player meets it: the Chat key opens it over the race,
// the typed line shows in the window, Enter hands it to the console (a
// command's notice, or chat that is not connected) and clears it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "game_process.h"
#include "x_image.h"
#include "x_input.h"

namespace {

class ChatWindowTest : public GameProcess {
 protected:
  void TearDown() override {
    x_input_close();
    GameProcess::TearDown();
  }

  // What the window shows now.
  std::vector<uint8_t> picture() {
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(x_window_pixels("Dunerig", pid, &rgb, &width, &height));
    return rgb;
  }

  // Pixels that differ between two pictures within rows y0..y1 and columns x0..x1.
  int changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int x1, int y0,
              int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        if (i + 2 < a.size() && i + 2 < b.size() &&
            (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]))
          n++;
      }
    return n;
  }

  void type(const std::string& keys) {
    for (char c : keys) {
      std::string name = c == ' '   ? "space"
                         : c == '/' ? "slash"
                         : c == '.' ? "period"
                                    : std::string(1, c);
      ASSERT_TRUE(x_key_tap(name.c_str())) << name;
      usleep(40000);
    }
  }

  int width = 0, height = 0;
};

TEST_F(ChatWindowTest, TheChatKeyOpensTheLineAndTheTypedTextShows) {
  ASSERT_NO_FATAL_FAILURE(windowed_start());
  ASSERT_TRUE(x_key_tap("Escape"));  // away from the main menu, into the race
  usleep(500000);

  // The band the line is drawn on, across the window.
  auto band = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int top = static_cast<int>(height * 0.42f) - 4, bottom = top + height / 30 + 8;
    return changed(a, b, 0, width, top, bottom);
  };
  // White text on the dark band, after the prompt: the band lets the race
  // show through only darkened, so bright pixels there are the typed text.
  auto text_pixels = [&](const std::vector<uint8_t>& a) {
    int top = static_cast<int>(height * 0.42f), bottom = top + height / 30;
    int n = 0;
    for (int y = top; y < bottom; y++)
      for (int x = height / 12; x < width / 2; x++) {
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        if (i + 2 < a.size() && a[i] > 180 && a[i + 1] > 180 && a[i + 2] > 180) n++;
      }
    return n;
  };

  ASSERT_TRUE(x_key_tap("t"));  // the Chat key
  usleep(400000);
  std::vector<uint8_t> empty_line = picture();
  type("hello there");
  usleep(400000);
  std::vector<uint8_t> typed = picture();
  EXPECT_LT(text_pixels(empty_line), 10);
  EXPECT_GT(text_pixels(typed), 40) << "the typed text does not show";

  ASSERT_TRUE(x_key_tap("Return"));
  ASSERT_TRUE(log_wait("Not connected to server\n")) << read_file(home + "lastlog.txt");
  usleep(400000);
  EXPECT_LT(text_pixels(picture()), 10) << "the sent line was not cleared";

  // Esc closes the line: the band goes.
  std::vector<uint8_t> open = picture();
  ASSERT_TRUE(x_key_tap("Escape"));
  usleep(400000);
  EXPECT_GT(band(open, picture()), width);

  // Opened again, the key's own letter is not typed: a command typed at
  // once is a command, not chat.
  ASSERT_TRUE(x_key_tap("t"));
  usleep(200000);
  type("/fov 150");
  ASSERT_TRUE(x_key_tap("Return"));
  EXPECT_TRUE(log_wait("fov set\n")) << read_file(home + "lastlog.txt");
  ASSERT_TRUE(x_key_tap("Escape"));
  usleep(200000);
  ASSERT_TRUE(x_key_tap("Escape"));  // the main menu ...
  usleep(200000);
  for (int i = 0; i < 20; i++) x_key_tap("Down");  // ... down to "Quit"
  usleep(200000);
  x_key_tap("Return");
  usleep(300000);
  x_key_tap("x");
  int status = -1;
  for (int i = 0; i < 100 && pid > 0; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) pid = -1;
    usleep(100000);
  }
  EXPECT_EQ(pid, -1) << "the game did not quit";
  // The setting the console changed was kept.
  EXPECT_NE(read_file(home + "config").find("fov=150"), std::string::npos);
}

}  // namespace
