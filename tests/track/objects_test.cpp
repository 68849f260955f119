// Track objects: billboards, statues, flaggers and decals from their files,
// placement on the ground, the object grids, the writers and the flaggers' pictures.
#include "track/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "test_util.h"
#include "track/track.h"

namespace {

// Fixture giving each test a Track with a flat 1024-foot field, the track directory "tracks/t",
// and an empty shape cache and message log. The home, data and root directories come from
// TempDataDirs.
class ObjectsTest : public TempDataDirs {
 protected:
  // Every test reads into this track. Statues loaded into it hold shapes that TearDown frees.
  Track t;

  void SetUp() override {
    TempDataDirs::SetUp();
    shape_cache_clear();
    messages_clear();
    // Flat ground at height 10, so a billboard's or statue's y is 10 plus its lift unless a test
    // tilts the field.
    ground_make(0);
    // The writers put their files under home + "tracks/t/", which is where the write tests read
    // them back.
    t.dir = "tracks/t";
    t.terrain.dir = "@tracks/t";
  }
  void TearDown() override {
    // Each statue's shape is freed before the cache is cleared. Statues in any other Track must be
    // freed by their own test, as GeneratedTracksReadWhole does.
    for (Statue& s : t.objects.statues) shape_free(s.shape);
    shape_cache_clear();
    TempDataDirs::TearDown();
  }

  // A 1024-foot field (17 × 17 samples, 64 feet apart) whose ground rises
  // toward +x at slope (feet per foot), with a base height of 10 feet.
  void ground_make(float slope) {
    Terrain& g = t.terrain;
    g.grid_shift = 3;
    g.grid_size = 17;
    g.spacing = 64;
    g.tile_size = 128;
    g.extent = 1024;
    g.heights.resize(17 * 17);
    // Heights are indexed i + j·17, with i running along x. At slope 0.25, sample i = 8 (x = 512)
    // is 10 + 0.25·64·8 = 138.
    for (int j = 0; j < 17; ++j)
      for (int i = 0; i < 17; ++i) g.heights[i + j * 17] = 10 + slope * 64 * i;
  }

