// The track editor's view: its orbiting camera, the pointer picking the
// ground, entering and leaving the view.
#include "core/editor_input.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bike/bike.h"
#include "core/controls.h"
#include "core/view.h"
#include "editor/editor.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "race/race.h"
#include "render/editor_draw.h"
#include "render/ground_textures.h"
#include "render/scene.h"
#include "track/track.h"

EditorCamera editor_camera;

namespace {

constexpr float pi = static_cast<float>(M_PI);
constexpr float far_distance = 5000;  // feet: the frustum's far plane

float wrap_angle(float a) {
  while (a > pi) a -= 2 * pi;
  while (a < -pi) a += 2 * pi;
  return a;
}

bool showing = false;      // the editor view was entered and not yet left
std::string camera_track;  // the track the editor camera was placed on

// What the editor holds down: camera keys, modifiers and mouse buttons.
struct HeldKeys {
  bool forward = false, back = false, left = false, right = false;  // arrows: pan
  bool zoom_in = false, zoom_out = false;                           // Page Up, Page Down
  bool turn_left = false, turn_right = false;                       // Q, E
  bool tilt_up = false, tilt_down = false;                          // Home, End
  bool shift_left = false, shift_right = false, ctrl_left = false, ctrl_right = false;
  bool painting = false;         // the left button, a stroke in progress
  bool orbiting = false;         // the right button
  int orbit_x = 0, orbit_y = 0;  // the pointer when the orbit last moved, pixels
};
HeldKeys keys;

// Places the camera over the viewed bike, looking the way the bike faces,
// or over the field's centre without one.
void camera_place() {
  const Terrain* t = &track.terrain;
  EditorCamera c;
  c.focus[0] = c.focus[1] = t->extent / 2;
  Bike* bike = viewed_slot >= 0 && viewed_slot < max_riders ? bikes[viewed_slot] : nullptr;
  if (bike) {
    const dReal* p = dBodyGetPosition(bike_frame_body(bike));
    const dReal* r = dBodyGetRotation(bike_frame_body(bike));
    c.focus[0] = static_cast<float>(p[0]);
    c.focus[1] = static_cast<float>(p[2]);
    // The bike faces its -z; the eye goes behind it.
    c.yaw = std::atan2(static_cast<float>(r[2]), static_cast<float>(r[10]));
  }
  editor_camera = c;
  editor_camera_pan(&editor_camera, t, 0, 0);
  camera_track = track.dir;
}

void editor_view_enter() {
  // The editor's state is made when a track loads with the editor on; a
  // track loaded before it was switched on gets it now.
  if (!editor && !track.terrain.heights.empty()) {
    editor_enable();
    editor_start(&track);
  }
  if (camera_track != track.dir) camera_place();
  showing = true;
  log_printf("Editor view at tick %lld\n", static_cast<long long>(tick_count));
}

void editor_view_leave() {
  showing = false;
  keys = HeldKeys{};
  if (editor) {
    if (editor->stroking) editor_stroke_end(editor);
    // The level of detail is recomputed in full and every ground texture
    // composed again from the edited ground.
    editor_ground_refresh(editor, &track);
  }
  bikes_settle(bikes, max_riders);
  log_printf("Left the editor view at tick %lld\n", static_cast<long long>(tick_count));
}

}  // namespace

Camera editor_camera_view(const EditorCamera& c, const Terrain* t) {
  float target[3] = {c.focus[0], terrain_height(t, c.focus[0], c.focus[1]), c.focus[1]};
  float flat = c.distance * std::cos(c.pitch);
  float eye[3] = {target[0] + flat * std::sin(c.yaw), target[1] + c.distance * std::sin(c.pitch),
                  target[2] + flat * std::cos(c.yaw)};
  eye[1] = std::max(eye[1], ground_height_near(t, eye[0], eye[2], 10) + 2);
  return camera_look_at(eye, target);
}

