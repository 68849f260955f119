// Fuzzes the formatted reader: three of the game's typical formats read over
// the input until its end, and a format taken from the input's first bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "files/files.h"
#include "fuzz_util.h"

namespace {

// Widest %s or %[ a fuzzed format may carry; its buffer holds one more byte.
constexpr int largest_string_width = 255;
// Assigning conversions a fuzzed format may hold.
constexpr int largest_conversions = 4;

using Reader = int (*)(DataFile*);

// The game's own formats. Each string destination is exactly as large as its
// width allows, so a write past it is caught.
const Reader typical_reads[] = {
    [](DataFile* f) {
      float x, y, z, w;
      char name[1024];
      return data_scanf(f, " [ %f %f %f ] %f %1023s", &x, &y, &z, &w, name);
    },
    [](DataFile* f) {
      int32_t a, b;
      return data_scanf(f, "%d %d", &a, &b);
    },
    [](DataFile* f) {
      // A quoted name, or else a single word.
      char name[1024];
      int r = data_scanf(f, " \"%1023[^\"]\"", name);
      return r == 1 ? r : data_scanf(f, "%1023s", name);
    },
    [](DataFile* f) {
      char hash[2];
      return data_scanf(f, " %1[#]%*[^\n]", hash);
    },
    [](DataFile* f) {
      char name[64];
      int32_t n;
      float x;
      return data_scanf(f, "%63s %d %f", name, &n, &x);
    },
    [](DataFile* f) {
      char magic[3];
      int32_t w, h, depth;
      return data_scanf(f, "%2s %d %d %d", magic, &w, &h, &depth);
    },
    [](DataFile* f) {
      float x, y, z;
      return data_scanf(f, " %f %f %f", &x, &y, &z);
    },
    [](DataFile* f) {
      int32_t a, b;
      return data_scanf(f, "%d,%d", &a, &b);
    },
    [](DataFile* f) {
      char key[1024], value[1024];
      return data_scanf(f, "%1023[^=]=%1023[^\n]", key, value);
    },
};

// Repeats a read until the input ends. A read that assigned something took at
// least one character; one that did not is followed by dropping a character,
// so every turn makes progress.
void read_to_end(DataFile* f, size_t input_size, int (*read)(DataFile*, const void*),
                 const void* context) {
  for (size_t turn = 0; turn <= input_size + 1; ++turn) {
    if (read(f, context) <= 0 && data_getc(f) < 0) return;
  }
  abort();  // more turns than characters: a read that made no progress
}

// A fuzzed format: its text and the kind of each assigning conversion in order
// ('d', 'f' or 's' for both %s and %[), with the width of each string one.
struct FuzzedFormat {
  std::string text;
  std::string kinds;
  int widths[largest_conversions] = {};
};

// Destinations for one call of a fuzzed format; string buffers are allocated
// at exactly width + 1 bytes.
struct Destinations {
  int32_t d[largest_conversions];
  float f[largest_conversions];
  std::unique_ptr<char[]> s[largest_conversions];
};

// Copies a format, giving every %s and %[ a width that fits the buffers, and
// ends it before a conversion beyond the ones that get destinations. The
// conversions are found the way the reader finds them.
FuzzedFormat format_from(const char* bytes, size_t n) {
  FuzzedFormat out;
  size_t i = 0;
  while (i < n) {
    if (bytes[i] != '%') {
      out.text += bytes[i++];
      continue;
    }
    size_t start = i++;
    if (i < n && bytes[i] == '%') {
      out.text += "%%";
      ++i;
      continue;
    }
    bool suppress = i < n && bytes[i] == '*';
    if (suppress) ++i;
    int width = 0;
    while (i < n && bytes[i] >= '0' && bytes[i] <= '9') {
      if (width < 100000) width = width * 10 + (bytes[i] - '0');
      ++i;
    }
    if (i >= n) {
      out.text.append(bytes + start, i - start);  // ends inside a conversion
      break;
    }
    char letter = bytes[i++];
    bool assigns = !suppress && (letter == 'd' || letter == 'f' || letter == 's' || letter == '[');
    if (assigns && static_cast<int>(out.kinds.size()) == largest_conversions) break;
    if ((letter == 's' || letter == '[') && (width == 0 || width > largest_string_width)) {
      width = largest_string_width;
    }
    out.text += '%';
    if (suppress) out.text += '*';
    if (width) out.text += std::to_string(width);
    out.text += letter;
    if (letter == '[') {
      // The set: an optional '^', then up to the first ']' after its first character.
      size_t set = i;
      if (i < n && bytes[i] == '^') ++i;
      if (i < n) ++i;
      while (i < n && bytes[i] != ']') ++i;
      if (i < n) ++i;
      out.text.append(bytes + set, i - set);
    }
    if (assigns) {
      out.widths[out.kinds.size()] = width;
      out.kinds += letter == 'd' ? 'd' : letter == 'f' ? 'f' : 's';
    }
  }
  return out;
}

// Calls the reader with one destination of the right type per kind.
template <typename... Pointers>
int scan_with(DataFile* f, const FuzzedFormat& format, Destinations& to, Pointers... pointers) {
  constexpr size_t given = sizeof...(Pointers);
  if constexpr (given >= largest_conversions) {
    return data_scanf(f, format.text.c_str(), pointers...);
  } else {
    if (given >= format.kinds.size()) return data_scanf(f, format.text.c_str(), pointers...);
    switch (format.kinds[given]) {
      case 'd':
        return scan_with(f, format, to, pointers..., &to.d[given]);
      case 'f':
        return scan_with(f, format, to, pointers..., &to.f[given]);
      default:
        return scan_with(f, format, to, pointers..., to.s[given].get());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  const std::string path = fuzz_temp_root() + "/input.txt";
  fuzz_serve(path, bytes, n);

  // A third of the typical formats per input, chosen by its length: each
  // pass reads the whole input, and all nine held the target to a few
  // hundred inputs a second.
  constexpr size_t typical_count = sizeof typical_reads / sizeof typical_reads[0];
  for (size_t k = n % 3; k < typical_count; k += 3) {
    Reader typical = typical_reads[k];
    DataFile* f = data_open(path.c_str(), "rb");
    if (!f) abort();
    read_to_end(
        f, n, [](DataFile* g, const void* r) { return (*static_cast<const Reader*>(r))(g); },
        &typical);
    data_close(f);
  }

  // The first byte gives the length of the format that follows it; the whole
  // input is then read with that format.
  if (n == 0) return 0;
  size_t length = bytes[0] % 48;
  if (length > n - 1) length = n - 1;
  const char* text = reinterpret_cast<const char*>(bytes + 1);
  length = strnlen(text, length);
  FuzzedFormat format = format_from(text, length);
  DataFile* f = data_open(path.c_str(), "rb");
  if (!f) abort();
  read_to_end(
      f, n,
      [](DataFile* g, const void* fmt) {
        const auto& format = *static_cast<const FuzzedFormat*>(fmt);
        Destinations to;
        for (size_t k = 0; k < format.kinds.size(); ++k) {
          if (format.kinds[k] == 's') to.s[k].reset(new char[format.widths[k] + 1]);
        }
        return scan_with(g, format, to);
      },
      &format);
  data_close(f);
  return 0;
}
