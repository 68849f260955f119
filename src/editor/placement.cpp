// Placing, moving and removing timing gates, billboards, statues and decals,
// and painting surface tiles with their transitions kept consistent.
#include <algorithm>
#include <cmath>

#include "editor/editor_local.h"
#include "files/texture.h"
#include "track/track.h"

namespace {

// Used only when no gate precedes the new one in the sequence; later gates copy the radius of the
// gate before them.
constexpr float default_gate_radius = 20;  // feet, for the first gate of a track
constexpr float pi = 3.14159265f;

// ---- Orientation ----

// Heading (radians) whose z axis points along (dx, dz).
float heading_along(float dx, float dz) {
  // The angle runs from +z toward +x: (0, 1) gives 0 and (1, 0) gives pi/2; a zero vector gives 0.
  return dx == 0 && dz == 0 ? 0 : std::atan2(dx, dz);
}

float random_angle(EditorState* e) {
  // Advances the generator state in e->random and maps bits 8 to 23 into [-pi, pi): 0 gives -pi
  // and 32768 gives 0.
  e->random = e->random * 1103515245u + 12345u;
  return ((e->random >> 8) & 0xffff) / 65536.0f * 2 * pi - pi;
}

// The heading the Orientation control gives at the cursor; copy is the
// template's own.
float placed_angle(EditorState* e, const Track* track, float copy) {
  float x = e->cursor[0], z = e->cursor[2];
  // Control values outside the enum fall through to the template's own heading.
  switch (static_cast<Orientation>(static_cast<int>(e->controls[ctl_orientation].value))) {
    case Orientation::copy:
      return copy;
    case Orientation::random:
      return random_angle(e);
    case Orientation::flow:
    case Orientation::flow2: {
      // Along (or across) the nearest gate's direction of travel.
      const TimingGate* nearest = nullptr;
      float best = INFINITY;
      for (const TimingGate& g : track->timing.gates) {
        float d = std::hypot(g.centre[0] - x, g.centre[2] - z);
        if (d < best) {
          best = d;
          nearest = &g;
        }
      }
      // Flow uses the nearest gate's direction of travel and Flow2 turns it a quarter turn; with
      // no gates the heading is 0 or pi/2.
      float a = nearest ? heading_along(nearest->direction[0], nearest->direction[2]) : 0;
      return e->controls[ctl_orientation].value == static_cast<int>(Orientation::flow2) ? a + pi / 2
                                                                                        : a;
    }
    case Orientation::uphill: {
      float n[3];
      terrain_normal(&track->terrain, x, z, n);
      // The normal leans downhill, so its negated horizontal part points uphill; flat ground gives
      // 0.
      return heading_along(-n[0], -n[2]);
    }
  }
  return copy;
}

// A statue heading of the same kind as the template's: camera-facing ones
// stay as they are, upright ones stay upright.
float statue_angle(EditorState* e, const Track* track, float template_angle) {
  // Angles of 3.25 or more come back unchanged. For a template at or below -2pi, the new heading
  // is moved down by 4pi so it stays in that range: a random 1 becomes about -11.57.
  if (template_angle >= 3.25f) return template_angle;
  float a = placed_angle(e, track, template_angle);
  if (template_angle <= -2 * pi && a > -2 * pi) a -= 4 * pi;
  return a;
}

// ---- Templates: what the Tile control picks among ----

int template_pick(const EditorState* e, int count) {
  if (count <= 0) return -1;
  // The Tile control's value wraps over the templates, so a value of 7 with 5 templates picks the
  // third.
  return static_cast<int>(e->controls[ctl_tile].value) % count;
}

// Billboards of the track's own file, one per distinct look.
std::vector<int> billboard_templates(const Track* track) {
  std::vector<int> out;
  const std::vector<Billboard>& list = track->objects.billboards;
  for (size_t i = std::max(track->objects.file_billboards, 0); i < list.size(); ++i) {
    if (list[i].texture_name.empty()) continue;
    bool seen = false;
    for (int k : out) {
      const Billboard& o = list[k];
      seen = seen || (o.texture_name == list[i].texture_name &&
                      std::equal(o.colour, o.colour + 4, list[i].colour));
    }
    if (!seen) out.push_back(static_cast<int>(i));
  }
  return out;
}

// Statues with neither model nor shape are skipped; the model, shape and texture names together
// make a look.
std::vector<int> statue_templates(const Track* track) {
  std::vector<int> out;
  const std::vector<Statue>& list = track->objects.statues;
  for (size_t i = std::max(track->objects.file_statues, 0); i < list.size(); ++i) {
    const Statue& s = list[i];
    if (s.model_name.empty() && s.shape_name.empty()) continue;
    bool seen = false;
    for (int k : out) {
      seen = seen || (list[k].model_name == s.model_name && list[k].shape_name == s.shape_name &&
                      list[k].texture_name == s.texture_name);
    }
    if (!seen) out.push_back(static_cast<int>(i));
  }
  return out;
}

// All decals count, and only the texture name tells them apart, so size, aspect and angle come
// from the first decal using that texture.
std::vector<int> decal_templates(const Terrain& t) {
  std::vector<int> out;
  for (size_t i = 0; i < t.decals.size(); ++i) {
    bool seen = false;
    for (int k : out) seen = seen || t.decals[k].texture_name == t.decals[i].texture_name;
    if (!seen) out.push_back(static_cast<int>(i));
  }
  return out;
}

// Marks the ground under a decal for recomposing.
void decal_mark(Terrain* t, const Decal& d) {
  // Reach in samples is the decal's size stretched by its aspect, plus two samples of margin: size
  // 4, aspect 0.5 and spacing 2 give 5 samples around the centre sample.
  float reach = d.size * (1 + std::fabs(d.aspect)) / t->spacing + 2;
  int i0 = static_cast<int>(d.x / t->spacing - reach),
      i1 = static_cast<int>(d.x / t->spacing + reach);
  int j0 = static_cast<int>(d.z / t->spacing - reach),
      j1 = static_cast<int>(d.z / t->spacing + reach);
  terrain_mark_changed(t, i0, j0, i1, j1);
}

void decal_grid_rebuild(Terrain* t) {
  // Every cell is emptied and each decal entered again under its current index. This is needed
  // after an erase shifts later indexes and after a rotation changes a footprint.
  for (auto& row : t->decal_grid)
    for (std::vector<int>& cell : row) cell.clear();
  for (size_t d = 0; d < t->decals.size(); ++d) decal_grid_enter(t, static_cast<int>(d));
}

// ---- Placing one object at the cursor ----

// The size that spaces objects of the current tool, feet.
float object_size(const EditorState* e, const Track* track) {
  // Uses the same template pick as place_object, so a row is spaced by what is placed: a statue
  // counts as its diameter, at least 1, and with no template the size is 1.
  switch (e->tool) {
    case EditorTool::billboards: {
      std::vector<int> list = billboard_templates(track);
      int k = template_pick(e, static_cast<int>(list.size()));
      return k < 0 ? 1 : track->objects.billboards[list[k]].size;
    }
    case EditorTool::statues: {
      std::vector<int> list = statue_templates(track);
      int k = template_pick(e, static_cast<int>(list.size()));
      return k < 0 ? 1 : std::max(2 * track->objects.statues[list[k]].radius, 1.0f);
    }
    case EditorTool::decals: {
      std::vector<int> list = decal_templates(track->terrain);
      int k = template_pick(e, static_cast<int>(list.size()));
      return k < 0 ? 1 : track->terrain.decals[list[k]].size;
    }
    default:
      return 1;
  }
}

bool place_object(EditorState* e, Track* track) {
  float x = e->cursor[0], z = e->cursor[2];
  switch (e->tool) {
    case EditorTool::billboards: {
      std::vector<int> list = billboard_templates(track);
      int k = template_pick(e, static_cast<int>(list.size()));
      if (k < 0) {
        e->status = "No billboard to copy";
        return false;
      }
      Billboard b = track->objects.billboards[list[k]];
      std::string name = b.texture_name;
      // A colour other than white in its first three bytes is passed on as a "#rrggbb#" prefix to
      // the name: colour 255, 0, 16 on tree.png gives "#ff0010#tree.png".
      if (b.colour[0] != 255 || b.colour[1] != 255 || b.colour[2] != 255) {
        char prefix[16];
        snprintf(prefix, sizeof prefix, "#%02x%02x%02x#", b.colour[0], b.colour[1], b.colour[2]);
        name = prefix + name;
      }
      // The copy sits at the cursor's x and z with the template's lift, size and aspect.
      billboard_create(track, x, b.lift, z, b.size, b.aspect, name.c_str());
      return true;
    }
    case EditorTool::statues: {
      std::vector<int> list = statue_templates(track);
      int k = template_pick(e, static_cast<int>(list.size()));
      if (k < 0) {
        e->status = "No statue to copy";
        return false;
      }
      Statue s = track->objects.statues[list[k]];
      float angle = statue_angle(e, track, s.angle);
      auto word = [](const std::string& n) { return n.empty() ? nullptr : n.c_str(); };
      int index = statue_create(track, x, s.lift, z, angle, word(s.model_name),
                                word(s.texture_name), word(s.shape_name));
      // The model comes from the template, and so does the radius when creation left it 0. The
      // statue grid is rebuilt so it includes the new statue.
      track->objects.statues[index].model = s.model;
      if (track->objects.statues[index].radius == 0)
        track->objects.statues[index].radius = s.radius;
      statue_grid_build(track);
      e->last_angle = angle;
      return true;
    }
    case EditorTool::decals: {
      Terrain& t = track->terrain;
      std::vector<int> list = decal_templates(t);
      int k = template_pick(e, static_cast<int>(list.size()));
      if (k < 0) {
        e->status = "No decal to copy";
        return false;
      }
      const Decal& from = t.decals[list[k]];
      Decal d;
      d.texture_name = from.texture_name;
      d.pixels = from.pixels;
      // A texture is loaded only when texture_method is 2 or more; otherwise the handle stays 0.
      d.texture = t.texture_method >= 2 ? texture_load(from.texture_name.c_str()) : 0;
      d.x = x;
      d.z = z;
      d.size = from.size;
      d.aspect = from.aspect;
      d.angle = placed_angle(e, track, from.angle);
      d.sin = std::sin(d.angle);
      d.cos = std::cos(d.angle);
      t.decals.push_back(std::move(d));
      decal_grid_enter(&t, static_cast<int>(t.decals.size()) - 1);
      decal_mark(&t, t.decals.back());
      e->last_angle = t.decals.back().angle;
      return true;
    }
    default:
      return false;
  }
}

// ---- Gates ----

int nearest_gate(const EditorState* e, const Track* track, float slack) {
  // A gate counts when the cursor is within its radius or slack, whichever is larger; on ties the
  // first gate wins.
  int best = -1;
  float best_d = INFINITY;
  const std::vector<TimingGate>& gates = track->timing.gates;
  for (size_t g = 0; g < gates.size(); ++g) {
    float d = std::hypot(gates[g].centre[0] - e->cursor[0], gates[g].centre[2] - e->cursor[2]);
    if (d <= std::max(gates[g].radius, slack) && d < best_d) {
      best_d = d;
      best = static_cast<int>(g);
    }
  }
  return best;
}

// A new gate at the cursor, last in the normal lap (and the whole first lap
// when it is the track's first), facing away from the gate before it.
int gate_add(EditorState* e, Track* track) {
  TrackTiming& timing = track->timing;
  // Refuses when the gates are full, when the sequence lacks room for two more entries (the first
  // gate goes in twice) or when the normal lap is full.
  if (static_cast<int>(timing.gates.size()) >= max_timing_gates ||
      static_cast<int>(timing.sequence.size()) + 2 > 2 * max_lap_entries ||
      timing.normal_lap >= max_lap_entries) {
    e->status = "Too many gates";
    return -1;
  }
  TimingGate g;
  g.centre[0] = e->cursor[0];
  g.centre[1] = e->cursor[1];
  g.centre[2] = e->cursor[2];
  g.radius = default_gate_radius;
  int index = static_cast<int>(timing.gates.size());
  if (index == 0) {
    timing.sequence.clear();
    timing.first_lap = timing.normal_lap = 0;
    timing.first_lap_timed = timing.normal_lap_timed = 0;
  }
  if (!timing.sequence.empty()) {
    // The last entry's gate, with its pass-through flag removed, gives the radius and a horizontal
    // direction from it to the new gate; coinciding centres keep the default direction.
    int last = timing.sequence.back() % pass_through_flag;
    const TimingGate& before = timing.gates[last];
    g.radius = before.radius;
    float dx = g.centre[0] - before.centre[0], dz = g.centre[2] - before.centre[2];
    float len = std::hypot(dx, dz);
    if (len > 0) {
      g.direction[0] = dx / len;
      g.direction[1] = 0;
      g.direction[2] = dz / len;
    }
  }
  timing.gates.push_back(g);
  // On an empty track, gate 0 gives the sequence [0, 0], a one-gate first lap and a one-gate
  // normal lap; a second gate then gives [0, 0, 1] and a normal lap of 2.
  if (timing.first_lap == 0) {
    timing.sequence.insert(timing.sequence.begin(), index);
    timing.first_lap = 1;
    timing.first_lap_timed = 1;
  }
  timing.sequence.push_back(index);
  timing.normal_lap++;
  timing.normal_lap_timed++;
  return index;
}

// Rebuilds the sequence: entries before first_lap form the first lap and the rest the normal lap.
// Entries for the gate are dropped, and higher gate numbers move down by one while keeping their
// pass-through flag. Timed counts are the entries without the flag. Removing 1 from [0 | 0, 1, 2]
// gives [0 | 0, 1].
void gate_remove(Track* track, int gate) {
  TrackTiming& timing = track->timing;
  std::vector<int32_t> first, normal;
  for (int k = 0; k < static_cast<int>(timing.sequence.size()); ++k) {
    int32_t entry = timing.sequence[k];
    int32_t flag = entry >= pass_through_flag ? pass_through_flag : 0, g = entry - flag;
    if (g == gate) continue;
    (k < timing.first_lap ? first : normal).push_back(flag + (g > gate ? g - 1 : g));
  }
  timing.gates.erase(timing.gates.begin() + gate);
  auto timed = [](const std::vector<int32_t>& s) {
    return static_cast<int>(
        std::count_if(s.begin(), s.end(), [](int32_t v) { return v < pass_through_flag; }));
  };
  timing.first_lap = static_cast<int>(first.size());
  timing.normal_lap = static_cast<int>(normal.size());
  timing.first_lap_timed = timed(first);
  timing.normal_lap_timed = timed(normal);
  timing.sequence = first;
  timing.sequence.insert(timing.sequence.end(), normal.begin(), normal.end());
  for (Flagger& f : track->objects.flaggers)
    for (int& g : f.gates) g = g == gate ? -1 : g > gate ? g - 1 : g;
  // Removing 0 from [0 | 0, 1, 2] leaves a first lap with no timed gate, which clears everything.
  if (timing.gates.empty() || timing.first_lap_timed == 0 || timing.normal_lap_timed == 0) {
    // Without a complete lap the track counts no laps, as when it is read.
    timing.gates.clear();
    timing.sequence.clear();
    timing.first_lap = timing.normal_lap = 0;
    timing.first_lap_timed = timing.normal_lap_timed = 0;
  }
}

// ---- Tiles ----

// Which corners of a tile belong to its other type: bit 3 the corner at its
// lowest x and z, bit 2 the next along x, bit 1 the next along z, bit 0 the far one.
int corner_bit(int corner) {
  // Corner 0 gives 8, corner 1 gives 4, corner 2 gives 2 and corner 3 gives 1.
  return 8 >> corner;
}

// The type at each corner of surface type s (plain types are the same at all four).
void corners_of(const Terrain& t, int s, int out[4]) {
  // Bits 16 to 23 of blend_code hold the base type, bits 8 to 15 the other type and the low four
  // bits the corner mask: base 3, other 5 and mask 8 give corners 5, 3, 3, 3. A type outside the
  // list, or one with a negative code, has all four corners s.
  int32_t code = s < static_cast<int>(t.surfaces.size()) ? t.surfaces[s].blend_code : -1;
  if (code < 0) {
    for (int k = 0; k < 4; ++k) out[k] = s;
    return;
  }
  int a = (code >> 16) & 0xff, b = (code >> 8) & 0xff, mask = code & 0xf;
  for (int k = 0; k < 4; ++k) out[k] = mask & corner_bit(k) ? b : a;
}

bool plain_type(const Terrain& t, int s) {
  // Plain means base and other are both s with an empty mask; a type outside the list is never
  // plain.
  return s < static_cast<int>(t.surfaces.size()) &&
         t.surfaces[s].blend_code == ((s << 16) | (s << 8));
}

// The type whose corners are exactly c (base a, other b), or -1.
int type_for_corners(const Terrain& t, const int c[4]) {
  // Searches only the first surface_count types that exist, lowest index first. A non-plain type
  // whose four corners are all equal is never returned, so a uniform request is met only by a
  // plain type.
  int count = std::min<int>(t.surface_count, static_cast<int>(t.surfaces.size()));
  for (int s = 0; s < count; ++s) {
    int got[4];
    corners_of(t, s, got);
    if (std::equal(got, got + 4, c)) {
      // A variant of a plain type ("alt") is only taken when nothing else fits.
      if (!plain_type(t, s) && got[0] == got[1] && got[1] == got[2] && got[2] == got[3]) continue;
      return s;
    }
  }
  return -1;
}

}  // namespace

