// Engine sound definitions: the built-in ones, the resonator set-up, the
// ".braap" reader, the search by texture and class, and sound tables with
// their shared recordings and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sound/sound.h"
#include "test_util.h"

namespace {

// Fixture for engine sound definitions, with clean temporary data folders, no cached sound tables
// and an empty message log for each test.
class EngineDef : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    // Tables are cached by name, so clearing them keeps one test's tables from being found by the
    // next.
    sound_tables_clear();
    messages_clear();
  }
  void TearDown() override {
    sound_tables_clear();
    TempDataDirs::TearDown();
  }
  // Raw 16-bit little-endian samples.
  std::string raw(std::initializer_list<int> samples) {
    // Each sample becomes its low byte and then its high byte, so 16384 is written as 0x00, 0x40.
    std::string bytes;
    for (int v : samples) {
      bytes += static_cast<char>(v & 0xff);
      bytes += static_cast<char>((v >> 8) & 0xff);
    }
    return bytes;
  }
  EngineSoundDef read_def(const std::string& text) {
    // data_reset lets the newly written file be found.
    write_file(data + "t.braap", text);
    data_reset();
    // Starting from the 450f built-in, any field the text leaves alone keeps its built-in value,
    // which the pipe checks below compare against.
    EngineSoundDef def = engine_sound_builtin("450f");
    DataFile* f = data_open("@t.braap", "rb");
    EXPECT_NE(f, nullptr);
    engine_sound_def_read(f, &def);
    data_close(f);
    return def;
  }
};

int delay_of(const EngineSoundDef& def, int tap) {
  // tap_delay is stored as an offset in the ring, so the delay is the ring size minus it.
  return sound_ring - def.tap_delay[tap];
}

