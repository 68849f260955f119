// The editor's state: starting and releasing it with the track, the tools,
// the controls and what the keys change, and the read-outs.
#include "editor/editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/files.h"
#include "track/editor_hooks.h"
#include "track/track.h"

// The editor state of the loaded track, or nullptr; editor_start replaces it and editor_release
// deletes it and sets it back to nullptr.
EditorState* editor = nullptr;

namespace {

// Indexed by the integer value of EditorTool, so the order must follow the enum; editor_tool_name
// checks the range before indexing.
const char* const tool_names[editor_tool_count] = {
    "Raise",
    "Lower",
    "Smooth",
    "Smudge",
    "Snap",
    "Gradient Linear Paint",
    "Gradient Linear Add",
    "Gradient Radial Paint",
    "Gradient Radial Add",
    "Gradient Placement",
    "Gradient Edit",
    "Timing Gate",
    "Billboards",
    "Statues",
    "Tilemap Edit",
    "Decals",
};

const char* const no_yes[] = {"No", "Yes"};
// The counts given in control_table (2, 5, 2, 3) must match these arrays' lengths, and the indices
// follow the Orientation and SubMode enums.
const char* const orientations[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char* const segment_types[] = {"Line", "Curve"};
const char* const submodes[] = {"Assign", "Raise Only", "Lower Only"};

using K = EditorControlKind;
// The default of each control, one row per EditorControlId in the same order: label, kind,
// starting value, step, min, max, choice texts and their count. Zoom, for example, starts at 1 and
// moves by 0.125 within -3..8; editor_start copies the whole table into each new state.
const EditorControl control_table[editor_control_count] = {
    {"Tile", K::number, 0, 1, 0, 255, nullptr, 0},
    {"Zoom", K::number, 1, 0.125, -3, 8, nullptr, 0},
    {"Hide different", K::choice, 0, 0, 0, 0, no_yes, 2},
    {"Orientation", K::choice, 2, 0, 0, 0, orientations, 5},
    {"Spacing", K::number, 0.75, 0.0625, 0.25, 4, nullptr, 0},
    {"Flatten", K::action, 0, 0, 0, 0, nullptr, 0},
    {"Set From Terrain", K::action, 0, 0, 0, 0, nullptr, 0},
    {"Granularity", K::number, 0, 0.0625, 0, 1, nullptr, 0},
    {"Segment Type", K::choice, 0, 0, 0, 0, segment_types, 2},
    {"Copy Gradient", K::action, 0, 0, 0, 0, nullptr, 0},
    {"New Gradient", K::action, 0, 0, 0, 0, nullptr, 0},
    {"Height", K::number, 0, 0.25, -50, 50, nullptr, 0},
    {"Spacing", K::number, 1, 0.25, 0.25, 1000, nullptr, 0},
    {"Radius", K::number, 64, 1, 1, 128, nullptr, 0},
    {"Focus", K::number, 0.5, 0.03125, 0, 1, nullptr, 0},
    {"Strength", K::number, 3, 0.25, -5, 5, nullptr, 0},
    {"Save", K::action, 0, 0, 0, 0, nullptr, 0},
    {"SubMode", K::choice, 0, 0, 0, 0, submodes, 3},
};

// Adapts editor_start to the track hook by dropping the state pointer it returns.
void hook_start(Track* track) {
  editor_start(track);
}

// The surface type a fresh editor paints: the last plain type before the
// first transition (derived) type, or the last type when there is none.
int starting_brush_type(const Terrain& t) {
  // Bounded by both the stated count and the vector's size, so the indexing below stays in range.
  int count = std::min<int>(t.surface_count, static_cast<int>(t.surfaces.size()));
  for (int k = 0; k < count; ++k) {
    // A plain type k has blend_code (k << 16) | (k << 8), for example 0x20200 for k = 2. If types
    // 0..2 are plain and type 3 is not, this returns 2; if type 0 already differs, it returns 0.
    if (t.surfaces[k].blend_code != ((k << 16) | (k << 8))) return std::max(k - 1, 0);
  }
  // No transition type was found, so this is the last type; an empty list gives 0.
  return std::max(count - 1, 0);
}

bool is_gradient_control(int control) {
  return control == ctl_height || control == ctl_gradient_spacing || control == ctl_granularity;
}

// Writes the gradient controls into the selected gradient.
void gradient_from_controls(EditorState* e) {
  if (e->selected_gradient < 0) return;
  Gradient& g = e->gradients[e->selected_gradient];
  // The end height follows the start plus the Height control, so the start stays put: start 10 and
  // Height 2.5 give an end of 12.5.
  g.params[1] = g.params[0] + static_cast<float>(e->controls[ctl_height].value);
  g.params[2] = static_cast<float>(e->controls[ctl_gradient_spacing].value);
  g.params[3] = static_cast<float>(e->controls[ctl_granularity].value);
}

// Text with printf formatting.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
  // snprintf cuts longer output at 127 characters.
  char text[128];
  snprintf(text, sizeof text, fmt, args...);
  return text;
}

}  // namespace