void placement_stroke_begin(EditorState* e, Track* track) {
  e->placed_at[0] = e->cursor[0];
  e->placed_at[1] = e->cursor[2];
  if (e->tool == EditorTool::timing_gate) {
    // With slack 0 the cursor must be inside a gate's own radius to pick it. Otherwise a new gate
    // is added, and a refused add leaves the selection at -1.
    e->selected_gate = nearest_gate(e, track, 0);
    if (e->selected_gate < 0) e->selected_gate = gate_add(e, track);
    return;
  }
  place_object(e, track);
}

void placement_apply(EditorState* e, Track* track) {
  if (!e->stroking) return;
  if (e->tool == EditorTool::timing_gate) {
    if (e->selected_gate < 0 || e->selected_gate >= static_cast<int>(track->timing.gates.size()))
      return;
    TimingGate& g = track->timing.gates[e->selected_gate];
    g.centre[0] = e->cursor[0];
    g.centre[1] = e->cursor[1];
    g.centre[2] = e->cursor[2];
    return;
  }
  // Holding the button lays a row, one object per Spacing × its size.
  float gap = static_cast<float>(e->controls[ctl_object_spacing].value) * object_size(e, track);
  // Spacing 1.5 with a statue of radius 2 (size 4) puts 6 feet between objects; the start of the
  // next gap moves only after a placement succeeds.
  if (std::hypot(e->cursor[0] - e->placed_at[0], e->cursor[2] - e->placed_at[1]) < gap) return;
  if (place_object(e, track)) {
    e->placed_at[0] = e->cursor[0];
    e->placed_at[1] = e->cursor[2];
  }
}

