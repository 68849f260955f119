// Collision shapes: sphere sets read from ".shp" text files, kept in a cache
// by name for the whole run, with private copies for bikes and statues.
#include "files/shape.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "files/files.h"

namespace {

// Every shape loaded so far; unique_ptr keeps the addresses handed out stable.
std::vector<std::unique_ptr<CollisionShape>> shape_cache;

// Reads the sphere count and the spheres. False on any parse failure or a
// negative count. The list grows as spheres are read, so a huge announced
// count costs nothing until the spheres are actually there.
bool shape_read(DataFile* f, CollisionShape* shape) {
  int32_t count = 0;
  if (data_scanf(f, "%d", &count) != 1 || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    ShapeSphere s;
    if (data_scanf(f, "%f", &s.x) != 1 || data_scanf(f, "%f", &s.y) != 1 ||
        data_scanf(f, "%f", &s.z) != 1)
      return false;
    if (data_scanf(f, "%f %f %f %f", &s.radius, &s.friction, &s.stiffness, &s.damping) != 4)
      return false;
    shape->spheres.push_back(s);
  }
  return true;
}

float shape_bounding_radius(const CollisionShape& shape) {
  float r = 0;
  for (const ShapeSphere& s : shape.spheres) {
    float reach = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) + s.radius;
    if (reach > r) r = reach;
  }
  return r;
}

}  // namespace

const CollisionShape* shape_load(const char* name) {
  if (!name) return nullptr;
  for (const auto& cached : shape_cache)
    if (cached->name == name) return cached.get();

  DataFile* f = data_open(name, "rb");
  if (!f) return nullptr;
  auto shape = std::make_unique<CollisionShape>();
  shape->name = name;
  shape->cached = nullptr;
  bool ok = shape_read(f, shape.get());
  data_close(f);
  if (!ok) return nullptr;  // not remembered: the next request tries again
  shape->bounding_radius = shape_bounding_radius(*shape);
  shape_cache.push_back(std::move(shape));
  return shape_cache.back().get();
}

CollisionShape* shape_instance(const char* name) {
  const CollisionShape* cached = shape_load(name);
  if (!cached) return nullptr;
  CollisionShape* copy = new CollisionShape(*cached);
  copy->cached = cached;
  return copy;
}

void shape_free(CollisionShape* shape) {
  delete shape;
}

void shape_cache_clear() {
  shape_cache.clear();
}
