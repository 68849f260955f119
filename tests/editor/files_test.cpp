// The editor's files: edinfo, saving the track back and the POV-Ray export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "editor_fixture.h"
#include "files/memory_files.h"
#include "track/lines_ground.h"

namespace {

// Every file a save is expected to leave in the home copy of the track. Tests read these back into
// vectors in this same order, and the first test looks for edinfo at index 9, so the order
// matters.
const char* const saved_files[] = {"billboards",  "timing_gates",  "terrain.hf", "terrain.png",
                                   "shading.ppm", "shadingx2.ppm", "tilemap",    "decals",
                                   "statues",     "edinfo"};

// stat also succeeds on a directory, so a directory put in the way under a file's name counts as
// existing here.
bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Scans the recent messages from newest slot 0 and stops at the first empty one, matching any line
// that contains the text. Tests clear the log just before the action so older messages cannot
// match.
bool message_posted(const std::string& text) {
  for (int k = 0; k < message_log_lines; ++k) {
    std::string line = message_recent(k);
    if (line.empty()) break;
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// A trailing line feed gives no empty last element: "a\nb\n" splits into two lines, which the
// edinfo line count relies on.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class EditorFiles : public EditorTrack {
 protected:
  // Edits of every kind the save writes back.
  void edit_everything() {
    set(ctl_radius, 6);
    // A one-second raise stroke at the centre with radius 6 reshapes the terrain, which changes
    // the track's hash on saving.
    editor_select_tool(e, static_cast<int>(EditorTool::raise));
    stroke(16, 16, 1);
    editor_select_tool(e, static_cast<int>(EditorTool::tilemap_edit));
    stroke(14, 14, 0.1f);
    editor_select_tool(e, static_cast<int>(EditorTool::timing_gate));
    stroke(24, 8, 0.1f);
    editor_select_tool(e, static_cast<int>(EditorTool::billboards));
    stroke(4, 28, 0.1f);
    editor_select_tool(e, static_cast<int>(EditorTool::statues));
    stroke(28, 4, 0.1f);
    editor_select_tool(e, static_cast<int>(EditorTool::decals));
    stroke(8, 24, 0.1f);
    // Two zero-length strokes place the gradient's two points. The segment type is switched to 1
    // between them, so only the second point has kind 1, which the reload check expects.
    editor_select_tool(e, static_cast<int>(EditorTool::gradient_placement));
    stroke(2, 2, 0);
    set(ctl_segment_type, 1);
    stroke(30, 2, 0);
  }
};

TEST_F(EditorFiles, SavedTrackLoadsBackAsWritten) {
  load();
  uint8_t old_hash[20];
  // The hash from before any edit, to show that saving renews it.
  std::copy(track.hash, track.hash + 20, old_hash);
  edit_everything();
  std::vector<float> heights = track.terrain.heights;
  std::vector<uint8_t> tiles = track.terrain.tile_map;
  size_t gates = track.timing.gates.size(), boards = track.objects.billboards.size();
  size_t statues = track.objects.statues.size(), decals = track.terrain.decals.size();

  ASSERT_TRUE(editor_save(e, &track));
  EXPECT_EQ(e->status, "Saved!");
  uint8_t saved_hash[20];
  std::copy(track.hash, track.hash + 20, saved_hash);
  EXPECT_FALSE(std::equal(track.hash, track.hash + 20, old_hash)) << "the saved ride differs";
  std::vector<std::string> first;
  for (const char* name : saved_files) {
    ASSERT_TRUE(file_exists(home_dir + name)) << name;
    // A leftover .new file would mean a temporary copy was never renamed over its target.
    EXPECT_FALSE(file_exists(home_dir + name + ".new")) << name;
    first.push_back(read_file(home_dir + name));
  }
  // One add_gradient line plus one add_point per placed point: 1 + 2 = 3 lines.
  EXPECT_EQ(lines_of(first[9]).size(), 3u) << first[9];

  load();
  float range = track.terrain.max_height - track.terrain.min_height;
  for (size_t k = 0; k < heights.size(); ++k)
    ASSERT_NEAR(track.terrain.heights[k], heights[k], range / 65535 + 1e-5f) << k;
  EXPECT_EQ(track.terrain.tile_map, tiles);
  EXPECT_EQ(track.timing.gates.size(), gates);
  EXPECT_EQ(track.objects.billboards.size(), boards);
  EXPECT_EQ(track.objects.statues.size(), statues);
  EXPECT_EQ(track.terrain.decals.size(), decals);
  ASSERT_EQ(e->gradients.size(), 1u);
  EXPECT_EQ(e->gradients[0].points[1].kind, 1);
  EXPECT_TRUE(std::equal(track.hash, track.hash + 20, saved_hash))
      << "the hash renewed at saving is the one the saved files load with";

  // Saved again untouched, every file comes out byte for byte the same.
  ASSERT_TRUE(editor_save(e, &track));
  // The second save runs on the reloaded track, so equal bytes show that loading and saving change
  // nothing.
  for (size_t k = 0; k < first.size(); ++k)
    EXPECT_EQ(read_file(home_dir + saved_files[k]), first[k]) << saved_files[k];
}

// Once a save changes the track's hash, a record beside the racing lines
// names the hash they were made on; later saves keep the first one.
TEST_F(EditorFiles, AReshapedTrackMarksItsRacingLinesAsMadeOnTheOldGround) {
  load();
  EXPECT_FALSE(lines_ground_is_old(&track)) << "no record: the lines fit the track";
  char made_on[41];
  // Hex of the 20-byte hash, 40 digits. Each snprintf writes two digits and a terminator, and the
  // next call overwrites that terminator; the last one ends the string in the 41st byte.
  for (int i = 0; i < 20; ++i) snprintf(made_on + 2 * i, 3, "%02x", track.hash[i]);

  set(ctl_radius, 8);
  editor_select_tool(e, static_cast<int>(EditorTool::raise));
  stroke(16, 16, 1);
  ASSERT_TRUE(editor_save(e, &track));
  // The record names the hash from before the first reshaping save.
  EXPECT_EQ(read_file(home_dir + "lines_ground"), std::string(made_on) + "\n");
  load();
  EXPECT_TRUE(lines_ground_is_old(&track));

  editor_select_tool(e, static_cast<int>(EditorTool::lower));
  stroke(8, 8, 1);
  ASSERT_TRUE(editor_save(e, &track));
  // After a second reshaping save, the record still holds the first hash, not the one the first
  // save produced.
  EXPECT_EQ(read_file(home_dir + "lines_ground"), std::string(made_on) + "\n")
      << "the record keeps naming the ground the lines were made on";
  load();
  EXPECT_TRUE(lines_ground_is_old(&track));
}

TEST_F(EditorFiles, AFileThatCannotBeWrittenLeavesItsOldOneAndTheRestAreWritten) {
  load();
  edit_everything();
  // Something in the way of the statues' temporary file, wherever it could go.
  data_make_dirs((home_dir + "statues.new/").c_str());
  data_make_dirs((dir + "statues.new/").c_str());
  messages_clear();
  // The save reports failure, yet it still writes the other files and posts "Saved!" alongside the
  // error.
  EXPECT_FALSE(editor_save(e, &track));
  EXPECT_TRUE(message_posted("Can't open 'statues'"));
  EXPECT_TRUE(message_posted("Saved!"));
  for (const char* name : saved_files) {
    bool blocked = std::string(name) == "statues";
    EXPECT_EQ(file_exists(home_dir + name), !blocked) << name;
  }
  // The data directory's statues file keeps its original text.
  EXPECT_EQ(read_file(dir + "statues"), "[ 10 0 10 ] 0.5 @crate.jm @crate.png null\n");
}

TEST_F(EditorFiles, AWriteFailingPartwayLeavesEveryFileOldOrNew) {
  load();
  edit_everything();
  ASSERT_TRUE(editor_save(e, &track));
  std::vector<std::string> fresh;
  for (const char* name : saved_files) fresh.push_back(read_file(home_dir + name));
  auto clear_home = [&] {
    for (const char* name : saved_files) remove((home_dir + name).c_str());
  };
  clear_home();
  int partial = 0;
  // Byte budgets from none at all up to 1 << 30, large enough for the whole save, so faults land
  // at many points. Passing -1 afterwards lifts the limit before the checks.
  for (long long bytes : {0LL, 40LL, 300LL, 1500LL, 4000LL, 20000LL, 1LL << 30}) {
    SCOPED_TRACE(bytes);
    data_fail_writes_after(bytes);
    bool saved = editor_save(e, &track);
    data_fail_writes_after(-1);
    int written = 0;
    for (size_t k = 0; k < fresh.size(); ++k) {
      std::string path = home_dir + saved_files[k];
      EXPECT_FALSE(file_exists(path + ".new")) << saved_files[k];
      // A missing home file means the save never replaced it. Any file present must equal the
      // complete fresh copy, never a truncated one.
      if (!file_exists(path)) continue;  // still the track's old file
      EXPECT_EQ(read_file(path), fresh[k]) << saved_files[k] << " cut short";
      ++written;
    }
    // The save reports success exactly when all ten files were written.
    EXPECT_EQ(saved, written == static_cast<int>(fresh.size()));
    // Counts runs that stopped between files, some written and some not.
    partial += written > 0 && written < static_cast<int>(fresh.size());
    // Each budget starts from an empty home copy so its count is its own.
    clear_home();
  }
  EXPECT_GT(partial, 0) << "some fault should land between files";
}

TEST_F(EditorFiles, EdinfoReadsGradientsAndSkipsWhatItCannotUse) {
  struct Case {
    const char* text;
    std::vector<size_t> points;  // per gradient read
  };
  // Points before any gradient are dropped, and points attach to the latest gradient. A gradient
  // needs four finite parameters, and a point needs an integer kind and two finite coordinates.
  // Blank and unknown lines are skipped.
  const Case cases[] = {
      {"", {}},
      {"add_point 0 1 2\nadd_gradient 1 2 3 4\nadd_point 1 5 6\n", {1}},
      {"add_gradient 1 2 3 4\nadd_gradient 0 0 0 0\nadd_point 0 1 1\nadd_point 0 2 2\n", {0, 2}},
      {"add_gradient 1 2 3\nadd_point 0 1 2\n", {}},  // three parameters: not a gradient
      {"add_gradient 1 2 3 4\nadd_point 0 nan 2\nadd_point 0 1\nadd_point x 1 2\n", {0}},
      {"add_gradient inf 2 3 4\n", {}},
      {"\n\nnonsense line\nadd_gradient 1 2 3 4", {0}},  // the last line needs no line feed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Serves the case text under the edinfo name; the file is cleared after the loop.
    data_memory_set("@tracks/ed/edinfo", c.text, strlen(c.text));
    // A fresh state per case keeps gradients from one case out of the next.
    EditorState state;
    DataFile* f = data_open("@tracks/ed/edinfo", "rb");
    ASSERT_NE(f, nullptr);
    edinfo_read(&state, f);
    data_close(f);
    std::vector<size_t> got;
    for (const Gradient& g : state.gradients) got.push_back(g.points.size());
    EXPECT_EQ(got, c.points);
  }
  data_memory_clear();
}

TEST_F(EditorFiles, EdinfoWrittenReadsBackAndAFailureSaysSo) {
  EditorState out;
  Gradient g;
  g.params[0] = 1.5f;
  g.params[1] = -2.25f;
  g.params[2] = 8;
  g.params[3] = 0.125f;
  g.points = {{0, 10.5f, 20}, {1, 30, 40.25f}, {7, 0, 0}};
  // A default Gradient writes parameters 0 0 8 0, as the last expected line shows.
  out.gradients = {g, Gradient()};
  ASSERT_TRUE(edinfo_write(&out, "tracks/ed"));
  // Values are written with %f, six decimals, so the read-back compares exactly for these
  // binary-exact numbers.
  EXPECT_EQ(read_file(home_dir + "edinfo"),
            "add_gradient 1.500000 -2.250000 8.000000 0.125000\n"
            "add_point 0 10.500000 20.000000\n"
            "add_point 1 30.000000 40.250000\n"
            "add_point 7 0.000000 0.000000\n"
            "add_gradient 0.000000 0.000000 8.000000 0.000000\n");
  EditorState in;
  DataFile* f = data_open("@tracks/ed/edinfo", "rb");
  ASSERT_NE(f, nullptr);
  edinfo_read(&in, f);
  data_close(f);
  ASSERT_EQ(in.gradients.size(), 2u);
  EXPECT_EQ(in.gradients[0].points[2].kind, 7);
  EXPECT_FLOAT_EQ(in.gradients[0].points[1].z, 40.25f);

  // Blocks edinfo.new in both directories so the write fails and posts its message.
  data_make_dirs((home_dir + "edinfo.new/").c_str());
  data_make_dirs((dir + "edinfo.new/").c_str());
  messages_clear();
  EXPECT_FALSE(edinfo_write(&out, "tracks/ed"));
  EXPECT_TRUE(message_posted("Can't open 'edinfo'"));
}

TEST_F(EditorFiles, PovIdentifiersAreValidAndDistinct) {
  // known is shared by every case, so order matters. The third "crate" stem becomes Crate_3 only
  // because two came before it; a repeated name reuses its first identifier. The extension and
  // directory are stripped, the first letter is capitalised, other characters become underscores
  // (two for a two-byte UTF-8 letter), a name without a leading letter gets X in front, and the
  // result stops at 32 characters.
  std::vector<std::pair<std::string, std::string>> known;
  struct Case {
    const char* name;
    const char* id;
  };
  const Case cases[] = {
      {"@crate.jm", "Crate"},
      {"@models/2fast.jm", "X2fast"},
      {"bush-2 b.png", "Bush_2_b"},
      {"@crate.jm", "Crate"},         // the same file, the same identifier
      {"other/crate.jm", "Crate_2"},  // another file of that name
      {"Crate.png", "Crate_3"},
      {"", "X"},
      {"@.hidden", "X_hidden"},
      {"caf\xc3\xa9.png", "Caf__"},
      {"a_name_that_goes_on_for_a_long_long_while.png", "A_name_that_goes_on_for_a_long_l"},
      {"union.jm", "Union"},  // never one of POV-Ray's own words
  };
  for (const Case& c : cases) EXPECT_EQ(pov_identifier(c.name, &known), c.id) << c.name;
}

TEST_F(EditorFiles, PovExportWritesTheSceneLineByLine) {
  load();
  editor_select_tool(e, static_cast<int>(EditorTool::statues));
  // A second crate statue, which must still share the single declared mesh.
  stroke(28, 4, 0.1f);  // a second crate: still one declared mesh
  ASSERT_TRUE(editor_save(e, &track));
  ASSERT_TRUE(editor_export_pov(e, &track));
  EXPECT_EQ(e->status, "Pov!");
  std::vector<std::string> lines = lines_of(read_file(home_dir + "track.pov"));
  ASSERT_GT(lines.size(), 40u);
  size_t k = 0;
  auto expect_line = [&](const std::string& want) {
    ASSERT_LT(k, lines.size());
    EXPECT_EQ(lines[k], want) << "line " << k + 1;
    ++k;
  };
  expect_line("#declare Crate = mesh2 {");
  expect_line("\tvertex_vectors {");
  expect_line("\t\t3");
  // The first of the three vertices in crate.jm.
  expect_line("\t\t<0.000000,0.000000,0.000000>,");
  while (k < lines.size() && lines[k] != "#declare statues = union {") ++k;
  int declared = 0;
  // rfind with position 0 is a prefix test, so this counts declarations that start with Crate.
  for (const std::string& line : lines) declared += line.rfind("#declare Crate", 0) == 0;
  EXPECT_EQ(declared, 1);
  expect_line("#declare statues = union {");
  for (int s = 0; s < 2; ++s) {
    // The two statues in the union are compared with the track's statues from index file_statues
    // on, in order.
    const Statue& statue = track.objects.statues[track.objects.file_statues + s];
    expect_line("\tobject {");
    expect_line("\t\tCrate");
    expect_line(
        "\t\ttexture { uv_mapping pigment { image_map { png \"crate.png\"} } scale <1,-1,1> }");
    char want[256];
    // The 3×3 orientation fills the matrix with a zero translation part, and the position follows
    // as a separate translate.
    const float(*m)[3] = statue.orientation;
    snprintf(want, sizeof want, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>", m[0][0], m[0][1],
             m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    expect_line(want);
    snprintf(want, sizeof want, "\t\ttranslate <%f,%f,%f>", statue.x, statue.y, statue.z);
    expect_line(want);
    expect_line("\t}");
  }
  expect_line("}");
  expect_line("#declare billboards = union {");
  // Identifiers come from "#ff8000#tree.png" and "bush-2.png", emitted as macro calls. Only the
  // translate prefix is checked, since positions follow the ground.
  for (const char* id : {"Tree", "Bush_2"}) {
    expect_line("object {");
    expect_line(std::string("\t") + id + "()");
    ASSERT_LT(k, lines.size());
    EXPECT_EQ(lines[k++].rfind("\ttranslate <", 0), 0u);
    expect_line("}");
  }
  expect_line("}");
  expect_line("#declare ground = height_field {");
  expect_line("\tpng \"terrain.png\"");
  // The flip and shift keep the image's unit square in z from 0 to 1 with rows reversed. It is
  // then scaled to the terrain's extent and height range and lifted by min_height.
  expect_line("\tscale <1, 1, -1>");
  expect_line("\ttranslate <0, 0, 1>");
  char want[128];
  const Terrain& t = track.terrain;
  snprintf(want, sizeof want, "\tscale <%f,%f,%f>", t.extent, t.max_height - t.min_height,
           t.extent);
  expect_line(want);
  snprintf(want, sizeof want, "\ttranslate <0,%f,0>", t.min_height);
  expect_line(want);
  expect_line("}");
  // Nothing may follow the ground's closing brace.
  EXPECT_EQ(k, lines.size());
}

TEST_F(EditorFiles, PovRayParsesTheExportedScene) {
  std::string out;
  // The test is skipped, not failed, on machines without the povray binary.
  if (command_run("command -v povray", &out) != 0) GTEST_SKIP() << "povray is not installed";
  load();
  ASSERT_TRUE(editor_save(e, &track));
  ASSERT_TRUE(editor_export_pov(e, &track));
  // The billboards are macros the scene's author supplies; the statue's picture sits beside.
  write_file(home_dir + "crate.png", read_file(home_dir + "terrain.png"));
  write_file(home_dir + "scene.pov",
             "#version 3.7;\n"
             "global_settings { assumed_gamma 1.0 }\n"
             "#macro Tree() sphere { 0, 1 } #end\n"
             "#macro Bush_2() sphere { 0, 1 } #end\n"
             "#include \"track.pov\"\n"
             "camera { location <16, 40, -20> look_at <16, 0, 16> }\n"
             "light_source { <0, 100, 0> rgb 1 }\n"
             "object { ground pigment { rgb 1 } }\n"
             "object { statues }\n"
             "object { billboards pigment { rgb 1 } }\n");
  // An 8×8 render with no display and PNG output, cut off after 20 seconds, is enough to prove the
  // scene parses.
  int status = command_run(
      "cd '" + home_dir + "' && timeout 20 povray +Iscene.pov +Oscene.png +W8 +H8 -D -V +FN", &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("Parse Error"), std::string::npos) << out;
  EXPECT_TRUE(file_exists(home_dir + "scene.png")) << out;
}

}  // namespace

namespace {

// Every generated track opens in the editor with a gradient along its start straight.
TEST_F(EditorFiles, GeneratedTracksCarryAGradient) {
  // Points the data directory at the game's own data and re-reads the directories before opening
  // the shipped tracks.
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  data_reset();
  for (const char* dir : {"rabbithill", "sandridge", "bricktown"}) {
    SCOPED_TRACE(dir);
    DataFile* f = data_open((std::string("@") + dir + "/edinfo").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EditorState state;
    edinfo_read(&state, f);
    data_close(f);
    ASSERT_EQ(state.gradients.size(), 1u);
    const Gradient& g = state.gradients[0];
    EXPECT_GE(g.points.size(), 2u);
    EXPECT_GT(g.params[2], 0) << "a band as wide as the straight";
    float length = 0;
    for (size_t k = 1; k < g.points.size(); ++k)
      length += std::hypot(g.points[k].x - g.points[k - 1].x, g.points[k].z - g.points[k - 1].z);
    EXPECT_GT(length, 50);
  }
}

}  // namespace
