// The message ring: notices, chat and console output shown in the message area.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// A fixed ring of message_log_lines lines, each cut to message_line_length - 1 characters.
char lines[message_log_lines][message_line_length];
int write_index = 0;
int visible = 0;
double fade_time = 0;

double no_clock() { return 0; }
// The default clock always returns 0, so until messages_set_clock is called the fade time is never
// passed and lines never expire.
double (*message_clock)() = no_clock;

}  // namespace

void show_message(const char* text) {
  size_t len = strlen(text);
  if (len > 0 && text[len - 1] == '\n') {
    log_printf("%s", text);
  } else {
    log_printf("%s\n", text);
  }
  snprintf(lines[write_index], message_line_length, "%s", text);
  write_index = (write_index + 1) % message_log_lines;
  if (visible < messages_visible_max) visible++;
  // Each new message restarts a 2-second timer.
  fade_time = message_clock() + 2.0;
}

void show_messagef(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  show_message(text);
}

void messages_expire() {
  double now = message_clock();
  // One line leaves per expiry, and each following line waits another 5 seconds.
  if (now > fade_time && visible > 0) {
    visible--;
    fade_time = now + 5.0;
  }
}

void messages_set_clock(double (*clock)()) { message_clock = clock ? clock : no_clock; }

const char* message_recent(int n) {
  if (n < 0 || n >= message_log_lines) return "";
  // n = 0 is the newest line; adding 2 * message_log_lines keeps the modulo non-negative, so
  // write_index 0 and n 0 read the last slot.
  return lines[(write_index - 1 - n + 2 * message_log_lines) % message_log_lines];
}

int messages_visible() { return visible; }

void messages_clear() {
  memset(lines, 0, sizeof lines);
  write_index = 0;
  visible = 0;
  fade_time = 0;
}