TEST_F(EngineDef, BuiltInDefinitionsFollowTheClass) {
  struct Case {
    const char* engine_class;
    const char* table;
    float firings, low, high, closed;
    int first_delay;
  } cases[] = {
      {"450f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 0.5f, 386},
      {"250f", "default_four_stroke", 0.5f, -2.5f, 2.5f, 0.5f, 386},
      {nullptr, "default_four_stroke", 0.5f, -2.5f, 2.5f, 0.5f, 386},
      {"250", "default_two_stroke", 1, -3.5f, 3.5f, 0.75f, 135},
      {"125", "default_two_stroke", 1, -3.5f, 3.5f, 0.75f, 135},
      {"50", "default_two_stroke", 1, -3.5f, 1.5f, 0.75f, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine_class ? c.engine_class : "none");
    EngineSoundDef def = engine_sound_builtin(c.engine_class);
    ASSERT_NE(def.table, nullptr);
    EXPECT_EQ(def.table->name, c.table);
    EXPECT_EQ(def.firings_per_rev, c.firings);
    EXPECT_EQ(def.low_torque, c.low);
    EXPECT_EQ(def.high_torque, c.high);
    EXPECT_EQ(def.level_closed, c.closed);
    EXPECT_EQ(def.level_open, 1);
    EXPECT_EQ(def.min_rpm, 1000);
    EXPECT_EQ(delay_of(def, 0), c.first_delay);
    EXPECT_EQ(def.bias_count, 1);
    EXPECT_EQ(def.bias[0], 0);
    EXPECT_EQ(def.scale_count, 1);
    EXPECT_EQ(def.scale[0], 1);
  }
}

TEST_F(EngineDef, BuiltInTablesHoldOneCycleAtTwoLoads) {
  for (const char* engine_class : {"450f", "250"}) {
    const SoundTable* t = engine_sound_builtin(engine_class).table;
    ASSERT_EQ(t->rows, 1);
    ASSERT_EQ(t->cols, 2);
    for (int c = 0; c < 2; c++) {
      EXPECT_EQ(t->cells[c].sample_count, 1024);
      EXPECT_EQ(t->cells[c].cycles, 1);
      // The two cells are keyed by loads 0 and 1.
      EXPECT_EQ(t->cells[c].load_key, static_cast<float>(c));
      EXPECT_TRUE(t->cells[c].remap.empty());
    }
    for (int i = 0; i < 1024; i += 97)
      EXPECT_FLOAT_EQ(t->cells[0].samples[i], 0.25f * t->cells[1].samples[i]) << i;
  }
  // The two-stroke is a decaying burst in the first quarter, then silence.
  const SoundCell& two = engine_sound_builtin("125").table->cells[1];
  EXPECT_FLOAT_EQ(two.samples[32],
                  static_cast<float>(std::sin(8 * M_PI * 32 / 1023.0) * (1 - 4 * 32 / 1023.0)));
  // The envelope 1 - 4i/1023 reaches zero near i = 255.75, so the burst ends before sample 256.
  for (int i = 256; i < 1024; i++) ASSERT_EQ(two.samples[i], 0) << i;
}

TEST_F(EngineDef, PipeLinesSetTheResonatorTaps) {
  // Only the length: the spread, gain and tap range take their defaults.
  EngineSoundDef def = read_def("pipe 4\n");
  EXPECT_EQ(delay_of(def, 0), 309);
  EXPECT_EQ(delay_of(def, 15), 238);  // 4 - spread
  // The default gain of -0.85 is shared evenly among 16 taps, -0.053125 each.
  for (int i = 0; i < sound_taps; i++) EXPECT_FLOAT_EQ(def.tap_gain[i], -0.85f / 16) << i;

  // One tap: the whole gain at the whole length; the other taps keep theirs.
  EngineSoundDef before = engine_sound_builtin("450f");
  // The fields are length 2, spread 3, gain -0.5 and taps 7 to 7; the delay of 154 is about half
  // the 309 for length 4.
  def = read_def("pipe 2 3 -0.5 7 7\n");
  EXPECT_EQ(delay_of(def, 7), 154);
  EXPECT_EQ(def.tap_gain[7], -0.5f);
  EXPECT_EQ(def.tap_delay[6], before.tap_delay[6]);
  EXPECT_EQ(def.tap_gain[8], before.tap_gain[8]);

  // Tap ranges are clamped; a line must start with the keyword.
  def = read_def("pipe 2 3 -0.5 20 3\n");
  // The first tap, 20, is clamped to 15, which then takes the whole gain and length as a single
  // tap would.
  EXPECT_EQ(delay_of(def, 15), 154);
  EXPECT_EQ(def.tap_gain[15], -0.5f);
  // With a leading space the line is not read as pipe, so tap 7 keeps its built-in gain.
  def = read_def(" pipe 2 3 -0.5 7 7\n");
  EXPECT_EQ(def.tap_gain[7], before.tap_gain[7]);
}

TEST_F(EngineDef, KeywordLinesCommentsAndLists) {
  EngineSoundDef def = read_def(
      "minrpm 1500 # idle\n"
      "# minrpm 9999\n"
      "lowtorque -4\n"
      "hightorque 6.5\n"
      "  scale 1.1 0.9 x 3\n"
      "bias\n"
      "biased 7\n"
      "unknown line\n");
  // Text after # is ignored and a line starting with # is skipped.
  EXPECT_EQ(def.min_rpm, 1500);
  EXPECT_EQ(def.low_torque, -4);
  EXPECT_EQ(def.high_torque, 6.5f);
  // The list stops at "x", so the 3 after it is not read; here leading spaces do not stop the line
  // being read.
  ASSERT_EQ(def.scale_count, 2);
  EXPECT_FLOAT_EQ(def.scale[0], 1.1f);
  EXPECT_FLOAT_EQ(def.scale[1], 0.9f);
  // "biased 7" does not count as bias.
  EXPECT_EQ(def.bias_count, 0);  // replaced by an empty list ...

  // ... which the search turns back into the single 0.
  write_file(data + "crf450.braap", "bias\nscale\n");
  data_reset();
  // The texture name crf450 leads the search to crf450.braap.
  def = engine_sound_choose("450f", "@crf450.png");
  ASSERT_EQ(def.bias_count, 1);
  EXPECT_EQ(def.bias[0], 0);
  ASSERT_EQ(def.scale_count, 1);
  EXPECT_EQ(def.scale[0], 1);
  // A file was found, so the resonator was silenced before reading it.
  for (int i = 0; i < sound_taps; i++) EXPECT_EQ(def.tap_gain[i], 0) << i;

  std::string many = "bias";
  for (int i = 0; i < 150; i++) many += " " + std::to_string(i);
  def = read_def(many + "\n");
  // 150 values are capped at sound_list_max; bias[99] holding 99 shows that the first values are
  // kept, in order.
  EXPECT_EQ(def.bias_count, sound_list_max);
  EXPECT_EQ(def.bias[99], 99);
}

// Texture names are shortened at each hyphen before the class default is tried; a missing class
// default leaves the built-in min_rpm of 1000.
TEST_F(EngineDef, TheSearchTriesTheTextureNameShorterThenTheClassDefault) {
  // Each file that exists names itself by its minimum rpm.
  struct Case {
    std::vector<std::string> files;
    const char* engine_class;
    const char* texture;
    float min_rpm;
  } cases[] = {
      {{"a-b-c.braap", "a-b.braap", "a.braap", "default450f.braap"}, "450f", "@a-b-c.png", 1},
      {{"a-b.braap", "a.braap", "default450f.braap"}, "450f", "@a-b-c.png", 2},
      {{"a.braap", "default450f.braap"}, "450f", "@a-b-c.png", 3},
      {{"default450f.braap"}, "450f", "@a-b-c.png", 4},
      {{}, "450f", "@a-b-c.png", 1000},
      {{"default125.braap"}, "125", "@x.png", 5},
      {{"default50.braap"}, "50", "bikes/x.png", 6},
      {{"default250.braap", "default250f.braap"}, "250f", "@x.png", 7},
      {{"default250.braap", "default250f.braap"}, "250", "@x.png", 8},
      {{"default450f.braap"}, "350f", "@x.png", 1000},
      {{"model-blue.braap", "model.braap"}, "450f", "@bikes/model-blue.png", 9},
  };
  const std::pair<const char*, int> values[] = {{"a-b-c.braap", 1},       {"a-b.braap", 2},
                                                {"a.braap", 3},           {"default450f.braap", 4},
                                                {"default125.braap", 5},  {"default50.braap", 6},
                                                {"default250f.braap", 7}, {"default250.braap", 8},
                                                {"model-blue.braap", 9},  {"model.braap", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.engine_class) + " " + c.texture);
    // All definition files are removed before each case so that only its own files exist.
    std::string cmd = "rm -f '" + data + "'*.braap";
    ASSERT_EQ(system(cmd.c_str()), 0);
    for (const std::string& f : c.files) {
      for (const auto& v : values)
        if (f == v.first) write_file(data + f, "minrpm " + std::to_string(v.second) + "\n");
    }
    // Needed so that the removals and new files are seen by the search.
    data_reset();
    EXPECT_EQ(engine_sound_choose(c.engine_class, c.texture).min_rpm, c.min_rpm);
  }
}

