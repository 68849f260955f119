// Control scripts: a rider's control values over time, read from a text file,
// so races can drive a human slot without a window (dunerig-sim and tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Bike;
struct DataFile;

enum ScriptControl {
  script_throttle,
  script_front_brake,
  script_rear_brake,
  script_clutch,
  script_steer,
  script_lean,
  script_sit,
  script_back_up,
  script_shift,
  script_control_count,
};

struct ScriptStep {
  int64_t tick;  // race ticks since the load
  ScriptControl control;
  float value;
};

struct Script {
  std::vector<ScriptStep> steps;  // in file order, ticks never decreasing
  size_t next = 0;                // first step not yet applied
  float values[script_control_count] = {};
};

// Reads "TICK NAME=VALUE ..." lines; false with a message naming the line on error.
bool script_read(DataFile* f, Script* script, std::string* error);
// Opens and reads a script file.
bool script_load(const char* path, Script* script, std::string* error);
// Applies every step due at tick, then sets the bike's controls.
void script_apply(Script* script, Bike* bike, int64_t tick);
