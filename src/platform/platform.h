// The platform layer: log, options, name aliases, clock and sleep, and the
// porting contract that each backend (SDL for the game, null for headless
// programs and tests) provides. Only platform/ includes system UI headers.
#pragma once

#include <cstdint>

// ---- Log (every entry is prefixed with the time since the clock's origin) ----

// Writes one time-stamped entry to the log file; opens the log on first call.
void log_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Logs "Error: <text>\n".
void platform_error(const char* text);
// Closes the log file and forgets that it was opened (for tests; exit closes it too).
void log_close();
// Diagnostic detail written to the log: 0 none, 1 "--debug", 2 "--super-debug".
extern int debug_level;

// ---- Options from the environment variable KWIL_OPTIONS ----

// The value of [name:yes|on|no|off]; the default when absent or unreadable.
bool option_bool(const char* name, bool def);
// The decimal integer of [name:N...]; the default when absent or unreadable.
int option_int(const char* name, int def);
// Forgets the option string so the next lookup reads the environment again (for tests).
void options_reset();

// ---- Name aliases and loose comparison ----

// Adds name -> target; false (with a log line) when name already has an alias.
bool alias_add(const char* name, const char* target);
// The alias target of name, or name itself. Follows one alias, not chains.
const char* alias_lookup(const char* name);
// Orders names ignoring letter case, with white space and '_' counting as a space.
int name_compare_loose(const char* a, const char* b);

// ---- Clock and sleep ----

struct TimeValue {
  int64_t seconds;
  int64_t microseconds;  // 0..999999, whole milliseconds × 1000
};

// The monotonic millisecond clock, split into seconds and microseconds.
TimeValue time_now();
// The same clock as one double, in seconds.
double time_seconds();
// A monotonic clock with nanosecond resolution, in seconds (for measuring work).
double time_precise();
// Sleeps at least the given duration; returns the overshoot in microseconds.
int64_t sleep_for(int64_t seconds, int64_t microseconds);

// ---- Shell ----

// Asks the desktop to open a folder (xdg-open); false when it could not be started.
bool platform_open_folder(const char* path);

// ---- Porting contract: one implementation per backend ----

// Shows a modal message; without a display the text goes to standard error.
void platform_message_box(const char* caption, const char* text);
// Closes the audio output and the window if open (before a fatal exit).
void platform_close_all();

// ---- Message log: the one channel for short notices ----

constexpr int message_log_lines = 1000;
constexpr int message_line_length = 128;  // 127 characters and a terminator
constexpr int messages_visible_max = 5;

// Writes text to the log (adding a line feed when missing) and to the
// on-screen message ring (cut to 127 characters); it stays visible at least 2 s.
void show_message(const char* text);
// printf-style show_message.
void show_messagef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Drops one visible line when the fade time has passed (once per frame).
void messages_expire();
// The clock that times the message area, in seconds (the game's playing time).
void messages_set_clock(double (*clock)());
// The n-th newest line (0 = newest), or "" when there is none.
const char* message_recent(int n);
// Number of lines now visible (0..5).
int messages_visible();
// Empties the ring.
void messages_clear();
