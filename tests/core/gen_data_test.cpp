// The default data generator: each track it writes into the game folder
// parses and has the shape of a real lap, and the generator writes the same
// bytes every run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "../../tools/gen-data/track_layout.h"
#include "files/files.h"
#include "files/image.h"
#include "platform/platform.h"
#include "test_util.h"
#include "track/track.h"

namespace {

namespace fs = std::filesystem;

// The built game folder as the data directory, with an empty temporary home.
class GameData : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char tmpl[] = "/tmp/dunerig-gen-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    data_make_dirs((root + "/xdg/Dunerig/").c_str());
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
    unsetenv("KWIL_LOGFILE");
    data_reset();
    messages_clear();
  }

  void TearDown() override {
    log_close();
    data_reset();
    fs::remove_all(root);
  }

  // The whole of a data file through the file layer (which finds "x.gz" for "x").
  static std::string data_bytes(const std::string& name) {
    DataFile* f = data_open(name.c_str(), "rb");
    if (!f) return "<none>";
    std::string bytes;
    char block[65536];
    for (size_t n; (n = data_read(f, block, sizeof block)) > 0;) bytes.append(block, n);
    data_close(f);
    return bytes;
  }
};

// What each generated track must show: its lap length range (feet), how
// many jumps of at least a given height (feet) stand on it, the least straight-line distance between
// neighbouring timing gates (a stadium's lanes fold back on each other), the
// track's half width on the straights (feet), and surfaces by name that grip
// more (first of a pair) or drag less.
struct VenueCase {
  const char* dir;
  double lap_min, lap_max;
  int jumps;
  float jump_height, gate_gap, half_width;
  std::vector<std::pair<const char*, const char*>> grips_more, drags_less;
};

const VenueCase venue_cases[] = {
    {"rabbithill",
     2300,
     3000,
     5,
     4,
     100,
     13,
     {{"hardpack.png", "dirt.png"}, {"dirt.png", "grass.png"}, {"grass.png", "mud.png"}},
     {{"hardpack.png", "grass.png"}, {"grass.png", "mud.png"}}},
    {"sandridge",
     2300,
     3200,
     4,
     4,
     100,
     14,
     {{"packedsand.png", "ruts.png"},
      {"ruts.png", "deepsand.png"},
      {"deepsand.png", "dunesand.png"}},
     {{"packedsand.png", "deepsand.png"}, {"deepsand.png", "dunesand.png"}}},
    {"bricktown",
     1800,
     2800,
     5,
     3,
     60,
     12,
     {{"startpad.png", "clay.png"}, {"clay.png", "looseclay.png"}, {"clay.png", "slickclay.png"}},
     {{"floor.png", "clay.png"}, {"clay.png", "looseclay.png"}}},
};

void PrintTo(const VenueCase& v, std::ostream* os) {
  *os << v.dir;
}

class GeneratedVenue : public GameData, public ::testing::WithParamInterface<VenueCase> {
 protected:
  std::string at(const char* file) const { return std::string("@") + GetParam().dir + "/" + file; }
};

INSTANTIATE_TEST_SUITE_P(Venues, GeneratedVenue, ::testing::ValuesIn(venue_cases),
                         [](const ::testing::TestParamInfo<VenueCase>& info) {
                           return std::string(info.param.dir);
                         });

