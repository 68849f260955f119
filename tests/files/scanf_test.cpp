// The formatted reader: directives, conversions, look-ahead and failure results,
// from plain and gzip-compressed files alike.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "files/files.h"
#include "test_util.h"

namespace {

// Destinations for one call. Every slot starts filled with a marker so the
// rendering shows exactly which ones the reader stored into.
struct Slots {
  // Marker meaning "not stored"; render() skips an int slot holding it, so no case can expect the
  // reader to store exactly this value.
  static constexpr int32_t unset_int = 0x5eed5eed;
  // Fits the widest width the cases use, 1023 characters plus the terminator, with spare bytes
  // after it where a write past the field shows up as "!overrun".
  static constexpr size_t string_size = 1100;
  int32_t d[4];
  float f[5];
  char s[2][string_size];

  // Each Slots is built fresh per case, so markers from one call never leak into the next case's
  // rendering.
  Slots() {
    for (auto& v : d) v = unset_int;
    // NaN is the float marker, found by isnan in render(); a NaN actually stored would therefore
    // render as unstored.
    for (auto& v : f) v = std::nanf("");
    // Both render() checks on strings rely on this fill: a first byte still 0x7f means untouched,
    // and a byte other than 0x7f after the terminator means the reader wrote past its field.
    memset(s, 0x7f, sizeof s);
  }

