// The track editor's marks on the ground and its panels on the screen.
#include "render/editor_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "files/font.h"
#include "files/texture.h"
#include "render/text.h"
#include "track/track.h"

namespace {

constexpr float pi = static_cast<float>(M_PI);
constexpr float mark_lift = 0.4f;     // feet above the ground, so the marks clear its triangles
constexpr int circle_points = 96;     // around a brush circle
constexpr float hidden_alpha = 0.3f;  // marks behind the ground show at this share

// Panel text: lines per window height.
constexpr float panel_lines = 38;
constexpr float help_lines = 36;

// Raise and lower colour the brush by its direction, gradient marks an unselected gradient, and
// selected marks the selected gradient and its picked point.
const float raise_colour[3] = {0.35f, 1.0f, 0.35f};
const float lower_colour[3] = {1.0f, 0.4f, 0.25f};
const float gradient_colour[3] = {0.3f, 0.75f, 1.0f};
const float selected_colour[3] = {1.0f, 0.9f, 0.2f};

// p holds flat x, y, z triples; a trailing partial triple is ignored, and the loop closes back to
// the first point.
void line_loop(const std::vector<float>& p, const float c[3], float a) {
  glColor4f(c[0], c[1], c[2], a);
  glBegin(GL_LINE_LOOP);
  for (size_t k = 0; k + 2 < p.size(); k += 3) glVertex3f(p[k], p[k + 1], p[k + 2]);
  glEnd();
}

// A line across the ground from (x0, z0) to (x1, z1), following its heights.
void ground_line(const Terrain* t, float x0, float z0, float x1, float z1) {
  float length = std::hypot(x1 - x0, z1 - z0);
  // One segment per terrain spacing, clamped to 1..2000, with spacing floored at 0.01 so the
  // division stays finite: a 50 ft line over 2 ft spacing gives 25 segments, 26 vertices. The
  // caller's current colour is used.
  int n = std::clamp(static_cast<int>(length / std::max(t->spacing, 0.01f)), 1, 2000);
  glBegin(GL_LINE_STRIP);
  for (int k = 0; k <= n; k++) {
    float f = static_cast<float>(k) / n;
    float x = x0 + f * (x1 - x0), z = z0 + f * (z1 - z0);
    glVertex3f(x, terrain_height(t, x, z) + mark_lift, z);
  }
  glEnd();
}

// Two ground-hugging lines of half-length size cross at p, and a post of height size rises from
// p's own y rather than the terrain's.
void cursor_mark(const Terrain* t, const float p[3], float size, float a) {
  glColor4f(1, 1, 1, a);
  ground_line(t, p[0] - size, p[2], p[0] + size, p[2]);
  ground_line(t, p[0], p[2] - size, p[0], p[2] + size);
  glBegin(GL_LINES);
  glVertex3f(p[0], p[1], p[2]);
  glVertex3f(p[0], p[1] + size, p[2]);
  glEnd();
}

// The distance at which the falloff first drops below full strength.
float focus_radius(const EditorDrawState& s) {
  const std::vector<float>& w = s.brush_falloff;
  if (w.size() < 2) return 0;
  for (size_t k = 1; k < w.size(); k++)
    if (w[k] < 0.999f) return s.brush_radius * (k - 1) / (w.size() - 1);
  return s.brush_radius;
}

// The brush's falloff as a disc laid on the ground, each ring as opaque as
// the brush is strong there.
void brush_disc(const Terrain* t, const EditorDrawState& s, const float c[3]) {
  const std::vector<float>& w = s.brush_falloff;
  // Each ring is a strip between samples r and r+1, its alpha blended from 0.35 * w[r] at the
  // inner edge to 0.35 * w[r+1] at the outer.
  int rings = static_cast<int>(w.size()) - 1;
  if (rings < 1) return;
  constexpr int spokes = 64;
  for (int r = 0; r < rings; r++) {
    float r0 = s.brush_radius * r / rings, r1 = s.brush_radius * (r + 1) / rings;
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= spokes; k++) {
      float a = 2 * pi * k / spokes, ca = std::cos(a), sa = std::sin(a);
      for (int side = 0; side < 2; side++) {
        float radius = side ? r1 : r0, weight = w[r + side];
        float x = s.cursor[0] + radius * ca, z = s.cursor[2] + radius * sa;
        glColor4f(c[0], c[1], c[2], 0.35f * weight);
        glVertex3f(x, terrain_height(t, x, z) + mark_lift, z);
      }
    }
    glEnd();
  }
}