  // Writes text to a file and hands the open file to use.
  template <class Use>
  void with_file(const std::string& text, Use use) {
    // A plain path under root rather than an "@" data name.
    std::string path = root + "/objects";
    write_file(path, text);
    DataFile* f = data_open(path.c_str(), "rb");
    // ASSERT_NE returns only from this helper, so use is skipped if the file cannot be opened.
    ASSERT_NE(f, nullptr);
    use(f);
    data_close(f);
  }
  void read(void (*reader)(Track*, DataFile*), const std::string& text) {
    with_file(text, [&](DataFile* f) { reader(&t, f); });
  }
  void read_decals(const std::string& text) {
    with_file(text, [&](DataFile* f) { decals_read(&t.terrain, f); });
  }
};

TEST_F(ObjectsTest, BillboardColourPrefix) {
  // Each line is "[ x lift z ] size aspect name", and y is the ground height plus the lift.
  read(billboards_read,
       "[ 10 2 20 ] 6 0.5 #ff8000#tree.png\n"
       "[ 30 0 40 ] 4 1 #12345#x.png\n"
       "[ 50 1 60 ] 3 2 #AbCdEf#\n"
       "[ 70 0 80 ] 5 1 crowd.png\n");
  ASSERT_EQ(t.objects.billboards.size(), 4u);
  ASSERT_EQ(t.objects.draw_order.size(), 4u);
  const Billboard& tree = t.objects.billboards[0];
  EXPECT_FLOAT_EQ(tree.x, 10);
  EXPECT_FLOAT_EQ(tree.z, 20);
  // 12 = flat ground 10 + lift 2.
  EXPECT_FLOAT_EQ(tree.y, 12);
  EXPECT_FLOAT_EQ(tree.lift, 2);
  EXPECT_FLOAT_EQ(tree.size, 6);
  // Width is size times aspect: 6 · 0.5 = 3.
  EXPECT_FLOAT_EQ(tree.size * tree.aspect, 3);
  EXPECT_EQ(tree.texture_name, "tree.png");
  // "#ff8000#" gives red 255, green 128, blue 0 and alpha 255, and the name is whatever follows
  // the second hash.
  EXPECT_EQ(std::vector<int>(tree.colour, tree.colour + 4), (std::vector<int>{255, 128, 0, 255}));

  const Billboard& five = t.objects.billboards[1];
  // Five digits do not form a prefix, so the whole text stays the name and the colour stays white.
  EXPECT_EQ(five.texture_name, "#12345#x.png");
  EXPECT_EQ(std::vector<int>(five.colour, five.colour + 4), (std::vector<int>{255, 255, 255, 255}));

  const Billboard& bare = t.objects.billboards[2];
  EXPECT_EQ(bare.texture_name, "");
  // Mixed-case digits are accepted, and nothing after the prefix leaves an empty name.
  EXPECT_EQ(std::vector<int>(bare.colour, bare.colour + 3), (std::vector<int>{0xab, 0xcd, 0xef}));
  EXPECT_EQ(t.objects.billboards[3].texture_name, "crowd.png");
}

TEST_F(ObjectsTest, ColourPrefixNeedsHexDigitsBetweenTwoHashes) {
  struct Case {
    const char* text;
    bool parsed;
    const char* name;
  } cases[] = {
      {"#ff8000#tree.png", true, "tree.png"},
      {"#ff8000#", true, ""},
      {"#ff8000", false, ""},
      {"#ff80g0#a.png", false, ""},
      {"#ff8000.a.png", false, ""},
      {"ff8000#a.png", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t rgb[3] = {1, 2, 3};
    std::string name = "untouched";
    // Only a parsed prefix may overwrite name; a rejected one must leave "untouched" in place.
    EXPECT_EQ(billboard_colour_parse(c.text, rgb, &name), c.parsed);
    EXPECT_EQ(name, c.parsed ? c.name : "untouched");
  }
}

TEST_F(ObjectsTest, BillboardsWriteBackOnlyFileObjectsWithNames) {
  // This billboard is appended before the file is read. Setting file_billboards to 1 marks index 1
  // as the first file object, so the writer skips index 0.
  billboard_create(&t, 1, 0, 1, 1, 1, "flagger.png");  // made before the file, not written
  t.objects.file_billboards = 1;
  // The middle entry has only a colour and no name, so it is dropped when written.
  read(billboards_read,
       "[ 10 2 20 ] 6 0.5 #ff8000#tree.png\n[ 50 1 60 ] 3 2 #000000#\n[ 70 0 80 ] 5 1 crowd.png\n");
  ASSERT_TRUE(billboards_write(&t));
  std::string written = read_file(home + "tracks/t/billboards");
  // Numbers are printed with six decimals and the brackets have no inner spaces. The tree keeps
  // its colour prefix, and the crowd is written with its bare name.
  EXPECT_EQ(written,
            "[10.000000 2.000000 20.000000] 6.000000 0.500000 #ff8000#tree.png\n"
            "[70.000000 0.000000 80.000000] 5.000000 1.000000 crowd.png\n");

  Track again;
  // The terrain is copied so the reread entries land on the same ground heights.
  again.terrain = t.terrain;
  with_file(written, [&](DataFile* f) { billboards_read(&again, f); });
  ASSERT_EQ(again.objects.billboards.size(), 2u);
  EXPECT_EQ(again.objects.billboards[0].texture_name, "tree.png");
  EXPECT_EQ(again.objects.billboards[0].colour[1], 128);
  // The crowd's y is ground 10 + lift 0.
  EXPECT_FLOAT_EQ(again.objects.billboards[1].y, 10);
}

TEST_F(ObjectsTest, ReadersStopAtTheFirstBadEntry) {
  // The "x" in place of z fails the second entry, so c.png is never read even though its line is
  // valid.
  read(billboards_read, "[ 1 0 1 ] 1 1 a.png\n[ 2 0 x ] 1 1 b.png\n[ 3 0 3 ] 1 1 c.png\n");
  EXPECT_EQ(t.objects.billboards.size(), 1u);
  // The second statue line lacks its third name, which ends reading.
  read(statues_read, "[ 1 0 1 ] 0 null null null\n[ 2 0 2 ] 0 null null\n");
  EXPECT_EQ(t.objects.statues.size(), 1u);
}

TEST_F(ObjectsTest, StatueAnglesChooseTheOrientation) {
  ground_make(0.25f);  // rises a quarter foot per foot toward +x
  // Each line is "[ x lift z ] angle model texture shape", where "null" stands for no file.
  read(statues_read,
       "[ 500 1 500 ] 4 null null null\n"
       "[ 500 1 500 ] -7 null null null\n"
       "[ 500 1 500 ] 0.5 null null null\n");
  ASSERT_EQ(t.objects.statues.size(), 3u);
  auto axes = [](const Statue& s) {
    std::vector<float> v;
    for (const auto& row : s.orientation) v.insert(v.end(), row, row + 3);
    return v;
  };
  auto near = [](const std::vector<float>& got, const std::vector<float>& want) {
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "element " << i;
  };
  const Statue& facing = t.objects.statues[0];
  // An angle of 4 gives a facing range of 16 and the identity axes.
  EXPECT_FLOAT_EQ(facing.facing_range, 16);
  near(axes(facing), {1, 0, 0, 0, 1, 0, 0, 0, 1});

  const Statue& upright = t.objects.statues[1];
  float c = std::cos(-7.0f), s = std::sin(-7.0f);
  EXPECT_FLOAT_EQ(upright.facing_range, 0);
  // An angle of −7 keeps the statue upright, turned about y by −7 radians: rows x (c, 0, −s), y
  // (0, 1, 0) and z (s, 0, c).
  near(axes(upright), {c, 0, -s, 0, 1, 0, s, 0, c});

  const Statue& tilted = t.objects.statues[2];
  float h = std::sqrt(1 + 0.25f * 0.25f);
  std::vector<float> got = axes(tilted);
  // With angle 0.5 the y row is the ground normal of height 10 + 0.25·x, which is (−0.25, 1, 0)
  // divided by √1.0625.
  near({got[3], got[4], got[5]}, {-0.25f / h, 1 / h, 0});
  // The axes stay orthonormal; the z axis stays square to the heading, so
  // the model keeps its heading on the slope.
  auto dot = [&](int a, int b) {
    return got[3 * a] * got[3 * b] + got[3 * a + 1] * got[3 * b + 1] +
           got[3 * a + 2] * got[3 * b + 2];
  };
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(dot(a, a), 1, 1e-5);
    EXPECT_NEAR(dot(a, (a + 1) % 3), 0, 1e-5);
  }
  float a = 0.5f;
  // The z axis stays perpendicular to the upright turn's x axis (cos a, 0, −sin a).
  EXPECT_NEAR(got[6] * std::cos(a) - got[8] * std::sin(a), 0, 1e-5);
  EXPECT_GT(got[6] * std::sin(a) + got[8] * std::cos(a), 0.9f);
  EXPECT_GT(got[0] * std::cos(a) - got[2] * std::sin(a), 0.9f);
  // Heights follow the slope: 10 + 0.25 · 500, plus the lift.
  EXPECT_FLOAT_EQ(tilted.y, 136);
}

TEST_F(ObjectsTest, StatueNamesShapesAndWarnings) {
  // The shape file is written under data, which the name "@barrier.shp" below refers to; its
  // radius comes out as 7.
  write_file(data + "barrier.shp", "2 0 0 0 1 1 1 1 3 0 4 2 1 1 1");
  read(statues_read,
       "[ 100 0 200 ] 0 @barrier.jm @barrier.png @barrier.shp\n"
       "[ 300 0 200 ] 0 null @tex.png @nothing.shp\n"
       "[ 500 0 200 ] 0 nullx null null\n");
  ASSERT_EQ(t.objects.statues.size(), 3u);
  const Statue& barrier = t.objects.statues[0];
  // Names are kept exactly as written, including the "@".
  EXPECT_EQ(barrier.model_name, "@barrier.jm");
  EXPECT_EQ(barrier.shape_name, "@barrier.shp");
  ASSERT_NE(barrier.shape, nullptr);
  // The statue's shape refers to the same cache entry that another shape_load of the same name
  // returns.
  EXPECT_EQ(barrier.shape->cached, shape_load("@barrier.shp"));
  EXPECT_FLOAT_EQ(barrier.radius, 7);
  EXPECT_EQ(barrier.model, nullptr);

  const Statue& missing = t.objects.statues[1];
  // "null" is stored as an empty name, while "nullx" on the third line is kept literally.
  EXPECT_EQ(missing.model_name, "");
  EXPECT_EQ(missing.texture_name, "@tex.png");
  EXPECT_EQ(missing.shape, nullptr);
  EXPECT_FLOAT_EQ(missing.radius, 0);
  // A missing shape file posts a warning, but the statue is still kept, with no shape and radius
  // 0.
  EXPECT_STREQ(message_recent(0), "Warning: missing shape file @nothing.shp");
  EXPECT_EQ(t.objects.statues[2].model_name, "nullx");
}

TEST_F(ObjectsTest, StatueCompanionNames) {
  using Names = std::vector<std::string>;
  // Gives six names: the texture's stem with the suffix and then the model's stem with the suffix,
  // each followed by .seq, .png and .ppm. Here both stems are "@wall", so the three repeat.
  EXPECT_EQ(statue_companion_names("@wall.png", "@wall.jm", "_norm"),
            (Names{"@wall_norm.seq", "@wall_norm.png", "@wall_norm.ppm", "@wall_norm.seq",
                   "@wall_norm.png", "@wall_norm.ppm"}));
  EXPECT_EQ(statue_companion_names("@brick-repeat.ppm", "@hut.jm", "_spec"),
            (Names{"@brick_spec-repeat.seq", "@brick_spec-repeat.png", "@brick_spec-repeat.ppm",
                   "@hut_spec.seq", "@hut_spec.png", "@hut_spec.ppm"}));
  // "-repeat" elsewhere in the name does not make a texture repeating.
  EXPECT_EQ(statue_companion_names("@a-repeat.tga", "@m.jm", "_norm")[0], "@a-repeat_norm.seq");
}

TEST_F(ObjectsTest, StatuesWriteBackFromTheFileOnward) {
  // The start gate is made before the file, and file_statues = 1 keeps it out of the written file.
  statue_create(&t, 1, 0, 1, 0, "@startgate.jm", "@startgate.ppm", nullptr);  // a start gate
  t.objects.file_statues = 1;
  std::string text =
      "[100.000000 1.500000 200.000000] 0.500000 @barrier.jm @barrier.png null\n"
      "[300.000000 0.000000 400.000000] 4.000000 null null @hay.shp\n";
  read(statues_read, text);
  ASSERT_TRUE(statues_write(&t));
  // The writer reproduces the file lines exactly: the lift rather than the height, the angle, and
  // "null" for empty names.
  EXPECT_EQ(read_file(home + "tracks/t/statues"), text);
}

TEST_F(ObjectsTest, WritersReportFilesTheyCannotCreate) {
  // A plain file named tracks/t in both home and data blocks creating the directory. Each writer
  // then returns false and posts a message naming its file.
  for (const std::string& dir : {home, data}) write_file(dir + "tracks/t", "not a directory");
  EXPECT_FALSE(billboards_write(&t));
  EXPECT_STREQ(message_recent(0), "Can't open 'billboards'\n");
  EXPECT_FALSE(statues_write(&t));
  EXPECT_STREQ(message_recent(0), "Can't open 'statues'\n");
  EXPECT_FALSE(decals_write(&t.terrain));
  EXPECT_STREQ(message_recent(0), "Can't open 'decals'\n");
}

TEST_F(ObjectsTest, StatueGridCells) {
  struct Case {
    const char* what;
    float x, z, radius;
    int x0, x1, z0, z1;
  } cases[] = {
      {"centre, radius 1", 512, 512, 1, 3, 4, 3, 4},
      {"at x = 0", 0, 512, 1, 0, 0, 3, 4},
      {"far corner", 1024, 1024, 1, 7, 7, 7, 7},
      {"outside the field", -5000, 9000, 1, 0, 0, 7, 7},
      {"one cell inside the middle", 128 + 96 * 2.5f, 128 + 96 * 5.5f, 10, 2, 2, 5, 5},
      {"large", 512, 512, 200, 1, 6, 1, 6},
  };
  // Each case gets its own shape file whose radius is the case's radius, so statue i belongs to
  // case i.
  for (const Case& c : cases) {
    std::string shape = "@r" + std::to_string(c.radius) + ".shp";
    write_file(data + shape.substr(1), "1 0 0 0 " + std::to_string(c.radius) + " 1 1 1");
    statue_create(&t, c.x, 0, c.z, 0, nullptr, nullptr, shape.c_str());
  }
  statue_grid_build(&t);
  // Cells come out as eight 96-foot cells starting 128 feet in, clamped to 0..7. For the large
  // case, x 312..712 gives (312 − 128)/96 = 1.9 and (712 − 128)/96 = 6.08, so cells 1..6.
  statue_grid_build(&t);  // building twice must not enter a statue twice
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(t.objects.statues[i].radius, c.radius);
    for (int cx = 0; cx < object_grid_cells; ++cx)
      for (int cz = 0; cz < object_grid_cells; ++cz) {
        const std::vector<int>& cell = t.objects.statue_grid[cx][cz];
        bool inside = cx >= c.x0 && cx <= c.x1 && cz >= c.z0 && cz <= c.z1;
        // A statue must appear exactly once in every cell its radius reaches, and in no other
        // cell.
        EXPECT_EQ(std::count(cell.begin(), cell.end(), i), inside ? 1 : 0)
            << "cell " << cx << ", " << cz;
      }
  }
}

