// The generator's tracks ("venues"): what sets one apart (its lap, jumps,
// field, surfaces, light and scenery) as a Venue, and the shared machinery
// that turns a Venue into a whole track directory: the sampled paths, the
// ground cut along them, the objects and pictures, and the shipped lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gen_data.h"
#include "track/track.h"
#include "track_layout.h"

// ---- Jumps and bumps along a lap ----

// A jump as a polyline of (run, height) corners, feet from its start.
struct Profile {
  std::vector<std::pair<float, float>> corners;
  // Appends a slope reaching height h at angle a (degrees) from the last corner.
  void slope_to(float h, float a);
  void flat(float run);
  float length() const { return corners.back().first; }
  float top() const;
  float at(float run) const;
};

Profile table_top(float height, float face, float top, float landing);
// Take-off ramp, a gap, then a landing ramp (rising at `back` degrees from
// the gap): cleared in one jump or cased.
Profile double_jump(float height, float face, float gap, float landing, float back = 35);
// `count` take-off and landing ramps back to back, each `gap` feet apart at
// the foot: doubles (2) and triples (3) of a rhythm section.
Profile rhythm_jumps(int count, float height, float face, float gap, float landing);

struct PlacedJump {
  float start;
  const char* name;
  Profile profile;
};

// A run of `count` smooth bumps (sin²), `period` feet apart.
struct BumpRun {
  float start;
  const char* name;
  int count;
  float period, height;
};

// ---- Paths ----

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
  uint8_t surface = 0;    // index into the venue's surfaces
};

struct TrackPath {
  std::vector<PathPoint> points;
  bool closed = false;
  float length = 0;
};

// A jump or bump run along the lap: where it starts and ends (arc length,
// feet), its name and its highest point above the base (feet).
struct LapFeature {
  float start, end;
  const char* name;
  float height;
};

// Where a position lies relative to the nearest path.
struct TrackPlace {
  int path = -1;  // 0 the lap, 1 the start straight, -1 far from both
  float u = 0;    // arc length along that path
  float lateral = 0;
  float distance = 1e9f;
  PathPoint point;  // the path's values at u
};

// ---- What sets a venue apart ----

// How a ground texture is painted.
enum GroundLook : uint8_t {
  look_grass,
  look_hardpack,
  look_dirt,
  look_mud,
  look_sand,
  look_deep_sand,      // churned, rutted sand
  look_dune_grass,     // sand with tufts of grass
  look_clay,           // rolled stadium clay
  look_loose_clay,     // the loose top of a stadium berm
  look_stadium_floor,  // the concrete floor around a stadium course
  look_seats           // rows of stadium seats
};

// A surface type, in tileinfo order: its texture's base name, how it is
// painted, and the tint the baked shading gives the ground under it.
struct VenueSurface {
  const char* name;
  GroundLook look;
  float tint[3];
};

// A scenery picture standing on billboards (trees, bushes, stands).
enum SceneryLook : uint8_t {
  scenery_pine,
  scenery_oak,
  scenery_birch,
  scenery_bush,
  scenery_dune_grass,
  scenery_dry_bush,
  scenery_palm,
  scenery_flood_light,
};

// How a scenery picture stands: its picture's base name, its height range
// (feet), width over height range and how far it stands off the ground.
struct SceneryStyle {
  const char* name;
  float size[2], aspect[2];
  float lift;
};
const SceneryStyle& scenery_style(SceneryLook look);

// The emblem on the venue's logo.
enum LogoLook : uint8_t { logo_rabbit, logo_sun, logo_bricks };

struct Venue;

// The surface of a lap point: the venue decides from its arc length and
// turn radius (feet).
using SurfaceRule = uint8_t (*)(const Venue& v, float u, float radius);
// The raw ground of the venue's field before the track is cut into it, feet.
using FieldHeight = float (*)(float x, float z);
// The surface of the field away from the track at (x, z).
using FieldSurface = uint8_t (*)(float x, float z);

