// The log file: opened on the first entry, every entry time-stamped and flushed.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

int debug_level = 0;

namespace {

FILE* log_file = nullptr;
bool log_tried = false;
const char* const kLogfilePrefix = "KWIL_LOGFILE=";

// Opens the log named by the environment, or by the first message when it
// begins with "KWIL_LOGFILE=". Returns true when the message itself named the
// file and so must not be written.
bool log_open(const char* first_text) {
  log_tried = true;
  const char* env = getenv("KWIL_LOGFILE");
  bool names_file = strncmp(first_text, kLogfilePrefix, strlen(kLogfilePrefix)) == 0;
  std::string name;
  if (env) {
    name = env;
  } else if (names_file) {
    name = first_text + strlen(kLogfilePrefix);
  } else {
    return false;
  }
  const char* mode = "w";
  if (name.rfind(">>", 0) == 0) {
    name.erase(0, 2);
    mode = "a";
  } else if (name.rfind(">", 0) == 0) {
    name.erase(0, 1);
  }
  log_file = fopen(name.c_str(), mode);
  if (log_file) {
    fprintf(log_file, "Logfile \"%s\" opened\n", name.c_str());
    fprintf(log_file, "KWIL 0.31\n");
    fflush(log_file);
  }
  return names_file;
}

}  // namespace

void log_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (!log_tried) {
    // The opening message may itself be the file name; format it first.
    char first[1024];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(first, sizeof first, fmt, copy);
    va_end(copy);
    if (log_open(first)) {
      va_end(args);
      return;
    }
  }
  if (!log_file) {
    va_end(args);
    return;
  }
  // One formatted write per entry so entries from several threads stay whole.
  char text[4096];
  int64_t ms = static_cast<int64_t>(time_seconds() * 1000.0);
  int prefix = snprintf(text, sizeof text, "[%d:%02d:%02d.%02d] ", static_cast<int>(ms / 3600000),
                        static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                        static_cast<int>(ms / 10 % 100));
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(text + prefix, sizeof text - prefix, fmt, args);
  va_end(args);
  if (length < 0) length = 0;
  size_t size = static_cast<size_t>(prefix + length);
  if (size < sizeof text) {
    fwrite(text, 1, size, log_file);
  } else {
    // Too long for the stack buffer: format the entry again into one that fits.
    std::string whole(text, prefix);
    whole.resize(size + 1);
    vsnprintf(whole.data() + prefix, length + 1, fmt, again);
    fwrite(whole.data(), 1, size, log_file);
  }
  va_end(again);
  fflush(log_file);
}

void platform_error(const char* text) {
  log_printf("Error: %s\n", text);
}

void log_close() {
  if (log_file) fclose(log_file);
  log_file = nullptr;
  log_tried = false;
}
