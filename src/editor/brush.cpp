// The height brush (Raise, Lower, Smooth, Smudge, Snap), strokes, the undo
// ring and keeping the shading and level of detail in step with the heights.
#include <algorithm>
#include <cmath>

#include "editor/editor_local.h"
#include "track/track.h"

namespace {

// This relies on enum order: every tool declared at or before gradient_radial_add counts as
// height-changing, and editor_apply takes an undo snapshot for it.
bool tool_changes_heights(EditorTool tool) {
  return static_cast<int>(tool) <= static_cast<int>(EditorTool::gradient_radial_add);
}

// Neighbour lookups past the edge reuse the border sample.
int clamp_sample(const Terrain& t, int i) {
  return std::clamp(i, 0, t.grid_size - 1);
}

// Height of the field h (N × N) at (u, w) in sample units, bilinear, clamped.
float height_bilinear(const std::vector<float>& h, int n, float u, float w) {
  u = std::clamp(u, 0.0f, static_cast<float>(n - 1));
  w = std::clamp(w, 0.0f, static_cast<float>(n - 1));
  // Capping at n-2 keeps i+1 and j+1 in range. For u = n-1, i = n-2 and fu = 1, which gives
  // exactly the last sample.
  int i = std::min(static_cast<int>(u), n - 2), j = std::min(static_cast<int>(w), n - 2);
  if (n < 2) return h[0];
  float fu = u - i, fw = w - j;
  auto at = [&](int a, int b) { return h[a + static_cast<size_t>(b) * n]; };
  float top = at(i, j) + (at(i + 1, j) - at(i, j)) * fu;
  float bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fu;
  return top + (bottom - top) * fw;
}

// Raise, Lower, Smooth, Smudge and Snap at the cursor for dt seconds.
void height_brush(EditorState* e, Track* track, float dt) {
  Terrain& t = track->terrain;
  float radius = static_cast<float>(e->controls[ctl_radius].value);
  SampleBox box = sample_box(t, e->cursor[0], e->cursor[2], radius);
  if (box.empty()) return;
  HeightEdit edit = heights_edit_begin(t, box);
  // Smooth and Smudge read the ground as it was before this step.
  std::vector<float> before;
  // The loop writes t.heights in place. Reading neighbours from the copy keeps each result
  // independent of the visiting order.
  if (e->tool == EditorTool::smooth || e->tool == EditorTool::smudge) before = t.heights;
  float rate = static_cast<float>(e->controls[ctl_strength].value) * dt;
  float move_x = e->cursor[0] - e->stroke_last[0], move_z = e->cursor[2] - e->stroke_last[1];
  int n = t.grid_size;
  for (int j = box.j0; j <= box.j1; ++j) {
    for (int i = box.i0; i <= box.i1; ++i) {
      float x = i * t.spacing, z = j * t.spacing;
      float w = editor_brush_weight(e, std::hypot(x - e->cursor[0], z - e->cursor[2]));
      if (w <= 0) continue;
      size_t k = i + static_cast<size_t>(j) * n;
      float old_height = t.heights[k], h = old_height;
      float pull = std::min(1.0f, std::fabs(rate) * w);
      switch (e->tool) {
        case EditorTool::raise:
          h = old_height + rate * w;
          break;
        case EditorTool::lower:
          h = old_height - rate * w;
          break;
        case EditorTool::smooth: {
          float sum = 0;
          for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di)
              sum += before[clamp_sample(t, i + di) +
                            static_cast<size_t>(clamp_sample(t, j + dj)) * n];
          // Each sample takes the mean of its 3×3 neighbourhood, with edges clamped.
          h = old_height + (sum / 9 - old_height) * pull;
          h = submode_limit(e, old_height, h);
          break;
        }
        case EditorTool::smudge: {
          // The ground under the brush follows the pointer, most at the centre.
          float u = (x - move_x * w) / t.spacing, v = (z - move_z * w) / t.spacing;
          h = submode_limit(e, old_height, height_bilinear(before, n, u, v));
          break;
        }
        case EditorTool::snap:
          h = submode_limit(e, old_height, old_height + (e->stroke_height - old_height) * pull);
          break;
        default:
          return;
      }
      t.heights[k] = h;
    }
  }
  // This relights the changed area, widens the height range and flags the ground for rebuilding.
  heights_edit_finish(e, track, edit);
}

}  // namespace