TEST_F(ObjectsTest, DecalsReadWriteAndGrid) {
  t.terrain.texture_method = 1;
  // Each line is "[ x z ] angle size aspect name".
  read_decals(
      "[ 512 512 ] 0 10 2 @skid.png\n"
      "[ 64 960 ] 1.5707964 100 0.5 #mud.png\n"
      "[ 10 10 ] 0 1 1 @a.png\n");
  ASSERT_EQ(t.terrain.decals.size(), 3u);
  // Kept even though no picture could be loaded here.
  EXPECT_EQ(t.terrain.decals[0].texture_name, "@skid.png");
  // sin and cos are stored from the angle, here a quarter turn.
  EXPECT_NEAR(t.terrain.decals[1].sin, 1, 1e-6);
  EXPECT_NEAR(t.terrain.decals[1].cos, 0, 1e-6);

  // Collects the (cx, cz) cells that hold decal d, in the same order as the expected lists. Before
  // turning, the half-extents are size·aspect/2 across and size/2 along, so decal 0 gets 10·2/2 =
  // 10 and 10/2 = 5. Its x range 502..522 then falls in cells (502 − 128)/96 = 3.9 to 4.1, which
  // is 3..4.
  auto cells_of = [&](int d) {
    std::vector<std::pair<int, int>> cells;
    for (int cx = 0; cx < 8; ++cx)
      for (int cz = 0; cz < 8; ++cz)
        for (int i : t.terrain.decal_grid[cx][cz])
          if (i == d) cells.push_back({cx, cz});
    return cells;
  };
  using Cells = std::vector<std::pair<int, int>>;
  // Half-extents 10 along x and 5 along z at the centre: cells 3..4 each way.
  EXPECT_EQ(cells_of(0), (Cells{{3, 3}, {3, 4}, {4, 3}, {4, 4}}));
  // Turned a quarter: half-extents 50 along x and 25 along z: x 14..114, z 935..985.
  EXPECT_EQ(cells_of(1), (Cells{{0, 7}}));
  // Decal 1's z range 935..985 lies past the last cell and clamps to 7; decal 2 at (10, 10) clamps
  // to cell 0.
  EXPECT_EQ(cells_of(2), (Cells{{0, 0}}));

  ASSERT_TRUE(decals_write(&t.terrain));
  // Names are written as read, and "#mud.png" is not taken as a colour prefix.
  EXPECT_EQ(read_file(home + "tracks/t/decals"),
            "[512.000000 512.000000] 0.000000 10.000000 2.000000 @skid.png\n"
            "[64.000000 960.000000] 1.570796 100.000000 0.500000 #mud.png\n"
            "[10.000000 10.000000] 0.000000 1.000000 1.000000 @a.png\n");
}

