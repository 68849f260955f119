// The fence round a venue's field: panels end to end along all four sides,
// set in from the edge, so that a bike that leaves the track in any direction
// is stopped before it runs off the ground. The panels follow the edge and
// are placed wherever the venue's layout puts its lap; a lap that came too
// close to the edge for a fence is reported, as the field would then be open.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fence.h"
#include "venue.h"

namespace {

constexpr float pi = 3.14159265f;

// Clear of every track surface by at least this many feet, or a rider
// running wide out of a turn could meet the fence.
constexpr float track_clearance = 20;

}  // namespace

std::string venue_boundary_statues(const VenueBuild& r) {
  const float extent = r.terrain.extent;
  const float lo = fence_inset, hi = extent - fence_inset;
  const int count = static_cast<int>(std::ceil((hi - lo) / fence_length));
  const float step = (hi - lo) / count;  // at most a panel: neighbours meet or overlap
  std::string text;
  int close = 0;
  float nearest = 1e9f;  // feet from the fence to the nearest track edge
  // Side 0 runs along x at z = lo, 1 along z at x = hi, 2 along x at z = hi,
  // 3 along z at x = lo; the corners are where the sides' end panels meet.
  for (int side = 0; side < 4; side++)
    for (int k = 0; k < count; k++) {
      float along = lo + step * (k + 0.5f);
      bool along_x = side % 2 == 0;
      float fixed = side == 0 || side == 3 ? lo : hi;
      float x = along_x ? along : fixed, z = along_x ? fixed : along;
      // Statue angle standing the panel's x axis along its side.
      float angle = along_x ? -4 * pi : -pi / 2 - 4 * pi;
      // The panel's ends and middle against the track's edges.
      bool near = false;
      for (float end : {-0.5f, 0.0f, 0.5f}) {
        float ex = along_x ? x + end * step : x, ez = along_x ? z : z + end * step;
        TrackPlace p = track_place(r, ex, ez);
        float gap = p.path >= 0 ? p.distance - p.point.half_width : 1e9f;
        nearest = std::min(nearest, gap);
        near = near || gap < track_clearance;
      }
      close += near;
      // The panel stands on the ground at its middle; sunk by as much as the
      // ground falls away under it, it leaves no gap for a wheel beneath.
      float middle = terrain_height(&r.terrain, x, z), lowest = middle;
      for (int j = 0; j <= 12; j++) {
        float s = (j / 12.0f - 0.5f) * fence_length;
        lowest =
            std::min(lowest, terrain_height(&r.terrain, along_x ? x + s : x, along_x ? z : z + s));
      }
      char line[160];
      snprintf(line, sizeof line, "[ %.2f %.2f %.2f ] %.4f @fence.jm @fence.png @fence.shp\n", x,
               lowest - middle, z, angle);
      text += line;
    }
  if (close > 0)
    fprintf(stderr, "gen-data: warning: %d fence panels of %s stand near the track (%.0f ft)\n",
            close, r.venue->dir, nearest);
  return text;
}