// The default box is returned for an empty grid, a non-positive spacing or a non-finite point.
// Indices are clamped to -1..grid_size before the int cast, so a huge radius cannot overflow. With
// spacing 4, x 20 and radius 6: index(14)=3 gives i0=2, and index(26)=6 gives i1=7.
SampleBox sample_box(const Terrain& t, float x, float z, float radius) {
  SampleBox b;
  if (t.grid_size < 1 || !(t.spacing > 0) || !std::isfinite(x) || !std::isfinite(z)) return b;
  float limit = static_cast<float>(t.grid_size);
  auto index = [&](float v) { return static_cast<int>(std::clamp(v / t.spacing, -1.0f, limit)); };
  b.i0 = std::max(index(x - radius) - 1, 0);
  b.i1 = std::min(index(x + radius) + 1, t.grid_size - 1);
  b.j0 = std::max(index(z - radius) - 1, 0);
  b.j1 = std::min(index(z + radius) + 1, t.grid_size - 1);
  return b;
}

// The pending change rectangle grows to the union with the new one. The first mark after `any` is
// false copies the new rectangle exactly.
void terrain_mark_changed(Terrain* t, int i0, int j0, int i1, int j1) {
  TerrainChange& c = t->changed;
  if (!c.any) c = {true, i0, j0, i1, j1};
  c.i0 = std::min(c.i0, i0);
  c.j0 = std::min(c.j0, j0);
  c.i1 = std::max(c.i1, i1);
  c.j1 = std::max(c.j1, j1);
}

// The submode control's value picks a limit. Raise-only never returns below the old height and
// lower-only never above it. Any other value passes the new height through.
float submode_limit(const EditorState* e, float old_height, float new_height) {
  switch (static_cast<SubMode>(static_cast<int>(e->controls[ctl_submode].value))) {
    case SubMode::raise_only:
      return std::max(old_height, new_height);
    case SubMode::lower_only:
      return std::min(old_height, new_height);
    default:
      return new_height;
  }
}

// Inside focus*radius the weight is 1, then it falls off by smoothstep to 0 at the radius. With
// radius 10 and focus 0.5, d=7.5 gives s=0.5 and weight 0.5. The !(d < radius) form also gives 0
// for a NaN distance. At focus 1, every d below the radius returns 1 before any division by zero.
float editor_brush_weight(const EditorState* e, float d) {
  float radius = static_cast<float>(e->controls[ctl_radius].value);
  float focus = static_cast<float>(e->controls[ctl_focus].value);
  if (!(d < radius)) return 0;
  float inner = focus * radius;
  if (d <= inner) return 1;
  float s = (d - inner) / (radius - inner);
  return 1 - s * s * (3 - 2 * s);
}

HeightEdit heights_edit_begin(const Terrain& t, SampleBox box) {
  HeightEdit edit;
  edit.box = box;
  // If the shading buffer is too small, the box is cleared so that heights_edit_finish does
  // nothing.
  if (box.empty() || t.shading.size() < 3 * t.heights.size()) {
    edit.box = SampleBox();
    return edit;
  }
  // A sample's colour depends on its neighbours' heights too.
  edit.lit = {std::max(box.i0 - 1, 0), std::max(box.j0 - 1, 0),
              std::min(box.i1 + 1, t.grid_size - 1), std::min(box.j1 + 1, t.grid_size - 1)};
  int w = edit.lit.i1 - edit.lit.i0 + 1, h = edit.lit.j1 - edit.lit.j0 + 1;
  // The old colours are stored row by row, w samples wide, three bytes each.
  edit.old_lit.resize(3 * static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      terrain_vertex_colour(&t, edit.lit.i0 + i, edit.lit.j0 + j,
                            &edit.old_lit[3 * (i + static_cast<size_t>(j) * w)]);
  return edit;
}

// For example, a stored value of 120 with old lighting 100 and new lighting 90 becomes 110. The
// height range is only ever widened here, never narrowed.
void heights_edit_finish(EditorState* e, Track* track, const HeightEdit& edit) {
  Terrain& t = track->terrain;
  if (edit.box.empty()) return;
  const SampleBox& lit = edit.lit;
  int w = lit.i1 - lit.i0 + 1, h = lit.j1 - lit.j0 + 1;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      uint8_t now[3];
      terrain_vertex_colour(&t, lit.i0 + i, lit.j0 + j, now);
      const uint8_t* was = &edit.old_lit[3 * (i + static_cast<size_t>(j) * w)];
      uint8_t* stored =
          &t.shading[3 * (lit.i0 + i + static_cast<size_t>(lit.j0 + j) * t.grid_size)];
      // The painted detail (stored minus lit) stays on the relit colour.
      for (int c = 0; c < 3; ++c)
        stored[c] = static_cast<uint8_t>(std::clamp(stored[c] + now[c] - was[c], 0, 255));
    }
  }
  const SampleBox& box = edit.box;
  for (int j = box.j0; j <= box.j1; ++j) {
    for (int i = box.i0; i <= box.i1; ++i) {
      float v = t.heights[i + static_cast<size_t>(j) * t.grid_size];
      t.max_height = std::max(t.max_height, v);
      t.min_height = std::min(t.min_height, v);
    }
  }
  t.dirty = true;
  t.lod.stale = true;
  // The lit box is marked changed because it is the area whose colours moved.
  terrain_mark_changed(&t, lit.i0, lit.j0, lit.i1, lit.j1);
  e->update_needed = true;
  e->status = "Update needed!";
}