// Lines join consecutive points along the ground using only their x and z; the posts below use
// each point's own y.
void gradient_marks(const Terrain* t, const EditorDrawGradient& g, float a) {
  const float* c = g.selected ? selected_colour : gradient_colour;
  size_t n = g.points.size() / 3;
  glColor4f(c[0], c[1], c[2], a);
  for (size_t k = 0; k + 1 < n; k++)
    ground_line(t, g.points[3 * k], g.points[3 * k + 2], g.points[3 * k + 3], g.points[3 * k + 5]);
  // The band the profile reaches across: offset edges for a line, a ring
  // around the centre for a radial gradient.
  if (g.selected && g.half_width > 0 && n >= 1) {
    glColor4f(c[0], c[1], c[2], a * 0.5f);
    if (g.radial && n >= 2) {
      // The ring is centred on the first point, with radius the distance to the second point plus
      // half_width.
      float reach = std::hypot(g.points[3] - g.points[0], g.points[5] - g.points[2]);
      line_loop(ground_circle(t, g.points[0], g.points[2], reach + g.half_width, circle_points,
                              mark_lift),
                c, a * 0.5f);
    } else {
      for (size_t k = 0; k + 1 < n; k++) {
        float dx = g.points[3 * k + 3] - g.points[3 * k],
              dz = g.points[3 * k + 5] - g.points[3 * k + 2];
        float len = std::hypot(dx, dz);
        if (len < 1e-3f) continue;
        // The offset is the segment's normal scaled to half_width: dx = 10, dz = 0, half_width 5
        // give ox = 0, oz = 5, edges at z - 5 and z + 5. Segments under 1e-3 ft are skipped so the
        // normal never divides by near zero.
        float ox = -dz / len * g.half_width, oz = dx / len * g.half_width;
        for (float side : {-1.0f, 1.0f})
          ground_line(t, g.points[3 * k] + side * ox, g.points[3 * k + 2] + side * oz,
                      g.points[3 * k + 3] + side * ox, g.points[3 * k + 5] + side * oz);
      }
    }
  }
  // Points: posts standing on the ground, taller where a curve begins.
  glBegin(GL_LINES);
  for (size_t k = 0; k < n; k++) {
    bool picked = g.selected && static_cast<int>(k) == g.selected_point;
    const float* pc = picked ? selected_colour : c;
    glColor4f(pc[0], pc[1], pc[2], a);
    // 4 ft, or 6 where curved is set, times 1.5 for the picked point; a point past the end of
    // curved counts as not curved.
    float height = (k < g.curved.size() && g.curved[k] ? 6.0f : 4.0f) * (picked ? 1.5f : 1.0f);
    glVertex3f(g.points[3 * k], g.points[3 * k + 1], g.points[3 * k + 2]);
    glVertex3f(g.points[3 * k], g.points[3 * k + 1] + height, g.points[3 * k + 2]);
  }
  glEnd();
}

// Draws everything but the brush disc at alpha a, so the same marks serve both the faint hidden
// pass and the full one.
void marks_pass(const Terrain* t, const EditorDrawState& s, float a) {
  for (const EditorDrawGradient& g : s.gradients) gradient_marks(t, g, a);
  if (s.brush && s.brush_radius > 0) {
    const float* c = s.brush_lowers ? lower_colour : raise_colour;
    glLineWidth(2);
    line_loop(ground_circle(t, s.cursor[0], s.cursor[2], s.brush_radius, circle_points, mark_lift),
              c, a);
    glLineWidth(1);
    float inner = focus_radius(s);
    // The inner circle is drawn only when it lies strictly inside the brush, so an all-full or
    // too-short falloff shows one circle.
    if (inner > 0 && inner < s.brush_radius)
      line_loop(ground_circle(t, s.cursor[0], s.cursor[2], inner, circle_points, mark_lift), c,
                a * 0.7f);
  }
  // With a brush the cross is 8% of its radius but at least 2 ft (radius 50 gives 4, radius 10
  // gives 2); without one it is 3 ft.
  cursor_mark(t, s.cursor, std::max(2.0f, s.brush ? s.brush_radius * 0.08f : 3.0f), a);
}

// Text at (x, y) in window heights, n lines to the window's height.
void panel_text(float x, float y, float n, const float c[3], const char* text) {
  glPushMatrix();
  glTranslatef(x, y, 0);
  // The push and pop keep this text's placement from leaking into the caller's matrix.
  glScalef(1 / n, 1 / n, 1);
  text_draw_shadowed(c[0], c[1], c[2], 1, text);
  glPopMatrix();
}

// Leaves texturing off and blending on for whatever draws next.
void panel_box(float x0, float y0, float x1, float y1, float a) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0, 0, a);
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

// The widest line in window heights; 0 for no lines.
float lines_width(const std::vector<std::string>& lines, float n) {
  float w = 0;
  for (const std::string& l : lines) w = std::max(w, text_width(l.c_str()) / n);
  return w;
}