void editor_camera_pan(EditorCamera* c, const Terrain* t, float forward, float right) {
  // Forward is away from the eye: -(sin yaw, cos yaw); right is its clockwise turn.
  float s = std::sin(c->yaw), co = std::cos(c->yaw);
  c->focus[0] += -forward * s - right * co;
  c->focus[1] += -forward * co + right * s;
  c->focus[0] = std::clamp(c->focus[0], 0.0f, t->extent);
  c->focus[1] = std::clamp(c->focus[1], 0.0f, t->extent);
  c->yaw = wrap_angle(c->yaw);
  c->pitch = std::clamp(c->pitch, editor_pitch_min, editor_pitch_max);
  c->distance = std::clamp(c->distance, editor_distance_min, editor_distance_max);
}

bool ground_pick(const Terrain* t, const Camera& camera, float px, float py, int w, int h,
                 float tan_x, float tan_y, float out[3]) {
  if (t->heights.empty() || w <= 0 || h <= 0) return false;
  // The ray in eye space through the pixel's centre, then in the world: the
  // rotation's rows are the eye's axes.
  float ex = (2 * (px + 0.5f) / w - 1) * tan_x, ey = (1 - 2 * (py + 0.5f) / h) * tan_y;
  float d[3];
  for (int k = 0; k < 3; k++)
    d[k] = ex * camera.rotation[0][k] + ey * camera.rotation[1][k] - camera.rotation[2][k];
  float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (float& v : d) v /= n;
  const float* o = camera.position;
  // The stretch of the ray over the field.
  float t0 = 0, t1 = far_distance;
  for (int k : {0, 2}) {
    if (std::fabs(d[k]) < 1e-9f) {
      if (o[k] < 0 || o[k] > t->extent) return false;
      continue;
    }
    float a = (0 - o[k]) / d[k], b = (t->extent - o[k]) / d[k];
    t0 = std::max(t0, std::min(a, b));
    t1 = std::min(t1, std::max(a, b));
  }
  if (t0 > t1) return false;
  auto above = [&](float s) {
    return o[1] + s * d[1] - terrain_height(t, o[0] + s * d[0], o[2] + s * d[2]);
  };
  if (above(t0) <= 0) {
    for (int k = 0; k < 3; k++) out[k] = o[k] + t0 * d[k];
    out[1] = terrain_height(t, out[0], out[2]);
    return true;
  }
  // March in steps of half a sample spacing, then halve the step that crossed.
  float step = t->spacing / 2, lo = t0;
  for (float s = t0 + step;; s += step) {
    s = std::min(s, t1);
    if (above(s) <= 0) {
      float hi = s;
      while (hi - lo > t->spacing * 0.01f) {
        float mid = (lo + hi) / 2;
        (above(mid) > 0 ? lo : hi) = mid;
      }
      for (int k = 0; k < 3; k++) out[k] = o[k] + hi * d[k];
      out[1] = terrain_height(t, out[0], out[2]);
      return true;
    }
    lo = s;
    if (s >= t1) return false;
  }
}

bool editor_view_active() {
  return showing;
}

void editor_view_follow(ViewMode mode) {
  if (mode == editor_view && !showing) editor_view_enter();
  if (mode != editor_view && showing) editor_view_leave();
}