// The clamped box is relit plainly, which replaces any painted detail there. The following begin
// and finish see identical colours, so they leave the shading alone and only widen the range and
// set the flags.
void editor_heights_changed(EditorState* e, Track* track, int i0, int j0, int i1, int j1) {
  Terrain& t = track->terrain;
  SampleBox box{std::max(i0, 0), std::max(j0, 0), std::min(i1, t.grid_size - 1),
                std::min(j1, t.grid_size - 1)};
  if (box.empty() || t.shading.size() < 3 * t.heights.size()) return;
  // Without the lighting as it was, the area is relit plainly.
  SampleBox lit{std::max(box.i0 - 1, 0), std::max(box.j0 - 1, 0),
                std::min(box.i1 + 1, t.grid_size - 1), std::min(box.j1 + 1, t.grid_size - 1)};
  for (int j = lit.j0; j <= lit.j1; ++j)
    for (int i = lit.i0; i <= lit.i1; ++i)
      terrain_vertex_colour(&t, i, j, &t.shading[3 * (i + static_cast<size_t>(j) * t.grid_size)]);
  heights_edit_finish(e, track, heights_edit_begin(t, box));
}

// The whole grid is then marked changed, and the pending-update state is cleared.
void editor_ground_refresh(EditorState* e, Track* track) {
  Terrain& t = track->terrain;
  // Finish a pass begun before the last edit, then make one that sees it.
  lod_recompute(&t, -1);
  lod_recompute(&t, -1);
  t.changed = {true, 0, 0, t.grid_size - 1, t.grid_size - 1};
  e->update_needed = false;
  e->status = "OK";
}

// Snapshots form a ring of editor_undo_levels entries, and the oldest entry is overwritten once
// the ring is full. With 3 levels, 4 snapshots keep the 2nd through the 4th.
void editor_snapshot(EditorState* e, const Track* track) {
  EditorSnapshot& s = e->undo[e->undo_next];
  s.heights = track->terrain.heights;
  s.shading = track->terrain.shading;
  e->undo_next = (e->undo_next + 1) % editor_undo_levels;
  e->undo_count = std::min(e->undo_count + 1, editor_undo_levels);
}

bool editor_undo(EditorState* e, Track* track) {
  if (e->undo_count == 0) {
    e->status = "No more undo levels!";
    return false;
  }
  // Stepping back one entry in the ring reaches the newest snapshot.
  e->undo_next = (e->undo_next + editor_undo_levels - 1) % editor_undo_levels;
  e->undo_count--;
  EditorSnapshot& s = e->undo[e->undo_next];
  Terrain& t = track->terrain;
  // A snapshot is swapped in only if its size matches the current grid. The slot is then emptied,
  // so an undone step cannot be redone.
  if (s.heights.size() == t.heights.size()) t.heights.swap(s.heights);
  if (s.shading.size() == t.shading.size()) t.shading.swap(s.shading);
  s = EditorSnapshot();
  for (float h : t.heights) {
    t.max_height = std::max(t.max_height, h);
    t.min_height = std::min(t.min_height, h);
  }
  t.dirty = true;
  t.lod.stale = true;
  t.changed = {true, 0, 0, t.grid_size - 1, t.grid_size - 1};
  e->update_needed = true;
  // Undo changes the ground under the cursor, so the cursor's height is taken again.
  e->cursor[1] = terrain_height(&t, e->cursor[0], e->cursor[2]);
  e->status = "Undo!";
  return true;
}

