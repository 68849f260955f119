// The editor's editing: the undo ring, the height brush, gradients, tile
// painting, gates and objects, the controls and the track hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "editor_fixture.h"
#include "track/editor_hooks.h"

namespace {

using EditorEditing = EditorTrack;

TEST_F(EditorEditing, StartsAtTheFieldCentreWithTheLastPlainSurface) {
  load();
  EXPECT_FLOAT_EQ(e->cursor[0], 16);
  EXPECT_FLOAT_EQ(e->cursor[2], 16);
  EXPECT_FLOAT_EQ(e->cursor[1], terrain_height(&track.terrain, 16, 16));
  // grass, dirt, then the transitions: dirt is the last plain type.
  EXPECT_EQ(e->brush_type, 1);
  EXPECT_EQ(e->status, "OK");
  EXPECT_TRUE(e->gradients.empty()) << "no edinfo, no gradients";
  EXPECT_EQ(e->start_heights, track.terrain.heights);
}

TEST_F(EditorEditing, UndoRingKeepsTheLastEightStates) {
  struct Case {
    int edits, undos;
    int state;         // the state expected after the undos: 0 the loaded ground, k after edit k
    int failed_undos;  // undos that found nothing left
  };
  const Case cases[] = {
      {1, 1, 0, 0}, {3, 2, 1, 0}, {8, 8, 0, 0}, {9, 8, 1, 0}, {9, 9, 1, 1}, {12, 10, 4, 2},
  };
  for (const Case& c : cases) {
    load();
    set(ctl_radius, 5);
    std::vector<std::vector<float>> heights{track.terrain.heights};
    std::vector<std::vector<uint8_t>> shading{track.terrain.shading};
    for (int k = 0; k < c.edits; ++k) {
      editor_select_tool(e, static_cast<int>(k % 2 ? EditorTool::lower : EditorTool::raise));
      stroke(6 + 2 * k, 10 + k, 0.5f);
      heights.push_back(track.terrain.heights);
      shading.push_back(track.terrain.shading);
      ASSERT_NE(heights[k], heights[k + 1]) << "edit " << k + 1 << " changed nothing";
    }
    int failed = 0;
    for (int u = 0; u < c.undos; ++u) {
      bool undone = editor_undo(e, &track);
      if (!undone) {
        ++failed;
        EXPECT_EQ(e->status, "No more undo levels!");
      } else {
        EXPECT_EQ(e->status, "Undo!");
      }
    }
    SCOPED_TRACE(testing::Message() << c.edits << " edits, " << c.undos << " undos");
    EXPECT_EQ(failed, c.failed_undos);
    EXPECT_EQ(track.terrain.heights, heights[c.state]);
    EXPECT_EQ(track.terrain.shading, shading[c.state]);
  }
}

TEST_F(EditorEditing, RaiseThenLowerRestoresTheHeights) {
  load();
  set(ctl_radius, 9);
  set(ctl_focus, 0.25);
  std::vector<float> before = track.terrain.heights;
  editor_select_tool(e, static_cast<int>(EditorTool::raise));
  stroke(15, 13, 0.75f);
  // The centre rises by Strength × dt, the rim not at all.
  EXPECT_NEAR(height(7, 6) - before[7 + 6 * n], 3 * 0.75f, 0.2f);
  EXPECT_FLOAT_EQ(height(0, 0), before[0]);
  EXPECT_EQ(e->status, "Update needed!");
  EXPECT_TRUE(track.terrain.dirty);
  EXPECT_TRUE(track.terrain.lod.stale);
  EXPECT_TRUE(track.terrain.changed.any);
  editor_select_tool(e, static_cast<int>(EditorTool::lower));
  stroke(15, 13, 0.75f);
  for (size_t k = 0; k < before.size(); ++k)
    EXPECT_NEAR(track.terrain.heights[k], before[k], 1e-5f) << "sample " << k;
}

TEST_F(EditorEditing, HeightEditRelightsKeepingPaintedDetail) {
  load();
  Terrain& t = track.terrain;
  // Sample (8, 8) carries a painted detail on top of its lighting.
  uint8_t lit[3];
  terrain_vertex_colour(&t, 8, 8, lit);
  int detail = t.shading[3 * (8 + 8 * n)] - lit[0];
  uint8_t lit_before = lit[0];
  set(ctl_radius, 12);
  editor_select_tool(e, static_cast<int>(EditorTool::raise));
  // A rise toward +x tilts (8, 8) away from the sun's x and changes its light.
  for (int k = 0; k < 4; ++k) stroke(24, 16, 1);
  terrain_vertex_colour(&t, 8, 8, lit);
  ASSERT_NE(lit[0], lit_before) << "the edit must change the light here";
  EXPECT_NEAR(t.shading[3 * (8 + 8 * n)] - lit[0], detail, 1);
}

TEST_F(EditorEditing, SmoothLowersTheVarianceUnderTheBrush) {
  load();
  auto variance = [&] {
    std::vector<float> v;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        if (std::hypot(i * spacing - 16, j * spacing - 16) < 10) v.push_back(height(i, j));
    float mean = std::accumulate(v.begin(), v.end(), 0.0f) / v.size();
    float sum = 0;
    for (float h : v) sum += (h - mean) * (h - mean);
    return sum / v.size();
  };
  set(ctl_radius, 10);
  set(ctl_focus, 1);
  set(ctl_strength, 5);
  float before = variance();
  editor_select_tool(e, static_cast<int>(EditorTool::smooth));
  for (int k = 0; k < 5; ++k) stroke(16, 16, 1);
  float after = variance();
  EXPECT_LT(after, before * 0.8f);
  EXPECT_GT(after, 0);
}

TEST_F(EditorEditing, SnapLevelsTowardTheStrokeStartAndSubModeLimitsIt) {
  load();
  set(ctl_radius, 40);
  set(ctl_focus, 1);
  set(ctl_strength, 5);
  std::vector<float> before = track.terrain.heights;
  float level = terrain_height(&track.terrain, 16, 16);
  editor_select_tool(e, static_cast<int>(EditorTool::snap));
  set(ctl_submode, static_cast<int>(SubMode::raise_only));
  stroke(16, 16, 1);  // full pull: every sample at least the start height
  int raised = 0;
  for (size_t k = 0; k < before.size(); ++k) {
    EXPECT_NEAR(track.terrain.heights[k], std::max(before[k], level), 1e-5f) << k;
    raised += before[k] < level;
  }
  EXPECT_GT(raised, 0);
}

TEST_F(EditorEditing, LinearGradientGivesItsProfileAlongItsLine) {
  load();
  editor_action(e, &track, ctl_new_gradient);
  ASSERT_EQ(e->selected_gradient, 0);
  Gradient& g = e->gradients[0];
  g.params[0] = 2;   // start height
  g.params[1] = 14;  // end height
  g.params[2] = 4;   // half width
  g.params[3] = 0;
  g.points = {{0, 4, 16}, {0, 28, 16}};
  std::vector<float> before = track.terrain.heights;
  ASSERT_TRUE(editor_gradient_apply(e, &track, false, false));
  for (int i = 2; i <= 14; ++i) {
    float along = (i * spacing - 4) / 24;
    for (int j : {6, 8, 10})  // within the band (|z - 16| <= 4)
      EXPECT_NEAR(height(i, j), 2 + 12 * along, 1e-4f) << i << "," << j;
    for (int j : {0, 1, 2, 14, 15, 16})  // beyond twice the band
      EXPECT_FLOAT_EQ(height(i, j), before[i + j * n]) << i << "," << j;
  }
  // Terraces in quarters of the rise.
  g.params[3] = 0.25f;
  ASSERT_TRUE(editor_gradient_apply(e, &track, false, false));
  EXPECT_NEAR(height(5, 8), 2 + 12 * 0.25f, 1e-4f);  // a quarter along: the first step
  EXPECT_NEAR(height(13, 8), 2 + 12 * 0.75f, 1e-4f);
}

TEST_F(EditorEditing, GradientToolsWorkThroughTheBrush) {
  load();
  editor_select_tool(e, static_cast<int>(EditorTool::gradient_linear_paint));
  editor_apply(e, &track, 1);
  EXPECT_EQ(e->status, "No gradient selected");
  std::vector<std::string> read = editor_readouts(e, &track);
  EXPECT_NE(std::find(read.begin(), read.end(), "[none]"), read.end());

  // Two clicks of Gradient Placement lay a line from (4, 16) to (28, 16).
  set(ctl_height, 6);
  editor_select_tool(e, static_cast<int>(EditorTool::gradient_placement));
  stroke(4, 16, 0);
  stroke(28, 16, 0);
  ASSERT_EQ(e->gradients.size(), 1u);
  ASSERT_EQ(e->gradients[0].points.size(), 2u);
  float start = terrain_height(&track.terrain, 4, 16);
  EXPECT_FLOAT_EQ(e->gradients[0].params[1] - e->gradients[0].params[0], 6);

  read = editor_readouts(e, &track);
  EXPECT_NE(std::find(read.begin(), read.end(), "Length: 24.00"), read.end());
  EXPECT_NE(std::find(read.begin(), read.end(), "Slope: 0.250"), read.end());

  // Painted with a hard brush at full strength, the profile is set under it.
  editor_select_tool(e, static_cast<int>(EditorTool::gradient_linear_paint));
  set(ctl_radius, 6);
  set(ctl_focus, 1);
  set(ctl_strength, 5);
  stroke(16, 16, 1);
  EXPECT_NEAR(height(8, 8), start + 3, 1e-4f);
  EXPECT_NEAR(height(9, 8), start + 3 + 6 * 2 / 24.0f, 1e-4f);

  // Gradient Edit picks the end point and drags it.
  editor_select_tool(e, static_cast<int>(EditorTool::gradient_edit));
  editor_set_cursor(e, &track, 27, 17);
  editor_stroke_begin(e, &track);
  EXPECT_EQ(e->selected_point, 1);
  editor_set_cursor(e, &track, 28, 24);
  editor_apply(e, &track, 0.1f);
  editor_stroke_end(e);
  EXPECT_FLOAT_EQ(e->gradients[0].points[1].z, 24);

  // Flatten and Set From Terrain rewrite its ends.
  editor_action(e, &track, ctl_flatten);
  EXPECT_EQ(e->gradients[0].params[1], e->gradients[0].params[0]);
  editor_action(e, &track, ctl_set_from_terrain);
  EXPECT_FLOAT_EQ(e->gradients[0].params[1], terrain_height(&track.terrain, 28, 24));
}

TEST_F(EditorEditing, RadialGradientRisesFromItsCentre) {
  load();
  editor_action(e, &track, ctl_new_gradient);
  Gradient& g = e->gradients[0];
  g.params[0] = 10;
  g.params[1] = 0;
  g.params[2] = 0;  // no falloff beyond the reach
  g.points = {{0, 16, 16}, {0, 26, 16}};
  std::vector<float> before = track.terrain.heights;
  ASSERT_TRUE(editor_gradient_apply(e, &track, true, false));
  EXPECT_NEAR(height(8, 8), 10, 1e-4f);
  EXPECT_NEAR(height(8, 11), 10 - 10 * 6 / 10.0f, 1e-4f);  // 6 feet out of 10
  EXPECT_FLOAT_EQ(height(0, 0), before[0]);
  // Add raises by the rise measured from the start: here 0 at the centre.
  std::vector<float> painted = track.terrain.heights;
  ASSERT_TRUE(editor_gradient_apply(e, &track, true, true));
  EXPECT_NEAR(height(8, 8), painted[8 + 8 * n], 1e-4f);
  EXPECT_NEAR(height(13, 8), painted[13 + 8 * n] - 10, 1e-4f);
}

TEST_F(EditorEditing, TilePaintingKeepsTransitionsConsistent) {
  load();
  Terrain& t = track.terrain;
  auto tile = [&](int a, int b) { return t.tile_map[a + b * 8]; };
  auto type_named = [&](const char* name) {
    for (int s = 0; s < t.surface_count; ++s)
      if (t.surfaces[s].base_name == name) return s;
    return -1;
  };
  editor_select_tool(e, static_cast<int>(EditorTool::tilemap_edit));
  set(ctl_radius, 2.5);
  stroke(14, 14, 0.1f);  // the centre of tile (3, 3) only
  EXPECT_EQ(tile(3, 3), 1) << "painted dirt";
  // Corners on the dirt side stay dirt, the rest grass: bits from the corner
  // at the lowest x and z, then along x, then along z.
  struct Case {
    int a, b;
    const char* name;
  };
  const Case cases[] = {
      {4, 3, "dirt-grass-0101.png"}, {2, 3, "dirt-grass-1010.png"}, {3, 4, "dirt-grass-0011.png"},
      {3, 2, "dirt-grass-1100.png"}, {4, 4, "dirt-grass-0111.png"}, {2, 2, "dirt-grass-1110.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(tile(c.a, c.b), type_named(c.name)) << c.name;
  EXPECT_EQ(tile(5, 3), 0) << "untouched beyond the ring";
  EXPECT_EQ(tile(0, 0), 0);
  // Painting the neighbour dirt too turns the transition between them plain.
  stroke(18, 14, 0.1f);
  EXPECT_EQ(tile(4, 3), 1);
  EXPECT_EQ(tile(5, 3), type_named("dirt-grass-0101.png"));
  EXPECT_EQ(tile(4, 4), type_named("dirt-grass-0011.png"));
  // The tile control picks what is painted.
  set(ctl_tile, 0);
  stroke(14, 14, 0.1f);
  EXPECT_EQ(tile(3, 3), 0);
}

TEST_F(EditorEditing, GatesArePlacedMovedTurnedAndRemoved) {
  load();
  TrackTiming& timing = track.timing;
  ASSERT_EQ(timing.gates.size(), 2u);
  editor_select_tool(e, static_cast<int>(EditorTool::timing_gate));
  stroke(24, 8, 0.1f);  // away from both gates: a new one, last in the lap
  ASSERT_EQ(timing.gates.size(), 3u);
  EXPECT_EQ(timing.sequence, (std::vector<int32_t>{0, 1, 0, 1, 2}));
  EXPECT_EQ(timing.normal_lap, 3);
  EXPECT_EQ(timing.normal_lap_timed, 3);
  // It faces away from the gate before it, at (24, 24).
  EXPECT_NEAR(timing.gates[2].direction[2], -1, 1e-6f);
  EXPECT_FLOAT_EQ(timing.gates[2].radius, 5);
  // Pressing on a gate picks it; holding drags it.
  editor_set_cursor(e, &track, 9, 9);
  editor_stroke_begin(e, &track);
  EXPECT_EQ(e->selected_gate, 0);
  editor_set_cursor(e, &track, 10, 6);
  editor_apply(e, &track, 0.1f);
  editor_stroke_end(e);
  EXPECT_FLOAT_EQ(timing.gates[0].centre[0], 10);
  EXPECT_FLOAT_EQ(timing.gates[0].centre[2], 6);
  editor_bracket_key(e, &track, +1);
  EXPECT_FLOAT_EQ(timing.gates[0].radius, 6);
  editor_rotate(e, &track, 3.14159265f / 2);
  EXPECT_NEAR(timing.gates[0].direction[0], 0, 1e-6f);
  EXPECT_NEAR(std::fabs(timing.gates[0].direction[2]), 1, 1e-6f);
  // Removing gate 1 renumbers the entries after it.
  editor_set_cursor(e, &track, 24, 24);
  editor_erase(e, &track);
  ASSERT_EQ(timing.gates.size(), 2u);
  EXPECT_EQ(timing.sequence, (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(timing.first_lap, 1);
  EXPECT_EQ(timing.normal_lap, 2);
}

TEST_F(EditorEditing, ObjectsArePlacedAlongAStrokeAndRemoved) {
  load();
  TrackObjects& o = track.objects;
  size_t boards = o.billboards.size(), statues = o.statues.size();
  size_t decals = track.terrain.decals.size();
  editor_select_tool(e, static_cast<int>(EditorTool::billboards));
  set(ctl_tile, 0);  // the tinted tree
  set(ctl_object_spacing, 1);
  // A stroke from x = 2 to 14 lays one tree every 6 feet (its size).
  editor_set_cursor(e, &track, 2, 4);
  editor_stroke_begin(e, &track);
  for (float x = 3; x <= 14; x += 1) {
    editor_set_cursor(e, &track, x, 4);
    editor_apply(e, &track, 0.02f);
  }
  editor_stroke_end(e);
  ASSERT_EQ(o.billboards.size(), boards + 3);
  EXPECT_FLOAT_EQ(o.billboards[boards + 1].x, 8);
  EXPECT_EQ(o.billboards.back().texture_name, "tree.png");
  EXPECT_EQ(o.billboards.back().colour[1], 128);
  EXPECT_FLOAT_EQ(o.billboards.back().y, terrain_height(&track.terrain, 14, 4) + 1);
  EXPECT_EQ(o.draw_order.size(), o.billboards.size());
  editor_set_cursor(e, &track, 8.5f, 4);
  editor_erase(e, &track);
  EXPECT_EQ(o.billboards.size(), boards + 2);

  editor_select_tool(e, static_cast<int>(EditorTool::statues));
  set(ctl_orientation, static_cast<int>(Orientation::copy));
  stroke(26, 6, 0.1f);
  ASSERT_EQ(o.statues.size(), statues + 1);
  EXPECT_EQ(o.statues.back().model_name, "@crate.jm");
  EXPECT_FLOAT_EQ(o.statues.back().angle, 0.5f);
  set(ctl_orientation, static_cast<int>(Orientation::flow));
  stroke(4, 20, 0.1f);
  // Along the nearest gate's direction, (1, 0, 0): heading π/2.
  EXPECT_NEAR(o.statues.back().angle, 3.14159265f / 2, 1e-5f);

  editor_select_tool(e, static_cast<int>(EditorTool::decals));
  set(ctl_orientation, static_cast<int>(Orientation::copy));
  stroke(6, 20, 0.1f);
  ASSERT_EQ(track.terrain.decals.size(), decals + 1);
  EXPECT_EQ(track.terrain.decals.back().texture_name, "@mark.png");
  EXPECT_FLOAT_EQ(track.terrain.decals.back().angle, 0.3f);
  editor_erase(e, &track);
  EXPECT_EQ(track.terrain.decals.size(), decals);
}

TEST_F(EditorEditing, KeysChangeTheToolsValuesWithinTheirRanges) {
  load();
  EXPECT_EQ(editor_tool_for_digit(1, false), static_cast<int>(EditorTool::raise));
  EXPECT_EQ(editor_tool_for_digit(9, false), static_cast<int>(EditorTool::gradient_radial_add));
  EXPECT_EQ(editor_tool_for_digit(1, true), static_cast<int>(EditorTool::gradient_placement));
  EXPECT_EQ(editor_tool_for_digit(7, true), static_cast<int>(EditorTool::decals));
  EXPECT_EQ(editor_tool_for_digit(8, true), -1);
  EXPECT_EQ(editor_tool_for_digit(0, false), -1);
  struct Case {
    int presses, direction;
    double radius, strength;
  };
  // Radius 64 steps by 1 within 1..128; Strength 3 by 0.5 within -5..5.
  const Case cases[] = {{3, +1, 67, 4.5}, {100, +1, 128, 5}, {200, -1, 1, -5}};
  for (const Case& c : cases) {
    load();
    for (int k = 0; k < c.presses; ++k) {
      editor_bracket_key(e, &track, c.direction);
      editor_minus_equal_key(e, &track, c.direction);
    }
    EXPECT_DOUBLE_EQ(e->controls[ctl_radius].value, c.radius);
    EXPECT_DOUBLE_EQ(e->controls[ctl_strength].value, c.strength);
  }
  // Choices wrap.
  editor_control_step(e, &track, ctl_orientation, 3);
  EXPECT_EQ(editor_control_text(e, ctl_orientation), "Copy");  // Flow, Flow2, Uphill, Copy
  editor_control_step(e, &track, ctl_submode, -1);
  EXPECT_EQ(editor_control_text(e, ctl_submode), "Lower Only");
}

TEST_F(EditorEditing, TheTrackBuildsAndReleasesTheEditorWhenEnabled) {
  write_file(dir + "edinfo", "add_gradient 1 2 3 0\nadd_point 0 4 5\nadd_point 1 6 7\n");
  track.dir = "tracks/ed";
  ASSERT_EQ(track_load(&track), 1);
  EXPECT_EQ(editor, nullptr) << "the editor is off unless enabled";
  track_free(&track);
  editor_enable();
  track.dir = "tracks/ed";
  ASSERT_EQ(track_load(&track), 1);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->gradients.size(), 1u);
  EXPECT_EQ(editor->gradients[0].points.size(), 2u);
  track_free(&track);
  EXPECT_EQ(editor, nullptr);
  track_editor_start = nullptr;
  track_editor_release = nullptr;
}

TEST_F(EditorEditing, LeavingBringsTheGroundUpToDate) {
  load();
  lod_init(&track.terrain, 0.0025f);  // the renderer sizes these when it first draws
  lod_recompute(&track.terrain, -1);
  editor_select_tool(e, static_cast<int>(EditorTool::raise));
  stroke(16, 16, 1);
  lod_recompute(&track.terrain, 10);
  // A recomputation that began before this edit must not end the update.
  stroke(10, 10, 1);
  editor_ground_refresh(e, &track);
  EXPECT_FALSE(track.terrain.lod.stale);
  EXPECT_EQ(track.terrain.lod.cursor_level, -1);
  EXPECT_EQ(e->status, "OK");
  EXPECT_TRUE(track.terrain.changed.any);
  EXPECT_EQ(track.terrain.changed.i1, n - 1);
}

}  // namespace
