// Fuzzes the control script reader.
#include "core/script.h"

#include <cstdint>
#include <string>

#include "files/files.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  std::string path = fuzz_temp_root() + "/script";
  fuzz_serve(path, bytes, n);
  DataFile* f = data_open(path.c_str(), "rb");
  // A file that does not open ends the input without a failure.
  if (!f) return 0;
  Script script;
  std::string error;
  bool ok = script_read(f, &script, &error);
  data_close(f);
  if (ok) {
    // Ticks must never decrease from step to step; equal ticks pass, so 3, 3, 5 is accepted.
    for (size_t i = 1; i < script.steps.size(); i++) {
      if (script.steps[i].tick < script.steps[i - 1].tick) __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();  // a rejected script always says why
  }
  return 0;
}
