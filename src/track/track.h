// The track: the ground height field with its surfaces, timing gates and
// start slots, billboards, statues, flaggers and decals, lighting and sky,
// and the loading of a whole track directory. Feet, y up; the ground spans
// 0..extent in x and z.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/image.h"
#include "files/shape.h"
#include "files/texture.h"

struct DataFile;

// ---- Surfaces ----

constexpr int max_surface_types = 256;
constexpr int surface_points = 8;   // friction and rolling-resistance points per surface
constexpr int roost_kinds = 4;      // roost slots per surface

struct RoostType {
  int32_t kind = 0;  // 0 none, 1 roost, 2 splash
  TextureHandle texture = 0;
  std::string texture_name = "@roost.png";
  float count = 10;                  // particles per physics tick while roosting
  float dig = 1;                     // scales ground removed and deposited
  float slip_threshold = 4;          // sliding speed below which none is thrown, ft/s
  float slow_angle = 1.5707964f;     // spread at slow_speed, radians
  float fast_angle = 0.19634955f;    // spread at fast_speed, radians
  float slow_speed = 0;              // wheel spin rate, rad/s
  float fast_speed = 64;             // wheel spin rate, rad/s
  float size = 0.25f;                // feet
  float grow = 4;                    // feet per second
  float drag = 0.5f;                 // fraction of velocity lost per second
  float vscale = 1;
  float randomize = 15;              // ft/s
  uint8_t colour[4] = {255, 255, 255, 255};
  int8_t fade[4] = {0, 0, 0, -2};    // per physics tick
};

struct FrictionPoint {
  float coefficient;
  float speed;  // ft/s; 0 ends the list
};

struct RollResistPoint {
  float r0, r1;  // pounds-force at the lightest and at full contact depth
  float speed;   // ft/s; 0 ends the list
};

struct SurfaceType {
  TextureHandle texture = 0;  // ground texture for the hardware methods
  Image pixels;               // the same picture for the software method
  std::string texture_name;
  std::string base_name;      // after the last '/', after a leading '@'
  FrictionPoint friction[surface_points] = {};
  RollResistPoint roll_resist[surface_points] = {};
  RoostType roost[roost_kinds];
  int32_t blend_code = 0;     // (base << 16) | (other << 8) | mask, -1/-256 for odd names
};

// ---- Decals ----

struct Decal {
  Image pixels;  // software ground method
  TextureHandle texture = 0;
  std::string texture_name;
  float x = 0, z = 0;  // centre on the ground, feet
  float angle = 0;     // about the vertical, radians
  float size = 0;      // width, feet
  float aspect = 1;    // height / width
  float sin = 0, cos = 1;
};

constexpr int object_grid_cells = 8;  // the statue and decal grids are 8 × 8

// ---- Terrain ----

// The ground's level of detail: a quadtree over the samples. Level i
// (0 = the whole field) has 2^i × 2^i nodes; a level-i node spans
// 2^(n+1-i) sample cells and is drawn as 2 × 2 quads of its corner, edge and
// centre samples, so the finest level draws the samples themselves.
struct TerrainLod {
  std::vector<float> error;           // per node: R², split within this squared distance
  std::vector<float> error_next;      // the array being recomputed
  int cursor_level = -1;              // the unfinished recomputation's level, -1 when idle
  long cursor_node = 0;               // and its next node within that level
  int cursor_row = 0;                 // and the next sample row within that node
  float cursor_height = 0;            // the node's largest height error so far
  std::vector<uint32_t> refine_bits;  // per node: split in this frame
  float tolerance = 0.0025f;          // feet of height error allowed per foot of distance
  bool stale = false;                 // the heights changed: a new pass is due
};

// The samples the ground changed since whoever draws it last looked
// (inclusive bounds, possibly beyond the field).
struct TerrainChange {
  bool any = false;
  int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
};

