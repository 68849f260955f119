// A points series ridden headless to its end, event by event, by dunerig-sim
// (the player on the auto pilot): each event's line in the standings file
// holds the places of that race's results file. Then the series screen drawn
// by dunerig-shot shows the final standings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/image.h"
#include "test_util.h"

namespace {

// Three one-lap events on the default track for robots 20 and 21 and the
// player, each a round of its own.
std::string quick_series() {
  std::string points = "25 22 20 18 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1";
  for (int i = 0; i < 20; i++) points += " 0";
  std::string s = "\"Quick Cup\" 2 Novice 20 21\n3\n";
  for (const char* name : {"\"Heat One\"", "\"Heat Two\"", "\"Heat Three\""})
    s += std::string(name) + " rabbithill 0 1\n" + points + "\n" + points + "\n";
  return s;
}

// The rider numbers of a results file's table, in the final order.
std::vector<std::string> results_order(const std::string& text) {
  std::vector<std::string> numbers;
  std::istringstream in(text);
  std::string line;
  for (int n = 0; std::getline(in, line); n++) {
    if (n < 2) continue;  // the header and the column titles
    if (line.empty() || line == "\r") break;
    std::istringstream fields(line);
    std::string number;
    fields >> number;
    numbers.push_back(number);
  }
  return numbers;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class SeriesRun : public TempDataDirs {
 protected:
  std::string env() { return "QV_HOME='" DUNERIG_GAME_DIR "' XDG_DATA_HOME='" + root + "/xdg' "; }
  int sim(const std::string& options, std::string* out) {
    return command_run(env() + "'" DUNERIG_SIM_BINARY "' --series quick " + options, out);
  }
  // The series screen over the game's frame.
  Image series_screen(const std::string& name) {
    std::string out;
    std::string path = root + "/" + name + ".png";
    EXPECT_EQ(command_run(env() + "'" DUNERIG_GAME_DIR "/dunerig-shot' --menu 5 --series quick" +
                              " --size 640x480 --seconds 1 --out '" + path + "'",
                          &out),
              0)
        << out;
    Image im;
    EXPECT_TRUE(read_png(path.c_str(), &im));
    return im;
  }
};

TEST_F(SeriesRun, EachEventRecordsItsResultsAndTheScreenShowsTheFinalStandings) {
  write_file(home + "quick.series", quick_series());
  Image fresh = series_screen("fresh");

  const std::map<std::string, int> rider = {{"20", 0}, {"21", 1}, {"999", 2}};
  std::vector<std::string> kept;
  for (int event = 1; event <= 3; event++) {
    SCOPED_TRACE(event);
    std::string out;
    ASSERT_EQ(sim("--events 1 --seconds 400", &out), 0) << out;
    EXPECT_NE(out.find("Results: final"), std::string::npos) << out;
    std::vector<std::string> order = results_order(read_file(home + "results.txt"));
    ASSERT_EQ(order.size(), 3u) << read_file(home + "results.txt");
    std::vector<std::string> lines = lines_of(read_file(home + "quick.series_standings"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(event));
    // Earlier events keep their lines; this one's places are the results' order.
    for (size_t l = 0; l < kept.size(); l++) EXPECT_EQ(lines[l], kept[l]);
    std::vector<int> places(3, 0);
    for (size_t k = 0; k < order.size(); k++) places[rider.at(order[k])] = static_cast<int>(k) + 1;
    EXPECT_EQ(lines.back(), std::to_string(places[0]) + " " + std::to_string(places[1]) + " " +
                                std::to_string(places[2]) + " ");
    kept = lines;
  }

  // The series is over: another run rides nothing and changes nothing.
  std::string out;
  ASSERT_EQ(sim("", &out), 0) << out;
  EXPECT_NE(out.find("Quick Cup Final Standings"), std::string::npos) << out;
  EXPECT_EQ(out.find("Event "), std::string::npos) << out;
  EXPECT_EQ(lines_of(read_file(home + "quick.series_standings")), kept);

  // The screen: "Enter Next Event" on its green band, and the heading and
  // table no longer those of the fresh series.
  Image final_standings = series_screen("final");
  ASSERT_EQ(final_standings.width, 640);
  ASSERT_EQ(fresh.width, 640);
  auto at = [](const Image& im, int x, int y) {
    return &im.pixels[(static_cast<size_t>(y) * im.width + x) * im.channels];
  };
  int green = 0;
  for (int y = 0; y < 240; y++) {
    const uint8_t* p = at(final_standings, 320, y);
    green += p[1] > p[0] + 60 && p[1] > p[2] + 60;
  }
  EXPECT_GT(green, 5) << "no green band across the middle of the upper half";
  int changed = 0;
  for (int y = 140; y < 240; y++)
    for (int x = 40; x < 600; x++)
      changed += memcmp(at(fresh, x, y), at(final_standings, x, y), 3) != 0;
  EXPECT_GT(changed, 200) << "the standings look the same before and after the series";
}

}  // namespace
