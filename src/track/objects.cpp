// Track objects: billboards, statues, flaggers and decals, their files, their
// placement on the ground and the 8 × 8 grids that sort statues and decals by area.
#include "track/objects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "files/files.h"
#include "files/write_beside.h"
#include "platform/platform.h"
#include "track/track.h"

namespace {

// Statues are named by files of up to 1023 characters.
using Name = char[1024];

// Statue angles at or above this are camera-facing statues, radians.
constexpr float facing_angle = 3.25f;
// Statue angles at or below -2π stand upright instead of tilting with the ground.
constexpr float upright_angle = -6.2831855f;

// A null pointer or an empty string both mean no name.
bool name_given(const char* name) {
  return name && name[0] != '\0';
}

// A statue file word: "null" stands for none.
const char* statue_word(const char* word) {
  // statues_write writes an empty name as "null", so the word survives a read and write.
  return strcmp(word, "null") == 0 ? "" : word;
}

// Returns −1 for any character that is not a hex digit, which billboard_colour_parse uses to
// reject the prefix.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A zero-length vector is left as it is instead of being divided by zero.
void vector_normalise(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0)
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

void vector_cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The model's x, up and z axes for a statue at (x, z) with heading angle.
void statue_orient(const Terrain* terrain, Statue* s) {
  // The rows of orientation are the model's x, up and z axes. Camera-facing angles get the
  // identity, angles at or below upright_angle get a flat frame from the heading alone, and any
  // other angle tilts the frame with the ground.
  float a = s->angle;
  float(&m)[3][3] = s->orientation;
  if (a >= facing_angle) {
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    memcpy(m, identity, sizeof m);
    return;
  }
  float heading[3] = {std::cos(a), 0, -std::sin(a)};
  if (a <= upright_angle) {
    const float axes[3][3] = {
        {heading[0], 0, heading[2]}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
    memcpy(m, axes, sizeof m);
    return;
  }
  // Tilted with the ground: up from the slopes one foot along x and z.
  float h0 = terrain_height(terrain, s->x, s->z);
  float h1 = terrain_height(terrain, s->x + 1, s->z);
  float h2 = terrain_height(terrain, s->x, s->z + 1);
  // Slopes come from height differences over one foot. Ground rising 0.5 per foot along x gives
  // (−0.5, 1, 0), which normalises to about (−0.447, 0.894, 0).
  float up[3] = {-(h1 - h0), 1, -(h2 - h0)};
  vector_normalise(up);
  float z_axis[3], x_axis[3];
  // z is heading × up and x is up × z, which makes the three axes at right angles. The heading is
  // level and up keeps a y of 1 before normalising, so the cross product never vanishes.
  vector_cross(heading, up, z_axis);
  vector_normalise(z_axis);
  vector_cross(up, z_axis, x_axis);
  vector_normalise(x_axis);
  for (int i = 0; i < 3; ++i) {
    m[0][i] = x_axis[i];
    m[1][i] = up[i];
    m[2][i] = z_axis[i];
  }
}

// Cell index for a grid coordinate in cells, clamped to the grid; NaN and
// infinities (from a field of no size, say) land in the border cells.
int grid_cell(float cells) {
  // The negated test also catches NaN, and +∞ meets the upper clamp. For example, 3.7 gives cell 3
  // and −0.2 gives cell 0.
  if (!(cells >= 0)) return 0;
  if (cells >= object_grid_cells - 1) return object_grid_cells - 1;
  return static_cast<int>(std::floor(cells));
}

// Cell range of a statue: the grid spans the middle three quarters of the field.
void statue_cells(float v, float extent, float field, int* lo, int* hi) {
  // Subtracting 0.125 and scaling by 4/3 maps field fractions 1/8..7/8 onto cells
  // 0..object_grid_cells. A statue at field/2 lands at 0.5 × object_grid_cells, and anything
  // nearer the edges clamps into the border cells.
  constexpr float scale = 4.0f / 3.0f * object_grid_cells;
  *lo = grid_cell(((v - extent) / field - 0.125f) * scale);
  *hi = grid_cell(((v + extent) / field - 0.125f) * scale);
}

// Sets a billboard's picture from a file name that may carry a colour prefix,
// releasing the old texture when the name changes.
void billboard_texture_set(Billboard* b, const char* text) {
  // The colour changes only when a valid prefix is present, and otherwise keeps its old value. A
  // name that is unchanged reloads nothing, even if the colour changed. An empty name leaves
  // texture 0.
  std::string name = text ? text : "";
  billboard_colour_parse(name.c_str(), b->colour, &name);
  if (name == b->texture_name) return;
  texture_release(b->texture);
  b->texture_name = name;
  b->texture = name.empty() ? 0 : texture_load(name.c_str());
}

// Reads n file names, each " %1023s ". False when one is missing.
bool names_read(DataFile* f, std::string* names, int n) {
  // Names before the first missing one are already stored when false is returned.
  Name word;
  for (int i = 0; i < n; ++i) {
    if (data_scanf(f, " %1023s ", word) != 1) return false;
    names[i] = word;
  }
  return true;
}

}  // namespace

// The data is written to a file beside the target. Each call must be paired with track_file_finish
// on the same directory and file, which puts it in place. A failure posts a message and returns
// null.
DataFile* track_file_create(const std::string& at_dir, const char* file) {
  std::string name = at_dir + "/" + file;
  DataFile* f = data_create_beside(name.c_str());
  if (!f) show_messagef("Can't open '%s'\n", file);
  return f;
}

bool track_file_finish(DataFile* f, const std::string& at_dir, const char* file) {
  if (data_finish_beside(f, (at_dir + "/" + file).c_str())) return true;
  show_messagef("Can't write '%s'\n", file);
  return false;
}

// "#ff8000#tree.ppm" gives rgb 255, 128, 0 and the name "tree.ppm". Exactly "#rrggbb#" passes with
// an empty name. On false, rgb and name are not touched.
bool billboard_colour_parse(const char* text, uint8_t rgb[3], std::string* name) {
  if (strlen(text) <= 7 || text[0] != '#' || text[7] != '#') return false;
  for (int i = 1; i <= 6; ++i)
    if (hex_value(text[i]) < 0) return false;
  for (int k = 0; k < 3; ++k)
    rgb[k] = static_cast<uint8_t>(hex_value(text[1 + 2 * k]) * 16 + hex_value(text[2 + 2 * k]));
  *name = text + 8;
  return true;
}

std::vector<std::string> statue_companion_names(const std::string& texture,
                                                const std::string& model, const char* suffix) {
  auto ends_with = [&](const char* tail) {
    size_t n = strlen(tail);
    return texture.size() >= n && texture.compare(texture.size() - n, n, tail) == 0;
  };
  bool repeating = ends_with("-repeat.png") || ends_with("-repeat.ppm") || ends_with("-repeat.seq");
  std::string stem = texture.substr(0, texture.rfind(repeating ? '-' : '.'));
  std::string model_stem = model.substr(0, model.rfind('.'));
  const char* kinds[3] = {".seq", ".png", ".ppm"};
  std::vector<std::string> names;
  for (const char* kind : kinds)
    names.push_back(stem + suffix + (repeating ? "-repeat" : "") + kind);
  for (const char* kind : kinds) names.push_back(model_stem + suffix + kind);
  return names;
}

// Each billboard gets a draw_order entry in the same call, so the two vectors keep the same length
// and index.
int billboard_create(Track* track, float x, float lift, float z, float size, float aspect,
                     const char* texture_name) {
  Billboard b;
  b.x = x;
  b.z = z;
  b.lift = lift;
  b.y = terrain_height(&track->terrain, x, z) + lift;
  b.size = size;
  b.aspect = aspect;
  billboard_texture_set(&b, texture_name);
  TrackObjects& o = track->objects;
  o.billboards.push_back(std::move(b));
  o.draw_order.push_back({0, 0});
  return static_cast<int>(o.billboards.size()) - 1;
}

int statue_create(Track* track, float x, float lift, float z, float angle, const char* model,
                  const char* texture, const char* shape) {
  Statue s;
  s.x = x;
  s.z = z;
  s.lift = lift;
  s.angle = angle;
  // Camera-facing statues get 2 raised to the angle, for example 16 for an angle of 4. All other
  // statues get 0.
  s.facing_range = angle >= facing_angle ? std::exp2(angle) : 0;
  if (name_given(model)) s.model_name = model;  // models are loaded by the renderer's cache
  if (name_given(texture)) s.texture_name = texture;
  if (name_given(model) && name_given(texture)) {
    s.texture = texture_load(texture);
    // The first companion picture that loads wins.
    auto companion = [&](const char* suffix) {
      for (const std::string& name : statue_companion_names(texture, model, suffix))
        if (TextureHandle h = texture_load(name.c_str())) return h;
      return TextureHandle{0};
    };
    s.normal_map = companion("_norm");
    s.specular_map = companion("_spec");
  }
  if (name_given(shape)) {
    s.shape_name = shape;
    s.shape = shape_instance(shape);
    if (!s.shape) show_messagef("Warning: missing shape file %.900s", shape);
  }
  // Without a model the collision shape's reach stands in for its size.
  s.radius = s.shape ? s.shape->bounding_radius : 0;
  s.y = terrain_height(&track->terrain, x, z) + lift;
  // Runs after y is set; orientation reads x, z and angle.
  statue_orient(&track->terrain, &s);
  track->objects.statues.push_back(std::move(s));
  return static_cast<int>(track->objects.statues.size()) - 1;
}

void billboards_read(Track* track, DataFile* f) {
  float x, lift, z, size, aspect;
  Name name;
  // Reading stops at the first entry that does not match all six fields.
  while (data_scanf(f, "[ %f %f %f ] %f %f %1023s ", &x, &lift, &z, &size, &aspect, name) == 6)
    billboard_create(track, x, lift, z, size, aspect, name);
}

void statues_read(Track* track, DataFile* f) {
  float x, lift, z, angle;
  Name model, texture, shape;
  while (data_scanf(f, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &lift, &z, &angle, model,
                    texture, shape) == 7)
    statue_create(track, x, lift, z, angle, statue_word(model), statue_word(texture),
                  statue_word(shape));
}

// Three stages are read in order: the starter (nine numbers and five names), the lap board (five
// numbers and four names), then any number of flaggers. A stage that fails ends the reading, so
// there is never a lap board without a starter.
void flaggers_read(Track* track, DataFile* f) {
  TrackObjects& o = track->objects;
  Starter starter;
  float size, aspect;
  if (data_scanf(f, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &starter.start[0], &starter.start[1],
                 &starter.start[2], &starter.end[0], &starter.end[1], &starter.end[2], &size,
                 &aspect, &starter.walk_time) != 9 ||
      !names_read(f, starter.textures, 5))
    return;
  starter.billboard = billboard_create(track, starter.start[0], starter.start[1], starter.start[2],
                                       size, aspect, starter.textures[0].c_str());
  // The starter is stored only once all five of its names were read.
  o.starter = starter;
  o.have_starter = true;

  LapBoard board;
  float p[3];
  if (data_scanf(f, " [ %f %f %f ] %f %f ", &p[0], &p[1], &p[2], &size, &aspect) != 5 ||
      !names_read(f, board.textures, 4))
    return;
  board.billboard =
      billboard_create(track, p[0], p[1], p[2], size, aspect, board.textures[0].c_str());
  o.lap_board = board;
  o.have_lap_board = true;

  int gate_count = static_cast<int>(track->timing.gates.size());
  Flagger flagger;
  int32_t g[4];
  while (data_scanf(f, " [ %f %f %f ] %f %f %d %d %d %d", &p[0], &p[1], &p[2], &size, &aspect,
                    &g[0], &g[1], &g[2], &g[3]) == 9) {
    std::string names[2];
    // A flagger whose two names are missing ends the reading and is not added.
    if (!names_read(f, names, 2)) return;
    // Gates are clamped to −1..gate_count−1, so timing_gates_read must run first. With no gates
    // every entry becomes −1.
    for (int i = 0; i < 4; ++i) flagger.gates[i] = std::clamp<int32_t>(g[i], -1, gate_count - 1);
    flagger.normal_texture = names[0];
    flagger.alert_texture = names[1];
    flagger.billboard = billboard_create(track, p[0], p[1], p[2], size, aspect, names[0].c_str());
    o.flaggers.push_back(flagger);
  }
}

void decals_read(Terrain* t, DataFile* f) {
  Decal d;
  Name name;
  while (data_scanf(f, "[ %f %f ] %f %f %f %1023s ", &d.x, &d.z, &d.angle, &d.size, &d.aspect,
                    name) == 6) {
    d.texture_name = name;
    // The software method's pixel copy is made by the ground renderer when
    // there is one; the entry is kept either way so it can be written back.
    d.texture = t->texture_method >= 2 ? texture_load(name) : 0;
    d.sin = std::sin(d.angle);
    d.cos = std::cos(d.angle);
    t->decals.push_back(d);
    decal_grid_enter(t, static_cast<int>(t->decals.size()) - 1);
  }
}

bool billboards_write(const Track* track) {
  DataFile* f = track_file_create("@" + track->dir, "billboards");
  if (!f) return false;
  const std::vector<Billboard>& list = track->objects.billboards;
  // Writing starts at file_billboards, with a negative value treated as 0. Billboards without a
  // texture name are skipped.
  for (size_t i = std::max(track->objects.file_billboards, 0); i < list.size(); ++i) {
    const Billboard& b = list[i];
    if (b.texture_name.empty()) continue;
    data_printf(f, "[%f %f %f] %f %f ", b.x, b.lift, b.z, b.size, b.aspect);
    // White is written with no prefix. Any other colour gets the "#rrggbb#" form that
    // billboard_colour_parse reads back.
    if (b.colour[0] == 255 && b.colour[1] == 255 && b.colour[2] == 255)
      data_printf(f, "%s\n", b.texture_name.c_str());
    else
      data_printf(f, "#%02x%02x%02x#%s\n", b.colour[0], b.colour[1], b.colour[2],
                  b.texture_name.c_str());
  }
  return track_file_finish(f, "@" + track->dir, "billboards");
}

bool statues_write(const Track* track) {
  DataFile* f = track_file_create("@" + track->dir, "statues");
  if (!f) return false;
  auto word = [](const std::string& name) { return name.empty() ? "null" : name.c_str(); };
  const std::vector<Statue>& list = track->objects.statues;
  for (size_t i = std::max(track->objects.file_statues, 0); i < list.size(); ++i) {
    const Statue& s = list[i];
    data_printf(f, "[%f %f %f] %f %s %s %s\n", s.x, s.lift, s.z, s.angle, word(s.model_name),
                word(s.texture_name), word(s.shape_name));
  }
  return track_file_finish(f, "@" + track->dir, "statues");
}

bool decals_write(const Terrain* t) {
  // t->dir is used as it stands, without adding '@'.
  DataFile* f = track_file_create(t->dir, "decals");
  if (!f) return false;
  for (const Decal& d : t->decals)
    data_printf(f, "[%f %f] %f %f %f %s\n", d.x, d.z, d.angle, d.size, d.aspect,
                d.texture_name.c_str());
  return track_file_finish(f, t->dir, "decals");
}

// Every cell is rebuilt from scratch, so this must run again after statues move or change radius.
// Each statue goes into every cell its x and z span, ± radius, covers.
void statue_grid_build(Track* track) {
  TrackObjects& o = track->objects;
  for (auto& column : o.statue_grid)
    for (std::vector<int>& cell : column) cell.clear();
  float field = track->terrain.extent;
  for (int i = 0; i < static_cast<int>(o.statues.size()); ++i) {
    const Statue& s = o.statues[i];
    int x0, x1, z0, z1;
    statue_cells(s.x, s.radius, field, &x0, &x1);
    statue_cells(s.z, s.radius, field, &z0, &z1);
    for (int cx = x0; cx <= x1; ++cx)
      for (int cz = z0; cz <= z1; ++cz) o.statue_grid[cx][cz].push_back(i);
  }
}

void decal_grid_enter(Terrain* t, int d) {
  const Decal& decal = t->decals[d];
  // These are the half-extents of the rotated rectangle's bounding box, with width size × aspect
  // and depth size. Size 2, aspect 1 and angle 0 give 1 and 1. This grid covers the whole field,
  // without the statue grid's 1/8 margin.
  float ex =
      std::fabs(decal.size * decal.aspect * decal.cos / 2) + std::fabs(decal.size * decal.sin / 2);
  float ez =
      std::fabs(decal.size * decal.cos / 2) + std::fabs(decal.size * decal.aspect * decal.sin / 2);
  float scale = object_grid_cells / t->extent;
  int x0 = grid_cell((decal.x - ex) * scale), x1 = grid_cell((decal.x + ex) * scale);
  int z0 = grid_cell((decal.z - ez) * scale), z1 = grid_cell((decal.z + ez) * scale);
  for (int cx = x0; cx <= x1; ++cx)
    for (int cz = z0; cz <= z1; ++cz) {
      std::vector<int>& cell = t->decal_grid[cx][cz];
      // upper_bound keeps each cell sorted; entering the same decal twice stores it twice.
      cell.insert(std::upper_bound(cell.begin(), cell.end(), d), d);  // ascending order
    }
}

void flaggers_update(Track* track, const FlaggerRace& race) {
  TrackTiming& timing = track->timing;
  if (timing.gates.empty()) return;
  TrackObjects& o = track->objects;
  int billboard_count = static_cast<int>(o.billboards.size());
  auto billboard = [&](int i) {
    return i >= 0 && i < billboard_count ? &o.billboards[i] : nullptr;
  };

  const Starter& st = o.starter;
  if (Billboard* b = o.have_starter ? billboard(st.billboard) : nullptr) {
    // The walk starts 1 second after start_time. With start 10 and walk_time 4, t = 12 gives r =
    // 0.25 and picture 3, and t = 15 gives picture 4.
    float t = race.clock, start = race.start_time;
    float walked = t - (start + 1);
    // A walk_time of 0 jumps straight to the end once the walk starts.
    float r = st.walk_time > 0 ? walked / st.walk_time : (walked >= 0 ? 1.0f : 0.0f);
    r = std::clamp(r, 0.0f, 1.0f);
    b->x = st.start[0] + r * (st.end[0] - st.start[0]);
    b->lift = st.start[1] + r * (st.end[1] - st.start[1]);
    b->z = st.start[2] + r * (st.end[2] - st.start[2]);
    b->y = terrain_height(&track->terrain, b->x, b->z) + b->lift;
    int picture = t < start + 0.1f                ? 0
                  : t < start + 0.4f              ? 1
                  : t < start + 1                 ? 2
                  : t >= start + 1 + st.walk_time ? 4
                                                  : 3;
    billboard_texture_set(b, st.textures[picture].c_str());
  }

  if (Billboard* b = o.have_lap_board ? billboard(o.lap_board.billboard) : nullptr) {
    int laps_done = laps_completed_at(&timing, race.board_index + 1);
    // The tests run in this order, so when marked_lap equals laps − 1 the last-lap picture 2 wins.
    int picture = laps_done >= race.laps         ? 3
                  : laps_done == race.laps - 1   ? 2
                  : laps_done == race.marked_lap ? 1
                                                 : 0;
    billboard_texture_set(b, o.lap_board.textures[picture].c_str());
  }

  int gate_count = static_cast<int>(timing.gates.size());
  // Alerts are rebuilt every call from the gates at crashed positions, with the pass-through flag
  // stripped.
  for (TimingGate& g : timing.gates) g.alert = false;
  for (int p : race.crashed_indices) {
    int32_t entry = lap_entry(&timing, p);
    if (entry < 0) continue;
    int gate = entry % pass_through_flag;
    if (gate < gate_count) timing.gates[gate].alert = true;
  }
  for (const Flagger& flagger : o.flaggers) {
    Billboard* b = billboard(flagger.billboard);
    if (!b) continue;
    bool alert = false;
    // A flagger alerts if any of its gates is alerted; −1 entries are ignored.
    for (int gate : flagger.gates)
      if (gate >= 0 && gate < gate_count && timing.gates[gate].alert) alert = true;
    billboard_texture_set(b,
                          alert ? flagger.alert_texture.c_str() : flagger.normal_texture.c_str());
  }
}
