// The track editor's model: reshaping and redecorating the loaded track in
// place, with an undo ring, gradients (height profiles along a polyline),
// surface painting, gate and object placement, saving back into the track
// directory and a POV-Ray export. No GL and no SDL here: the editor view
// draws this state and turns keys and the mouse into the calls below.
// Feet, y up, like the track.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DataFile;
struct Track;

// ---- Tools ----

// The editing tools in their display order (digit keys pick them).
enum class EditorTool : int {
  raise,                  // "Raise"
  lower,                  // "Lower"
  smooth,                 // "Smooth"
  smudge,                 // "Smudge"
  snap,                   // "Snap"
  gradient_linear_paint,  // "Gradient Linear Paint"
  gradient_linear_add,    // "Gradient Linear Add"
  gradient_radial_paint,  // "Gradient Radial Paint"
  gradient_radial_add,    // "Gradient Radial Add"
  gradient_placement,     // "Gradient Placement"
  gradient_edit,          // "Gradient Edit"
  timing_gate,            // "Timing Gate"
  billboards,             // "Billboards"
  statues,                // "Statues"
  tilemap_edit,           // "Tilemap Edit"
  decals,                 // "Decals"
};
constexpr int editor_tool_count = 16;

// The tool's display name, such as "Gradient Linear Paint".
const char* editor_tool_name(EditorTool tool);
// The tool a digit key picks: 1..9 the first nine tools, and with shift
// 1..7 the remaining seven; -1 for any other combination.
int editor_tool_for_digit(int digit, bool shift);

// ---- Controls ----

enum class EditorControlKind { number, choice, action };

// The editor's controls, in their display order.
enum EditorControlId : int {
  ctl_tile,              // "Tile": the surface type the Tilemap Edit tool paints, or the
                         // template picked among the track's billboards, statues or decals
  ctl_zoom,              // "Zoom": the editor camera's distance as a power of two (view)
  ctl_hide_different,    // "Hide different": the view dims tiles of other surface types
  ctl_orientation,       // "Orientation": how placed statues and decals are turned
  ctl_object_spacing,    // "Spacing" (first): least gap between placed objects, × their size
  ctl_flatten,           // "Flatten": the selected gradient gets no rise
  ctl_set_from_terrain,  // "Set From Terrain": its ends take the ground's heights
  ctl_granularity,       // "Granularity": terrace step of a gradient, fraction of its rise
  ctl_segment_type,      // "Segment Type": "Line" or "Curve" for new gradient points
  ctl_copy_gradient,     // "Copy Gradient": duplicate the selected one at the cursor
  ctl_new_gradient,      // "New Gradient": start an empty gradient and select it
  ctl_height,            // "Height": rise of the selected gradient, end minus start, feet
  ctl_gradient_spacing,  // "Spacing" (second): half width of the gradient's band, feet
  ctl_radius,            // "Radius": brush radius, feet
  ctl_focus,             // "Focus": the part of the radius at full strength, 0..1
  ctl_strength,          // "Strength": brush rate, feet per second (negative turns it over)
  ctl_save,              // "Save": editor_save
  ctl_submode,           // "SubMode": "Assign", "Raise Only" or "Lower Only"
  editor_control_count
};

enum class Orientation : int { copy, random, flow, flow2, uphill };
enum class SubMode : int { assign, raise_only, lower_only };

struct EditorControl {
  const char* label;
  EditorControlKind kind;
  double value;  // a number's value, a choice's index; unused for actions
  double step;   // a number's increment
  double min, max;
  const char* const* choices;  // a choice's texts
  int count;                   // and their number
};

// ---- Gradients ----

struct GradientPoint {
  uint8_t kind = 0;  // 0: the segment from this point is straight; 1: curved
  float x = 0, z = 0;
};

// A height profile along a polyline (linear) or around its first point
// (radial). The four parameters are those of edinfo's "add_gradient":
// start height (feet), end height (feet), half width of the band (feet) and
// terrace step (fraction of the rise, 0 for a smooth ramp).
struct Gradient {
  float params[4] = {0, 0, 8, 0};
  std::vector<GradientPoint> points;
};

// ---- State ----

constexpr int editor_undo_levels = 8;

struct EditorSnapshot {
  std::vector<float> heights;    // N·N
  std::vector<uint8_t> shading;  // 3·N·N
};

struct EditorState {
  float cursor[3] = {0, 0, 0};  // x, ground height, z
  int brush_type = 0;           // the surface type Tilemap Edit paints
  std::vector<Gradient> gradients;
  int selected_gradient = -1;
  int selected_point = -1;  // within the selected gradient, -1 for none
  EditorSnapshot undo[editor_undo_levels];
  int undo_next = 0;   // the slot the next snapshot goes to
  int undo_count = 0;  // valid snapshots, at most 8
  std::vector<float> start_heights;
  std::string status = "OK";
  EditorTool tool = EditorTool::raise;
  EditorControl controls[editor_control_count];
  bool update_needed = false;  // heights changed since the ground was last brought up to date
  // The stroke in progress (button held): where the last application was,
  // for Smudge and for spacing placed objects.
  bool stroking = false;
  float stroke_last[2] = {0, 0};
  float stroke_height = 0;       // the ground height where the stroke began (Snap)
  bool stroke_snapshot = false;  // a snapshot was taken for this stroke
  int selected_gate = -1;        // the gate Timing Gate is moving
  float placed_at[2] = {0, 0};   // where this stroke last placed an object
  float last_angle = 0;          // the angle "Copy" orientation reuses, radians
  uint32_t random = 0x2545f491;  // the editor's own generator ("Random" orientation)
};

