// The file layer: data directories, precedence, archives, gzip data and the readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "test_util.h"

namespace {

using Member = std::pair<std::string, std::string>;

// A .saf archive: the text index, the "-" line, then the members back to back.
std::string archive_bytes(const std::vector<Member>& members) {
  // Each index line is "size name". For example, {{"a", "xy"}} gives "2 a\n-\nxy".
  std::string index, body;
  for (const auto& [name, bytes] : members) {
    index += std::to_string(bytes.size()) + " " + name + "\n";
    body += bytes;
  }
  return index + "-\n" + body;
}

// Deflates text as a raw stream (no wrapper).
std::string deflate_raw(const std::string& text) {
  z_stream z{};
  // Negative window bits make zlib write a bare deflate stream with no header, as gzip needs
  // inside its own wrapper.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound covers the worst case; total_out trims the buffer afterwards.
  std::string out(deflateBound(&z, text.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// gzip stores its trailer values little-endian.
void put_le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A gzip file with the given header flags (0x02 check, 0x04 extra, 0x08 name, 0x10 comment).
std::string gzip_bytes(const std::string& text, int flags) {
  std::string g = {'\x1f', '\x8b', 8, static_cast<char>(flags), 1, 2, 3, 4, 0, 3};
  if (flags & 0x04) {
    // The extra field is preceded by its two-byte little-endian length, here 8 and 0.
    std::string extra = "AB\x04\x00xyzw";
    g += static_cast<char>(extra.size());
    g += '\0';
    g += extra;
  }
  if (flags & 0x08) g += std::string("original-name.txt") + '\0';
  if (flags & 0x10) g += std::string("a comment") + '\0';
  // The optional header check is the low 16 bits of the CRC-32 over every header byte before it.
  if (flags & 0x02) {
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(g.data()), static_cast<uInt>(g.size()));
    g += static_cast<char>(crc & 0xff);
    g += static_cast<char>((crc >> 8) & 0xff);
  }
  g += deflate_raw(text);
  // The trailer holds the CRC-32 of the uncompressed text, then its length mod 2^32.
  put_le32(g,
           crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  put_le32(g, static_cast<uint32_t>(text.size()));
  return g;
}

// Varied text that compresses, long enough to cross every buffer boundary.
std::string sample_text(size_t n) {
  // A fixed linear congruential sequence, so the text is the same on every run.
  std::string s;
  uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += "line " + std::to_string(x % 1000) + " of the sample " + std::to_string(x >> 20) + "\n";
  }
  s.resize(n);
  return s;
}

std::string read_block(const char* name) {
  DataFile* f = data_open(name, "rb");
  if (!f) return "<none>";
  std::string s;
  char buf[777];
  size_t n;
  while ((n = data_read(f, buf, sizeof buf)) > 0) s.append(buf, n);
  data_close(f);
  return s;
}

// The byte-by-byte path; data_getc returns a negative value at the end.
std::string read_bytes(const char* name) {
  DataFile* f = data_open(name, "rb");
  if (!f) return "<none>";
  std::string s;
  for (int c; (c = data_getc(f)) >= 0;) s += static_cast<char>(c);
  data_close(f);
  return s;
}

class DataFileTest : public TempDataDirs {};

TEST_F(DataFileTest, DirectoriesAreHomeThenDataThenNothing) {
  EXPECT_EQ(std::string(data_dir(0)), home);
  EXPECT_EQ(std::string(data_dir(1)), data);
  EXPECT_EQ(data_dir(2), nullptr);
  EXPECT_EQ(data_dir(-1), nullptr);
  EXPECT_EQ(data_dir_count(), 2);
}

TEST_F(DataFileTest, WithoutQvHomeTheProgramDirectoryIsTheDataDirectory) {
  unsetenv("QV_HOME");
  data_reset();
  char exe[4096];
  // /proc/self/exe gives the running program's path on Linux; its directory, with a trailing
  // slash, is what data_dir(1) should return.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string dir(exe);
  dir.resize(dir.rfind('/') + 1);
  EXPECT_EQ(std::string(data_dir(1)), dir);
  EXPECT_EQ(data_dir(2), nullptr);
}

TEST_F(DataFileTest, DirectoryNamesAreNormalised) {
  // Doubled slashes and a backslash collapse to single forward slashes.
  setenv("QV_HOME", (root + "//data\\sub//").c_str(), 1);
  data_reset();
  EXPECT_EQ(std::string(data_dir(1)), root + "/data/sub/");
}

TEST_F(DataFileTest, HomeWinsOverDataWhichWinsOverArchives) {
  write_file(
      data + "pack.saf",
      archive_bytes({{"a/x.txt", "archive"}, {"a/y.txt", "archive"}, {"a/z.txt", "archive"}}));
  write_file(data + "a/x.txt", "data");
  write_file(data + "a/y.txt", "data");
  write_file(home + "a/x.txt", "home");
  EXPECT_EQ(read_block("@a/x.txt"), "home");
  EXPECT_EQ(read_block("@a/y.txt"), "data");
  EXPECT_EQ(read_block("@a/z.txt"), "archive");
  EXPECT_EQ(read_block("@a/missing.txt"), "<none>");
}

TEST_F(DataFileTest, ArchiveLookupIgnoresCaseAndFindsGzipMembers) {
  std::string text = sample_text(5000);
  write_file(data + "pack.saf", archive_bytes({{"a/b.png", "png bytes"},
                                               {"tracks/x/terrain.hf.gz", gzip_bytes(text, 0)}}));
  EXPECT_EQ(read_block("@a/B.png"), "png bytes");
  EXPECT_EQ(read_block("@A/b.PNG"), "png bytes");
  // A .gz member is served under its name without the .gz, decompressed.
  EXPECT_EQ(read_block("@tracks/x/terrain.hf"), text);
  EXPECT_EQ(read_block("@tracks/X/Terrain.hf"), text);
}

TEST_F(DataFileTest, MemberReadsStopAtTheMembersEnd) {
  write_file(data + "pack.saf",
             archive_bytes({{"one", "first"}, {"two", "second\nline"}, {"three", "third"}}));
  EXPECT_EQ(read_block("@one"), "first");
  EXPECT_EQ(read_bytes("@two"), "second\nline");
  EXPECT_EQ(read_block("@three"), "third");
  DataFile* f = data_open("@two", "rb");
  ASSERT_NE(f, nullptr);
  char line[64];
  // data_gets keeps the line feed, returns a final line that has none, and then returns null at
  // the member's end rather than reading into "three".
  ASSERT_NE(data_gets(f, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "second\n");
  ASSERT_NE(data_gets(f, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "line");
  EXPECT_EQ(data_gets(f, line, sizeof line), nullptr);
  data_close(f);
}

TEST_F(DataFileTest, BrokenArchiveIndexesAreDroppedWhole) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string good = archive_bytes({{"good/m", "ok"}});
  // Each index has a valid first entry, bad/m, yet none of its names may appear, so one bad line
  // drops the whole index.
  std::vector<Case> cases = {
      {"no end line", "2 bad/m\n3 bad/n\nokabc"},
      {"line without a number", "2 bad/m\nxyz\n-\nok"},
      {"end of file inside a line", "2 bad/m\n3 bad/n"},
      {"over-long line", "2 bad/m\n" + std::string(1100, '7') + " bad/long\n-\nok"},
      {"number without a name", "2 bad/m\n12\n-\nok"},
      {"negative size", "2 bad/m\n-5 bad/n\n-\nok"},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    write_file(data + "broken" + std::to_string(i) + ".saf", cases[i].bytes);
  }
  write_file(data + "zgood.saf", good);
  for (const char* const* n = data_file_names(); *n; n++) {
    EXPECT_NE(std::string(*n).rfind("bad/", 0), 0u) << *n;
  }
  EXPECT_EQ(read_block("@bad/m"), "<none>");
  EXPECT_EQ(read_block("@good/m"), "ok");
}

TEST_F(DataFileTest, ArchiveNamesCollapseSlashes) {
  write_file(data + "pack.saf", archive_bytes({{"dir//sub///file", "x"}}));
  EXPECT_EQ(read_block("@dir/sub/file"), "x");
}

TEST_F(DataFileTest, FileNamesAreSortedUniqueAndIncludeMembers) {
  write_file(data + "b.txt", "1");
  write_file(home + "b.txt", "2");
  write_file(data + "sub/a.txt", "3");
  write_file(data + "pack.saf", archive_bytes({{"b.txt", "4"}, {"c.txt.gz", gzip_bytes("5", 0)}}));
  std::vector<std::string> got;
  for (const char* const* n = data_file_names(); *n; n++) got.push_back(*n);
  std::vector<std::string> want = {"b.txt", "c.txt.gz", "pack.saf", "sub/a.txt"};
  EXPECT_EQ(got, want);
}

// Writing through "@" goes to the home directory and creates the missing x/y directories.
TEST_F(DataFileTest, OpeningForWritingCreatesDirectories) {
  DataFile* f = data_open("@x/y/z", "wb");
  ASSERT_NE(f, nullptr);
  data_printf(f, "%s %d\n", "value", 42);
  data_puts(f, "more");
  data_putc(f, '!');
  EXPECT_TRUE(data_flush(f));
  data_close(f);
  struct stat st;
  EXPECT_EQ(stat((home + "x/y").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(read_file(home + "x/y/z"), "value 42\nmore!");
}

TEST_F(DataFileTest, RenameWorksInsideTheHomeDirectory) {
  write_file(home + "config.new", "fresh");
  write_file(home + "config", "stale");
  EXPECT_TRUE(data_rename("@config.new", "@config"));
  EXPECT_EQ(read_file(home + "config"), "fresh");
  // The source is gone after the first rename, so a second rename fails.
  EXPECT_FALSE(data_rename("@config.new", "@config"));
}

TEST_F(DataFileTest, GzipHeadersWithEveryOptionalFieldAreRead) {
  std::string text = sample_text(40000);
  // 0x1e combines all four optional fields in one header.
  for (int flags : {0x00, 0x02, 0x04, 0x08, 0x10, 0x1e}) {
    std::string name = "g" + std::to_string(flags) + ".txt";
    write_file(data + name + ".gz", gzip_bytes(text, flags));
    EXPECT_EQ(read_block(("@" + name).c_str()), text) << "flags " << flags;
  }
}

TEST_F(DataFileTest, FilesMadeByTheGzipToolAreRead) {
  std::string text = sample_text(100000);
  write_file(root + "/tool.txt", text);
  // gzip replaces tool.txt with tool.txt.gz, so the read below can only succeed through the .gz
  // fallback.
  std::string cmd = "gzip -9 -N " + root + "/tool.txt";
  ASSERT_EQ(system(cmd.c_str()), 0);
  // A plain path falls back to the .gz file beside it.
  EXPECT_EQ(read_block((root + "/tool.txt").c_str()), text);
}

TEST_F(DataFileTest, BlockAndByteReadsOfCompressedDataAgree) {
  std::string text = sample_text(300000);
  write_file(data + "big.txt.gz", gzip_bytes(text, 0x08));
  std::string block = read_block("@big.txt");
  std::string bytes = read_bytes("@big.txt");
  EXPECT_EQ(block, text);
  EXPECT_EQ(bytes, text);
  DataFile* f = data_open("@big.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::string whole(text.size() + 10, '\0');
  // A buffer larger than the text receives all of it in one call, with no short read at internal
  // buffer boundaries.
  EXPECT_EQ(data_read(f, whole.data(), whole.size()), text.size());
  whole.resize(text.size());
  EXPECT_EQ(whole, text);
  data_close(f);
}

TEST_F(DataFileTest, BadGzipDataFailsTheOpenOrEndsTheFile) {
  std::string text = sample_text(20000);
  std::string good = gzip_bytes(text, 0);
  // Broken in turn: the second magic byte, the method byte and a reserved flag bit. The last one
  // declares an extra field longer than the bytes that follow.
  write_file(data + "badmagic.gz", "\x1f\x8c" + good.substr(2));
  write_file(data + "badmethod.gz", good.substr(0, 2) + "\x07" + good.substr(3));
  write_file(data + "reserved.gz", good.substr(0, 3) + "\x20" + good.substr(4));
  write_file(data + "shortextra.gz", std::string("\x1f\x8b\x08\x04\0\0\0\0\0\x03\xff\xff", 12));
  EXPECT_EQ(read_block("@badmagic"), "<none>");
  EXPECT_EQ(read_block("@badmethod"), "<none>");
  EXPECT_EQ(read_block("@reserved"), "<none>");
  EXPECT_EQ(read_block("@shortextra"), "<none>");

  // A stream cut short or damaged delivers what it can, then ends.
  write_file(data + "cut.gz", good.substr(0, good.size() / 2));
  std::string cut = read_block("@cut");
  EXPECT_LT(cut.size(), text.size());
  // What arrives before the cut must be an exact prefix of the text.
  EXPECT_EQ(cut, text.substr(0, cut.size()));
  std::string damaged = good;
  for (size_t i = 200; i < 260; i++) damaged[i] = static_cast<char>(0xff);
  write_file(data + "damaged.gz", damaged);
  // Damage in the stream must end reading without producing more than the original length.
  EXPECT_LE(read_bytes("@damaged").size(), text.size());
}

// One pushed-back byte is seen by data_read and data_gets as well as data_getc.
TEST_F(DataFileTest, LookAheadIsSharedByEveryReader) {
  write_file(data + "t.txt", "abc\ndef");
  DataFile* f = data_open("@t.txt", "rb");
  ASSERT_NE(f, nullptr);
  int c = data_getc(f);
  EXPECT_EQ(c, 'a');
  data_ungetc(f, c);
  char buf[8] = {};
  EXPECT_EQ(data_read(f, buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "ab");
  data_ungetc(f, 'b');
  char line[16];
  ASSERT_NE(data_gets(f, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "bc\n");
  data_close(f);
}

TEST_F(DataFileTest, SeekWorksOnlyOnUncompressedDataInsideTheFile) {
  write_file(
      data + "pack.saf",
      archive_bytes({{"m", "0123456789"}, {"n", "after"}, {"z.gz", gzip_bytes("zipped", 0)}}));
  DataFile* f = data_open("@m", "rb");
  ASSERT_NE(f, nullptr);
  data_getc(f);
  data_ungetc(f, '0');
  EXPECT_TRUE(data_seek(f, 7));
  // Seeking discards the pushed-back '0'; the read continues from offset 7.
  EXPECT_EQ(data_getc(f), '7');  // the look-ahead was dropped
  char buf[32];
  EXPECT_EQ(data_read(f, buf, sizeof buf), 2u);  // still bounded by the member
  // 10 equals the member's length, and seeking there or before 0 is refused; a compressed member
  // refuses any seek.
  EXPECT_FALSE(data_seek(f, 10));
  EXPECT_FALSE(data_seek(f, -1));
  data_close(f);
  DataFile* z = data_open("@z", "rb");
  ASSERT_NE(z, nullptr);
  EXPECT_FALSE(data_seek(z, 0));
  data_close(z);
}

TEST_F(DataFileTest, PlainPathsBypassTheDataDirectories) {
  write_file(root + "/plain.txt", "plain");
  write_file(data + "plain.txt", "data");
  // A path without "@" opens that exact file; the data directory's file of the same name plays no
  // part.
  EXPECT_EQ(read_block((root + "/plain.txt").c_str()), "plain");
  EXPECT_EQ(read_block((root + "/nothing.txt").c_str()), "<none>");
}

TEST(InternString, EqualStringsShareOnePointer) {
  char a[] = "right ctrl";
  char b[] = "right ctrl";
  const char* p = intern_string(a);
  EXPECT_EQ(p, intern_string(b));
  EXPECT_NE(p, intern_string("left ctrl"));
  // intern_string keeps its own copy, so changing the caller's buffer afterwards leaves the
  // interned string unchanged.
  a[0] = 'x';
  EXPECT_STREQ(p, "right ctrl");
}

}  // namespace