const char* editor_tool_name(EditorTool tool) {
  int i = static_cast<int>(tool);
  return i >= 0 && i < editor_tool_count ? tool_names[i] : "";
}

int editor_tool_for_digit(int digit, bool shift) {
  // Unshifted 1..9 give indices 0..8 (Raise to Gradient Radial Add). Shift+1..7 give 9..15
  // (Gradient Placement to Decals).
  if (!shift && digit >= 1 && digit <= 9) return digit - 1;
  if (shift && digit >= 1 && digit <= editor_tool_count - 9) return digit + 8;
  return -1;
}

void editor_enable() {
  // From here on, every track start builds a fresh editor state and every track release frees it.
  track_editor_start = hook_start;
  track_editor_release = editor_release;
}

EditorState* editor_start(Track* track) {
  // Frees any earlier state first, so only one state exists at a time.
  editor_release();
  editor = new EditorState();
  EditorState* e = editor;
  // Every start resets the controls to their table defaults.
  for (int c = 0; c < editor_control_count; ++c) e->controls[c] = control_table[c];
  const Terrain& t = track->terrain;
  e->brush_type = starting_brush_type(t);
  // The tile control shows the painted type, so the two never disagree.
  e->controls[ctl_tile].value = e->brush_type;
  e->gradients.reserve(16);
  // Keeps a copy of the heights as they were when the editor started.
  e->start_heights = t.heights;
  editor_set_cursor(e, track, t.extent / 2, t.extent / 2);
  // The edinfo file is read only when the track has a directory; if the file is missing, the
  // gradient list stays empty.
  if (!track->dir.empty()) {
    std::string name = "@" + track->dir + "/edinfo";
    if (DataFile* f = data_open(name.c_str(), "rb")) {
      edinfo_read(e, f);
      data_close(f);
    }
  }
  return e;
}

void editor_release() {
  delete editor;
  editor = nullptr;
}

void editor_select_tool(EditorState* e, int tool) {
  // An out-of-range index is rejected before the stroke is ended, so it leaves a stroke in
  // progress untouched.
  if (tool < 0 || tool >= editor_tool_count) return;
  // Ends the current stroke so the new tool does not carry on the old tool's stroke.
  editor_stroke_end(e);
  e->tool = static_cast<EditorTool>(tool);
}

void editor_control_set(EditorState* e, Track* track, int control, double value) {
  // Non-finite values are dropped, and so are out-of-range ids.
  if (control < 0 || control >= editor_control_count || !std::isfinite(value)) return;
  EditorControl& c = e->controls[control];
  if (c.kind == K::action) return;
  if (c.kind == K::choice) {
    int n = c.count, i = static_cast<int>(std::floor(value));
    // floor and the double modulo make the index wrap both ways. With 5 choices, -1 gives 4
    // ("Uphill") and 5.7 gives 0.
    c.value = ((i % n) + n) % n;
  } else {
    // Numbers are clamped to the control's range: a Radius of 200 becomes 128.
    c.value = std::clamp(value, c.min, c.max);
  }
  if (control == ctl_tile) {
    int types = std::max(track->terrain.surface_count, 1);
    // Keeps the brush type below the surface count, even while the Tile control shows a larger
    // value. Tile 255 with 4 types paints type 3. The max with 1 keeps the result at 0 or above.
    e->brush_type = std::min(static_cast<int>(c.value), types - 1);
  }
  if (is_gradient_control(control)) gradient_from_controls(e);
}

void editor_control_step(EditorState* e, Track* track, int control, int count) {
  if (control < 0 || control >= editor_control_count) return;
  const EditorControl& c = e->controls[control];
  // A number moves by count steps (Focus 0.5 plus 2 steps gives 0.5625). A choice moves by count
  // places and wraps in editor_control_set. Actions are ignored.
  if (c.kind == K::number) {
    editor_control_set(e, track, control, c.value + count * c.step);
  } else if (c.kind == K::choice) {
    editor_control_set(e, track, control, c.value + count);
  }
}

