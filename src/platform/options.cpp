// The option string from KWIL_OPTIONS, name aliases and loose name comparison.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace {

// The environment is read once, on first use; options_reset makes the next lookup read it again.
bool options_read = false;
std::string options_text;

// The text after "[name:" in the option string, or nullptr when absent.
const char* option_find(const char* name) {
  if (!options_read) {
    const char* env = getenv("KWIL_OPTIONS");
    options_text = env ? env : "";
    options_read = true;
  }
  std::string key = "[";
  // At most 60 characters of the name are searched for.
  key.append(name, strnlen(name, 60));
  key += ":";
  size_t at = options_text.find(key);
  if (at == std::string::npos) return nullptr;
  // Points into options_text, so the pointer is valid only until options_reset clears it.
  return options_text.c_str() + at + key.size();
}

std::vector<std::pair<std::string, std::string>> aliases;

int loose_char(int c) {
  // Underscores and white space count as spaces, so "left_ctrl" loosely matches "Left Ctrl".
  if (c == '_' || isspace(c)) return ' ';
  return tolower(c);
}

}  // namespace

bool option_bool(const char* name, bool def) {
  const char* v = option_find(name);
  if (!v) return def;
  // The word must be followed at once by "]"; "[x:yes]" is true, "[x:yess]" is logged and gives
  // def.
  if (strncmp(v, "yes]", 4) == 0 || strncmp(v, "on]", 3) == 0) return true;
  if (strncmp(v, "no]", 3) == 0 || strncmp(v, "off]", 4) == 0) return false;
  log_printf("unrecognized setting for %s\n", name);
  return def;
}

int option_int(const char* name, int def) {
  const char* v = option_find(name);
  if (!v) return def;
  const char* p = v;
  // An optional sign must be followed by a digit; strtol then reads from v including the sign and
  // ignores what follows, so "[w:12px]" gives 12.
  if (*p == '-' || *p == '+') p++;
  if (!isdigit(static_cast<unsigned char>(*p))) {
    log_printf("unrecognized setting for %s\n", name);
    return def;
  }
  // Values beyond the range of int stop at its ends rather than wrapping.
  long value = strtol(v, nullptr, 10);
  // Matters where long is wider than int.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void options_reset() {
  options_read = false;
  options_text.clear();
}

bool alias_add(const char* name, const char* target) {
  // The first alias for a name is kept; a second is logged and refused.
  for (const auto& a : aliases) {
    if (a.first == name) {
      log_printf("Second alias for '%s' ('%s') ignored\n", name, target);
      return false;
    }
  }
  try {
    aliases.emplace_back(name, target);
  } catch (const std::bad_alloc&) {
    log_printf("Can't alias %s to %s -- out of memory\n", name, target);
    return false;
  }
  return true;
}

const char* alias_lookup(const char* name) {
  for (const auto& a : aliases) {
    if (a.first == name) return a.second.c_str();
  }
  // A name with no alias is returned unchanged.
  return name;
}

int name_compare_loose(const char* a, const char* b) {
  for (;; a++, b++) {
    int ca = loose_char(static_cast<unsigned char>(*a));
    int cb = loose_char(static_cast<unsigned char>(*b));
    // Stops at the first folded difference or when both strings end, returning a strcmp-style
    // sign.
    if (ca != cb || ca == 0) return ca - cb;
  }
}