namespace {

// Keys by PC set-1 scan code (+256 when extended).
constexpr int scan_1 = 0x02, scan_9 = 0x0a;
constexpr int scan_q = 0x10, scan_e = 0x12, scan_z = 0x2c;
constexpr int scan_shift_left = 0x2a, scan_shift_right = 0x36;
constexpr int scan_ctrl_left = 0x1d, scan_ctrl_right = 0x11d;
constexpr int scan_f1 = 0x3b;
constexpr int scan_home = 0x147, scan_up = 0x148, scan_page_up = 0x149, scan_left = 0x14b,
              scan_right = 0x14d, scan_end = 0x14f, scan_down = 0x150, scan_page_down = 0x151;

// Camera rates while a key is held.
constexpr float pan_rate = 1.0f;      // camera distances per second
constexpr float pan_rate_min = 20;    // feet per second
constexpr float turn_rate = 1.5f;     // radians per second
constexpr float tilt_rate = 1.0f;     // radians per second
constexpr float zoom_rate = 2.0f;     // "Zoom" units (doublings of the distance) per second
constexpr float orbit_turn = 0.006f;  // radians per pixel of a right drag, across
constexpr float orbit_tilt = 0.004f;  // and up or down
// The camera's distance at "Zoom" 0, feet: each unit of zoom doubles it.
constexpr float zoom_unit_distance = 40;
constexpr float camera_tap_time = 0.125f;  // seconds of holding a camera key one tap gives
constexpr float rotate_step = static_cast<float>(M_PI) / 12;  // "R": 15 degrees

bool help_shown = false;
int control_highlight = 0;  // among the current tool's controls

bool shift_held() {
  return keys.shift_left || keys.shift_right;
}

void tool_pick(EditorState* e, int tool) {
  if (tool < 0) return;
  editor_select_tool(e, tool);
  control_highlight = 0;
}

// The editor's camera with its distance from the "Zoom" control.
void camera_zoom_follow(const EditorState* e) {
  editor_camera.distance =
      zoom_unit_distance * std::exp2(static_cast<float>(e->controls[ctl_zoom].value));
  editor_camera_pan(&editor_camera, &track.terrain, 0, 0);
}

// The camera keys held for dt seconds: zoom, turn, tilt and pan.
void camera_keys_move(EditorState* e, const HeldKeys& k, float dt) {
  EditorCamera& c = editor_camera;
  float zoom = static_cast<float>(e->controls[ctl_zoom].value);
  if (k.zoom_in != k.zoom_out)
    editor_control_set(e, &track, ctl_zoom, zoom + (k.zoom_in ? -1 : 1) * zoom_rate * dt);
  camera_zoom_follow(e);
  c.yaw += ((k.turn_left ? 1 : 0) - (k.turn_right ? 1 : 0)) * turn_rate * dt;
  c.pitch += ((k.tilt_up ? 1 : 0) - (k.tilt_down ? 1 : 0)) * tilt_rate * dt;
  float pan = std::max(pan_rate_min, pan_rate * c.distance) * dt;
  editor_camera_pan(&c, &track.terrain, ((k.forward ? 1 : 0) - (k.back ? 1 : 0)) * pan,
                    ((k.right ? 1 : 0) - (k.left ? 1 : 0)) * pan);
}

// A key by its scan code: digits pick tools (with Shift the second page),
// the camera keys are held, F1 shows the keys, Ctrl+Z undoes.
void scan_key(EditorState* e, int scan, bool down) {
  struct HeldKey {
    int scan;
    bool HeldKeys::*flag;
  };
  static const HeldKey held_keys[] = {{scan_up, &HeldKeys::forward},
                                      {scan_down, &HeldKeys::back},
                                      {scan_left, &HeldKeys::left},
                                      {scan_right, &HeldKeys::right},
                                      {scan_page_up, &HeldKeys::zoom_in},
                                      {scan_page_down, &HeldKeys::zoom_out},
                                      {scan_q, &HeldKeys::turn_left},
                                      {scan_e, &HeldKeys::turn_right},
                                      {scan_home, &HeldKeys::tilt_up},
                                      {scan_end, &HeldKeys::tilt_down},
                                      {scan_shift_left, &HeldKeys::shift_left},
                                      {scan_shift_right, &HeldKeys::shift_right},
                                      {scan_ctrl_left, &HeldKeys::ctrl_left},
                                      {scan_ctrl_right, &HeldKeys::ctrl_right}};
  bool HeldKeys::*held = nullptr;
  for (const HeldKey& k : held_keys)
    if (k.scan == scan) held = k.flag;
  if (held) {
    // A tap shorter than a tick still moves the camera a little.
    if (down && !(keys.*held)) {
      HeldKeys tap;
      tap.*held = true;
      camera_keys_move(e, tap, camera_tap_time);
    }
    keys.*held = down;
    return;
  }
  if (!down) return;
  if (scan >= scan_1 && scan <= scan_9) {
    tool_pick(e, editor_tool_for_digit(scan - scan_1 + 1, shift_held()));
  } else if (scan == scan_f1) {
    help_shown = !help_shown;
  } else if (scan == scan_z && (keys.ctrl_left || keys.ctrl_right)) {
    editor_undo(e, &track);
  }
}

// The controls of the current tool and the one "," and "." have picked.
int highlighted_control(const EditorState* e) {
  std::vector<int> list = editor_tool_controls(e->tool);
  if (list.empty()) return -1;
  control_highlight = std::clamp(control_highlight, 0, static_cast<int>(list.size()) - 1);
  return list[control_highlight];
}

// A typed character. Digits and the characters Shift makes of them were
// taken by their scan codes.
void character_key(EditorState* e, uint32_t c) {
  static const std::string digit_characters = "0123456789!@#$%^&*()";
  if (c < 128 && digit_characters.find(static_cast<char>(c)) != std::string::npos) return;
  switch (c) {
    case '[':
    case '{':
      editor_bracket_key(e, &track, -1);
      return;
    case ']':
    case '}':
      editor_bracket_key(e, &track, 1);
      return;
    case '-':
    case '_':
      editor_minus_equal_key(e, &track, -1);
      return;
    case '=':
    case '+':
      editor_minus_equal_key(e, &track, 1);
      return;
    case 's':
    case 'S':
      editor_save(e, &track);
      return;
    case 'p':
    case 'P':
      editor_export_pov(e, &track);
      return;
    case 'u':
    case 'U':
      editor_undo(e, &track);
      return;
    case 'h':
    case 'H':
      help_shown = !help_shown;
      return;
    case 'q':
    case 'Q':
    case 'e':
    case 'E':
      return;  // held by their scan codes
    case 'z':
    case 'Z':
      return;  // Ctrl+Z, by its scan code
    case 'c':
    case 'C':
      editor_camera.focus[0] = e->cursor[0];
      editor_camera.focus[1] = e->cursor[2];
      return;
    case 'r':
      editor_rotate(e, &track, rotate_step);
      return;
    case 'R':
      editor_rotate(e, &track, -rotate_step);
      return;
    case 8:
    case 127:
      editor_erase(e, &track);
      return;
    case 'g':
    case 'G': {
      EditorTool t = e->tool;
      bool radial = t == EditorTool::gradient_radial_paint || t == EditorTool::gradient_radial_add;
      bool add = t == EditorTool::gradient_linear_add || t == EditorTool::gradient_radial_add;
      if (radial || add || t == EditorTool::gradient_linear_paint)
        editor_gradient_apply(e, &track, radial, add);
      else
        e->status = "Pick a gradient tool (6 to 9) first";
      return;
    }
    case 'n':
    case 'N':
      editor_action(e, &track, ctl_new_gradient);
      return;
    case ',':
    case '<':
      control_highlight--;
      highlighted_control(e);
      return;
    case '.':
    case '>':
      control_highlight++;
      highlighted_control(e);
      return;
    case ';':
    case ':':
    case '\'':
    case '"': {
      int control = highlighted_control(e);
      if (control < 0) return;
      if (e->controls[control].kind == EditorControlKind::action) {
        editor_action(e, &track, control);
      } else {
        editor_control_step(e, &track, control, c == ';' || c == ':' ? -1 : 1);
      }
      return;
    }
    case 13: {
      int control = highlighted_control(e);
      if (control >= 0 && e->controls[control].kind == EditorControlKind::action)
        editor_action(e, &track, control);
      return;
    }
    default: {
      char text[32];
      snprintf(text, sizeof text, "Pressed 0x%02x", c);
      e->status = text;
    }
  }
}

// The cursor under the pointer, moved only when the pointer or the camera
// moved: a hill rising under a still pointer keeps the brush where it is.
void cursor_follow(EditorState* e) {
  static int last_x = -1, last_y = -1, last_w = 0, last_h = 0;
  static EditorCamera last_camera;
  const EditorCamera& c = editor_camera;
  bool moved = cursor_x != last_x || cursor_y != last_y || window_width != last_w ||
               window_height != last_h || c.focus[0] != last_camera.focus[0] ||
               c.focus[1] != last_camera.focus[1] || c.yaw != last_camera.yaw ||
               c.pitch != last_camera.pitch || c.distance != last_camera.distance;
  if (moved && view_tan_x > 0 && view_tan_y > 0) {
    float p[3];
    Camera camera = editor_camera_view(c, &track.terrain);
    if (ground_pick(&track.terrain, camera, static_cast<float>(cursor_x),
                    static_cast<float>(cursor_y), window_width, window_height, view_tan_x,
                    view_tan_y, p)) {
      editor_set_cursor(e, &track, p[0], p[2]);
      last_x = cursor_x, last_y = cursor_y, last_w = window_width, last_h = window_height;
      last_camera = c;
      return;
    }
  }
  // The ground under the cursor may have moved.
  editor_set_cursor(e, &track, e->cursor[0], e->cursor[2]);
}

EditorDrawState draw_state(const EditorState* e) {
  EditorDrawState s;
  const Terrain* t = &track.terrain;
  std::copy(e->cursor, e->cursor + 3, s.cursor);
  std::vector<int> controls = editor_tool_controls(e->tool);
  s.brush = std::find(controls.begin(), controls.end(), ctl_radius) != controls.end();
  s.brush_radius = static_cast<float>(e->controls[ctl_radius].value);
  constexpr int falloff_steps = 16;
  for (int k = 0; k <= falloff_steps; k++)
    s.brush_falloff.push_back(editor_brush_weight(e, s.brush_radius * k / falloff_steps * 0.9999f));
  s.brush_lowers = (e->tool == EditorTool::lower) != (e->controls[ctl_strength].value < 0);
  bool radial =
      e->tool == EditorTool::gradient_radial_paint || e->tool == EditorTool::gradient_radial_add;
  for (size_t g = 0; g < e->gradients.size(); g++) {
    const Gradient& gr = e->gradients[g];
    EditorDrawGradient d;
    for (const GradientPoint& p : gr.points) {
      d.points.insert(d.points.end(), {p.x, terrain_height(t, p.x, p.z), p.z});
      d.curved.push_back(p.kind == 1);
    }
    d.half_width = gr.params[2];
    d.selected = static_cast<int>(g) == e->selected_gradient;
    d.selected_point = d.selected ? e->selected_point : -1;
    d.radial = radial;
    s.gradients.push_back(std::move(d));
  }
  for (int k = 0; k < editor_tool_count; k++) {
    char label[64];
    if (k < 9) {
      snprintf(label, sizeof label, "%d        %s", k + 1, editor_tool_name(EditorTool(k)));
    } else {
      snprintf(label, sizeof label, "Shift+%d  %s", k - 8, editor_tool_name(EditorTool(k)));
    }
    s.tools.push_back(label);
  }
  s.tool = static_cast<int>(e->tool);
  int bracket = editor_bracket_control(e->tool), minus = editor_minus_equal_control(e->tool);
  int highlighted = highlighted_control(e);
  for (int c : controls) {
    std::string line = c == bracket ? "[ ]  " : c == minus ? "- =  " : "     ";
    line += e->controls[c].label;
    if (e->controls[c].kind == EditorControlKind::action) {
      line += " (Enter)";
    } else {
      line += ": " + editor_control_text(e, c);
    }
    if (c == highlighted) s.controls_highlight = static_cast<int>(s.controls.size());
    s.controls.push_back(line);
  }
  s.readouts = editor_readouts(e, &track);
  s.status = e->status;
  s.update_needed = e->update_needed;
  s.help = help_shown;
  // The bracket keys' lines name what they change for this tool.
  for (const EditorKeyHelp& k : editor_key_help()) {
    std::string action = k.action;
    int control = std::string(k.keys) == "[  ]"   ? bracket
                  : std::string(k.keys) == "-  =" ? minus
                                                  : -2;
    if (control >= 0) action += std::string(": ") + e->controls[control].label;
    if (control == -1) action += ": nothing for this tool";
    s.help_keys.emplace_back(k.keys, action);
  }
  return s;
}

}  // namespace