void help_draw(const EditorDrawState& s, float aspect) {
  float n = help_lines, line = 1 / n;
  float keys_width = 0, actions_width = 0;
  for (const auto& [keys, action] : s.help_keys) {
    keys_width = std::max(keys_width, text_width(keys.c_str()) / n);
    actions_width = std::max(actions_width, text_width(action.c_str()) / n);
  }
  float gap = line, width = keys_width + gap + actions_width;
  // Entries plus two lines: the title and the gap under it.
  float height = (s.help_keys.size() + 2) * line;
  // Centred across the overlay width (aspect) and about the middle of the window height.
  float x0 = (aspect - width) / 2, y1 = 0.5f + height / 2;
  panel_box(x0 - line, y1 - height - line * 0.5f, x0 + width + line, y1 + line * 0.5f, 0.8f);
  const float white[3] = {1, 1, 1}, yellow[3] = {1, 0.9f, 0.3f};
  panel_text(x0, y1 - line, n, yellow, "Track editor keys (F1 or H closes)");
  // A half-line blank separates the title from the first entry.
  float y = y1 - 2.5f * line;
  for (const auto& [keys, action] : s.help_keys) {
    panel_text(x0, y, n, yellow, keys.c_str());
    panel_text(x0 + keys_width + gap, y, n, white, action.c_str());
    y -= line;
  }
}

}  // namespace

// n points evenly spaced around, at the ground's height plus lift, as flat triples with no
// repeated first point, ready for line_loop.
std::vector<float> ground_circle(const Terrain* t, float x, float z, float r, int n, float lift) {
  std::vector<float> p;
  p.reserve(3 * n);
  for (int k = 0; k < n; k++) {
    float a = 2 * pi * k / n;
    float px = x + r * std::cos(a), pz = z + r * std::sin(a);
    p.insert(p.end(), {px, terrain_height(t, px, pz) + lift, pz});
  }
  return p;
}

void editor_marks_draw(const Terrain* t, const Camera& camera, const EditorDrawState& s) {
  if (!gl_context_exists() || t->heights.empty()) return;
  glMatrixMode(GL_MODELVIEW);
  camera_rotation_load(camera);
  // World to eye: the camera's rotation, then its position subtracted.
  glTranslatef(-camera.position[0], -camera.position[1], -camera.position[2]);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Marks do not write depth, so neither pass hides the other or the ground drawn later.
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  // Through the ground first, faintly; then what is in sight, in full.
  glDepthFunc(GL_ALWAYS);
  marks_pass(t, s, hidden_alpha);
  glDepthFunc(GL_LEQUAL);
  // The disc only in the visible pass, before the lines, so its tint sits under them.
  if (s.brush && s.brush_radius > 0) brush_disc(t, s, s.brush_lowers ? lower_colour : raise_colour);
  marks_pass(t, s, 1);
  // The depth mask is restored, depth testing is left as always, and the modelview matrix is reset
  // to identity.
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_BLEND);
  glLoadIdentity();
}

void editor_panels_draw(const EditorDrawState& s, int w, int h) {
  if (!gl_context_exists() || w <= 0 || h <= 0) return;
  // Overlay x runs 0..aspect in window heights: 1920 by 1080 gives 1.78.
  float aspect = static_cast<float>(w) / h;
  overlay_begin(w, h);

  const float white[3] = {1, 1, 1}, grey[3] = {0.75f, 0.75f, 0.75f}, yellow[3] = {1, 0.9f, 0.3f},
              orange[3] = {1, 0.6f, 0.3f};
  float n = panel_lines, line = 1 / n, margin = line / 2;

  // Tools, then the current tool's controls, down the right side (the
  // message lines take the top left).
  float width = std::max(lines_width(s.tools, n), lines_width(s.controls, n)) + 2 * margin;
  // The extra 1.5 lines cover the first line's drop below the top and the half-line gap between
  // tools and controls.
  float rows = static_cast<float>(s.tools.size() + s.controls.size()) + 1.5f;
  float x0 = aspect - width;
  panel_box(x0 - margin, 1 - rows * line - margin, aspect, 1, 0.45f);
  float y = 1 - line - margin;
  for (size_t k = 0; k < s.tools.size(); k++, y -= line)
    panel_text(x0, y, n, static_cast<int>(k) == s.tool ? yellow : grey, s.tools[k].c_str());
  y -= line / 2;
  for (size_t k = 0; k < s.controls.size(); k++, y -= line)
    panel_text(x0, y, n, static_cast<int>(k) == s.controls_highlight ? yellow : white,
               s.controls[k].c_str());

  // Read-outs along the bottom, the status at the top.
  float readout_width = lines_width(s.readouts, n) + 2 * margin;
  if (!s.readouts.empty()) panel_box(0, 0, readout_width, s.readouts.size() * line + margin, 0.45f);
  // Readouts stack upward so the first is highest and the last sits at the margin.
  y = margin + (s.readouts.size() - 1) * line;
  for (const std::string& r : s.readouts) {
    panel_text(margin, y, n, white, r.c_str());
    y -= line;
  }
  if (!s.status.empty()) {
    float sw = text_width(s.status.c_str()) / n;
    // Centred at the top, orange while update_needed is set.
    panel_text((aspect - sw) / 2, 1 - line - margin, n, s.update_needed ? orange : white,
               s.status.c_str());
  }
  const char* hint = "F1: keys";
  panel_text(aspect - text_width(hint) / n - margin, margin, n, grey, hint);
  // Help comes last, so its box covers the panels beneath it.
  if (s.help) help_draw(s, aspect);
  glDisable(GL_BLEND);
}
