// The track editor's own file for a generated track: one gradient that
// follows the start straight from behind the gate to where it meets the lap,
// so the editor opens with a ramp ready to reshape.
#include <cstdio>
#include <string>

#include "track/track.h"
#include "venue.h"

namespace {

constexpr float point_spacing = 40;  // feet between the gradient's points

}  // namespace

ContentFile venue_edinfo_file(const VenueBuild& r) {
  const TrackPath& start = r.start;
  std::string text;
  if (start.points.size() >= 2 && start.length > 0) {
    const Terrain& t = r.terrain;
    PathPoint first = path_at(start, 0), last = path_at(start, start.length);
    char line[160];
    snprintf(line, sizeof line, "add_gradient %f %f %f %f\n", terrain_height(&t, first.x, first.z),
             terrain_height(&t, last.x, last.z), first.half_width, 0.0f);
    text += line;
    int count = static_cast<int>(start.length / point_spacing) + 1;
    for (int k = 0; k <= count; ++k) {
      PathPoint p = path_at(start, start.length * k / count);
      // Curved through its points, the last one ends the line.
      snprintf(line, sizeof line, "add_point %d %f %f\n", k < count ? 1 : 0, p.x, p.z);
      text += line;
    }
  }
  return {std::string(r.venue->dir) + "/edinfo", text};
}
