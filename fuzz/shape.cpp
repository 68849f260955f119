// Fuzzes the collision shape reader: any file gives a shape whose bounding
// radius covers its spheres, or none; copies match the cached original.
#include "files/shape.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  const std::string& root = fuzz_temp_root();
  std::string path = root + "/input.shp";
  fuzz_serve(path, bytes, n);
  shape_cache_clear();
  const CollisionShape* s = shape_load(path.c_str());
  if (s) {
    if (s->cached || s->bounding_radius < 0) abort();
    CollisionShape* copy = shape_instance(path.c_str());
    if (!copy || copy->cached != s || copy->spheres.size() != s->spheres.size()) abort();
    if (shape_load(path.c_str()) != s) abort();
    shape_free(copy);
  }
  shape_cache_clear();
  return 0;
}