// Non-finite input is ignored. The cursor is clamped to 0..extent on both axes.
void editor_set_cursor(EditorState* e, const Track* track, float x, float z) {
  const Terrain& t = track->terrain;
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  e->cursor[0] = std::clamp(x, 0.0f, t.extent);
  e->cursor[2] = std::clamp(z, 0.0f, t.extent);
  e->cursor[1] = t.heights.empty() ? 0 : terrain_height(&t, e->cursor[0], e->cursor[2]);
}

// This records where the stroke starts, for Smudge's movement and Snap's target height. It also
// clears the snapshot flag, so the first apply of the stroke takes one undo snapshot.
void editor_stroke_begin(EditorState* e, Track* track) {
  e->stroking = true;
  e->stroke_snapshot = false;
  e->stroke_last[0] = e->cursor[0];
  e->stroke_last[1] = e->cursor[2];
  e->stroke_height = e->cursor[1];
  switch (e->tool) {
    case EditorTool::gradient_placement:
    case EditorTool::gradient_edit:
      gradient_stroke_begin(e, track);
      break;
    case EditorTool::timing_gate:
    case EditorTool::billboards:
    case EditorTool::statues:
    case EditorTool::decals:
      placement_stroke_begin(e, track);
      break;
    default:
      break;
  }
}

void editor_apply(EditorState* e, Track* track, float dt) {
  if (track->terrain.heights.empty() || !std::isfinite(dt)) return;
  // Outside a stroke the anchor follows the cursor, so Smudge moves nothing and Snap targets the
  // current height.
  if (!e->stroking) {
    e->stroke_last[0] = e->cursor[0];
    e->stroke_last[1] = e->cursor[2];
    e->stroke_height = e->cursor[1];
  }
  if (tool_changes_heights(e->tool) && !e->stroke_snapshot) {
    editor_snapshot(e, track);
    e->stroke_snapshot = true;
  }
  switch (e->tool) {
    case EditorTool::raise:
    case EditorTool::lower:
    case EditorTool::smooth:
    case EditorTool::smudge:
    case EditorTool::snap:
      height_brush(e, track, dt);
      break;
    case EditorTool::gradient_linear_paint:
      gradient_paint(e, track, dt, false, false);
      break;
    case EditorTool::gradient_linear_add:
      gradient_paint(e, track, dt, false, true);
      break;
    case EditorTool::gradient_radial_paint:
      gradient_paint(e, track, dt, true, false);
      break;
    case EditorTool::gradient_radial_add:
      gradient_paint(e, track, dt, true, true);
      break;
    case EditorTool::gradient_placement:
    case EditorTool::gradient_edit:
      gradient_stroke_drag(e, track);
      break;
    case EditorTool::timing_gate:
    case EditorTool::billboards:
    case EditorTool::statues:
    case EditorTool::decals:
      placement_apply(e, track);
      break;
    case EditorTool::tilemap_edit:
      tiles_paint(e, track);
      break;
  }
  // The anchor moves after the tool runs, so the next step's Smudge sees only the movement since
  // this step.
  e->stroke_last[0] = e->cursor[0];
  e->stroke_last[1] = e->cursor[2];
  e->cursor[1] = terrain_height(&track->terrain, e->cursor[0], e->cursor[2]);
  // Outside a stroke the flag is cleared, so every separate apply takes its own snapshot.
  if (!e->stroking) e->stroke_snapshot = false;
}

// Ending a stroke lets the next stroke or apply take a fresh undo snapshot.
void editor_stroke_end(EditorState* e) {
  e->stroking = false;
  e->stroke_snapshot = false;
}

// Only the gradient and placement tools erase; every other tool does nothing here.
void editor_erase(EditorState* e, Track* track) {
  switch (e->tool) {
    case EditorTool::gradient_placement:
    case EditorTool::gradient_edit:
      gradient_erase(e);
      break;
    case EditorTool::timing_gate:
    case EditorTool::billboards:
    case EditorTool::statues:
    case EditorTool::decals:
      placement_erase(e, track);
      break;
    default:
      break;
  }
}

void editor_rotate(EditorState* e, Track* track, float angle) {
  // A non-finite angle is ignored.
  if (std::isfinite(angle)) placement_rotate(e, track, angle);
}