TEST_F(EngineDef, TablesAreReadAndSharedWithTheirRecordings) {
  write_file(data + "s/one.raw", raw({0, 16384, -32768, 32767}) + "x");  // odd byte dropped
  write_file(data + "s/two.raw", raw({100, 200, 300, 400, 500, 600, 700, 800}));
  // The header gives 2 rows and 2 columns, then rpm keys for the rows and load keys for the
  // columns; each cell line is remap entries ended by -1, then a cycle count and a recording.
  write_file(data + "s/t.table",
             "SOUNDTABLE 2 2\n1000 6000\n0 1\n"
             "7 -2 -1 4 s/two.raw\n"
             "-1 1 s/one.raw\n"
             "-1 2.9 s/two.raw\n"
             "0 1 2 -1 1 s/one.raw\n");
  write_file(data + "s/u.table", "SOUNDTABLE 1 1\n0\n0\n-1 1 s/one.raw\n");
  data_reset();
  const SoundTable* t = sound_table_load("s/t.table");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(t->cols, 2);
  const SoundCell& c00 = t->cells[0];
  EXPECT_EQ(c00.rpm_key, 1000);
  EXPECT_EQ(c00.load_key, 0);
  EXPECT_EQ(c00.cycles, 4);
  EXPECT_EQ(c00.remap, (std::vector<int32_t>{3, 2}));  // 7 and -2 reduced modulo 4
  EXPECT_EQ(c00.sample_count, 8);
  const SoundCell& c01 = t->cells[1];
  EXPECT_EQ(c01.sample_count, 4);
  // Samples are divided by 32768: 16384 gives 0.5 and -32768 gives -1.
  EXPECT_FLOAT_EQ(c01.samples[1], 0.5f);
  EXPECT_FLOAT_EQ(c01.samples[2], -1.0f);
  EXPECT_EQ(t->cells[2].cycles, 2);  // truncated
  EXPECT_EQ(t->cells[2].rpm_key, 6000);
  EXPECT_EQ(t->cells[3].load_key, 1);
  // One recording per file name, one table per table name.
  EXPECT_EQ(c00.samples, t->cells[2].samples);
  EXPECT_EQ(c01.samples, t->cells[3].samples);
  EXPECT_EQ(sound_table_load("s/t.table"), t);
  const SoundTable* u = sound_table_load("s/u.table");
  ASSERT_NE(u, nullptr);
  // A different table still shares the recording already loaded for s/one.raw.
  EXPECT_EQ(u->cells[0].samples, c01.samples);

  // Two definitions naming the table share it.
  write_file(data + "p-red.braap", "soundtable  s/t.table  \n");
  write_file(data + "q.braap", "soundtable s/t.table\n");
  data_reset();
  EXPECT_EQ(engine_sound_choose("450f", "@p-red.png").table, t);
  EXPECT_EQ(engine_sound_choose("250", "@q-x.png").table, t);
}