TEST_F(ObjectsTest, DecalCellsStayAscending) {
  for (int i = 0; i < 3; ++i) {
    Decal d;
    d.x = d.z = 100;
    d.size = 1;
    t.terrain.decals.push_back(d);
  }
  // All three decals cover cell (0, 0). Entering them in the order 2, 0, 1 still leaves the cell's
  // list ascending.
  decal_grid_enter(&t.terrain, 2);
  decal_grid_enter(&t.terrain, 0);
  decal_grid_enter(&t.terrain, 1);
  EXPECT_EQ(t.terrain.decal_grid[0][0], (std::vector<int>{0, 1, 2}));
}

// The starter has a start point, an end point, size, aspect and walking time, then five pictures.
// The lap board has a position, size, aspect and four pictures.
const char* const flaggers_text =
    "[ 100 0 100 ] [ 110 2 100 ] 6 0.5 4\n"
    "starter-0.png starter-1.png starter-2.png starter-3.png starter-4.png\n"
    "[ 200 1 300 ] 5 0.5 lap-0.png lap-1.png lap-2.png lap-3.png\n";

TEST_F(ObjectsTest, FlaggersWithOnlyStarterAndLapBoard) {
  read(flaggers_read, flaggers_text);
  EXPECT_TRUE(t.objects.have_starter);
  EXPECT_TRUE(t.objects.have_lap_board);
  EXPECT_TRUE(t.objects.flaggers.empty());
  // The starter and the board each become a billboard, but neither becomes a gate flagger.
  ASSERT_EQ(t.objects.billboards.size(), 2u);
  const Billboard& starter = t.objects.billboards[t.objects.starter.billboard];
  EXPECT_FLOAT_EQ(starter.x, 100);
  // y is ground 10 + lift 0 at the start point.
  EXPECT_FLOAT_EQ(starter.y, 10);
  EXPECT_EQ(starter.texture_name, "starter-0.png");
  EXPECT_FLOAT_EQ(t.objects.starter.walk_time, 4);
  EXPECT_EQ(t.objects.starter.textures[4], "starter-4.png");
  const Billboard& board = t.objects.billboards[t.objects.lap_board.billboard];
  EXPECT_FLOAT_EQ(board.y, 11);
  EXPECT_FLOAT_EQ(board.size, 5);
  EXPECT_EQ(board.texture_name, "lap-0.png");
}