const std::vector<EditorKeyHelp>& editor_key_help() {
  static const std::vector<EditorKeyHelp> help = {
      {"1 .. 9", "Raise .. Gradient Radial Add"},
      {"Shift+1 .. Shift+7", "Gradient Placement .. Decals"},
      {"Left button (held)", "apply the tool at the cursor"},
      {"[  ]", "lower / raise the tool's first value"},
      {"-  =", "lower / raise its second value by 0.5"},
      {",  .", "pick the previous / next control"},
      {";  '", "lower / raise the picked control"},
      {"Enter", "run the picked action"},
      {"G", "apply the selected gradient with this tool"},
      {"N", "new gradient"},
      {"Delete, Backspace", "remove the nearest point, gate or object"},
      {"R  Shift+R", "turn the gate or object by 15 degrees"},
      {"U, Ctrl+Z", "undo (8 levels)"},
      {"S", "save the track"},
      {"P", "export track.pov"},
      {"Arrows", "move the camera"},
      {"Page Up  Page Down", "zoom in / out"},
      {"Q  E", "turn the camera"},
      {"Home  End", "tilt the camera"},
      {"Right button (drag)", "turn and tilt the camera"},
      {"C", "centre the camera on the cursor"},
      {"F1, H", "this help"},
      {"Tab", "leave the editor"},
      {"Esc", "menu"},
  };
  return help;
}

