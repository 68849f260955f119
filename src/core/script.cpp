// Control scripts for riders without input devices.
#include "core/script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "files/files.h"

namespace {

// Index c is cast to ScriptControl, so this order must match the enum.
const char* const control_names[script_control_count] = {
    "throttle", "front_brake", "rear_brake", "clutch", "steer", "lean", "sit", "back_up", "shift"};

// Keeps ticks far from overflow while allowing any real race length.
constexpr int64_t max_script_tick = int64_t{1} << 40;  // far beyond any race
constexpr size_t max_script_steps = 1000000;

// Always returns false, so a parse error is reported and returned in one statement.
bool fail(std::string* error, int line, const char* what) {
  char text[160];
  snprintf(text, sizeof text, "script line %d: %s", line, what);
  *error = text;
  return false;
}

}  // namespace

bool script_read(DataFile* f, Script* script, std::string* error) {
  script->steps.clear();
  script->next = 0;
  char buf[1024];
  int line = 0;
  int64_t last_tick = 0;
  while (data_gets(f, buf, sizeof buf)) {
    line++;
    size_t len = strlen(buf);
    // A full buffer that does not end in a newline means the line did not fit.
    if (len == sizeof buf - 1 && buf[len - 1] != '\n') return fail(error, line, "line too long");
    char* p = buf;
    while (*p == ' ' || *p == '\t') p++;
    // Comment lines starting with '#' and blank lines are skipped but still counted, so error
    // messages keep the file's line numbers.
    if (*p == '#' || *p == '\n' || *p == '\r' || *p == 0) continue;
    char* end;
    long long tick = strtoll(p, &end, 10);
    if (end == p || tick < 0 || tick > max_script_tick) return fail(error, line, "bad tick");
    // Equal ticks are allowed, so several lines may set controls at the same tick.
    if (tick < last_tick) return fail(error, line, "ticks go backwards");
    last_tick = tick;
    p = end;
    int pairs = 0;
    for (;;) {
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
      if (!*p) break;
      char* eq = strchr(p, '=');
      if (!eq) return fail(error, line, "expected NAME=VALUE");
      int control = -1;
      for (int c = 0; c < script_control_count; c++) {
        size_t n = strlen(control_names[c]);
        // The length check makes the name match only in full, so a name that merely starts with a
        // control's name is not taken for it.
        if (static_cast<size_t>(eq - p) == n && strncmp(p, control_names[c], n) == 0) control = c;
      }
      if (control < 0) return fail(error, line, "unknown control");
      float value = strtof(eq + 1, &end);
      // strtof stops at the first character after the number, and the loop then skips the
      // whitespace before the next pair; NaN and infinity are rejected.
      if (end == eq + 1 || !std::isfinite(value)) return fail(error, line, "bad value");
      if (script->steps.size() >= max_script_steps) return fail(error, line, "too many steps");
      script->steps.push_back({tick, static_cast<ScriptControl>(control), value});
      pairs++;
      p = end;
    }
    // A tick must set at least one control.
    if (pairs == 0) return fail(error, line, "no controls");
  }
  return true;
}

bool script_load(const char* path, Script* script, std::string* error) {
  DataFile* f = data_open(path, "rb");
  if (!f) {
    *error = std::string("Can't open script '") + path + "'";
    return false;
  }
  bool ok = script_read(f, script, error);
  data_close(f);
  return ok;
}

void script_apply(Script* script, Bike* bike, int64_t tick) {
  // Every step due by this tick is applied in file order, so at the same tick a later step
  // overrides an earlier one. Values that no step changes keep their last setting across calls.
  while (script->next < script->steps.size() && script->steps[script->next].tick <= tick) {
    const ScriptStep& s = script->steps[script->next++];
    script->values[s.control] = s.value;
  }
  const float* v = script->values;
  set_throttle(bike, v[script_throttle]);
  set_front_brake(bike, v[script_front_brake]);
  set_rear_brake(bike, v[script_rear_brake]);
  set_clutch(bike, v[script_clutch]);
  set_steer(bike, v[script_steer]);
  set_lean(bike, v[script_lean]);
  set_sit(bike, v[script_sit]);
  set_back_up(bike, v[script_back_up]);
  float sh = v[script_shift];
  // Shift is read as three states: 0.7 gives up, -0.7 gives down, and -0.3 gives no shift.
  shift(bike, sh > 0.5f ? 1 : sh < -0.5f ? -1 : 0);
}