struct Terrain {
  int32_t grid_shift = 0;  // n
  int32_t grid_size = 0;   // N = 2^(n+1) + 1 samples per side
  float spacing = 0;       // s, feet between samples
  float tile_size = 0;     // 2s
  float extent = 0;        // s·2^(n+1), the side of the field
  float min_height = 0, max_height = 0;
  std::vector<float> heights;     // N·N, element (i, j) at i + j·N
  std::vector<uint8_t> shading;   // 3·N·N, RGB at half intensity (128 = full)
  std::vector<uint8_t> shadows;   // N·N, 0 lit .. 255 fully shadowed
  std::vector<uint8_t> tile_map;  // 2^n · 2^n surface types
  std::vector<SurfaceType> surfaces;  // once loaded, one per tile byte value (256)
  int surface_count = 0;              // types the file defined; the rest are all zero
  bool dirty = false;   // heights changed since loading
  bool locked = false;  // deformation leaves heights alone
  uint8_t height_hash[20] = {};
  int texture_method = 0;      // ground texture method 1..3, 0 for none
  int texture_resolution = 128;
  std::vector<Decal> decals;
  std::vector<int> decal_grid[object_grid_cells][object_grid_cells];
  std::string dir;  // "@" + track directory
  TerrainLod lod;
  TerrainChange changed;
};

// Whether the renderer can draw ground textures through framebuffer objects
// (method 3); the window's start-up sets it once the driver is known.
extern bool ground_framebuffers;
// Loads the ground of "@"-prefixed track directory dir with ground texture
// method 1..3. Returns 1, or 0 after posting the reason (the record is freed).
int terrain_load(Terrain* t, const char* dir, int method);
// Frees every array and GL object; safe on a partly loaded record.
void terrain_free(Terrain* t);
// Ground height at (x, z), feet. Constant time.
float terrain_height(const Terrain* t, float x, float z);
// Perpendicular of the ground triangle under (x, z), y = spacing² ≥ 0, not normalised.
void terrain_normal(const Terrain* t, float x, float z, float normal[3]);
// Lit colour of sample (i, j) at half intensity (indices clamped).
void terrain_vertex_colour(const Terrain* t, int i, int j, uint8_t rgb[3]);
// Raises (amount > 0) or digs the ground around (x, z); tick dithers the colours.
void terrain_deform(Terrain* t, float x, float z, float amount, int64_t tick);
// Writes the ground files into the home directory (editor). 1, or 0 after posting.
int terrain_save(Terrain* t);

// ---- Surfaces ----

// Reads tileinfo into t->surfaces. Always 1 once the file is open.
int tileinfo_parse(Terrain* t, DataFile* f);
// Reads texturelist into t->surfaces.
void texturelist_parse(Terrain* t, DataFile* f);
// Reads the tile map (2^n · 2^n bytes), clamping types to the surface count.
void tilemap_read(Terrain* t, DataFile* f);
// The blend code of a texture base name among all base names; -1 when not derived.
int32_t tile_blend_code(const std::string& name, const std::vector<std::string>& names);
// The surface type under (x, z), clamped to the map.
int surface_at(const Terrain* t, float x, float z);
// Tyre friction coefficient at sliding speed v (ft/s).
float surface_friction(const SurfaceType& s, float v);
// Rolling resistance r0 and r1 at tangential speed v (ft/s).
void surface_roll_resist(const SurfaceType& s, float v, float* r0, float* r1);

// ---- Ground level of detail ----

// One vertex of the drawn ground: the position and the sample it stands on
// (its colour and texture place).
struct LodVertex {
  float x, y, z;
  int i, j;
};
// One drawn node: its level and place, and its triangles in the vertex list
// (8, and more where finer ground beside it needs its edge vertices).
struct LodNode {
  int level, a, b;
  int first;  // index of its first vertex
  int count;  // its vertices, three per triangle
};
struct LodMesh {
  std::vector<LodVertex> vertices;
  std::vector<LodNode> nodes;  // front to back
};