TEST_F(ObjectsTest, FlaggerPartsStopAtTheFirstFailure) {
  // The starter lacks its walking time: nothing after it is read either.
  read(flaggers_read,
       "[ 100 0 100 ] [ 110 2 100 ] 6 0.5 a b c d e\n[ 200 1 300 ] 5 0.5 l0 l1 l2 l3\n");
  EXPECT_FALSE(t.objects.have_starter);
  EXPECT_FALSE(t.objects.have_lap_board);
  EXPECT_TRUE(t.objects.billboards.empty());

  // A broken lap board keeps the starter.
  read(flaggers_read,
       "[ 100 0 100 ] [ 110 2 100 ] 6 0.5 4 a b c d e\n[ 200 1 ] 5 0.5 l0 l1 l2 l3\n");
  EXPECT_TRUE(t.objects.have_starter);
  EXPECT_FALSE(t.objects.have_lap_board);
  // Only the starter's billboard remains.
  EXPECT_EQ(t.objects.billboards.size(), 1u);
}

TEST_F(ObjectsTest, GateFlaggersClampTheirGates) {
  // Three gates, so the last gate index is 2.
  t.timing.gates.resize(3);
  read(flaggers_read, std::string(flaggers_text) +
                          "[ 50 0 60 ] 6 0.5 0 2 7 -9 green.png yellow.png\n"
                          "[ 70 0 60 ] 6 0.5 1 -1 -1 -1 g2.png y2.png\n"
                          "[ 90 0 60 ] 6 0.5 1 -1 -1 -1 lonely.png\n");
  ASSERT_EQ(t.objects.flaggers.size(), 2u);
  const Flagger& f = t.objects.flaggers[0];
  // Gate 7 clamps to the last gate 2, and −9 becomes −1.
  EXPECT_EQ(std::vector<int>(f.gates, f.gates + 4), (std::vector<int>{0, 2, 2, -1}));
  EXPECT_EQ(f.normal_texture, "green.png");
  EXPECT_EQ(f.alert_texture, "yellow.png");
  // A flagger's billboard starts with its normal picture.
  EXPECT_EQ(t.objects.billboards[f.billboard].texture_name, "green.png");
  // Four billboards: the starter, the board and the two gate flaggers.
  EXPECT_EQ(t.objects.billboards.size(), 4u);
}

