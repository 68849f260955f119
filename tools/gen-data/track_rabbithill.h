// The default track "rabbithill" inside the data generator: its layout (the
// lap and the start straight as sampled paths), its ground and the pieces
// that write its files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gen_data.h"
#include "track/track.h"

// Surface types, in tileinfo order.
enum RabbitSurface : uint8_t {
  surface_grass,
  surface_hardpack,
  surface_dirt,
  surface_mud,
  surface_sand,
  surface_count
};

// One point of a sampled path. Feet; lateral offsets are positive on the
// side the path turns toward when its curvature is positive.
struct PathPoint {
  float x = 0, z = 0;
  float u = 0;            // arc length from the path's first point
  float tx = 1, tz = 0;   // unit tangent
  float curvature = 0;    // 1/ft, smoothed
  float half_width = 13;  // feet
  float base = 0;         // height of the riding surface before features
  float profile = 0;      // jumps, whoops and rollers above the base
  float berm = 0;         // berm height at the outer edge
  uint8_t surface = surface_hardpack;
};

struct TrackPath {
  std::vector<PathPoint> points;
  bool closed = false;
  float length = 0;
};

// A jump or bump run along the lap: its start (arc length, feet) and name.
struct LapFeature {
  float start, end;
  const char* name;
  float height;  // highest point above the base, feet
};

// Where a position lies relative to the nearest path.
struct TrackPlace {
  int path = -1;  // 0 the lap, 1 the start straight, -1 far from both
  float u = 0;    // arc length along that path
  float lateral = 0;
  float distance = 1e9f;
  PathPoint point;  // the path's values at u
};

struct RabbitHill {
  TrackPath lap;
  TrackPath start;      // from behind the gate to the merge with the lap
  float gate_line = 0;  // arc length of the start gate line on the start path
  float finish_u = 0;   // lap arc length of the finish line
  std::vector<LapFeature> features;
  Terrain terrain;                 // heights, shading, shadows and tile map as written
  std::vector<uint16_t> samples;   // the stored height samples
  std::vector<TrackPlace> places;  // per height sample, the nearest path
};

// The paths, their features, widths, base heights and surfaces.
void rabbithill_layout_build(RabbitHill* r);
// Interpolated path values at arc length u (wrapped on a closed path).
PathPoint path_at(const TrackPath& path, float u);
// The two paths, indexed as TrackPlace::path.
inline const TrackPath& track_path(const RabbitHill& r, int path) {
  return path == 0 ? r.lap : r.start;
}
// Calls visit(path, k, a, b) for every segment from point k (a) to the next (b).
template <typename Visit>
void track_segments_visit(const RabbitHill& r, Visit visit) {
  for (int q = 0; q < 2; q++) {
    const TrackPath& path = track_path(r, q);
    int n = static_cast<int>(path.points.size());
    for (int k = 0; k < n - (path.closed ? 0 : 1); k++)
      visit(q, k, path.points[k], path.points[(k + 1) % n]);
  }
}
// The fraction 0..1 along segment a-b of its point nearest to (x, z); the
// squared distance to it in *distance2.
float segment_nearest(const PathPoint& a, const PathPoint& b, float x, float z, float* distance2);
// The place of (x, z) seen from fraction t along segment k of a path.
TrackPlace place_on_segment(const RabbitHill& r, int path, int k, float t, float x, float z);
// The nearest path to (x, z) within reach of the track's influence.
TrackPlace track_place(const RabbitHill& r, float x, float z);
// The ground before the track is cut into it, feet.
float rabbithill_field_height(const RabbitHill& r, float x, float z);

// Heights (quantised as stored), tile map, shadows and baked shading; the
// global lighting must hold the track's lighting.
void rabbithill_ground_build(RabbitHill* r);
// terrain.hf, shadingx2.ppm, shadows.pgm and tilemap, gzip-compressed.
std::vector<ContentFile> rabbithill_ground_files(const RabbitHill& r);
// timing_gates, statues, billboards, flaggers and decals.
std::vector<ContentFile> rabbithill_object_files(const RabbitHill& r);
// The ground, object, sky and flare pictures of the track directory.
std::vector<ContentFile> rabbithill_texture_files();
// The three racing-lines files, read from the sources' lines folder.
std::vector<ContentFile> rabbithill_line_files();
// The lap drawn white on transparent, 256 × 256.
ContentFile rabbithill_map_file(const RabbitHill& r);