  // "d0=12 f1=0.5 s0=abc": each slot that was stored into; a string that runs
  // past its terminator or has none is flagged.
  std::string render() const {
    std::string out;
    // Joins items with single spaces and no leading space, giving "d0=12 f1=0.5".
    auto add = [&](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
    for (int i = 0; i < 4; ++i) {
      // Ints come first, then floats, then strings, whatever the format's order; "%63s %d %f"
      // therefore renders as "d0=3 f0=0.5 s0=name".
      if (d[i] != unset_int) add("d" + std::to_string(i) + "=" + std::to_string(d[i]));
    }
    for (int i = 0; i < 5; ++i) {
      if (std::isnan(f[i])) continue;
      char text[32];
      // %g gives the short forms the table expects: 1e3 prints as "1000", 2.5e-1 as "0.25", and
      // infinity as "inf".
      snprintf(text, sizeof text, "%g", static_cast<double>(f[i]));
      add("f" + std::to_string(i) + "=" + text);
    }
    for (int i = 0; i < 2; ++i) {
      if (s[i][0] == 0x7f) continue;
      // The search is bounded by the array size, so a field with no terminator is reported rather
      // than read past the array.
      const char* end = static_cast<const char*>(memchr(s[i], 0, string_size));
      if (!end) {
        add("s" + std::to_string(i) + "!unterminated");
        continue;
      }
      std::string item = "s" + std::to_string(i) + "=" + std::string(s[i], end);
      // After the terminator every byte must still hold the fill; "%3s" on "hello" writes "hel"
      // and a terminator, and any later byte that changed marks an overrun.
      for (const char* p = end + 1; p < s[i] + string_size; ++p) {
        if (*p != 0x7f) {
          item += "!overrun";
          break;
        }
      }
      add(item);
    }
    return out;
  }
};

using Call = std::function<int(DataFile*, Slots&)>;

// Expands to the call's text (for messages) and the call itself.
#define SCAN(...) \
#__VA_ARGS__, [](DataFile * f, [[maybe_unused]] Slots & v) { return data_scanf(f, __VA_ARGS__); }

struct Case {
  std::string input;
  // The stringified SCAN arguments, shown in the scoped trace when a case fails.
  const char* call_text;
  Call call;
  // As the table expects: -1 when input ends before the first conversion, or when a literal in the
  // format mismatches or meets the end, even after conversions ("5;6" with "%d,%d" stores d0 and
  // gives -1); otherwise the count of stored conversions.
  int result;          // what data_scanf returns
  std::string stored;  // Slots::render() afterwards
  // At most one character read past a field is given back: "1ex" with "%f" stores 1 and leaves
  // 'x', because the 'e' was already taken.
  int next;            // what data_getc gives afterwards (-1 for the end)
};

// Longer than the 1023 width, so the reader must stop at exactly 1023 and leave the next 'a'
// unread.
const std::string long_word(1500, 'a');

// Every case runs against a freshly written file. Integers wrap modulo 2 to the 32nd: 99999999999
// minus 23 times 4294967296 is 1215752191, and 4294967297 gives 1.
const Case cases[] = {
    // White space, literals and the end of input.
    {"12 34", SCAN("%d %d", &v.d[0], &v.d[1]), 2, "d0=12 d1=34", -1},
    {"12 x", SCAN("%d %d", &v.d[0], &v.d[1]), 1, "d0=12", 'x'},
    {"a=5", SCAN("b=%d", &v.d[0]), -1, "", 'a'},
    {"5;6", SCAN("%d,%d", &v.d[0], &v.d[1]), -1, "d0=5", ';'},
    {"", SCAN("%d", &v.d[0]), -1, "", -1},
    {"  \n\t ", SCAN("%d", &v.d[0]), -1, "", -1},
    {"   ", SCAN("%s", v.s[0]), -1, "", -1},
    {"1 2", SCAN("%d %d %d", &v.d[0], &v.d[1], &v.d[2]), 2, "d0=1 d1=2", -1},
    {"1 ", SCAN("%d x", &v.d[0]), -1, "d0=1", -1},
    {"1\t\n\r\v\f2", SCAN("%d %d", &v.d[0], &v.d[1]), 2, "d0=1 d1=2", -1},
    {"1,2", SCAN("%d , %d", &v.d[0], &v.d[1]), 2, "d0=1 d1=2", -1},
    {"x", SCAN(""), 0, "", 'x'},
    {"%5", SCAN("%%%d", &v.d[0]), 1, "d0=5", -1},

    // Integers: sign, width (the sign counts), 32-bit wrap-around.
    {"7\n", SCAN("%d", &v.d[0]), 1, "d0=7", '\n'},
    {"  -42x", SCAN("%d", &v.d[0]), 1, "d0=-42", 'x'},
    {"+17", SCAN("%d", &v.d[0]), 1, "d0=17", -1},
    {"12345", SCAN("%3d", &v.d[0]), 1, "d0=123", '4'},
    {"-12345", SCAN("%3d", &v.d[0]), 1, "d0=-12", '3'},
    {"-5", SCAN("%1d", &v.d[0]), 0, "", '5'},
    {"-x", SCAN("%d", &v.d[0]), 0, "", 'x'},
    {"x", SCAN("%d", &v.d[0]), 0, "", 'x'},
    {"2147483647", SCAN("%d", &v.d[0]), 1, "d0=2147483647", -1},
    {"2147483648", SCAN("%d", &v.d[0]), 1, "d0=-2147483648", -1},
    {"-2147483648", SCAN("%d", &v.d[0]), 1, "d0=-2147483648", -1},
    {"4294967297", SCAN("%d", &v.d[0]), 1, "d0=1", -1},
    {"99999999999", SCAN("%d", &v.d[0]), 1, "d0=1215752191", -1},
    {"0012", SCAN("%d", &v.d[0]), 1, "d0=12", -1},

    // Floats.
    {"1e3", SCAN("%f", &v.f[0]), 1, "f0=1000", -1},
    {"-.5", SCAN("%f", &v.f[0]), 1, "f0=-0.5", -1},
    {"2.5e-1", SCAN("%f", &v.f[0]), 1, "f0=0.25", -1},
    {".", SCAN("%f", &v.f[0]), 1, "f0=0", -1},
    {"5.", SCAN("%f", &v.f[0]), 1, "f0=5", -1},
    {"+3E+2x", SCAN("%f", &v.f[0]), 1, "f0=300", 'x'},
    {"1.5.25", SCAN("%f", &v.f[0]), 1, "f0=1.5", '.'},
    {"1ex", SCAN("%f", &v.f[0]), 1, "f0=1", 'x'},
    {"e5", SCAN("%f", &v.f[0]), 0, "", 'e'},
    {"-x", SCAN("%f", &v.f[0]), 0, "", 'x'},
    {"", SCAN("%f", &v.f[0]), -1, "", -1},
    {"1e99999", SCAN("%f", &v.f[0]), 1, "f0=inf", -1},
    {"-1e50", SCAN("%f", &v.f[0]), 1, "f0=-inf", -1},
    {"1e-99999", SCAN("%f", &v.f[0]), 1, "f0=0", -1},
    {"0e99999", SCAN("%f", &v.f[0]), 1, "f0=0", -1},
    {"1e99999999999999999999", SCAN("%f", &v.f[0]), 1, "f0=inf", -1},
    {"1" + std::string(60, '0') + "e-60", SCAN("%f", &v.f[0]), 1, "f0=1", -1},
    {"0." + std::string(5000, '0') + "1e5001", SCAN("%f", &v.f[0]), 1, "f0=1", -1},
    {"1" + std::string(5000, '0'), SCAN("%f", &v.f[0]), 1, "f0=inf", -1},
    {"[ 1 -2.5 3e1 ] 0.5 dirt",
     SCAN(" [ %f %f %f ] %f %1023s", &v.f[0], &v.f[1], &v.f[2], &v.f[3], v.s[0]), 5,
     "f0=1 f1=-2.5 f2=30 f3=0.5 s0=dirt", -1},
    {"[ 1 2 ] 3", SCAN(" [ %f %f %f ] %f", &v.f[0], &v.f[1], &v.f[2], &v.f[3]), 2, "f0=1 f1=2",
     ']'},

    // Words.
    {"hello world", SCAN("%s", v.s[0]), 1, "s0=hello", ' '},
    {"hello", SCAN("%3s", v.s[0]), 1, "s0=hel", 'l'},
    {long_word, SCAN("%1023s", v.s[0]), 1, "s0=" + std::string(1023, 'a'), 'a'},
    {"  tab\tx\n", SCAN("%s%s", v.s[0], v.s[1]), 2, "s0=tab s1=x", '\n'},
    {"name 3 0.5", SCAN("%63s %d %f", v.s[0], &v.d[0], &v.f[0]), 3, "d0=3 f0=0.5 s0=name", -1},

    // Scansets.
    {"abc123", SCAN("%[a-z]", v.s[0]), 1, "s0=abc", '1'},
    {"abc123", SCAN("%[^0-9]", v.s[0]), 1, "s0=abc", '1'},
    {"x9y8z", SCAN("%[a-cx-z0-9]", v.s[0]), 1, "s0=x9y8z", -1},
    {"]]a", SCAN("%[]]", v.s[0]), 1, "s0=]]", 'a'},
    {"ab]c", SCAN("%[^]]", v.s[0]), 1, "s0=ab", ']'},
    {"a-b", SCAN("%[a-]", v.s[0]), 1, "s0=a-", 'b'},
    {"ab^c", SCAN("%[^^]", v.s[0]), 1, "s0=ab", '^'},
    {"ab c!", SCAN("%[a-c ]", v.s[0]), 1, "s0=ab c", '!'},
    {"abcdef", SCAN("%2[a-z]", v.s[0]), 1, "s0=ab", 'c'},
    {"  abc", SCAN("%[a-z]", v.s[0]), 0, "", ' '},
    {"", SCAN("%[a]", v.s[0]), -1, "", -1},
    {"\xe9\xff-", SCAN("%[\xe0-\xff]", v.s[0]), 1, "s0=\xe9\xff", '-'},

    // Comment lines skipped the way the image readers do it.
    {"# a comment\nP6", SCAN(" %1[#]%*[^\n]", v.s[0]), 1, "s0=#", '\n'},
    {"  #x\n", SCAN(" %1[#]%*[^\n]", v.s[0]), 1, "s0=#", '\n'},
    {"#\n", SCAN(" %1[#]%*[^\n]", v.s[0]), 1, "s0=#", '\n'},
    {"P6\n", SCAN(" %1[#]%*[^\n]", v.s[0]), 0, "", 'P'},
    {"", SCAN(" %1[#]%*[^\n]", v.s[0]), -1, "", -1},
    {" \n ", SCAN(" %1[#]%*[^\n]", v.s[0]), -1, "", -1},
    {"abc 5", SCAN("%*[a-z] %d", &v.d[0]), 0, "", ' '},
    {"5 abc 6", SCAN("%d %*[a-z] %d", &v.d[0], &v.d[1]), 1, "d0=5", ' '},
    {"1 2.5 w 3", SCAN("%*d %*f %*s %d", &v.d[0]), 1, "d0=3", -1},

    // Quoted names.
    {"  \"Big Hill\" rest", SCAN(" \"%1023[^\"]\"", v.s[0]), 1, "s0=Big Hill", ' '},
    {"Valley rest", SCAN(" \"%1023[^\"]\"", v.s[0]), -1, "", 'V'},
    {"\"\"", SCAN(" \"%1023[^\"]\"", v.s[0]), 0, "", '"'},
    {"\"open", SCAN(" \"%1023[^\"]\"", v.s[0]), -1, "s0=open", -1},

    // Malformed formats stop with the count so far.
    {"5", SCAN("%q"), 0, "", '5'},
    {"5 6", SCAN("%d %q", &v.d[0]), 1, "d0=5", '6'},
    {"abc", SCAN("%[abc", v.s[0]), 0, "", 'a'},
    {"abc", SCAN("%[a-", v.s[0]), 0, "", 'a'},
    {"abc", SCAN("%[", v.s[0]), 0, "", 'a'},
    {"5", SCAN("%"), 0, "", '5'},
    {"5", SCAN("%12"), 0, "", '5'},
    {"5", SCAN("%*"), 0, "", '5'},
};

// Writes text to a file and opens it, plain or as the gzip file beside the name.
DataFile* open_text(const std::string& path, const std::string& text, bool compressed) {
  // The plain branch writes the text unchanged under path itself.
  if (!compressed) {
    write_file(path, text);
  } else {
    // "wb9" asks zlib for write mode at the highest compression level; the compressed data goes
    // beside path, under path + ".gz".
    gzFile gz = gzopen((path + ".gz").c_str(), "wb9");
    // A failed gzopen yields nullptr, which the callers' ASSERT_NE turns into a test failure.
    if (!gz) return nullptr;
    // An empty text skips gzwrite; gzclose still writes a complete, empty gzip stream.
    if (!text.empty()) gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
  }
  // Both branches open the plain name; in the gzip branch only path + ".gz" exists, so this open
  // reaches the data only through that file.
  return data_open(path.c_str(), "rb");
}

// The bool parameter picks the storage: false writes plain files, true writes gzip files.
class ScanfTest : public TempDataDirs, public ::testing::WithParamInterface<bool> {
 protected:
  // Numbers each file, so no case reuses an earlier case's file or its ".gz" companion.
  DataFile* open(const std::string& text) {
    ++files;
    return open_text(root + "/input" + std::to_string(files) + ".txt", text, GetParam());
  }
  int files = 0;
};

// One file per case; each case checks the returned count, the stored slots and the next unread
// character, in that order.
TEST_P(ScanfTest, EveryCaseGivesItsResultValuesAndLookAhead) {
  for (const Case& c : cases) {
    // The input is cut to 40 characters so that inputs thousands of characters long keep the trace
    // readable.
    SCOPED_TRACE("input \"" + c.input.substr(0, 40) + "\", call " + c.call_text);
    DataFile* f = open(c.input);
    ASSERT_NE(f, nullptr);
    Slots v;
    EXPECT_EQ(c.call(f, v), c.result);
    EXPECT_EQ(v.render(), c.stored);
    // Read after the call, this character shows whether the reader gave back exactly its
    // look-ahead.
    EXPECT_EQ(data_getc(f), c.next);
    data_close(f);
  }
}

// The quoted-name format fails at 'V' with -1 without consuming it, so the word read that follows
// still gets all of "Valley".
TEST_P(ScanfTest, AnUnquotedNameIsReadAgainAsAWord) {
  DataFile* f = open("Valley 3\n");
  ASSERT_NE(f, nullptr);
  char name[1024];
  int laps = 0;
  EXPECT_EQ(data_scanf(f, " \"%1023[^\"]\"", name), -1);
  EXPECT_EQ(data_scanf(f, "%1023s", name), 1);
  EXPECT_STREQ(name, "Valley");
  EXPECT_EQ(data_scanf(f, "%d", &laps), 1);
  EXPECT_EQ(laps, 3);
  data_close(f);
}

// The format skips white space, takes one '#' and discards the rest of the line, leaving the '\n'
// for the next round's leading space to skip; three comment lines give three rounds, and the
// fourth stops at '6' with 0, leaving it for "%d %d".
TEST_P(ScanfTest, CommentLinesAreSkippedInALoop) {
  DataFile* f = open("P6\n# made by hand\n#\n  # indented\n640 480\n255\n");
  ASSERT_NE(f, nullptr);
  // magic fits "%2s" plus its terminator, and hash fits "%1[#]" plus its terminator.
  char magic[3], hash[2];
  int32_t width = 0, height = 0;
  ASSERT_EQ(data_scanf(f, "%2s", magic), 1);
  EXPECT_STREQ(magic, "P6");
  int comments = 0;
  while (data_scanf(f, " %1[#]%*[^\n]", hash) == 1) ++comments;
  EXPECT_EQ(comments, 3);
  EXPECT_EQ(data_scanf(f, "%d %d", &width, &height), 2);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  data_close(f);
}

// The space after 12 is held as look-ahead; data_gets and data_read must both deliver it first,
// not skip it.
TEST_P(ScanfTest, OtherReadersSeeTheLookAheadCharacter) {
  DataFile* f = open("12 rest of line\n7\nabc");
  ASSERT_NE(f, nullptr);
  int32_t n = 0;
  char line[64];
  ASSERT_EQ(data_scanf(f, "%d", &n), 1);
  ASSERT_NE(data_gets(f, line, sizeof line), nullptr);
  EXPECT_STREQ(line, " rest of line\n");
  ASSERT_EQ(data_scanf(f, "%d", &n), 1);
  EXPECT_EQ(n, 7);
  char block[8] = {};
  // Only "\nabc" remains, so 4 bytes arrive; block was zeroed, so it ends in a terminator and
  // STREQ can compare it.
  EXPECT_EQ(data_read(f, block, sizeof block), 4u);
  EXPECT_STREQ(block, "\nabc");
  data_close(f);
}

// Four lines and five calls: the fourth call reads 7, hits the end and gives 1, and the fifth
// gives -1. The sum 12 + 34 + 56 = 102 counts only whole records, while a keeps the 7 from the
// partial one.
TEST_P(ScanfTest, RecordsAreReadUntilTheEnd) {
  DataFile* f = open("1 2\n3 4\n5 6\n7");
  ASSERT_NE(f, nullptr);
  int32_t a = 0, b = 0, sum = 0, results[5];
  for (int& r : results) {
    r = data_scanf(f, "%d %d", &a, &b);
    if (r == 2) sum += a * 10 + b;
  }
  EXPECT_EQ(results[0], 2);
  EXPECT_EQ(results[1], 2);
  EXPECT_EQ(results[2], 2);
  EXPECT_EQ(results[3], 1);
  EXPECT_EQ(results[4], -1);
  EXPECT_EQ(sum, 12 + 34 + 56);
  EXPECT_EQ(a, 7);
  data_close(f);
}

// Runs each ScanfTest twice, naming the runs "Plain" and "Gzip".
INSTANTIATE_TEST_SUITE_P(Storage, ScanfTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Gzip" : "Plain"; });

// Decimal text is rounded to the nearest float, give or take the last bit.
class ScanfFloatTest : public TempDataDirs {};

// Uses plain files only; the result is compared with strtof on the same text.
TEST_F(ScanfFloatTest, FloatsAreWithinOneUnitOfTheNearest) {
  const char* texts[] = {"3.14159265",
                         "0.1",
                         "123456.789",
                         "1e-30",
                         "6.02214076e23",
                         "1e38",
                         "3.4028234e38",
                         "1.17549435e-38",
                         "1e-44",
                         "-273.15",
                         "0.000123456789",
                         "16777217",
                         "987654321987654321",
                         "2.718281828459045235360287"};
  int i = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // One file per text, so the reads never share a file.
    std::string path = root + "/float" + std::to_string(i++) + ".txt";
    write_file(path, text);
    DataFile* f = data_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    float value = 0;
    ASSERT_EQ(data_scanf(f, "%f", &value), 1);
    data_close(f);
    float expected = strtof(text, nullptr);
    int32_t got_bits, expected_bits;
    // memcpy copies the bit patterns without breaking aliasing rules.
    memcpy(&got_bits, &value, 4);
    memcpy(&expected_bits, &expected, 4);
    // For two floats of the same sign, adjacent values have bit patterns one apart, so a
    // difference of at most 1 means within one unit in the last place, subnormals such as 1e-44
    // included.
    EXPECT_LE(std::abs(got_bits - expected_bits), 1) << value << " vs " << expected;
  }
}

}  // namespace