void editor_action(EditorState* e, Track* track, int control) {
  switch (control) {
    case ctl_flatten:
    case ctl_set_from_terrain: {
      if (e->selected_gradient < 0) {
        e->status = "No gradient selected";
        return;
      }
      Gradient& g = e->gradients[e->selected_gradient];
      // Set From Terrain with points takes the ground heights at the first and last points.
      // Flatten, or a gradient with no points, sets the end height equal to the start.
      if (control == ctl_set_from_terrain && !g.points.empty()) {
        const GradientPoint& a = g.points.front();
        const GradientPoint& b = g.points.back();
        g.params[0] = terrain_height(&track->terrain, a.x, a.z);
        g.params[1] = terrain_height(&track->terrain, b.x, b.z);
      } else {
        g.params[1] = g.params[0];
      }
      // The control mirrors the rise but is clamped to -50..50, while the gradient keeps the full
      // rise. Ends at 10 and 80 keep a rise of 70, and the control shows 50.
      e->controls[ctl_height].value = std::clamp<double>(
          g.params[1] - g.params[0], control_table[ctl_height].min, control_table[ctl_height].max);
      return;
    }
    case ctl_new_gradient: {
      Gradient g;
      // The new gradient starts at the cursor's ground height, takes its other parameters from the
      // current controls, and has no points.
      g.params[0] = e->cursor[1];
      g.params[1] = g.params[0] + static_cast<float>(e->controls[ctl_height].value);
      g.params[2] = static_cast<float>(e->controls[ctl_gradient_spacing].value);
      g.params[3] = static_cast<float>(e->controls[ctl_granularity].value);
      e->gradients.push_back(g);
      e->selected_gradient = static_cast<int>(e->gradients.size()) - 1;
      e->selected_point = -1;
      return;
    }
    case ctl_copy_gradient: {
      if (e->selected_gradient < 0) {
        e->status = "No gradient selected";
        return;
      }
      // The copy is a separate value; it is shifted so its first point lands on the cursor and its
      // shape is kept. A first point at (10, 20) with the cursor at (15, 5) moves every point by
      // (5, -15).
      Gradient g = e->gradients[e->selected_gradient];
      if (!g.points.empty()) {
        float dx = e->cursor[0] - g.points[0].x, dz = e->cursor[2] - g.points[0].z;
        for (GradientPoint& p : g.points) {
          p.x += dx;
          p.z += dz;
        }
      }
      e->gradients.push_back(g);
      e->selected_gradient = static_cast<int>(e->gradients.size()) - 1;
      e->selected_point = -1;
      return;
    }
    case ctl_save:
      editor_save(e, track);
      return;
    default:
      return;
  }
}

int editor_bracket_control(EditorTool tool) {
  switch (tool) {
    case EditorTool::gradient_placement:
    case EditorTool::gradient_edit:
      return ctl_gradient_spacing;
    case EditorTool::billboards:
    case EditorTool::statues:
    case EditorTool::decals:
    case EditorTool::tilemap_edit:
      return ctl_tile;
    default:
      return ctl_radius;
  }
}

int editor_minus_equal_control(EditorTool tool) {
  switch (tool) {
    case EditorTool::gradient_linear_paint:
    case EditorTool::gradient_linear_add:
    case EditorTool::gradient_radial_paint:
    case EditorTool::gradient_radial_add:
    case EditorTool::gradient_placement:
    case EditorTool::gradient_edit:
      return ctl_height;
    case EditorTool::billboards:
    case EditorTool::statues:
    case EditorTool::decals:
      return ctl_object_spacing;
    case EditorTool::timing_gate:
    case EditorTool::tilemap_edit:
      return ctl_zoom;
    default:
      return ctl_strength;
  }
}

void editor_bracket_key(EditorState* e, Track* track, int direction) {
  // With a gate picked, the brackets size that gate (one foot a press).
  if (e->tool == EditorTool::timing_gate && e->selected_gate >= 0 &&
      e->selected_gate < static_cast<int>(track->timing.gates.size())) {
    float& r = track->timing.gates[e->selected_gate].radius;
    // Adds one foot per press in the given direction, kept within 1..1000.
    r = std::clamp(r + direction, 1.0f, 1000.0f);
    return;
  }
  editor_control_step(e, track, editor_bracket_control(e->tool), direction);
}

void editor_minus_equal_key(EditorState* e, Track* track, int direction) {
  int control = editor_minus_equal_control(e->tool);
  // Adds 0.5 instead of the control's step, then editor_control_set clamps the result: Strength
  // 4.75 goes up to 5.
  editor_control_set(e, track, control, e->controls[control].value + 0.5 * direction);
}