// Sizes the level-of-detail arrays for the loaded ground and sets the
// tolerance (0.125 / the "Ground Geometric Detail" setting). No bounds yet.
void lod_init(Terrain* t, float tolerance);
// Number of quadtree nodes over all levels.
long lod_node_count(const Terrain* t);
// Index of node (a, b) of level i.
long lod_node_index(int level, int a, int b);
// Advances the error-bound computation by about budget units (10 per node
// plus one per sample looked at); a negative budget finishes it. A new pass
// starts when none is running and the heights changed since the last one
// began (or no bounds exist yet). True when a pass completed in this call.
bool lod_recompute(Terrain* t, long budget);
// Chooses the nodes to split for an eye at eye (world feet); the bounds must
// have been computed.
void lod_refine(Terrain* t, const float eye[3]);
// Whether node (a, b) of level i is split in this frame.
bool lod_split(const Terrain* t, int level, int a, int b);
// The triangles of the refined ground seen from eye looking along forward,
// nodes wholly behind the eye left out, front to back.
void lod_mesh_build(const Terrain* t, const float eye[3], const float forward[3], LodMesh* out);

// ---- Lighting and sky ----

struct FlareElement {
  float offset[2] = {0, 0};  // cross offset and axis position
  float colour[3] = {1, 1, 1};
  float size = 1;
  TextureHandle texture = 0;
  std::string texture_name;
};

struct Flare {
  float position[3] = {0, 0, 0};
  int32_t kind = 0;  // 0 point, 1 direction
  std::vector<FlareElement> elements;  // at most 8
  float screen[2] = {0, 0};
  float intensity = 0;
};

struct Lighting {
  float sun_vector[3] = {1, 1, 1};  // toward the sun; normalised after reading
  float sun_color[3] = {1, 1, 1};
  float ambient[3] = {0.5f, 0.5f, 0.5f};
  float global_ambient[3] = {0.2f, 0.2f, 0.2f};
  TextureHandle sky_textures[5] = {};  // north, east, south, west, up
  std::string sky_names[5];
  TextureHandle sky_env = 0;
  std::string sky_env_name;
  std::vector<Flare> flares;
  float fog_colour[3] = {1, 1, 1};
  float fog_density = 0;
};

extern Lighting lighting;

// Resets the lighting and reads "@" + dir + "/lighting" when it exists
// (dir with or without its leading '@').
void lighting_load(const char* dir);
// Reads lighting lines from an open file (after the reset).
void lighting_read(DataFile* f);

// ---- Timing gates and start slots ----

constexpr int max_start_slots = 160;
constexpr int max_timing_gates = 256;
constexpr int max_lap_entries = 256;
constexpr int pass_through_flag = 100000;  // added to a lap entry that is not a split

struct StartSlot {
  float x = 0, y = 0, z = 0;  // y: height above the ground
  float angle = 0;            // heading, radians in -π..π
  int gate_statue = -1;       // the start gate statue standing at this slot
};

struct TimingGate {
  float centre[3] = {0, 0, 0};
  float direction[3] = {0, 0, 1};  // of travel; x and z used
  float radius = 0;
  bool alert = false;
};

struct TrackTiming {
  std::vector<StartSlot> slots;
  std::vector<TimingGate> gates;       // empty when the track has no laps
  std::vector<int32_t> sequence;       // first lap (first_lap entries) then normal lap
  int first_lap = 0;                   // F
  int normal_lap = 0;                  // N
  int first_lap_timed = 0;             // entries below pass_through_flag
  int normal_lap_timed = 0;
};

// Reads timing_gates into timing (start slots are kept even without laps).
void timing_gates_read(TrackTiming* timing, DataFile* f);
// Writes "@" + dir + "/timing_gates". False after posting when it cannot be created.
bool timing_gates_write(const TrackTiming* timing, const char* dir);
// True when a rider at (px, pz) has passed the gate.
bool gate_passed(const TimingGate& gate, float px, float pz);
// The lap sequence entry of running index p.
int32_t lap_entry(const TrackTiming* timing, int p);
// Laps completed at running index p.
int laps_completed_at(const TrackTiming* timing, int p);

struct Track;
// Creates the start gate statue in front of every start slot of track->timing.
void start_gates_create(Track* track);

// ---- Objects ----

struct Billboard {
  float x = 0, y = 0, z = 0;  // bottom centre; y = ground + lift
  float size = 1;             // height, feet
  float lift = 0;
  float aspect = 1;           // width / height
  TextureHandle texture = 0;
  std::string texture_name;
  uint8_t colour[4] = {255, 255, 255, 255};
};

