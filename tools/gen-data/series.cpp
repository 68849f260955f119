// The points series that ship with the game: a short tour of one event on
// each venue, and a championship of two motos a round over the three venues.
#include <cstdio>
#include <string>
#include <vector>

#include "gen_data.h"

namespace {

struct GenEvent {
  const char* name;
  const char* track;
  int minutes, laps;
  bool closes_round;
};

// Points for places 1..40 as national championships pay them: 25, 22, 20,
// 18, 16, then 15 down to 1 for 20th, nothing further back.
std::string points_text() {
  std::string s;
  char n[16];
  for (int p = 0; p < 40; p++) {
    static const int head[] = {25, 22, 20, 18, 16};
    int v = p < 5 ? head[p] : p < 20 ? 20 - p : 0;
    snprintf(n, sizeof n, "%d%s", v, p % 10 == 9 ? "\n" : " ");
    s += n;
  }
  return s;
}

std::string zeros_text() {
  std::string s;
  for (int p = 0; p < 40; p++) s += p % 10 == 9 ? "0\n" : "0 ";
  return s;
}

std::string series_text(const char* title, const char* skill, const std::vector<int>& numbers,
                        const std::vector<GenEvent>& events) {
  char line[256];
  std::string s;
  snprintf(line, sizeof line, "\"%s\"\n%d %s\n", title, static_cast<int>(numbers.size()), skill);
  s += line;
  for (size_t i = 0; i < numbers.size(); i++) {
    snprintf(line, sizeof line, "%d%s", numbers[i], i % 10 == 9 ? "\n" : " ");
    s += line;
  }
  snprintf(line, sizeof line, "\n%d\n", static_cast<int>(events.size()));
  s += line;
  for (const GenEvent& e : events) {
    snprintf(line, sizeof line, "\n\"%s\" %s\n%d %d\n", e.name, e.track, e.minutes, e.laps);
    s += line + points_text() + (e.closes_round ? points_text() : zeros_text());
  }
  return s;
}

}  // namespace

bool series_write(const std::string& folder) {
  // Nine robots, three laps on each venue; every event is a round of its own.
  std::string tour = series_text("Dunerig Tour", "Amateur", {23, 31, 38, 44, 52, 57, 63, 71, 86},
                                 {{"Rabbit Hill Opener", "rabbithill", 0, 3, true},
                                  {"Sand Ridge Dunes", "sandridge", 0, 3, true},
                                  {"Bricktown Stadium Finale", "bricktown", 0, 3, true}});
  // Nineteen robots, two motos at each venue; the pair ranks the round.
  std::vector<int> field;
  for (int n = 20; n < 39; n++) field.push_back(n);
  std::string championship =
      series_text("Dunerig National Championship", "Expert", field,
                  {{"Rabbit Hill National, Moto 1", "rabbithill", 0, 6, false},
                   {"Rabbit Hill National, Moto 2", "rabbithill", 0, 6, true},
                   {"Sand Ridge National, Moto 1", "sandridge", 0, 6, false},
                   {"Sand Ridge National, Moto 2", "sandridge", 0, 6, true},
                   {"Bricktown Supercross, Main 1", "bricktown", 0, 8, false},
                   {"Bricktown Supercross, Main 2", "bricktown", 0, 8, true}});
  return content_write(folder, "tour.series", tour) &&
         content_write(folder, "championship.series", championship);
}