std::vector<int> editor_tool_controls(EditorTool tool) {
  switch (tool) {
    case EditorTool::raise:
    case EditorTool::lower:
    case EditorTool::smooth:
    case EditorTool::smudge:
    case EditorTool::snap:
      return {ctl_zoom, ctl_radius, ctl_focus, ctl_strength, ctl_save, ctl_submode};
    case EditorTool::gradient_linear_paint:
    case EditorTool::gradient_linear_add:
    case EditorTool::gradient_radial_paint:
    case EditorTool::gradient_radial_add:
      return {ctl_zoom,        ctl_flatten, ctl_set_from_terrain,
              ctl_granularity, ctl_height,  ctl_gradient_spacing,
              ctl_radius,      ctl_focus,   ctl_strength,
              ctl_save,        ctl_submode};
    case EditorTool::gradient_placement:
    case EditorTool::gradient_edit:
      return {ctl_zoom,         ctl_flatten,      ctl_set_from_terrain,
              ctl_granularity,  ctl_segment_type, ctl_copy_gradient,
              ctl_new_gradient, ctl_height,       ctl_gradient_spacing,
              ctl_radius,       ctl_save};
    case EditorTool::timing_gate:
      return {ctl_zoom, ctl_radius, ctl_save};
    case EditorTool::billboards:
      return {ctl_tile, ctl_zoom, ctl_object_spacing, ctl_radius, ctl_save};
    case EditorTool::statues:
    case EditorTool::decals:
      return {ctl_tile, ctl_zoom, ctl_orientation, ctl_object_spacing, ctl_radius, ctl_save};
    case EditorTool::tilemap_edit:
      return {ctl_tile, ctl_zoom, ctl_hide_different, ctl_radius, ctl_save};
  }
  // A tool value outside the switch gets no controls.
  return {};
}

std::string editor_control_text(const EditorState* e, int control) {
  if (control < 0 || control >= editor_control_count) return "";
  const EditorControl& c = e->controls[control];
  switch (c.kind) {
    case K::number:
      return format("%.2f", c.value);
    case K::choice: {
      int i = static_cast<int>(c.value);
      // A choice index out of range shows an empty string.
      return i >= 0 && i < c.count ? c.choices[i] : "";
    }
    case K::action:
      return "";
  }
  return "";
}

std::vector<std::string> editor_readouts(const EditorState* e, const Track* track) {
  std::vector<std::string> lines;
  lines.push_back(editor_tool_name(e->tool));
  lines.push_back(format("%.2f %.2f %.2f", e->cursor[0], e->cursor[1], e->cursor[2]));
  int tool = static_cast<int>(e->tool);
  // Relies on the enum order: tools up to Snap are the height tools, and tools from Gradient
  // Linear Paint to Gradient Edit are the gradient tools.
  bool height_tool = tool <= static_cast<int>(EditorTool::snap);
  bool gradient_tool = tool >= static_cast<int>(EditorTool::gradient_linear_paint) &&
                       tool <= static_cast<int>(EditorTool::gradient_edit);
  if (height_tool) {
    lines.push_back(format("Height: %.2f", e->cursor[1]));
    // The brush's weight at its centre scales the Strength control.
    double focus_weight = editor_brush_weight(e, 0);
    lines.push_back(
        format("Actual Strength: %.3f", e->controls[ctl_strength].value * focus_weight));
  } else if (gradient_tool) {
    if (e->selected_gradient < 0 || e->selected_gradient >= static_cast<int>(e->gradients.size())) {
      lines.push_back("[none]");
    } else {
      const Gradient& g = e->gradients[e->selected_gradient];
      float length = 0;
      // Sums the straight distances between consecutive points in x and z, whatever each segment's
      // kind. Points (0,0), (3,4) and (3,10) give 5 + 6 = 11.
      for (size_t i = 1; i < g.points.size(); ++i)
        length += std::hypot(g.points[i].x - g.points[i - 1].x, g.points[i].z - g.points[i - 1].z);
      float rise = g.params[1] - g.params[0];
      lines.push_back(format("Height: %.2f", rise));
      lines.push_back(format("Length: %.2f", length));
      // A zero length shows a slope of 0 instead of dividing. A rise of 5.5 over a length of 11
      // gives 0.5.
      lines.push_back(format("Slope: %.3f", length > 0 ? rise / length : 0.0f));
      float height = 0, weight = 0;
      bool radial = e->tool == EditorTool::gradient_radial_paint ||
                    e->tool == EditorTool::gradient_radial_add;
      // Shown only when the gradient has enough points: the profile height minus the ground height
      // at the cursor, times the weight there.
      if (editor_gradient_height(g, radial, e->cursor[0], e->cursor[2], &height, &weight)) {
        float ground = terrain_height(&track->terrain, e->cursor[0], e->cursor[2]);
        lines.push_back(format("Actual Strength: %.3f", (height - ground) * weight));
      }
    }
  }
  // The status message is always the last line.
  lines.push_back(e->status);
  return lines;
}
