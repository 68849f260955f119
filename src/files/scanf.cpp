// The scanf-style reader the game's text formats are parsed with: %d, %f, %s
// and %[ read straight from a DataFile through its single look-ahead character.
#include <cfloat>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "files/files.h"

namespace {

// Width used when a conversion gives none, in characters.
constexpr int32_t default_width = 1000000;
// Widths in a format are clamped here so parsing them cannot overflow.
constexpr int32_t largest_width = 1000000000;
// Exponent digits saturate here; far beyond where any float is 0 or inf.
constexpr int64_t largest_exponent_digits = 100000;
// Decimal exponents are clamped to what the power table can express (the sum
// of its thirteen bits); beyond about 4932 long double is 0 or inf anyway.
constexpr int64_t largest_exponent = 8191;
// Once the mantissa passes this, further digits cannot change a float, so
// integer digits only raise the exponent and fraction digits are dropped.
// This keeps a very long digit string from overflowing the mantissa.
constexpr long double mantissa_limit = 1e30L;

// 10^(2^i) for i = 0..12, in extended precision.
constexpr long double powers_of_ten[] = {1e1L,   1e2L,   1e4L,   1e8L,    1e16L,   1e32L,  1e64L,
                                         1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};

// White space of the C locale.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Puts back a character that was read but not taken; the end is not a character.
void put_back(DataFile* f, int c) {
  if (c >= 0) data_ungetc(f, c);
}

// Consumes white space; returns the first other character (still unread) or -1.
int skip_space(DataFile* f) {
  int c = data_getc(f);
  while (is_space(c)) c = data_getc(f);
  put_back(f, c);
  return c;
}

// Reads an optionally signed decimal integer of at most width characters (the
// sign counts). Accumulates modulo 2^32 without an overflow check. False when
// no digit was taken.
bool read_int(DataFile* f, int32_t width, int32_t* out) {
  int32_t taken = 0;
  bool negative = false;
  int c = data_getc(f);
  if ((c == '-' || c == '+') && taken < width) {
    negative = c == '-';
    ++taken;
    c = data_getc(f);
  }
  uint32_t value = 0;
  bool any_digit = false;
  while (taken < width && is_digit(c)) {
    value = value * 10u + static_cast<uint32_t>(c - '0');
    any_digit = true;
    ++taken;
    c = data_getc(f);
  }
  put_back(f, c);
  if (negative) value = 0u - value;
  *out = static_cast<int32_t>(value);
  return any_digit;
}

// 10^n for 0 <= n <= largest_exponent, built from the bits of n.
long double power_of_ten(int64_t n) {
  long double p = 1.0L;
  for (int bit = 0; n != 0; ++bit, n >>= 1) {
    if (n & 1) p *= powers_of_ten[bit];
  }
  return p;
}

// Reads a decimal float (sign, digits with at most one point, optional
// exponent) of at most width characters. False when neither a digit nor the
// point was taken.
bool read_float(DataFile* f, int32_t width, float* out) {
  int32_t taken = 0;
  bool negative = false;
  int c = data_getc(f);
  if ((c == '-' || c == '+') && taken < width) {
    negative = c == '-';
    ++taken;
    c = data_getc(f);
  }
  long double mantissa = 0.0L;
  int64_t exponent = 0;  // decimal exponent the mantissa is scaled by
  bool any_taken = false;
  bool seen_point = false;
  while (taken < width && (is_digit(c) || (c == '.' && !seen_point))) {
    if (c == '.') {
      seen_point = true;
    } else if (mantissa < mantissa_limit) {
      mantissa = mantissa * 10.0L + static_cast<long double>(c - '0');
      if (seen_point) --exponent;
    } else if (!seen_point) {
      ++exponent;
    }
    any_taken = true;
    ++taken;
    c = data_getc(f);
  }
  if (any_taken && (c == 'e' || c == 'E') && taken < width) {
    ++taken;
    c = data_getc(f);
    bool exponent_negative = false;
    if ((c == '-' || c == '+') && taken < width) {
      exponent_negative = c == '-';
      ++taken;
      c = data_getc(f);
    }
    int64_t digits = 0;
    while (taken < width && is_digit(c)) {
      digits = digits * 10 + (c - '0');
      if (digits > largest_exponent_digits) digits = largest_exponent_digits;
      ++taken;
      c = data_getc(f);
    }
    exponent += exponent_negative ? -digits : digits;
  }
  put_back(f, c);
  if (!any_taken) return false;

  long double value = mantissa;
  if (value != 0.0L && exponent != 0) {
    int64_t magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude > largest_exponent) magnitude = largest_exponent;
    long double scale = power_of_ten(magnitude);
    value = exponent < 0 ? value / scale : value * scale;
  }
  if (negative) value = -value;
  // Out-of-range values become infinities explicitly rather than by conversion.
  if (value > FLT_MAX) {
    *out = FLT_MAX * 2.0f;
  } else if (value < -FLT_MAX) {
    *out = -FLT_MAX * 2.0f;
  } else {
    *out = static_cast<float>(value);
  }
  return true;
}

