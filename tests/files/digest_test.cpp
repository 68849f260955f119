// RIPEMD-160 and the start-up identification of the data release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/identify.h"
#include "test_util.h"

namespace {

// The published vectors are written in lower-case hex.
std::string hex_of(const Digest& d) { return digest_hex(d.result); }

// Digest of the message fed in pieces of the given size (0: one call).
Digest digest_of(const std::string& message, size_t piece = 0) {
  Digest d;
  digest_init(&d);
  // A piece size of zero becomes the whole message length, so one update call covers it; for the
  // empty message the size stays 0, the loop body never runs, and the digest comes from init and
  // final alone.
  if (piece == 0) piece = message.size();
  for (size_t at = 0; at < message.size(); at += piece) {
    // The last piece is cut to what remains: 700 bytes in pieces of 130 end with a piece of 50.
    digest_update(&d, message.data() + at, std::min(piece, message.size() - at));
  }
  digest_final(&d);
  return d;
}

// Pairs a message with its expected digest, written in the same lower-case hex that hex_of
// produces so the two compare as plain strings.
struct Vector {
  std::string message;
  const char* hex;
};

// The published test vectors, then lengths either side of the padding limits
// (55/56 bytes fit one final block or not; 64 and 120 end exactly on blocks).
const std::vector<Vector> kVectors = {
    {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {std::string(55, 'a'), "0d8a8c9063a48576a7c97e9f95253a6e53ff6765"},
    {std::string(56, 'a'), "e72334b46c83cc70bef979e15453706c95b888be"},
    {std::string(63, 'a'), "e640041293fe663b9bf3f8c21ffecac03819e6b2"},
    {std::string(64, 'a'), "9dfb7d374ad924f3f88de96291c33e9abed53e32"},
    {std::string(119, 'a'), "23e398ff2bac815aa1bbb57ca2a669c841872919"},
    {std::string(120, 'a'), "c476770a6dae31fcee8d25efe6559a05c8024595"},
};

// Each vector is hashed in a single update call; the trace names the length because several
// messages are long runs of 'a' that differ only in length.
TEST(Digest, ReproducesTheTestVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE("length " + std::to_string(v.message.size()));
    EXPECT_EQ(hex_of(digest_of(v.message)), v.hex);
  }
}

// 1000 is not a multiple of the 64-byte block (15 blocks and 40 bytes), so most of the 1000 calls
// leave a partial block buffered for the next one.
TEST(Digest, ReproducesTheMillionAVector) {
  EXPECT_EQ(hex_of(digest_of(std::string(1000000, 'a'), 1000)),
            "52783243c1697bdbe16d37f97f68f08325dc1528");
}

TEST(Digest, PiecesOfEverySizeGiveTheSameResult) {
  std::string varied;
  // Bytes follow (i·37 + i/7) mod 256, so they include values above 127 and have no short repeat;
  // for example i = 7 gives 259 + 1 = 260, which keeps 4.
  for (int i = 0; i < 700; i++) varied += static_cast<char>((i * 37 + i / 7) & 0xff);
  std::string whole = hex_of(digest_of(varied));
  // Piece sizes 1 to 130 cover every remainder against the 64-byte block as well as pieces longer
  // than two blocks, and each size is also checked against every published vector.
  for (size_t piece = 1; piece <= 130; piece++) {
    SCOPED_TRACE("piece " + std::to_string(piece));
    EXPECT_EQ(hex_of(digest_of(varied, piece)), whole);
    for (const Vector& v : kVectors) EXPECT_EQ(hex_of(digest_of(v.message, piece)), v.hex);
  }
}

TEST(Digest, EmptyUpdatesChangeNothing) {
  Digest d;
  digest_init(&d);
  digest_update(&d, "ab", 2);
  // A zero-length update between two others must leave the buffered "ab" as it is, so the result
  // equals the "abc" vector.
  digest_update(&d, "", 0);
  digest_update(&d, "c", 1);
  digest_final(&d);
  EXPECT_EQ(hex_of(d), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
}

TEST(Digest, HexMatchAcceptsEitherCaseAndRejectsAnyChangedDigit) {
  Digest d = digest_of("abc");
  const std::string lower = "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc";
  const std::string upper = "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC";
  EXPECT_TRUE(digest_matches_hex(lower.c_str(), &d));
  EXPECT_TRUE(digest_matches_hex(upper.c_str(), &d));
  EXPECT_TRUE(digest_matches_hex("8eB208F7e05d987a9b044a8e98c6b087f15a0BFC", &d));
  for (size_t i = 0; i < lower.size(); i++) {
    std::string changed = lower;
    // Each digit in turn becomes '0', or '1' where it already is '0', so the position always
    // changes to a different valid hex digit.
    changed[i] = changed[i] == '0' ? '1' : '0';
    EXPECT_FALSE(digest_matches_hex(changed.c_str(), &d)) << "digit " << i;
  }
  // The first 39 of the 40 digits form a prefix of the right digest and must still be refused.
  EXPECT_FALSE(digest_matches_hex(lower.substr(0, 39).c_str(), &d));
  EXPECT_FALSE(digest_matches_hex("", &d));
  // Only the last digit differs, and it is not a hex digit.
  EXPECT_FALSE(digest_matches_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfz", &d));
}

const std::string kGameArchive = std::string(DUNERIG_GAME_DIR) + "/zzzz.saf";

TEST(GameData, GeneratedArchiveHasTheCompiledInDigest) {
  std::string bytes = read_file(kGameArchive);
  ASSERT_NE(bytes, "<none>");
  // Within this bound the whole file is what gets identified, so the digest of all its bytes must
  // equal the compiled-in one.
  ASSERT_LE(bytes.size(), kDataReleaseLength);
  EXPECT_EQ(hex_of(digest_of(bytes)), game_data_digest);
  // data_release_matches reads the file itself and compares against the hex text, so it must agree
  // with the digest worked out above.
  EXPECT_TRUE(data_release_matches(kGameArchive.c_str(), game_data_digest));
}

TEST(GameData, GeneratedArchiveIndexAccountsForEveryByte) {
  std::string bytes = read_file(kGameArchive);
  size_t at = 0, members = 0, total = 0;
  for (;;) {
    size_t end = bytes.find('\n', at);
    // An index with no newline-ended "-" line stops here: find returns npos instead of running on
    // past the end.
    ASSERT_NE(end, std::string::npos) << "index without its \"-\" line";
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (line == "-") break;
    size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    ASSERT_GT(space, 0u) << line;
    // The first non-digit must be the space, so the size field is made of decimal digits only and,
    // with the check above, is not empty.
    ASSERT_EQ(line.find_first_not_of("0123456789"), space) << line;
    EXPECT_GT(line.size(), space + 1) << "member without a name";
    total += std::stoul(line.substr(0, space));
    members++;
  }
  EXPECT_GT(members, 0u);
  // Members follow the index directly, so the offset just past the "-" line plus the summed sizes
  // must land on the file's end; an index of 12 bytes with members of 100 and 50 needs exactly 162
  // bytes.
  EXPECT_EQ(at + total, bytes.size());
}

class DataReleaseTest : public TempDataDirs {};

TEST_F(DataReleaseTest, ReleaseNoteIsReadableThroughTheFileLayer) {
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  // The reset follows the change of QV_HOME so the file layer starts again from the new setting.
  data_reset();
  // The "@" prefix names a file looked up through the data directories rather than a plain path.
  DataFile* f = data_open("@release.txt", "rb");
  ASSERT_NE(f, nullptr);
  char line[100];
  // As with fgets, data_gets keeps the newline, and the expected text includes it.
  ASSERT_NE(data_gets(f, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "Dunerig default data\n");
  data_close(f);
}

// A file of more than 1 MiB is known by its first MiB alone.
TEST_F(DataReleaseTest, OnlyTheFirstMebibyteCounts) {
  std::string first(kDataReleaseLength, '\0');
  // (i·131) >> 3 stored as a char varies along the whole MiB, so a skipped or repeated stretch
  // would change the digest; i = 8 gives 1048 >> 3 = 131.
  for (size_t i = 0; i < first.size(); i++) first[i] = static_cast<char>(i * 131 >> 3);
  std::string first_hex = hex_of(digest_of(first));
  std::string path = data + "big.saf";
  // Extra bytes of 0, 1, 255, 256 and 5000 after the first kDataReleaseLength bytes are all
  // ignored, so the digest of the first part always matches.
  for (size_t extra : {0, 1, 255, 256, 5000}) {
    SCOPED_TRACE("extra " + std::to_string(extra));
    std::string whole = first + std::string(extra, 'x');
    write_file(path, whole);
    EXPECT_TRUE(data_release_matches(path.c_str(), first_hex.c_str()));
    // With no extra bytes the two digests are the same, so only longer files can be checked for
    // refusing the digest of the whole file.
    if (extra > 0) {
      EXPECT_FALSE(data_release_matches(path.c_str(), hex_of(digest_of(whole)).c_str()));
    }
  }
  // Shorter files, including ones that end inside a 256-byte piece, count whole.
  for (size_t length : {0, 1, 255, 256, 257, 100000}) {
    SCOPED_TRACE("length " + std::to_string(length));
    std::string part = first.substr(0, length);
    write_file(path, part);
    EXPECT_TRUE(data_release_matches(path.c_str(), hex_of(digest_of(part)).c_str()));
  }
  // A file that doesn't exist matches no digest.
  EXPECT_FALSE(data_release_matches((data + "missing.saf").c_str(), first_hex.c_str()));
}

// What each directory holds: nothing, the generated archive, or a variant of it.
enum class Copy { kNone, kGood, kFlippedByte, kAppended, kTruncated, kEmpty };

// kNone gives back the good bytes unchanged, but callers never write that case; kFlippedByte
// toggles the low bit of the middle byte, while kAppended and kTruncated change the length by one
// byte.
std::string copy_bytes(Copy c, const std::string& good) {
  std::string s = good;
  switch (c) {
    case Copy::kGood:
      break;
    case Copy::kFlippedByte:
      s[s.size() / 2] ^= 0x01;
      break;
    case Copy::kAppended:
      s += "\n";
      break;
    case Copy::kTruncated:
      s.pop_back();
      break;
    case Copy::kEmpty:
      s.clear();
      break;
    case Copy::kNone:
      break;
  }
  return s;
}

TEST_F(DataReleaseTest, FirstDirectoryWithTheRightArchiveIdentifiesTheData) {
  struct Case {
    Copy home_copy, data_copy;
    bool found;
  };
  // found is true whenever either directory holds an unchanged archive, whichever directory it is
  // and whatever the other one holds; altered copies in both, or no copies, find nothing.
  const Case cases[] = {
      {Copy::kNone, Copy::kGood, true},          {Copy::kGood, Copy::kNone, true},
      {Copy::kFlippedByte, Copy::kGood, true},   {Copy::kGood, Copy::kFlippedByte, true},
      {Copy::kNone, Copy::kNone, false},         {Copy::kNone, Copy::kFlippedByte, false},
      {Copy::kEmpty, Copy::kAppended, false},    {Copy::kTruncated, Copy::kTruncated, false},
      {Copy::kFlippedByte, Copy::kEmpty, false},
  };
  std::string good = read_file(kGameArchive);
  ASSERT_NE(good, "<none>");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    // Both copies are removed before each case so a file left by the previous case can't decide
    // this one; when no file is there, remove fails and the result is ignored.
    remove((home + "zzzz.saf").c_str());
    remove((data + "zzzz.saf").c_str());
    if (c.home_copy != Copy::kNone) write_file(home + "zzzz.saf", copy_bytes(c.home_copy, good));
    if (c.data_copy != Copy::kNone) write_file(data + "zzzz.saf", copy_bytes(c.data_copy, good));
    // Resetting the file layer and closing the log before each call makes every case start
    // identification afresh.
    data_reset();
    log_close();
    EXPECT_EQ(identify_data(), c.found);
  }
}

TEST_F(DataReleaseTest, CreatesTheHomeDirectoryAndNamesTheLogInIt) {
  std::string nested = root + "/new/deeper";
  // XDG_DATA_HOME points two levels below a directory that exists, so identification has to create
  // both levels before the log can be opened there.
  setenv("XDG_DATA_HOME", nested.c_str(), 1);
  data_reset();
  write_file(data + "zzzz.saf", read_file(kGameArchive));
  EXPECT_TRUE(identify_data());
  log_printf("after identification\n");
  std::string log = read_file(nested + "/Dunerig/lastlog.txt");
  // A find result of 0 means the log begins with the opening line, followed at once by the version
  // line.
  EXPECT_EQ(log.find("Logfile \"" + nested + "/Dunerig/lastlog.txt\" opened\nKWIL 0.31\n"), 0u)
      << log;
  EXPECT_EQ(log.find("KWIL_LOGFILE="), std::string::npos) << log;
  // Lines written after identification go to the same file, each after a prefix that ends in "] ".
  EXPECT_NE(log.find("] after identification\n"), std::string::npos) << log;
}

TEST_F(DataReleaseTest, LogIsNamedEvenWhenNoDataIsFound) {
  // Even when identification fails, the log file is still created in the home directory.
  EXPECT_FALSE(identify_data());
  EXPECT_NE(read_file(home + "lastlog.txt"), "<none>");
}

}  // namespace
