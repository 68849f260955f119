// Data served from memory, writes that fail midway, and files written beside
// their final name and renamed.
#include "files/memory_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "files/write_beside.h"
#include "test_util.h"

namespace {

// Each test starts from the directories TempDataDirs provides. TearDown drops every memory entry
// and lifts the write budget before the base class runs, so a test that stops early cannot leave
// memory names or failing writes for the next one.
class MemoryFiles : public TempDataDirs {
 protected:
  void TearDown() override {
    data_memory_clear();
    data_fail_writes_after(-1);
    TempDataDirs::TearDown();
  }
};

std::string read_all(const char* name) {
  DataFile* f = data_open(name, "rb");
  if (!f) return "<none>";
  std::string s;
  int c;
  while ((c = data_getc(f)) >= 0) s += static_cast<char>(c);
  data_close(f);
  return s;
}

// A memory entry hides a disk file of the same name. "@b.txt" has no entry, so it falls through to
// the disk file under home. The listing joins both sources without the "@", gives a.txt only once,
// and comes back sorted.
TEST_F(MemoryFiles, MemoryNamesComeFirstAndAreListed) {
  write_file(data + "a.txt", "disk data");
  write_file(home + "b.txt", "disk home");
  data_memory_set("@a.txt", "memory a", 8);
  data_memory_set("@sub/c.txt", "c", 1);
  // A path without "@" can also be served from memory; the length 10 counts the newline.
  data_memory_set(std::string(root + "/plain").c_str(), "plain\nline", 10);
  data_memory_set("@empty", "", 0);

  EXPECT_EQ(read_all("@a.txt"), "memory a");
  EXPECT_EQ(read_all("@A.TXT"), "memory a");  // data names ignore case
  EXPECT_EQ(read_all("@b.txt"), "disk home");
  EXPECT_EQ(read_all("@sub/c.txt"), "c");
  EXPECT_EQ(read_all((root + "/plain").c_str()), "plain\nline");
  EXPECT_EQ(read_all("@empty"), "");
  EXPECT_EQ(read_all("@missing"), "<none>");

  std::vector<std::string> listed;
  // data_file_names returns an array that ends with a null pointer.
  for (const char* const* n = data_file_names(); *n; n++) listed.push_back(*n);
  EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "b.txt", "empty", "sub/c.txt"}));

  // Replacing the bytes leaves a handle already open on the old ones.
  DataFile* old = data_open("@a.txt", "rb");
  ASSERT_NE(old, nullptr);
  data_memory_set("@a.txt", "second", 6);
  // The zeroed buffer gives EXPECT_STREQ a terminator after the 8 bytes read.
  char buf[32] = {};
  // 8 is the length of "memory a", not of the 6-byte "second", so the handle still reads the bytes
  // it had when it was opened.
  EXPECT_EQ(data_read(old, buf, sizeof buf), 8u);
  EXPECT_STREQ(buf, "memory a");
  data_close(old);
  EXPECT_EQ(read_all("@a.txt"), "second");

  // Seeking stays inside the bytes; writing a memory name goes to the disk.
  DataFile* f = data_open("@a.txt", "rb");
  // In "second", offset 3 is 'o'. An offset of 6 equals the length and is refused.
  EXPECT_TRUE(data_seek(f, 3));
  EXPECT_EQ(data_getc(f), 'o');
  EXPECT_FALSE(data_seek(f, 6));
  data_close(f);
  // The write lands in home even though a memory entry of that name exists.
  DataFile* w = data_open("@a.txt", "wb");
  ASSERT_NE(w, nullptr);
  data_puts(w, "written");
  data_close(w);
  EXPECT_EQ(read_file(home + "a.txt"), "written");

  // Once the memory is cleared, the disk copy just written is read, and sub/c.txt, which only ever
  // lived in memory, is gone.
  data_memory_clear();
  EXPECT_EQ(read_all("@a.txt"), "written");
  EXPECT_EQ(read_all("@sub/c.txt"), "<none>");
}

