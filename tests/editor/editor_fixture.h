// A small track for the editor's tests: a 17 × 17 height field two feet
// apart (32 feet a side), grass with dirt and the dirt-to-grass transitions,
// two gates, a statue with a model, two billboards and a decal.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "files/model.h"
#include "files/shape.h"
#include "test_util.h"
#include "track/track.h"

class EditorTrack : public TempDataDirs {
 protected:
  std::string dir;       // the track in the data directory
  std::string home_dir;  // where the editor writes it
  EditorState* e = nullptr;

  static constexpr int n = 17;
  static constexpr float spacing = 2;

  void SetUp() override {
    TempDataDirs::SetUp();
    messages_clear();
    dir = data + "tracks/ed/";
    home_dir = home + "tracks/ed/";
    std::string hf = "3 2.0 0 20 :";
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        double h = 8 + 3 * std::sin(i / 3.0) + 2 * std::cos(j / 2.0);
        uint16_t v = static_cast<uint16_t>(h / 20 * 65535);
        hf += static_cast<char>(v & 0xff);
        hf += static_cast<char>(v >> 8);
      }
    }
    write_file(dir + "terrain.hf", hf);
    std::string shading;
    for (int k = 0; k < n * n; ++k) shading += std::string{'\x70', '\x60', '\x50'};
    write_file(dir + "shadingx2.ppm", "P6\n17 17\n255\n" + shading);
    std::string list = "grass.png\ndirt.png\n";
    for (int mask = 1; mask < 15; ++mask) {
      char name[32];
      snprintf(name, sizeof name, "dirt-grass-%d%d%d%d.png\n", mask >> 3 & 1, mask >> 2 & 1,
               mask >> 1 & 1, mask & 1);
      list += name;
    }
    write_file(dir + "texturelist", list);
    write_file(dir + "tilemap", std::string(64, '\0'));
    write_file(dir + "timing_gates",
               "startinggate:\n[ 4 0 4 ] 0\n"
               "checkpoints:\n5 [ 8 0 8 ] [ 1 0 0 ]\n5 [ 24 0 24 ] [ -1 0 0 ]\n"
               "firstlap:\n0 1\nnormallap:\n0 1\n");
    write_file(dir + "statues", "[ 10 0 10 ] 0.5 @crate.jm @crate.png null\n");
    write_file(data + "crate.jm",
               "3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n0 0 1 0 1 0 0 1\n0 1 2\n");
    write_file(dir + "billboards",
               "[ 20 1 20 ] 6 0.5 #ff8000#tree.png\n[ 22 0 20 ] 4 1 bush-2.png\n");
    write_file(dir + "decals", "[ 16 16 ] 0.3 4 1 @mark.png\n");
    write_file(dir + "lighting", "sun_vector [ 1 2 0.5 ]\n");
    track_list_build();
  }

  void TearDown() override {
    editor_release();
    track_free(&track);
    model_cache_clear();
    shape_cache_clear();
    TempDataDirs::TearDown();
  }

  // Loads the track afresh (files written by the editor included) and starts the editor.
  void load() {
    editor_release();
    track_free(&track);
    model_cache_clear();
    shape_cache_clear();
    data_reset();
    track.dir = "tracks/ed";
    ASSERT_EQ(track_load(&track), 1);
    e = editor_start(&track);
  }

  float height(int i, int j) const { return track.terrain.heights[i + j * n]; }

  // One stroke of the current tool at (x, z): press, hold for dt, release.
  void stroke(float x, float z, float dt) {
    editor_set_cursor(e, &track, x, z);
    editor_stroke_begin(e, &track);
    editor_apply(e, &track, dt);
    editor_stroke_end(e);
  }

  void set(int control, double value) { editor_control_set(e, &track, control, value); }
};
