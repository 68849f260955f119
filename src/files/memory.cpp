// The one allocator that must succeed, and the shared string table.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

#include "files/files.h"
#include "platform/platform.h"

namespace {

[[noreturn]] void out_of_memory() {
  platform_close_all();
  platform_message_box("Error", "Out of virtual memory");
  exit(1);
}

// Memory that C++ allocates with new takes the same way out as xmalloc,
// instead of an uncaught exception's abort.
void new_failed() {
  out_of_memory();
}
const bool new_handler_installed = [] {
  std::set_new_handler(new_failed);
  return true;
}();

// The interned copies by their text. Key, axis and device names are few in
// a game, but every settings file read adds its binding texts, and reading
// many (as a fuzzer does) made a linear search the reader's largest cost.
// The set and the copies live for the run.
std::unordered_set<std::string_view>& interned() {
  static auto* set = new std::unordered_set<std::string_view>;
  return *set;
}

}  // namespace

void* xmalloc(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) out_of_memory();
  return p;
}

void* xrealloc(void* p, size_t size) {
  void* q = realloc(p, size ? size : 1);
  if (!q) out_of_memory();
  return q;
}

const char* intern_string(const char* text) {
  std::unordered_set<std::string_view>& set = interned();
  if (auto found = set.find(text); found != set.end()) return found->data();
  size_t len = strlen(text);
  char* copy = static_cast<char*>(xmalloc(len + 1));
  memcpy(copy, text, len + 1);
  set.insert(std::string_view(copy, len));
  return copy;
}