TEST_F(MemoryFiles, ArchivesAndGzipFromMemory) {
  // Index lines give a byte count and a name, and "-" ends the index. The contents follow in
  // order: 5 bytes "hello" for in/one.txt, then 3 bytes "abc" for two.
  std::string index = "5 in/one.txt\n3 two\n-\n";
  std::string pack = index + "hello" + "abc";
  data_memory_set("@pack.saf", pack.data(), pack.size());
  EXPECT_EQ(read_all("@in/one.txt"), "hello");
  EXPECT_EQ(read_all("@two"), "abc");

  // A new archive replaces the old one's members.
  std::string other = "2 three\n-\nxy";
  data_memory_set("@pack.saf", other.data(), other.size());
  EXPECT_EQ(read_all("@three"), "xy");
  EXPECT_EQ(read_all("@two"), "<none>");

  // "hi\n" as gzip, found through its ".gz" name.
  const unsigned char gz[] = {0x1f, 0x8b, 8, 0,    0,    0,    0,    0, 2, 3, 0xcb, 0xc8,
                              0xe4, 0x02, 0, 0x7a, 0x7a, 0x6f, 0xed, 3, 0, 0, 0};
  // Asking for a name without ".gz" finds the ".gz" entry and returns its inflated bytes; a plain
  // path behaves the same way.
  data_memory_set("@greeting.gz", gz, sizeof gz);
  EXPECT_EQ(read_all("@greeting"), "hi\n");
  data_memory_set("/nowhere/g.gz", gz, sizeof gz);
  EXPECT_EQ(read_all("/nowhere/g"), "hi\n");
}

TEST_F(MemoryFiles, WritesFailAfterTheirBudget) {
  struct Case {
    long long budget;
    std::string kept;
    bool flushed;
  };
  // The writes below total 11 bytes: 7 for "abc 42\n", 2 for "xy", 1 for "z" and 1 for "!". A
  // budget of 5 keeps "abc 4" and 10 drops only the "!". The flush reports false whenever any byte
  // was cut, and a budget of exactly 11 fits. With a budget of 0 the file still exists but is
  // empty, and -1 means no limit.
  const Case cases[] = {{-1, "abc 42\nxyz!", true},
                        {0, "", false},
                        {5, "abc 4", false},
                        {10, "abc 42\nxyz", false},
                        {11, "abc 42\nxyz!", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    data_fail_writes_after(c.budget);
    DataFile* f = data_open("@out.txt", "wb");
    ASSERT_NE(f, nullptr);
    data_printf(f, "abc %d\n", 42);
    data_write(f, "xy", 2);
    data_puts(f, "z");
    data_putc(f, '!');
    EXPECT_EQ(data_flush(f), c.flushed);
    data_close(f);
    data_fail_writes_after(-1);
    EXPECT_EQ(read_file(home + "out.txt"), c.kept);
  }
  // A long formatted line is written whole.
  DataFile* f = data_open("@long.txt", "wb");
  std::string line(1000, 'q');
  // The result counts the bytes written: 1000 'q', then '|', then '7'.
  EXPECT_EQ(data_printf(f, "%s|%d", line.c_str(), 7), 1002);
  data_close(f);
  EXPECT_EQ(read_file(home + "long.txt"), line + "|7");
}

// The new text goes to "saved.new" and is renamed over "saved" only when data_finish_beside
// succeeds. Both budgets, 0 and 4, are smaller than the 12 bytes of "new contents", so the finish
// fails. The old file stays, and no ".new" file is left behind.
TEST_F(MemoryFiles, WritingBesideKeepsTheOldFileOnFailure) {
  write_file(home + "saved", "old contents");
  for (long long budget : {0LL, 4LL}) {
    data_fail_writes_after(budget);
    DataFile* f = data_create_beside("@saved");
    ASSERT_NE(f, nullptr);
    data_puts(f, "new contents");
    EXPECT_FALSE(data_finish_beside(f, "@saved"));
    data_fail_writes_after(-1);
    EXPECT_EQ(read_file(home + "saved"), "old contents");
    EXPECT_EQ(read_file(home + "saved.new"), "<none>");
  }
  DataFile* f = data_create_beside("@saved");
  data_puts(f, "new contents");
  EXPECT_TRUE(data_finish_beside(f, "@saved"));
  EXPECT_EQ(read_file(home + "saved"), "new contents");
  EXPECT_EQ(read_file(home + "saved.new"), "<none>");

  // A plain path works the same way.
  std::string plain = root + "/plain.out";
  f = data_create_beside(plain.c_str());
  data_puts(f, "p");
  EXPECT_TRUE(data_finish_beside(f, plain.c_str()));
  EXPECT_EQ(read_file(plain), "p");
}

}  // namespace