TEST_P(GeneratedVenue, TerrainHeaderAndSamples) {
  DataFile* f = data_open(at("terrain.hf").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int n = 0;
  float spacing = 0, lo = 0, hi = 0;
  ASSERT_EQ(data_scanf(f, "%d %f %f %f ", &n, &spacing, &lo, &hi), 4);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(spacing, 2.0f);
  EXPECT_LT(lo, hi);
  ASSERT_EQ(data_getc(f), ':');
  const size_t count = 513 * 513;
  std::string body(2 * count + 1, '\0');
  EXPECT_EQ(data_read(f, body.data(), body.size()), 2 * count);  // nothing after the samples
  data_close(f);
  uint16_t smallest = 65535, largest = 0;
  for (size_t s = 0; s < count; s++) {
    uint16_t v = static_cast<uint8_t>(body[2 * s]) | static_cast<uint8_t>(body[2 * s + 1]) << 8;
    smallest = std::min(smallest, v);
    largest = std::max(largest, v);
  }
  // The heights fill most of the header's range, leaving a margin at both ends.
  EXPECT_GT(smallest, 0);
  EXPECT_LT(largest, 65535);
  EXPECT_GT(largest - smallest, 40000);
}

TEST_P(GeneratedVenue, TileMapUsesEverySurfaceAndTileinfoDefinesThem) {
  std::string map = data_bytes(at("tilemap"));
  ASSERT_EQ(map.size(), 65536u);

  Terrain t;
  DataFile* f = data_open(at("tileinfo").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(tileinfo_parse(&t, f), 1);
  data_close(f);
  EXPECT_STREQ(message_recent(0), "");  // no warnings
  const int types = t.surface_count;
  ASSERT_GE(types, 5);

  std::set<int> used;
  for (char c : map) used.insert(static_cast<uint8_t>(c));
  EXPECT_EQ(static_cast<int>(used.size()), types);
  EXPECT_LT(*used.rbegin(), types);

  // The surfaces differ in grip and rolling resistance the way the ground does.
  std::map<std::string, int> index;
  for (int k = 0; k < types; k++) index[t.surfaces[k].base_name] = k;
  for (const auto& pairs : {GetParam().grips_more, GetParam().drags_less})
    for (const auto& [a, b] : pairs) {
      ASSERT_TRUE(index.count(a)) << a;
      ASSERT_TRUE(index.count(b)) << b;
    }
  auto grip = [&](const char* name) { return surface_friction(t.surfaces[index[name]], 10); };
  auto drag = [&](const char* name) {
    float r0, r1;
    surface_roll_resist(t.surfaces[index[name]], 10, &r0, &r1);
    return r1;
  };
  for (const auto& [a, b] : GetParam().grips_more) EXPECT_GT(grip(a), grip(b)) << a << " " << b;
  for (const auto& [a, b] : GetParam().drags_less) EXPECT_LT(drag(a), drag(b)) << a << " " << b;
  for (int k = 0; k < types; k++) EXPECT_EQ(t.surfaces[k].roost[0].kind, 1) << k;
}

TEST_P(GeneratedVenue, StartGateAndTimingGates) {
  DataFile* f = data_open(at("timing_gates").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  TrackTiming timing;
  timing_gates_read(&timing, f);
  data_close(f);

  ASSERT_EQ(timing.slots.size(), 40u);
  for (size_t k = 0; k < timing.slots.size(); k++) {
    const StartSlot& s = timing.slots[k];
    EXPECT_NEAR(s.y, 0, 0.5f);
    EXPECT_FLOAT_EQ(s.angle, timing.slots[0].angle);  // all face down the straight
    if (k == 0) continue;
    float gap = std::hypot(s.x - timing.slots[k - 1].x, s.z - timing.slots[k - 1].z);
    EXPECT_GE(gap, 3.0f);
    EXPECT_LE(gap, 4.0f);
  }

  // Every gate is passed on a normal lap; the first lap skips some of them
  // and all entries are timed.
  int gates = static_cast<int>(timing.gates.size());
  ASSERT_GE(gates, 10);
  EXPECT_EQ(timing.normal_lap, gates);
  EXPECT_LT(timing.first_lap, timing.normal_lap);
  EXPECT_EQ(timing.first_lap_timed, timing.first_lap);
  EXPECT_EQ(timing.normal_lap_timed, timing.normal_lap);
  std::set<int> seen;
  for (int k = 0; k < timing.normal_lap; k++) seen.insert(lap_entry(&timing, timing.first_lap + k));
  EXPECT_EQ(static_cast<int>(seen.size()), gates);

  // Neighbouring gates of a lap are up to 250 ft apart in a straight line (at
  // least the venue's least gap) and reach across the track with a margin.
  for (int k = 0; k < timing.normal_lap; k++) {
    const TimingGate& a = timing.gates[lap_entry(&timing, timing.first_lap + k)];
    const TimingGate& b = timing.gates[lap_entry(&timing, timing.first_lap + (k + 1) % gates)];
    float d = std::hypot(b.centre[0] - a.centre[0], b.centre[2] - a.centre[2]);
    EXPECT_GT(d, GetParam().gate_gap) << "gate " << k;
    EXPECT_LT(d, 250) << "gate " << k;
    EXPECT_GT(a.radius, 20);
    EXPECT_LT(a.radius, 35);
  }
}

TEST_P(GeneratedVenue, LapLengthAndField) {
  std::vector<LayoutPoint> line = layout_centre_line(GetParam().dir);
  double length = polyline_length(line, true);
  EXPECT_GE(length, GetParam().lap_min);
  EXPECT_LE(length, GetParam().lap_max);
  // The points are evenly spread and the lap stays inside the 1024 ft field.
  for (size_t k = 0; k < line.size(); k++) {
    const LayoutPoint& a = line[k];
    const LayoutPoint& b = line[(k + 1) % line.size()];
    EXPECT_NEAR(std::hypot(b.x - a.x, b.z - a.z), 2.0, 0.1) << k;
    EXPECT_GT(std::min(a.x, a.z), 100);
    EXPECT_LT(std::max(a.x, a.z), 924);
  }
}

TEST_P(GeneratedVenue, TrackLoadsWithoutAMessage) {
  Track t;
  t.dir = GetParam().dir;
  ASSERT_EQ(track_load(&t), 1) << message_recent(0);
  // The ground names its texture method; nothing else is posted.
  EXPECT_STREQ(message_recent(0), "Terrain texture rendering with TexSubImage");
  EXPECT_STREQ(message_recent(1), "");
  EXPECT_EQ(t.terrain.grid_size, 513);
  EXPECT_EQ(t.timing.slots.size(), 40u);
  EXPECT_FALSE(t.objects.statues.empty());
  for (const Statue& s : t.objects.statues) EXPECT_NE(s.shape, nullptr) << s.shape_name;
  // The start straight, where the gates stand, is level.
  float ground = terrain_height(&t.terrain, t.timing.slots[0].x, t.timing.slots[0].z);
  for (const StartSlot& s : t.timing.slots)
    EXPECT_NEAR(terrain_height(&t.terrain, s.x, s.z), ground, 1.0f);
  track_free(&t);
}

// The track's hash is the digest of exactly the files that shape the ride,
// read back in their order: ground, surfaces, gates, statues and the
// statues' collision shapes (each once); the three venues' hashes differ.
TEST_P(GeneratedVenue, HashCoversTheFilesThatShapeTheRide) {
  Track t;
  t.dir = GetParam().dir;
  ASSERT_EQ(track_load(&t), 1) << message_recent(0);
  Digest d;
  digest_init(&d);
  for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
                           "timing_gates", "statues"}) {
    std::string bytes = data_bytes(at(file));
    if (bytes != "<none>") digest_update(&d, bytes.data(), bytes.size());
  }
  std::set<std::string> shapes;
  for (const Statue& s : t.objects.statues)
    if (!s.shape_name.empty() && shapes.insert(s.shape_name).second) {
      std::string bytes = data_bytes(s.shape_name);
      ASSERT_NE(bytes, "<none>") << s.shape_name;
      digest_update(&d, bytes.data(), bytes.size());
    }
  digest_final(&d);
  EXPECT_GE(shapes.size(), 2u);  // the start gate's and the track's own
  EXPECT_EQ(0, memcmp(d.result, t.hash, 20));
  track_free(&t);
}

TEST_F(GameData, EveryVenueHasItsOwnHash) {
  std::set<std::string> hashes;
  for (const VenueCase& v : venue_cases) {
    Track t;
    t.dir = v.dir;
    ASSERT_EQ(track_load(&t), 1) << v.dir << ": " << message_recent(0);
    hashes.insert(std::string(reinterpret_cast<const char*>(t.hash), 20));
    track_free(&t);
  }
  EXPECT_EQ(hashes.size(), std::size(venue_cases));
}

// Nothing the riders can hit stands on the lap: every statue of the file
// (start gates aside) stands clear of the lap's centre line by more than
// the track's half width.
TEST_P(GeneratedVenue, StatuesStandClearOfTheLap) {
  std::vector<LayoutPoint> line = layout_centre_line(GetParam().dir);
  std::istringstream statues(data_bytes(at("statues")));
  int count = 0;
  for (std::string text; std::getline(statues, text);) {
    float x = 0, z = 0, y = 0;
    ASSERT_EQ(sscanf(text.c_str(), " [ %f %f %f ]", &x, &y, &z), 3) << text;
    float nearest = 1e9f;
    for (const LayoutPoint& p : line) nearest = std::min(nearest, std::hypot(p.x - x, p.z - z));
    EXPECT_GT(nearest, GetParam().half_width) << text;
    count++;
  }
  EXPECT_GE(count, 10);
}

// Along the lap the ground rises no steeper than a jump face a bike can
// climb, and the jumps stand several feet above the track.
TEST_P(GeneratedVenue, JumpsAlongTheLapAreRideable) {
  Terrain t;
  ASSERT_EQ(terrain_load(&t, (std::string("@") + GetParam().dir).c_str(), 1), 1)
      << message_recent(0);
  std::vector<LayoutPoint> line = layout_centre_line(GetParam().dir);  // 2 ft apart
  int n = static_cast<int>(line.size());
  std::vector<float> h(n);
  for (int k = 0; k < n; k++) h[k] = terrain_height(&t, line[k].x, line[k].z);
  float steepest = 0;
  int jumps = 0, last_jump = -100;
  for (int k = 0; k < n; k++) {
    steepest = std::max(steepest, (h[(k + 2) % n] - h[k]) / 4);
    // A rise of the jump height within 20 ft of track is a jump face (or a deck).
    if (h[(k + 10) % n] - h[k] >= GetParam().jump_height) {
      if (k - last_jump > 15) jumps++;
      last_jump = k;
    }
  }
  EXPECT_LT(steepest, std::tan(42 * 3.14159265f / 180));
  EXPECT_GE(jumps, GetParam().jumps);
  terrain_free(&t);
}

// Every picture and shape the track's files name is present.
TEST_P(GeneratedVenue, EveryNamedFileExists) {
  std::set<std::string> names;
  for (const char* file : {"tileinfo", "lighting", "billboards", "flaggers", "decals", "statues"}) {
    std::istringstream words(data_bytes(at(file)));
    for (std::string w; words >> w;) {
      if (w.rfind("texture=", 0) == 0) w = w.substr(8);
      if (w.size() > 8 && w[0] == '#' && w[7] == '#') w = w.substr(8);  // a tint
      // Models are drawn by the renderer's own content, not this track's.
      if (w[0] == '@' && !w.ends_with(".jm")) names.insert(w);
    }
  }
  EXPECT_GE(names.size(), 30u);
  for (const std::string& name : names) {
    DataFile* f = data_open(name.c_str(), "rb");
    EXPECT_NE(f, nullptr) << name;
    data_close(f);
  }
}

// The HUD's pictures keep their sizes as textures, and their parts sit where
// the HUD looks for them: each gear symbol inside its third of the atlas, the
// dial's red zone where the needle points above 13000 rpm and not below.
TEST_F(GameData, HudPicturesLineUpWithTheHud) {
  for (const char* name : {"@tach.png", "@shifter.png", "@pitboard.png"}) {
    Image im;
    ASSERT_TRUE(read_png(name, &im)) << name;
    EXPECT_EQ(im.width & (im.width - 1), 0) << name << " width " << im.width;
    EXPECT_EQ(im.height & (im.height - 1), 0) << name << " height " << im.height;
  }
  Image atlas;
  ASSERT_TRUE(read_png("@shifter.png", &atlas));
  ASSERT_EQ(atlas.channels, 4);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) {
      // The painted pixels' bounds fall inside the cell, around its middle.
      int x0 = atlas.width, y0 = atlas.height, x1 = -1, y1 = -1;
      for (int y = j * atlas.height / 3; y < (j + 1) * atlas.height / 3; y++)
        for (int x = i * atlas.width / 3; x < (i + 1) * atlas.width / 3; x++)
          if (atlas.pixels[(static_cast<size_t>(y) * atlas.width + x) * 4 + 3] > 0) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
          }
      ASSERT_GE(x1, 0) << "cell " << i << "," << j << " is empty";
      float cx = (i + 0.5f) * atlas.width / 3, cy = (j + 0.5f) * atlas.height / 3;
      EXPECT_GT(x0, i * atlas.width / 3) << "cell " << i << "," << j;
      EXPECT_LT(x1, (i + 1) * atlas.width / 3 - 1) << "cell " << i << "," << j;
      EXPECT_NEAR((x0 + x1) / 2.0f, cx, atlas.width / 24.0f) << "cell " << i << "," << j;
      EXPECT_NEAR((y0 + y1) / 2.0f, cy, atlas.height / 24.0f) << "cell " << i << "," << j;
    }
  Image dial;
  ASSERT_TRUE(read_png("@tach.png", &dial));
  auto reddish = [&](float rpm) {
    float a = (rpm * 0.000046875f - 0.375f) * 2 * 3.14159265f;  // clockwise from up
    float r = 0.84f * dial.width / 2;
    int x = static_cast<int>(dial.width / 2 + r * std::sin(a));
    int y = static_cast<int>(dial.height / 2 - r * std::cos(a));
    const uint8_t* p = &dial.pixels[(static_cast<size_t>(y) * dial.width + x) * dial.channels];
    return p[0] > 150 && p[1] < 80 && p[2] < 80;
  };
  for (float rpm : {13250.0f, 14250.0f, 15250.0f}) EXPECT_TRUE(reddish(rpm)) << rpm;
  for (float rpm : {2250.0f, 8250.0f, 12250.0f}) EXPECT_FALSE(reddish(rpm)) << rpm;
}

// Runs gen-data into a folder; true when it succeeded.
bool gen_data_run(const std::string& folder) {
  std::string command = "'" DUNERIG_GAME_DIR "/../gen-data' '" + folder + "' 2>/dev/null";
  int status = system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every file under folder, by relative name.
std::map<std::string, std::string> folder_files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = read_file(entry.path().string());
  return files;
}

TEST_F(GameData, GeneratorWritesTheSameBytesEveryRun) {
  ASSERT_TRUE(gen_data_run(root + "/a"));
  ASSERT_TRUE(gen_data_run(root + "/b"));
  std::map<std::string, std::string> a = folder_files(root + "/a");
  std::map<std::string, std::string> b = folder_files(root + "/b");
  for (const VenueCase& v : venue_cases)
    EXPECT_TRUE(a.count(std::string(v.dir) + "/terrain.hf.gz")) << v.dir;
  EXPECT_TRUE(a.count("haybale.shp"));
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(bytes == b[name]) << name << " differs between runs";
  }
}

}  // namespace