// The editor of the loaded track; nullptr when the editor is off or no
// track is loaded.
extern EditorState* editor;

// Makes every track load build the editor state (and every release free it).
// Called once at start-up when the editor option is on.
void editor_enable();
// Builds the editor state for the loaded track and reads its edinfo
// (a missing file gives no gradients). Replaces any previous state.
EditorState* editor_start(Track* track);
// Frees the editor state.
void editor_release();

// ---- Controls and tools ----

// Picks a tool (index into the tool list); out of range does nothing.
void editor_select_tool(EditorState* e, int tool);
// Moves a number control by count steps (negative lowers) within its range,
// or a choice by count places (wrapping); the gradient controls write
// through to the selected gradient. Actions are run by editor_action.
void editor_control_step(EditorState* e, Track* track, int control, int count);
// Sets a number control (clamped) or a choice index (wrapped).
void editor_control_set(EditorState* e, Track* track, int control, double value);
// Runs an action control (Flatten, Set From Terrain, Copy Gradient, New
// Gradient, Save).
void editor_action(EditorState* e, Track* track, int control);
// The number control "[" and "]" change for the current tool (one step each).
int editor_bracket_control(EditorTool tool);
// The number control "-" and "=" change for the current tool (by 0.5 each).
int editor_minus_equal_control(EditorTool tool);
// "[" / "]" (direction −1 / +1) and "-" / "=" for the current tool.
void editor_bracket_key(EditorState* e, Track* track, int direction);
void editor_minus_equal_key(EditorState* e, Track* track, int direction);
// The controls the current tool uses, in display order.
std::vector<int> editor_tool_controls(EditorTool tool);
// A control's value as shown: "64.00", "Flow", "" for actions.
std::string editor_control_text(const EditorState* e, int control);

// ---- Editing ----

// Moves the cursor to (x, z) (clamped to the field), its y onto the ground.
void editor_set_cursor(EditorState* e, const Track* track, float x, float z);
// Starts a stroke at the cursor (button pressed): the tool's one-shot work
// (placing a gradient point, picking a gate, placing an object) happens here.
void editor_stroke_begin(EditorState* e, Track* track);
// Applies the current tool at the cursor for dt seconds of holding the
// button (the height tools, gradient painting, tile painting, dragging a
// gate or point, placing objects along the stroke).
void editor_apply(EditorState* e, Track* track, float dt);
// Ends the stroke (button released).
void editor_stroke_end(EditorState* e);
// Removes what the current tool placed nearest the cursor within the brush
// radius: a gradient point, a gate, a billboard, statue or decal.
void editor_erase(EditorState* e, Track* track);
// Turns the selected gate, or the nearest placed statue or decal, by angle radians.
void editor_rotate(EditorState* e, Track* track, float angle);

// Brush weight at distance d (feet) from its centre: 1 inside Focus × Radius,
// easing smoothly to 0 at Radius.
float editor_brush_weight(const EditorState* e, float d);
// The profile height of gradient g at (x, z) and its weight (0 outside its
// band), for the linear or the radial form. False when the gradient has too
// few points.
bool editor_gradient_height(const Gradient& g, bool radial, float x, float z, float* height,
                            float* weight);
// Applies a whole gradient to the field (linear or radial, paint or add),
// under one snapshot. False with "No gradient selected" when none is.
bool editor_gradient_apply(EditorState* e, Track* track, bool radial, bool add);

// Copies heights and shading into the next ring slot (before a change).
void editor_snapshot(EditorState* e, const Track* track);
// Restores the previous snapshot: "Undo!", or "No more undo levels!".
bool editor_undo(EditorState* e, Track* track);
// Marks samples i0..i1, j0..j1 (inclusive) changed: relights their shading
// keeping painted detail, flags the level of detail and ground textures
// stale, and shows "Update needed!".
void editor_heights_changed(EditorState* e, Track* track, int i0, int j0, int i1, int j1);
// Brings the ground's level of detail up to date in full and marks every
// ground texture for recomposing (leaving the editor view); status "OK".
void editor_ground_refresh(EditorState* e, Track* track);

// ---- Files ----

// Reads edinfo lines into e's gradient list.
void edinfo_read(EditorState* e, DataFile* f);
// Writes "@<dir>/edinfo" beside and renames; "Can't open 'edinfo'\n" on failure.
bool edinfo_write(const EditorState* e, const char* dir);
// Writes billboards, timing_gates, the ground files, statues and edinfo in
// that order (each beside and renamed; one that fails leaves its old file and
// the rest are still written), then "Saved!". True when all were written.
bool editor_save(EditorState* e, Track* track);
// Writes "@<dir>/track.pov", then "Pov!". False after "Can't open 'track.pov'".
bool editor_export_pov(EditorState* e, Track* track);
// The POV-Ray identifier of a file name: its base name (after the last '/'
// and a leading '@') without the extension, cut to 32 characters, every
// character other than a letter, digit or '_' turned to '_', the first letter
// made upper case (POV-Ray's own words are all lower case), and "X" put in
// front of a name that does not start with a letter. known maps the names
// seen so far to their identifiers: the same name gets the same identifier,
// and a different name that would collide gets "_2", "_3", ... appended.
std::string pov_identifier(const std::string& file_name,
                           std::vector<std::pair<std::string, std::string>>* known);

// ---- Read-outs ----

// The lines the view shows while editing: the tool, the cursor ("%.2f %.2f
// %.2f"), and for gradients and height tools "Height: %.2f", "Length: %.2f",
// "Slope: %.3f", "Actual Strength: %.3f", or "[none]" with nothing selected.
std::vector<std::string> editor_readouts(const EditorState* e, const Track* track);