struct Venue {
  const char* dir;        // track directory
  const char* long_name;  // the desc line
  // The lap and its start straight.
  float half_width;            // feet on the straights
  float turn_widening;         // feet added in the tightest turns
  float berm_radius;           // turns tighter than this radius (feet) get berms
  float berm_height;           // feet, in the tightest turns
  float start_length;          // start straight from its back edge to the merge
  float start_gate_line;       // arc length of the gate line on it
  float start_pad_half_width;  // room for 40 gates side by side
  float finish_line;           // lap arc length of the finish
  float base_smoothing;        // path points the lap's base heights are averaged over
  std::vector<PlacedJump> jumps;
  std::vector<BumpRun> bumps;
  FieldHeight field;
  SurfaceRule lap_surface;
  FieldSurface off_surface;
  uint8_t start_surface;
  float edge_lip;   // height of the lip along the track's edges, feet
  float cut_depth;  // how far the track sits below its base, feet
  std::vector<VenueSurface> surfaces;
  const char* tileinfo;     // the tileinfo file's text
  const char* texturelist;  // the texturelist file's text
  const char* lighting;     // the lighting file's text
  // Timing gates: the first after the merge and the one between the finish
  // and the merge (lap arc lengths), and the spacing between.
  float first_gate, last_gate, gate_spacing;
  // Scenery.
  std::vector<SceneryLook> scenery;  // the kinds of billboard scenery, in picture order
  int scenery_count;                 // how many stand in the field
  bool scenery_in_infield;           // also in clumps inside the course
  bool hay_bales;                    // behind the berms and beside the jump faces
  bool turn_blocks;                  // tuff blocks on the inside of the tight turns
  bool (*stands)(float x, float z);  // where spectators stand in the stands; none without
  int stand_crowd;                   // how many stand there
  uint64_t seed;                     // the scenery's random draws
  float tower_x, tower_z;            // the second announcer's tower
  std::vector<const char*> banners;  // the text of each banner picture
  float sky_top[3], sky_horizon[3];  // the sky's colour overhead and at the horizon
  float cloud_cover;                 // 0 clear, 1 a band of fair-weather clouds
  LogoLook logo;
};

// The three venues the generator writes, and one by its directory name.
const std::vector<const Venue*>& venues();
const Venue& rabbithill_venue();
const Venue& sandridge_venue();
const Venue& bricktown_venue();

// A venue being built: its layout, ground and where each height sample lies.
struct VenueBuild {
  const Venue* venue = nullptr;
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
void venue_layout_build(VenueBuild* r);
// Sum of the lap's jumps and bumps at lap arc length u, feet.
float venue_lap_profile(const Venue& v, float u);
// True within 10 ft of a bump run whose name starts with `name`.
bool venue_in_bumps(const Venue& v, float u, const char* name);
// Interpolated path values at arc length u (wrapped on a closed path).
PathPoint path_at(const TrackPath& path, float u);
// The two paths, indexed as TrackPlace::path.
inline const TrackPath& track_path(const VenueBuild& r, int path) {
  return path == 0 ? r.lap : r.start;
}
// Calls visit(path, k, a, b) for every segment from point k (a) to the next (b).
template <typename Visit>
void track_segments_visit(const VenueBuild& r, Visit visit) {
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
TrackPlace place_on_segment(const VenueBuild& r, int path, int k, float t, float x, float z);
// The nearest path to (x, z) within reach of the track's influence.
TrackPlace track_place(const VenueBuild& r, float x, float z);
// The field before the track is cut into it, with the start area levelled.
float venue_field_height(const VenueBuild& r, float x, float z);

// 1 on and around the start pad, falling to 0 away from it: the pack from
// the outer gates fans across there.
float start_area(const VenueBuild& r, float x, float z);
// Heights (quantised as stored), tile map, shadows and baked shading; the
// global lighting must hold the venue's lighting.
void venue_ground_build(VenueBuild* r);
// terrain.hf, shadingx2.ppm, shadows.pgm and tilemap, gzip-compressed.
std::vector<ContentFile> venue_ground_files(const VenueBuild& r);
// timing_gates, statues, billboards, flaggers and decals.
std::vector<ContentFile> venue_object_files(const VenueBuild& r);
// The statues lines of the fence panels round the field's edge.
std::string venue_boundary_statues(const VenueBuild& r);
// The ground, object, sky and flare pictures of the track directory.
std::vector<ContentFile> venue_texture_files(const Venue& v);
// The three racing-lines files, read from the sources' lines folder.
std::vector<ContentFile> venue_line_files(const Venue& v);
// The lap drawn white on transparent, 256 × 256.
ContentFile venue_map_file(const VenueBuild& r);
// The track editor's edinfo: a gradient along the start straight.
ContentFile venue_edinfo_file(const VenueBuild& r);
// The whole track directory of a venue.
bool venue_write(const std::string& folder, const Venue& v);
// Every venue's track directory.
bool venues_write(const std::string& folder);