struct Statue {
  void* model = nullptr;                 // the model handle, once models load
  CollisionShape* shape = nullptr;       // private copy, owned by the statue
  TextureHandle texture = 0, normal_map = 0, specular_map = 0;
  std::string model_name, texture_name, shape_name;  // "" for none
  float x = 0, y = 0, z = 0;
  float lift = 0;
  float angle = 0;
  float orientation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // x, up and z axes
  float facing_range = 0;
  float radius = 0;  // bounding radius for the grid (model, else shape)
};

struct Flagger {
  int billboard = -1;
  std::string normal_texture, alert_texture;
  int gates[4] = {-1, -1, -1, -1};
};

struct Starter {
  int billboard = -1;
  float start[3] = {0, 0, 0}, end[3] = {0, 0, 0};
  float walk_time = 0;  // seconds
  std::string textures[5];
};

struct LapBoard {
  int billboard = -1;
  std::string textures[4];
};

struct TrackObjects {
  std::vector<Billboard> billboards;
  std::vector<std::array<int, 2>> draw_order;  // two slots per billboard
  std::vector<Statue> statues;
  std::vector<Flagger> flaggers;
  bool have_starter = false, have_lap_board = false;
  Starter starter;
  LapBoard lap_board;
  std::vector<int> statue_grid[object_grid_cells][object_grid_cells];
  int file_statues = 0;     // statues that existed before the statues file was read
  int file_billboards = 0;  // likewise for billboards
};

struct Track;

// Creates a billboard (texture name may carry a "#rrggbb#" colour); returns its index.
int billboard_create(Track* track, float x, float lift, float z, float size, float aspect,
                     const char* texture_name);
// Creates a statue; returns its index.
int statue_create(Track* track, float x, float lift, float z, float angle, const char* model,
                  const char* texture, const char* shape);
// Readers of the object files (each stops at the first entry that fails).
void billboards_read(Track* track, DataFile* f);
void statues_read(Track* track, DataFile* f);
void flaggers_read(Track* track, DataFile* f);
void decals_read(Terrain* t, DataFile* f);
// Writers for the editor; false after posting when a file cannot be created.
bool billboards_write(const Track* track);
bool statues_write(const Track* track);
bool decals_write(const Terrain* t);
// What the race tells the flaggers each frame.
struct FlaggerRace {
  float clock = 0;       // race clock t, seconds
  float start_time = 0;  // T, the race start, whole seconds
  int board_index = 0;   // running gate index the lap board follows
  int laps = 0;          // the race's lap count
  int marked_lap = -1;   // the lap the board's second picture marks
  std::vector<int> crashed_indices;  // running gate index of each crashed rider still racing
};
// Moves the starter and sets the pictures of the starter, the lap board and
// the gate flaggers (their gates' alert marks too). Nothing without laps.
void flaggers_update(Track* track, const FlaggerRace& race);
// Empties the statue grid and enters every statue into it.
void statue_grid_build(Track* track);
// Enters decal d into the decal grid.
void decal_grid_enter(Terrain* t, int d);

// ---- The track list ----

extern std::vector<std::string> track_dirs;   // such as "rabbithill"
extern std::vector<std::string> track_names;  // display names, parallel to track_dirs

// Lists every track (a directory holding terrain.hf or terrain.hf.gz) sorted
// by display name; returns the count. Built once at start-up.
int track_list_build();
// Compares display names letter by letter, ignoring case.
int track_name_compare(const std::string& a, const std::string& b);

// ---- The loaded track ----

struct Track {
  std::string dir;        // such as "rabbithill"; empty when no track is loaded
  std::string long_name;
  uint8_t hash[20] = {};  // RIPEMD-160 of the files that shape the ride
  Terrain terrain;
  TrackTiming timing;
  TrackObjects objects;
  TextureHandle map_texture = 0;
};

// The one track record.
extern Track track;

// Loads the track whose directory is track.dir. 1 on success; 0 with no
// track loaded.
int track_load(Track* t);
// Releases everything track_load created.
void track_free(Track* t);
// Writes "@" + dir + ".trackinfo"; nothing when no track is loaded.
void track_info_save(const Track* t);