void placement_erase(EditorState* e, Track* track) {
  float radius = static_cast<float>(e->controls[ctl_radius].value);
  float x = e->cursor[0], z = e->cursor[2];
  // Finds the nearest position within radius, inclusive; with <= a later object at equal distance
  // wins.
  auto nearest = [&](auto&& positions, size_t from, size_t count) {
    int best = -1;
    float best_d = radius;
    for (size_t i = from; i < count; ++i) {
      float px, pz;
      positions(i, &px, &pz);
      float d = std::hypot(px - x, pz - z);
      if (d <= best_d) {
        best_d = d;
        best = static_cast<int>(i);
      }
    }
    return best;
  };
  TrackObjects& o = track->objects;
  switch (e->tool) {
    case EditorTool::timing_gate: {
      // Slack is the brush radius here, so a gate is hit within that radius or its own.
      int g = nearest_gate(e, track, radius);
      if (g < 0) return;
      gate_remove(track, g);
      e->selected_gate = -1;
      return;
    }
    case EditorTool::billboards: {
      // Only billboards from file_billboards on can be erased.
      int i = nearest(
          [&](size_t k, float* px, float* pz) {
            *px = o.billboards[k].x;
            *pz = o.billboards[k].z;
          },
          std::max(o.file_billboards, 0), o.billboards.size());
      if (i < 0) return;
      o.billboards.erase(o.billboards.begin() + i);
      // When draw_order reaches that far, it loses the entry at the same index.
      if (i < static_cast<int>(o.draw_order.size())) o.draw_order.erase(o.draw_order.begin() + i);
      return;
    }
    case EditorTool::statues: {
      int i = nearest(
          [&](size_t k, float* px, float* pz) {
            *px = o.statues[k].x;
            *pz = o.statues[k].z;
          },
          std::max(o.file_statues, 0), o.statues.size());
      if (i < 0) return;
      // The shape is freed before the statue leaves the list, and the grid is rebuilt after.
      shape_free(o.statues[i].shape);
      o.statues.erase(o.statues.begin() + i);
      statue_grid_build(track);
      return;
    }
    case EditorTool::decals: {
      Terrain& t = track->terrain;
      int i = nearest(
          [&](size_t k, float* px, float* pz) {
            *px = t.decals[k].x;
            *pz = t.decals[k].z;
          },
          0, t.decals.size());
      if (i < 0) return;
      // Marked before erasing, while its position and size are still at hand; its texture is
      // released when one was loaded.
      decal_mark(&t, t.decals[i]);
      if (t.decals[i].texture) texture_release(t.decals[i].texture);
      t.decals.erase(t.decals.begin() + i);
      decal_grid_rebuild(&t);
      return;
    }
    default:
      return;
  }
}