TEST_F(ObjectsTest, FlaggersFollowTheRace) {
  // Four gates; first lap 0 1 2, normal lap 3 1 2.
  t.timing.gates.resize(4);
  // The sequence gives the gate for each running index: the first lap is indices 0..2 and the
  // normal lap is 3..5.
  t.timing.sequence = {0, 1, 2, 3, 1, 2};
  t.timing.first_lap = t.timing.normal_lap = 3;
  read(flaggers_read, std::string(flaggers_text) +
                          "[ 50 0 60 ] 6 0.5 1 -1 -1 -1 green.png yellow.png\n"
                          "[ 70 0 60 ] 6 0.5 3 -1 -1 -1 g2.png y2.png\n");
  ASSERT_EQ(t.objects.flaggers.size(), 2u);
  const Billboard& starter = t.objects.billboards[t.objects.starter.billboard];
  FlaggerRace race;
  race.start_time = 20;
  race.laps = 3;
  race.marked_lap = 1;
  struct StarterCase {
    float clock;
    const char* picture;
    float x, lift;
  } starter_cases[] = {
      {19, "starter-0.png", 100, 0},    {20.05f, "starter-0.png", 100, 0},
      {20.2f, "starter-1.png", 100, 0}, {20.5f, "starter-2.png", 100, 0},
      {23, "starter-3.png", 105, 1},    {25, "starter-4.png", 110, 2},
      {40, "starter-4.png", 110, 2},
  };
  // From the start time of 20 the picture steps from 0 to 4. At 23 the starter is halfway along
  // its walk (x 105, lift 1), and from 25 on it stands at the end point [110 2 100].
  for (const StarterCase& c : starter_cases) {
    SCOPED_TRACE(c.clock);
    race.clock = c.clock;
    flaggers_update(&t, race);
    EXPECT_EQ(starter.texture_name, c.picture);
    EXPECT_FLOAT_EQ(starter.x, c.x);
    EXPECT_FLOAT_EQ(starter.y, 10 + c.lift);
  }

  const Billboard& board = t.objects.billboards[t.objects.lap_board.billboard];
  struct BoardCase {
    int index;
    const char* picture;
  } board_cases[] = {
      {0, "lap-0.png"},  // no lap done yet
      {2, "lap-1.png"},  // index 3 is one lap: the marked lap
      {5, "lap-2.png"},  // two laps done of three: the last lap
      {8, "lap-3.png"},  // three laps: over
  };
  for (const BoardCase& c : board_cases) {
    SCOPED_TRACE(c.index);
    race.board_index = c.index;
    flaggers_update(&t, race);
    EXPECT_EQ(board.texture_name, c.picture);
  }

  const Billboard& one = t.objects.billboards[t.objects.flaggers[0].billboard];
  const Billboard& two = t.objects.billboards[t.objects.flaggers[1].billboard];
  // sequence[4] is 1, so gate 1 goes on alert and flagger 0, which watches it, shows its alert
  // picture.
  race.crashed_indices = {4};  // running index 4 names gate 1
  flaggers_update(&t, race);
  EXPECT_TRUE(t.timing.gates[1].alert);
  EXPECT_FALSE(t.timing.gates[3].alert);
  EXPECT_EQ(one.texture_name, "yellow.png");
  EXPECT_EQ(two.texture_name, "g2.png");
  // Index 6 lies past the sequence, and one normal lap of 3 back gives sequence[3] = 3. Gate 1's
  // alert is cleared, so the alerts follow only the current crashed indices.
  race.crashed_indices = {6};  // gate 3
  flaggers_update(&t, race);
  EXPECT_FALSE(t.timing.gates[1].alert);
  EXPECT_EQ(one.texture_name, "green.png");
  EXPECT_EQ(two.texture_name, "y2.png");
}

