// The one allocator that must succeed, and the shared string table.
#include <cstdlib>
#include <cstring>
#include <new>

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

// A growable array searched linearly: the strings interned (key, axis and
// device names) are few.
const char** interned = nullptr;
size_t interned_count = 0;
size_t interned_capacity = 0;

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
  for (size_t i = 0; i < interned_count; i++) {
    if (strcmp(interned[i], text) == 0) return interned[i];
  }
  if (interned_count == interned_capacity) {
    interned_capacity = interned_capacity ? interned_capacity * 2 : 16;
    interned = static_cast<const char**>(xrealloc(interned, interned_capacity * sizeof *interned));
  }
  size_t len = strlen(text) + 1;
  char* copy = static_cast<char*>(xmalloc(len));
  memcpy(copy, text, len);
  interned[interned_count++] = copy;
  return copy;
}