// Every failing table is reported by name and the built-in table is kept, while the rest of the
// definition file still applies.
TEST_F(EngineDef, ABadTableIsReportedAndTheBuiltInTableKept) {
  write_file(data + "ok.raw", raw({1, 2, 3, 4}));
  write_file(data + "empty.raw", "");
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
    const char* cell_message;
  } cases[] = {
      {"missing.table", nullptr, nullptr},
      {"header.table", "SOUNDTABLE x 1\n", nullptr},
      {"size.table", "SOUNDTABLE 0 1\n", nullptr},
      {"huge.table", "SOUNDTABLE 100000 100000\n", nullptr},
      {"keys.table", "SOUNDTABLE 2 1\n0\n", nullptr},
      {"remap.table", "SOUNDTABLE 1 2\n0\n0 1\n-1 1 ok.raw\n3 x -1 1 ok.raw\n",
       "(0, 1) Bad remap entry"},
      {"cell.table", "SOUNDTABLE 1 1\n0\n0\n-1\n", "(0, 0) Error reading ''"},
      {"cycles.table", "SOUNDTABLE 1 1\n0\n0\n-1 0 ok.raw\n", "(0, 0) Error reading 'ok.raw'"},
      {"sample.table", "SOUNDTABLE 1 1\n0\n0\n-1 1 nofile.raw\n",
       "(0, 0) Error reading 'nofile.raw'"},
      {"empty.table", "SOUNDTABLE 1 1\n0\n0\n-1 1 empty.raw\n", "(0, 0) Error reading 'empty.raw'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing case writes no table file at all.
    if (c.text) write_file(data + c.name, c.text);
    write_file(data + "bike.braap", std::string("minrpm 1234\nsoundtable ") + c.name + "\n");
    data_reset();
    messages_clear();
    EngineSoundDef def = engine_sound_choose("450f", "@bike.png");
    // On any failure the definition falls back to the 450f built-in table.
    EXPECT_EQ(def.table, engine_sound_builtin("450f").table);
    EXPECT_EQ(def.min_rpm, 1234);  // the rest of the file still counts
    EXPECT_EQ(message_recent(0), "Error reading '" + std::string(c.name) + "'");
    // The cell error, if any, comes just before the table error; where there is none, only one
    // message was logged since messages_clear.
    EXPECT_EQ(message_recent(1), std::string(c.cell_message ? c.cell_message : ""));
  }
}

}  // namespace