bool editor_view_event(MainLoop*, const InputEvent& ev) {
  if (ev.code == '\t') return false;
  EditorState* e = editor;
  if (!e) return true;
  if (ev.code == button_mouse_left) {
    if (ev.pressed && !keys.painting) {
      cursor_follow(e);
      editor_stroke_begin(e, &track);
      log_printf("Editor: %s at %.2f %.2f %.2f\n", editor_tool_name(e->tool), e->cursor[0],
                 e->cursor[1], e->cursor[2]);
    } else if (!ev.pressed && keys.painting) {
      editor_stroke_end(e);
    }
    keys.painting = ev.pressed;
    return true;
  }
  if (ev.code == button_mouse_right) {
    keys.orbiting = ev.pressed;
    keys.orbit_x = cursor_x;
    keys.orbit_y = cursor_y;
    return true;
  }
  if (ev.code >= key_code_base && ev.code < key_code_base + key_scan_count) {
    scan_key(e, static_cast<int>(ev.code - key_code_base), ev.pressed);
    return true;
  }
  if (ev.pressed && ev.code < 256) character_key(e, ev.code);
  return true;
}

void editor_view_tick(MainLoop*) {
  EditorState* e = editor;
  if (!e) return;
  // A new track loaded while editing: the camera starts over on it.
  if (camera_track != track.dir) camera_place();
  const float dt = static_cast<float>(tick_length);
  EditorCamera& c = editor_camera;
  camera_keys_move(e, keys, dt);
  if (keys.orbiting) {
    c.yaw -= (cursor_x - keys.orbit_x) * orbit_turn;
    c.pitch += (cursor_y - keys.orbit_y) * orbit_tilt;
    keys.orbit_x = cursor_x;
    keys.orbit_y = cursor_y;
  }
  editor_camera_pan(&c, &track.terrain, 0, 0);
  cursor_follow(e);
  if (keys.painting) editor_apply(e, &track, dt);
}

void editor_view_draw(const FrameOptions& options, int w, int h) {
  Camera camera = editor_camera_view(editor_camera, &track.terrain);
  render_frame(camera, w, h, options);
  if (!editor) return;
  EditorDrawState s = draw_state(editor);
  editor_marks_draw(&track.terrain, camera, s);
  editor_panels_draw(s, w, h);
}
