// Loading a whole track: the load order's failures, the content digest and the info file.
#include "track/track.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// A small but complete track directory: a 5 × 5 height field (n = 1) and one of each file.
class TrackTest : public TempDataDirs {
 protected:
  std::string dir;

  // Each test gets a fresh copy of the track. The height field is a text header followed by 25
  // samples of two bytes each, low byte first. Sample i holds i * 2500, so the largest, 24 * 2500
  // = 60000, still fits in 16 bits. The shading image has 5 * 5 * 3 = 75 bytes and the shadow map
  // 25.
  void SetUp() override {
    TempDataDirs::SetUp();
    messages_clear();
    dir = data + "tracks/tiny/";
    std::string hf = "1 2.0 0 10 :";
    for (int i = 0; i < 25; i++) {
      uint16_t v = static_cast<uint16_t>(i * 2500);
      hf += static_cast<char>(v & 0xff);
      hf += static_cast<char>(v >> 8);
    }
    write_file(dir + "terrain.hf", hf);
    write_file(dir + "shading.ppm", "P6\n5 5\n255\n" + std::string(75, '\x80'));
    write_file(dir + "shadows.pgm", "P5\n5 5\n255\n" + std::string(25, '\xff'));
    write_file(dir + "texturelist", "grass.png\n");
    write_file(dir + "tilemap", std::string(4, '\0'));
    write_file(dir + "timing_gates",
               "startinggate:\n[ 2 0 2 ] 0\n[ 4 0 2 ] 0\n"
               "checkpoints:\n3 [ 4 0 4 ] [ 0 0 -1 ]\n3 [ 6 0 6 ] [ 0 0 1 ]\n"
               "firstlap:\n0 1\nnormallap:\n0 1\n");
    // Both statues use box.shp, which is written at the data root. A change to it must therefore
    // reach the hash through the statues.
    write_file(dir + "statues", "[ 4 0 4 ] 0 null null @box.shp\n[ 6 0 6 ] 1 null null @box.shp\n");
    write_file(data + "box.shp", "1\n0 0 0 1 1 2500 250\n");
    write_file(data + "startgate.shp", "1\n0 0 0 0.5 1 2500 250\n");
    write_file(dir + "billboards", "[ 1 0 1 ] 6 0.5 #ff8000#tree.png\n");
    write_file(dir + "flaggers",
               "[ 1 0 1 ] [ 2 0 2 ] 5 0.5 2 a b c d e\n[ 3 0 3 ] 5 0.5 a b c d\n");
    write_file(dir + "lighting", "sun_vector [ 0 1 0 ]\n");
    write_file(dir + "desc", "Tiny Track\nmore text\n");
    // The list is built after tiny's desc exists, so "tracks/tiny" is listed under "Tiny Track".
    // It is not rebuilt once "other" is written in a later test.
    track_list_build();
  }

  void TearDown() override {
    // Loads read box.shp and startgate.shp into the shape cache, so it is emptied before the
    // temporary folders go.
    track_free(&track);
    shape_cache_clear();
    TempDataDirs::TearDown();
  }

  // Loads tracks/tiny and returns its hash as hex, or "" when the load failed.
  std::string load_hash() {
    // The shape cache and loaded data are dropped before every load. Without that, a rewritten
    // file such as box.shp could be served from a cache and the hash would not move.
    shape_cache_clear();
    data_reset();
    track_free(&track);
    track.dir = "tracks/tiny";
    if (!track_load(&track)) return "";
    char hex[41];
    // Each of the 20 bytes becomes two hex digits, so 0x0a gives "0a". A size of 3 leaves room for
    // the terminator, and the last write puts it at hex[40].
    for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", track.hash[i]);
    return hex;
  }

  // This flips the lowest bit of one byte, so the file always differs from before while keeping
  // its length. If the offset is out of range, the assert ends only this helper, and the test goes
  // on with the file unchanged.
  void change_byte(const std::string& file, size_t offset) {
    std::string bytes = read_file(dir + file);
    ASSERT_LT(offset, bytes.size());
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    write_file(dir + file, bytes);
  }
};

TEST_F(TrackTest, LoadsEveryPartOfTheTrack) {
  ASSERT_NE(load_hash(), "");
  EXPECT_EQ(track.long_name, "Tiny Track");
  EXPECT_EQ(track.terrain.grid_size, 5);
  EXPECT_EQ(track.timing.slots.size(), 2u);
  EXPECT_EQ(track.timing.gates.size(), 2u);
  // Two start gates and the two statues of the file.
  EXPECT_EQ(track.objects.statues.size(), 4u);
  EXPECT_EQ(track.objects.file_statues, 2);
  EXPECT_FLOAT_EQ(lighting.sun_vector[1], 1.0f);
}

