// Collision shapes: sets of spheres read from ".shp" files, cached by name,
// with private copies for the bikes and statues that move or scale them.
#pragma once

#include <string>
#include <vector>

struct ShapeSphere {
  float x, y, z;  // centre in the owning body's frame, feet
  float radius;   // feet
  float friction;
  float stiffness;
  float damping;
};

struct CollisionShape {
  std::string name;                   // the name it was requested under
  std::vector<ShapeSphere> spheres;   // in file order
  const CollisionShape* cached;       // for a private copy: the cached original
  float bounding_radius;              // max over spheres of |centre| + radius, feet
};

// The shared cached shape for a data name, or nullptr. Cached shapes live
// until the program ends; a file that failed is tried again next time.
const CollisionShape* shape_load(const char* name);
// A private copy of the shape, owned by the caller (free with shape_free), or nullptr.
CollisionShape* shape_instance(const char* name);
// Frees a private copy. Accepts nullptr.
void shape_free(CollisionShape* shape);
// Empties the cache (for tests and reloading data).
void shape_cache_clear();
