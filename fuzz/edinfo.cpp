// Fuzzes the editor's edinfo reader, then writes what it read and reads that
// back: the gradients must survive the round trip.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "editor/editor.h"
#include "files/files.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_temp_root();
  fuzz_serve("@tracks/fuzz/edinfo", bytes, n);
  EditorState e;
  DataFile* f = data_open("@tracks/fuzz/edinfo", "rb");
  if (!f) abort();
  edinfo_read(&e, f);
  data_close(f);
  for (const Gradient& g : e.gradients) {
    for (float p : g.params)
      if (!std::isfinite(p)) abort();
    for (const GradientPoint& p : g.points)
      if (!std::isfinite(p.x) || !std::isfinite(p.z)) abort();
  }
  data_memory_remove("@tracks/fuzz/edinfo");
  if (!edinfo_write(&e, "tracks/fuzz")) abort();
  EditorState back;
  f = data_open("@tracks/fuzz/edinfo", "rb");
  if (!f) abort();
  edinfo_read(&back, f);
  data_close(f);
  if (back.gradients.size() != e.gradients.size()) abort();
  for (size_t i = 0; i < e.gradients.size(); ++i)
    if (back.gradients[i].points.size() != e.gradients[i].points.size()) abort();
  return 0;
}