TEST_F(ObjectsTest, FlaggersStayStillWithoutLaps) {
  read(flaggers_read, flaggers_text);
  FlaggerRace race;
  // A default FlaggerRace leaves the starter on its first picture even long after the start.
  race.clock = 100;
  flaggers_update(&t, race);
  EXPECT_EQ(t.objects.billboards[t.objects.starter.billboard].texture_name, "starter-0.png");
}

}  // namespace

namespace {

// Non-empty lines of a generated data file (each object takes one line).
int lines_in(const std::string& path) {
  // Counts only lines holding something other than spaces, tabs or carriage returns.
  std::istringstream in(read_file(path));
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) ++n;
  return n;
}

template <class Use>
void with_data_file(const std::string& name, Use use) {
  DataFile* f = data_open(name.c_str(), "rb");
  // ASSERT_NE returns only from this helper, so use is skipped for a missing file.
  ASSERT_NE(f, nullptr) << name;
  use(f);
  data_close(f);
}

}  // namespace

// The generated tracks' files are read to their ends.
TEST_F(ObjectsTest, GeneratedTracksReadWhole) {
  // Points the data lookup at the game directory, so the "@" names opened below read the same
  // files that lines_in counts.
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  data_reset();
  for (const std::string dir : {"rabbithill", "sandridge", "bricktown"}) {
    SCOPED_TRACE(dir);
    const std::string game = DUNERIG_GAME_DIR "/" + dir + "/";
    const std::string at = "@" + dir + "/";
    Track g;
    g.dir = dir;
    with_data_file(at + "timing_gates", [&](DataFile* f) { timing_gates_read(&g.timing, f); });
    EXPECT_EQ(g.timing.slots.size(), 40u);
    EXPECT_FALSE(g.timing.gates.empty());
    EXPECT_GT(g.timing.first_lap, 0);
    EXPECT_GT(g.timing.normal_lap, 0);

    with_data_file(at + "flaggers", [&](DataFile* f) { flaggers_read(&g, f); });
    EXPECT_TRUE(g.objects.have_starter);
    EXPECT_TRUE(g.objects.have_lap_board);
    // Apart from four lines, every non-blank line of the file is one gate flagger.
    EXPECT_EQ(static_cast<int>(g.objects.flaggers.size()), lines_in(game + "flaggers") - 4);

    // The flaggers have already added billboards, so only the ones added after them are counted.
    size_t before = g.objects.billboards.size();
    with_data_file(at + "billboards", [&](DataFile* f) { billboards_read(&g, f); });
    EXPECT_EQ(static_cast<int>(g.objects.billboards.size() - before),
              lines_in(game + "billboards"));

    messages_clear();
    with_data_file(at + "statues", [&](DataFile* f) { statues_read(&g, f); });
    EXPECT_EQ(static_cast<int>(g.objects.statues.size()), lines_in(game + "statues"));
    for (const Statue& s : g.objects.statues)
      if (!s.shape_name.empty()) {
        EXPECT_NE(s.shape, nullptr) << s.shape_name;
      }
    // g is not the fixture's track, so its shapes are freed here.
    for (Statue& s : g.objects.statues) shape_free(s.shape);

    with_data_file(at + "decals", [&](DataFile* f) { decals_read(&g.terrain, f); });
    EXPECT_EQ(static_cast<int>(g.terrain.decals.size()), lines_in(game + "decals"));

    // The global lighting is reset, so the flares can only come from this file; reading it must
    // post no message.
    lighting = Lighting{};
    with_data_file(at + "lighting", [&](DataFile* f) { lighting_read(f); });
    EXPECT_STREQ(message_recent(0), "");
    EXPECT_FALSE(lighting.flares.empty());
  }
}