TEST_F(TrackTest, HashCoversWhatShapesTheRideAndNothingElse) {
  std::string base = load_hash();
  ASSERT_NE(base, "");
  // Loading twice from the same bytes must reproduce the digest. Otherwise every comparison below
  // would be meaningless.
  EXPECT_EQ(load_hash(), base) << "the same files give the same hash";

  struct Case {
    const char* file;
    size_t offset;
    bool changes_hash;
  };
  // The files marked true feed the riding surface, gates, statues or textures and must move the
  // hash. The shading, shadows, billboards, flaggers, lighting and desc are marked false and must
  // leave it untouched.
  const Case cases[] = {
      {"statues", 3, true},       {"timing_gates", 20, true}, {"tilemap", 1, true},
      {"texturelist", 0, true},   {"terrain.hf", 20, true},   {"shading.ppm", 20, false},
      {"shadows.pgm", 20, false}, {"billboards", 3, false},   {"flaggers", 3, false},
      {"lighting", 15, false},    {"desc", 0, false},
  };
  for (const Case& c : cases) {
    // The original bytes are kept and written back after each case. That way each load differs
    // from the base by exactly one flipped bit.
    std::string before = read_file(dir + c.file);
    change_byte(c.file, c.offset);
    std::string changed = load_hash();
    if (c.changes_hash) {
      EXPECT_NE(changed, base) << c.file;
    } else {
      EXPECT_EQ(changed, base) << c.file;
    }
    write_file(dir + c.file, before);
  }
  // The statues' collision shapes count too.
  write_file(data + "box.shp", "1\n0 0 0 1.5 1 2500 250\n");
  EXPECT_NE(load_hash(), base);
}

TEST_F(TrackTest, CompressedFilesHashLikeTheirContent) {
  std::string base = load_hash();
  std::string hf = read_file(dir + "terrain.hf");
  // A gzip copy is written and the plain file deleted, so the loader must read terrain.hf.gz. An
  // equal hash shows the digest covers the decompressed bytes, not the file as stored.
  gzFile gz = gzopen((dir + "terrain.hf.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, hf.data(), static_cast<unsigned>(hf.size()));
  gzclose(gz);
  ASSERT_EQ(unlink((dir + "terrain.hf").c_str()), 0);
  EXPECT_EQ(load_hash(), base);
}

TEST_F(TrackTest, AMissingTilemapFailsTheLoadAndLeavesNoTrack) {
  ASSERT_EQ(unlink((dir + "tilemap").c_str()), 0);
  EXPECT_EQ(load_hash(), "");
  // A failed load must leave the Track empty rather than half filled, so track.dir is cleared as
  // well.
  EXPECT_TRUE(track.dir.empty());
  EXPECT_TRUE(track.long_name.empty());
  EXPECT_NE(std::string(message_recent(0)).find("Can't open"), std::string::npos)
      << message_recent(0);
}

TEST_F(TrackTest, AnUnlistedTrackIsNamedByItsDirectory) {
  // Only the height field, shading, texturelist and tilemap are copied. The load succeeding shows
  // that the other files may be absent.
  write_file(data + "other/terrain.hf", read_file(dir + "terrain.hf"));
  for (const char* f : {"shading.ppm", "texturelist", "tilemap"}) {
    write_file(data + "other/" + f, read_file(dir + f));
  }
  // The list was built before "other" existed.
  data_reset();
  track.dir = "other";
  ASSERT_EQ(track_load(&track), 1);
  // "other" has no desc and is not in the list, so its directory name stands in as the long name.
  EXPECT_EQ(track.long_name, "other");
}

TEST_F(TrackTest, TrackInfoFileNamesTheTrackAndItsHash) {
  ASSERT_NE(load_hash(), "");
  track_info_save(&track);
  std::string info = read_file(home + "tracks/tiny.trackinfo");
  std::string hash;
  for (int i = 0; i < 20; i++) {
    char b[3];
    snprintf(b, sizeof b, "%02x", track.hash[i]);
    hash += b;
  }
  EXPECT_EQ(info,
            "dir=tracks/tiny\nlongname=Tiny Track\nfirstlap=2\nnormallap=2\ngatecount=2\nhash=" +
                hash + "\n");
  EXPECT_STREQ(message_recent(0), "Track info saved to tracks/tiny.trackinfo");
  // A default Track has no directory, so saving it writes no file and adds no message. The latest
  // message therefore stays the one from the earlier save.
  Track none;
  track_info_save(&none);  // nothing loaded: nothing written, no message
  EXPECT_STREQ(message_recent(0), "Track info saved to tracks/tiny.trackinfo");
}

class TrackListTest : public TempDataDirs {};

TEST_F(TrackListTest, SortsByDescIgnoringCaseAndListsCompressedTerrain) {
  // The terrain files hold only "x": building the list needs a terrain.hf or terrain.hf.gz to
  // exist but does not parse it.
  write_file(data + "tracks/a/terrain.hf", "x");
  write_file(data + "tracks/a/desc", "Zed\n");
  write_file(data + "tracks/b/terrain.hf.gz", "x");
  write_file(data + "tracks/b/desc", "alpha\n");
  write_file(data + "tracks/c/terrain.hf", "x");
  write_file(data + "tracks/c/desc", "\nsecond line\n");
  ASSERT_EQ(track_list_build(), 3);
  EXPECT_EQ(track_dirs, (std::vector<std::string>{"tracks/c", "tracks/b", "tracks/a"}));
  // c's desc begins with an empty line, so its name is "" and it sorts first. "alpha" comes before
  // "Zed" only because case is ignored; by byte value 'Z' (0x5A) sorts below 'a' (0x61).
  EXPECT_EQ(track_names, (std::vector<std::string>{"", "alpha", "Zed"}));
}

}  // namespace