void placement_rotate(EditorState* e, Track* track, float angle) {
  float radius = static_cast<float>(e->controls[ctl_radius].value);
  float x = e->cursor[0], z = e->cursor[2];
  TrackObjects& o = track->objects;
  switch (e->tool) {
    case EditorTool::timing_gate: {
      if (e->selected_gate < 0 || e->selected_gate >= static_cast<int>(track->timing.gates.size()))
        return;
      float* d = track->timing.gates[e->selected_gate].direction;
      // Turns the direction about the vertical so its heading grows by angle: (0, 0, 1) turned by
      // pi/2 becomes (1, 0, 0).
      float c = std::cos(angle), s = std::sin(angle);
      float dx = d[0] * c + d[2] * s, dz = -d[0] * s + d[2] * c;
      d[0] = dx;
      d[2] = dz;
      return;
    }
    case EditorTool::statues: {
      int best = -1;
      float best_d = radius;
      for (size_t i = std::max(o.file_statues, 0); i < o.statues.size(); ++i) {
        float d = std::hypot(o.statues[i].x - x, o.statues[i].z - z);
        if (d <= best_d) {
          best_d = d;
          best = static_cast<int>(i);
        }
      }
      if (best < 0) return;
      Statue old = o.statues[best];
      if (old.angle >= 3.25f) return;  // faces the camera whatever its heading
      // Re-created in place so its orientation follows the ground as when read.
      auto word = [](const std::string& n) { return n.empty() ? nullptr : n.c_str(); };
      // statue_create builds a statue from the turned heading. The new statue is moved out, the
      // list's last entry is popped, and the old shape is freed. The new statue then takes the old
      // one's index, keeping its model and, if needed, its radius.
      int index = statue_create(track, old.x, old.lift, old.z, old.angle + angle,
                                word(old.model_name), word(old.texture_name), word(old.shape_name));
      Statue fresh = std::move(o.statues[index]);
      o.statues.pop_back();
      fresh.model = old.model;
      if (fresh.radius == 0) fresh.radius = old.radius;
      shape_free(o.statues[best].shape);
      o.statues[best] = std::move(fresh);
      statue_grid_build(track);
      e->last_angle = o.statues[best].angle;
      return;
    }
    case EditorTool::decals: {
      Terrain& t = track->terrain;
      int best = -1;
      float best_d = radius;
      for (size_t i = 0; i < t.decals.size(); ++i) {
        float d = std::hypot(t.decals[i].x - x, t.decals[i].z - z);
        if (d <= best_d) {
          best_d = d;
          best = static_cast<int>(i);
        }
      }
      if (best < 0) return;
      Decal& d = t.decals[best];
      // Marked both before and after the turn, so the old and the new footprint are both
      // recomposed.
      decal_mark(&t, d);
      d.angle += angle;
      d.sin = std::sin(d.angle);
      d.cos = std::cos(d.angle);
      decal_mark(&t, d);
      decal_grid_rebuild(&t);
      e->last_angle = d.angle;
      return;
    }
    default:
      return;
  }
}