// Reads characters up to white space or the end, at most width of them, into
// dest (when not null) with a terminating zero. Returns the count taken; dest
// is left alone when that is 0.
int32_t read_word(DataFile* f, int32_t width, char* dest) {
  int32_t taken = 0;
  int c = data_getc(f);
  while (taken < width && c >= 0 && !is_space(c)) {
    if (dest) dest[taken] = static_cast<char>(c);
    ++taken;
    c = data_getc(f);
  }
  put_back(f, c);
  if (dest && taken > 0) dest[taken] = '\0';
  return taken;
}

// Parses the scanset that starts just after '[' into member; returns the
// format position after the closing ']', or nullptr when the set is not closed.
const char* parse_scanset(const char* p, bool member[256]) {
  bool inverted = *p == '^';
  if (inverted) ++p;
  // An inverted set starts full and has its listed characters taken out.
  const bool listed = !inverted;
  memset(member, inverted, 256 * sizeof(bool));
  bool first = true;
  while (*p != '\0' && (first || *p != ']')) {
    auto low = static_cast<unsigned char>(*p);
    if (p[1] == '-' && p[2] != ']' && p[2] != '\0') {
      auto high = static_cast<unsigned char>(p[2]);
      if (low <= high) {
        for (int c = low; c <= high; ++c) member[c] = listed;
      } else {
        // A reversed range is taken literally: its two ends and the '-'.
        member[low] = member[high] = member[static_cast<unsigned char>('-')] = listed;
      }
      p += 3;
    } else {
      member[low] = listed;
      ++p;
    }
    first = false;
  }
  if (*p != ']') return nullptr;
  return p + 1;
}

// Reads characters of the set, at most width, into dest (when not null) with a
// terminating zero. Returns the count taken; dest is left alone when that is 0.
int32_t read_scanset(DataFile* f, const bool member[256], int32_t width, char* dest) {
  int32_t taken = 0;
  int c = data_getc(f);
  while (taken < width && c >= 0 && member[c]) {
    if (dest) dest[taken] = static_cast<char>(c);
    ++taken;
    c = data_getc(f);
  }
  put_back(f, c);
  if (dest && taken > 0) dest[taken] = '\0';
  return taken;
}

// The result when the input ends where a conversion needed it.
int input_failure(int assigned) {
  return assigned == 0 ? -1 : assigned;
}

}  // namespace

int data_scanf(DataFile* f, const char* format, ...) {
  if (!f || !format) return -1;
  va_list args;
  va_start(args, format);
  int assigned = 0;
  int result = -2;  // -2 while the format is still being followed
  const char* p = format;
  while (*p != '\0' && result == -2) {
    if (is_space(static_cast<unsigned char>(*p))) {
      while (is_space(static_cast<unsigned char>(*p))) ++p;
      skip_space(f);
      continue;
    }
    if (*p != '%' || p[1] == '%') {
      // A literal; "%%" stands for one '%'.
      char literal = *p;
      p += *p == '%' ? 2 : 1;
      int c = data_getc(f);
      if (c != static_cast<unsigned char>(literal)) {
        put_back(f, c);
        result = -1;
      }
      continue;
    }

    ++p;
    bool suppress = *p == '*';
    if (suppress) ++p;
    int64_t given_width = 0;
    while (is_digit(static_cast<unsigned char>(*p))) {
      given_width = given_width * 10 + (*p - '0');
      if (given_width > largest_width) given_width = largest_width;
      ++p;
    }
    int32_t width = given_width == 0 ? default_width : static_cast<int32_t>(given_width);
    char letter = *p;
    if (letter == '\0') {
      result = assigned;  // a format ending inside a conversion
      break;
    }
    ++p;

    if (letter == 'd' || letter == 'f' || letter == 's') {
      if (skip_space(f) < 0) {
        result = input_failure(assigned);
        break;
      }
    }
    switch (letter) {
      case 'd': {
        int32_t value = 0;
        if (!read_int(f, width, &value)) {
          result = assigned;
        } else if (!suppress) {
          *va_arg(args, int32_t*) = value;
          ++assigned;
        }
        break;
      }
      case 'f': {
        float value = 0.0f;
        if (!read_float(f, width, &value)) {
          result = assigned;
        } else if (!suppress) {
          *va_arg(args, float*) = value;
          ++assigned;
        }
        break;
      }
      case 's': {
        char* dest = suppress ? nullptr : va_arg(args, char*);
        // White space was skipped and the end was not reached, so one
        // character at least is taken.
        read_word(f, width, dest);
        if (!suppress) ++assigned;
        break;
      }
      case '[': {
        bool member[256];
        const char* after = parse_scanset(p, member);
        if (!after) {
          result = assigned;  // an unterminated set
          break;
        }
        p = after;
        char* dest = suppress ? nullptr : va_arg(args, char*);
        int c = data_getc(f);
        put_back(f, c);
        if (c < 0) {
          result = input_failure(assigned);
        } else if (read_scanset(f, member, width, dest) == 0) {
          result = assigned;
        } else if (suppress) {
          result = assigned;  // a suppressed set ends the call
        } else {
          ++assigned;
        }
        break;
      }
      default:
        result = assigned;  // an unknown conversion
        break;
    }
  }
  va_end(args);
  return result == -2 ? assigned : result;
}