void tiles_paint(EditorState* e, Track* track) {
  Terrain& t = track->terrain;
  int side = 1 << t.grid_shift;
  // Returns without painting when the tile map has fewer than side × side entries or tile_size is
  // not positive.
  if (t.tile_map.size() < static_cast<size_t>(side) * side || !(t.tile_size > 0)) return;
  int brush = e->brush_type;
  float radius = static_cast<float>(e->controls[ctl_radius].value);
  float x = e->cursor[0], z = e->cursor[2];
  auto tile_index = [&](float v) {
    return static_cast<int>(std::clamp(v / t.tile_size, 0.0f, static_cast<float>(side - 1)));
  };
  // The brush covers tiles whose centre lies strictly within radius; the scanned range adds one
  // tile on each side, clamped to the map.
  int a0 = std::max(tile_index(x - radius) - 1, 0),
      a1 = std::min(tile_index(x + radius) + 1, side - 1);
  int b0 = std::max(tile_index(z - radius) - 1, 0),
      b1 = std::min(tile_index(z + radius) + 1, side - 1);
  std::vector<uint8_t> painted(static_cast<size_t>(side) * side, 0);
  bool any = false;
  for (int b = b0; b <= b1; ++b) {
    for (int a = a0; a <= a1; ++a) {
      float cx = (a + 0.5f) * t.tile_size, cz = (b + 0.5f) * t.tile_size;
      if (std::hypot(cx - x, cz - z) >= radius) continue;
      uint8_t& tile = t.tile_map[a + static_cast<size_t>(b) * side];
      int corners[4];
      corners_of(t, tile, corners);
      // A variant of the brush type already is the brush type.
      bool same =
          corners[0] == brush && corners[1] == brush && corners[2] == brush && corners[3] == brush;
      if (!same) tile = static_cast<uint8_t>(brush);
      painted[a + static_cast<size_t>(b) * side] = 1;
      any = true;
    }
  }
  // A radius of 0, or a cursor near no tile centre, paints nothing and marks nothing.
  if (!any) return;
  // The tiles around the painted ones take the transition that matches
  // their corners, where the track has one.
  if (plain_type(t, brush)) {
    // Transitions are fitted only for plain brushes, over the scanned range grown by one more
    // tile.
    int ta0 = std::max(a0 - 1, 0), ta1 = std::min(a1 + 1, side - 1);
    int tb0 = std::max(b0 - 1, 0), tb1 = std::min(b1 + 1, side - 1);
    auto is_painted = [&](int a, int b) {
      return a >= 0 && b >= 0 && a < side && b < side && painted[a + static_cast<size_t>(b) * side];
    };
    for (int b = tb0; b <= tb1; ++b) {
      for (int a = ta0; a <= ta1; ++a) {
        if (is_painted(a, b)) continue;
        uint8_t& tile = t.tile_map[a + static_cast<size_t>(b) * side];
        int corners[4];
        corners_of(t, tile, corners);
        bool touched = false;
        for (int k = 0; k < 4; ++k) {
          // Corner 3 of tile (5, 5) is (6, 6), shared by tiles (5, 5), (6, 5), (5, 6) and (6, 6);
          // if any of them is painted, that corner takes the brush.
          int ca = a + (k & 1), cb = b + (k >> 1);  // the corner's place on the corner grid
          if (is_painted(ca - 1, cb - 1) || is_painted(ca, cb - 1) || is_painted(ca - 1, cb) ||
              is_painted(ca, cb)) {
            corners[k] = brush;
            touched = true;
          }
        }
        if (!touched) continue;
        int fit = type_for_corners(t, corners);
        // Without a matching type the tile keeps its old type.
        if (fit >= 0) tile = static_cast<uint8_t>(fit);
      }
    }
  }
  // Tile indexes are doubled for the changed area, with one tile of margin before the scanned
  // range and two after.
  terrain_mark_changed(&t, 2 * (a0 - 1), 2 * (b0 - 1), 2 * (a1 + 2), 2 * (b1 + 2));
}
