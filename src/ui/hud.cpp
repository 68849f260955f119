// The HUD and the information overlay.
#include "ui/hud.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bike/bike.h"
#include "files/settings.h"
#include "files/texture.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/series.h"
#include "render/counters.h"
#include "render/text.h"
#include "track/track.h"
#include "ui/chat_line.h"
#include "ui/menu.h"

namespace {

constexpr float tick = 1.0f / 128;

// Each handle stays zero until hud_images_load runs, and image_quad draws nothing for a zero
// handle, so the HUD still works without its images.
TextureHandle tach_image = 0, shifter_image = 0, pitboard_image = 0;
// The HUD uses window coordinates where y runs from 0 at the bottom to 1 at the top, and x from 0
// to the aspect ratio.
constexpr float tach_size = 0.2334f;  // the dial's side, in window heights

// A textured rectangle from (x0, y0) to (x1, y1) showing the image's part
// from (u0, v0) (top left) to (u1, v1).
void image_quad(TextureHandle t, float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0,
                float u1 = 1, float v1 = 1) {
  if (!t) return;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, t);
  // Each bind counts as one texture change in the frame counters that the overlay's render rows
  // report.
  frame_counter_add(&frame_counters.texture_changes);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  // The bottom edge (y0) gets v1 and the top edge gets v0, so an image whose v grows downwards
  // appears upright while window y grows upwards.
  glTexCoord2f(u0, v1);
  glVertex2f(x0, y0);
  glTexCoord2f(u1, v1);
  glVertex2f(x1, y0);
  glTexCoord2f(u1, v0);
  glVertex2f(x1, y1);
  glTexCoord2f(u0, v0);
  glVertex2f(x0, y1);
  glEnd();
}

// Text of size n (n lines to the window's height) with its baseline at (x, y).
void text_at(float x, float y, float n, float r, float g, float b, float a, const char* s) {
  glPushMatrix();
  glTranslatef(x, y, 0);
  glScalef(1 / n, 1 / n, 1);
  text_draw(r, g, b, a, s);
  glPopMatrix();
}

// The rider's place in the standings, from 1; 0 when not racing.
int standing_place(int slot) {
  for (size_t k = 0; k < standings.size(); k++)
    if (standings[k].slot == slot) return static_cast<int>(k) + 1;
  return 0;
}

// Formats ticks as m:ss.t, or as m:ss.mmm when thousandths is set; fractions are truncated, not
// rounded. For example, 7808 ticks is 61.0 s, which gives "1:01.0". Negative times show as 0:00.0.
void time_text(char* out, size_t n, int64_t ticks, bool thousandths) {
  if (ticks < 0) ticks = 0;
  double seconds = ticks * static_cast<double>(tick);
  int minutes = static_cast<int>(seconds / 60);
  seconds -= minutes * 60;
  if (thousandths) {
    snprintf(out, n, "%d:%02d.%03d", minutes, static_cast<int>(seconds),
             static_cast<int>((seconds - std::floor(seconds)) * 1000));
  } else {
    snprintf(out, n, "%d:%02d.%d", minutes, static_cast<int>(seconds),
             static_cast<int>((seconds - std::floor(seconds)) * 10));
  }
}

void tachometer_draw(const Bike* bike, float aspect) {
  // The dial sits in the bottom-right corner, centred half its size in from the right edge and
  // from the bottom.
  float size = tach_size, cx = aspect - size / 2, cy = size / 2;
  image_quad(tach_image, cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2);
  // The gear symbol from the 3 × 3 shifter atlas, in the middle of the dial.
  int gear = current_gear(bike);
  // Gear g uses column g % 3 and row (g / 3) % 3 of the atlas; gear 4 takes u and v from 1/3 to
  // 2/3. The symbol's half-width g is 18% of the dial.
  float cu = (gear % 3) / 3.0f, cv = ((gear / 3) % 3) / 3.0f, g = size * 0.18f;
  image_quad(shifter_image, cx - g, cy - g, cx + g, cy + g, cu, cv, cu + 1 / 3.0f, cv + 1 / 3.0f);
  glDisable(GL_TEXTURE_2D);
  glPushMatrix();
  glTranslatef(cx, cy, 0);
  // After this scale, one unit is the dial's radius, so the needle reaches from 0.25 to 0.75 of
  // it.
  glScalef(size / 2, size / 2, 1);
  // glRotatef turns counter-clockwise for positive angles, so the sign is flipped to make rising
  // rpm turn the needle clockwise.
  glRotatef(-tach_needle_degrees(engine_rpm(bike)), 0, 0, 1);
  glColor3f(0.75f, 0, 0);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0.75f);
  glVertex2f(-0.1f, 0.25f);
  glVertex2f(0.1f, 0.25f);
  glEnd();
  glPopMatrix();
}

void pit_board_draw(int slot, const Bike* bike) {
  float size = 0.6227f, top = 0.875f, bottom = 0.1875f;
  float height = size * (top - bottom);
  // Only the image's rows from 0.1875 to 0.875 are drawn, into a rectangle in the bottom-left
  // corner whose height keeps that part's proportions.
  image_quad(pitboard_image, 0, 0, size, height, 0, bottom, 1, top);
  // Lines left empty here are skipped when drawing, so a missing last or best time leaves a gap in
  // the board.
  char lines[5][64] = {};
  snprintf(lines[0], sizeof lines[0], "%s", bike_number(bike));
  int place = standing_place(slot);
  if (time_trial) {
    snprintf(lines[1], sizeof lines[1], "P%d", place);
  } else {
    // The lap shown is the one being ridden, one past the laps completed.
    snprintf(lines[1], sizeof lines[1], "L%d P%d", laps_completed(bike) + 1, place);
  }
  int other = -1;
  // The leader is compared with second place and every other rider with the one directly ahead
  // (standings[place - 2]). With no place, or with fewer than two standings, there is no rival and
  // the gap shows +0.0.
  if (standings.size() >= 2)
    other = place == 1 ? standings[1].slot : place > 1 ? standings[place - 2].slot : -1;
  snprintf(lines[2], sizeof lines[2], "%+.1f ", other >= 0 ? rider_gap_seconds(slot, other) : 0.0);
  int laps = laps_completed(bike);
  // In a time trial the global lap times are used. Otherwise the last completed lap's number
  // indexes lap_ticks, and 0 means there is nothing to show yet.
  int64_t last = time_trial ? last_lap_ticks : laps > 0 ? lap_ticks(bike, laps) : 0;
  int b = best_lap(bike);
  int64_t best = time_trial ? best_lap_ticks : b > 0 ? lap_ticks(bike, b) : 0;
  char t[32];
  if (last > 0) {
    time_text(t, sizeof t, last, false);
    snprintf(lines[3], sizeof lines[3], "Last - %s ", t);
  }
  if (best > 0) {
    time_text(t, sizeof t, best, false);
    snprintf(lines[4], sizeof lines[4], "Best - %s", t);
  }
  // The board height holds 6.5 line heights, and line k's baseline sits k + 1.3 lines down from
  // its top.
  float line = height / 6.5f;
  for (int k = 0; k < 5; k++)
    if (lines[k][0])
      text_at(size * 0.14f, height - line * (k + 1.3f), 1 / line, 0, 0, 0, 1, lines[k]);
}

void gaps_draw(int slot, float aspect) {
  std::string line = gaps_line(slot);
  if (line.empty()) return;
  float h = 1 / 15.0f;
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 0.5f, 1, 0.5f);
  glBegin(GL_QUADS);
  glVertex2f(0, 1 - h);
  glVertex2f(aspect, 1 - h);
  glVertex2f(aspect, 1);
  glVertex2f(0, 1);
  glEnd();
  glPushMatrix();
  // The baseline sits 0.85 of the strip's height below the top; the text is as tall as the strip.
  glTranslatef(0, 1 - h * 0.85f, 0);
  glScalef(h, h, 1);
  // After scaling by h, the window's width is aspect / h units, so the text is centred across the
  // whole window.
  text_draw_centred(1, 1, 1, 1, 0, aspect / h, line.c_str());
  glPopMatrix();
}

void mini_map_draw(int slot, float aspect) {
  // The map is twice the tachometer's size and sits in the top-right corner. World x maps
  // rightwards and world z downwards, both over the terrain's extent.
  float size = 0.4668f, x0 = aspect - size, y1 = 1;
  image_quad(track.map_texture, x0, y1 - size, aspect, y1);
  // An unset or non-positive extent falls back to 1 to keep the division defined.
  float extent = track.terrain.extent > 0 ? track.terrain.extent : 1;
  glDisable(GL_TEXTURE_2D);
  glPointSize(4);
  glBegin(GL_POINTS);
  // Dots are drawn from last place to first, so the leader's dot ends up on top. The player's own
  // dot is yellow and the others are white.
  for (int k = static_cast<int>(standings.size()) - 1; k >= 0; k--) {
    const Bike* b = bikes[standings[k].slot];
    if (!b) continue;
    const dReal* p = dBodyGetPosition(b->bodies[body_frame]);
    glColor3f(1, 1, standings[k].slot == slot ? 0 : 1);
    glVertex2f(x0 + size * static_cast<float>(p[0]) / extent,
               y1 - size * static_cast<float>(p[2]) / extent);
  }
  glEnd();
  if (const Bike* b = bikes[slot]) {
    const dReal* p = dBodyGetPosition(b->bodies[body_frame]);
    const dReal* r = dBodyGetRotation(b->bodies[body_frame]);
    // Heading on the map: the bike's forward is its -z; map rows run along +z downwards.
    float fx = -static_cast<float>(r[2]), fz = -static_cast<float>(r[10]);
    float n = std::hypot(fx, fz);
    // When the bike's z axis is near vertical, it has no usable heading and the arrow is skipped.
    if (n > 1e-4f) {
      fx /= n, fz /= n;
      float cx = x0 + size * static_cast<float>(p[0]) / extent;
      float cy = y1 - size * static_cast<float>(p[2]) / extent;
      // Map y shrinks as z grows, hence -fz. The tip lies s ahead of the dot, and the base lies
      // 0.6·s behind it and 0.5·s to each side.
      float s = 0.015f, dx = fx * s, dy = -fz * s;
      glColor3f(1, 0.2f, 0.1f);
      glBegin(GL_TRIANGLES);
      glVertex2f(cx + dx, cy + dy);
      glVertex2f(cx - dx * 0.6f - dy * 0.5f, cy - dy * 0.6f + dx * 0.5f);
      glVertex2f(cx - dx * 0.6f + dy * 0.5f, cy - dy * 0.6f - dx * 0.5f);
      glEnd();
    }
  }
}

// An arc from straight up towards the side the bike leans, as wide as the
// lean, fading in from the inner radius to the outer one.
void lean_indicator_draw(const Bike* bike, float aspect) {
  double a = lean_angle(&bike_track->terrain, dBodyGetPosition(bike->bodies[body_frame]),
                        dBodyGetRotation(bike->bodies[body_frame]));
  // A non-finite angle draws nothing at all, not even the backdrop.
  if (!std::isfinite(a)) return;
  // The arc gets about 9.87 segments per radian plus 2, truncated; for example, a = 0.5 gives 6
  // segments.
  int segments = static_cast<int>(std::fabs(a) * 9.8676 + 2);
  // Past the warning angle the arc is red; otherwise it is black. The alpha runs from 0 at the
  // inner radius to 0.25 at the outer one.
  float red = lean_warning(a) ? 1 : 0;
  glDisable(GL_TEXTURE_2D);
  glPushMatrix();
  // A gauge the tachometer's size beside it at the bottom of the window:
  // the upper half of a ring, the lean swept from its top.
  const float r = tach_size / 2;
  // The ring's right edge ends 0.02 left of the tachometer dial, and its centre sits 0.02 above
  // the bottom of the window.
  glTranslatef(aspect - tach_size - r - 0.02f, 0.02f, 0);
  glScalef(r, r, 1);
  glColor4f(0, 0, 0, 0.15f);
  glBegin(GL_QUAD_STRIP);
  for (int k = 0; k <= 24; k++) {
    // t runs from -π/2 to π/2, and with x = -sin t the strip covers the upper half of the ring
    // between radii 0.5 and 1.
    float t = static_cast<float>(M_PI) * (k / 24.0f - 0.5f);
    glVertex2f(-std::sin(t) * 0.5f, std::cos(t) * 0.5f);
    glVertex2f(-std::sin(t), std::cos(t));
  }
  glEnd();
  glBegin(GL_QUAD_STRIP);
  for (int k = 0; k <= segments; k++) {
    // Leaning left (a > 0) sweeps the arc to the left of the vertical.
    float t = static_cast<float>(a * k / segments);
    float x = -std::sin(t), y = std::cos(t);
    glColor4f(red, 0, 0, 0);
    glVertex2f(x * 0.5f, y * 0.5f);
    glColor4f(red, 0, 0, 0.25f);
    glVertex2f(x, y);
  }
  glEnd();
  glPopMatrix();
}

void race_intro_draw(float aspect) {
  // The intro is fully opaque for the first 2 s, then fades over the third second; at t = 2.5,
  // alpha is 0.5.
  float t = tick_count * tick;
  if (t >= 3) return;
  float alpha = t <= 2 ? 1 : 3 - t;
  std::string length = race_length_text();
  for (int k = 0; k < 2; k++) {
    const char* s = k == 0 ? race_intro_title() : length.c_str();
    glPushMatrix();
    // The title's baseline is at 0.55 and the race length's at 0.45, each a tenth of the window
    // tall and centred across its full width.
    glTranslatef(0, 0.55f - k * 0.1f, 0);
    glScalef(0.1f, 0.1f, 1);
    text_draw_centred_shadowed(1, 1, 1, alpha, 0, aspect * 10, s);
    glPopMatrix();
  }
}

}  // namespace

double lean_angle(const Terrain* terrain, const double position[3], const double rotation[12]) {
  float n[3];
  // The terrain normal is taken below the bike's x and z position, cast to float.
  terrain_normal(terrain, static_cast<float>(position[0]), static_cast<float>(position[2]), n);
  // Into the bike's frame: the transposed rotation; x is the bike's right, y its up.
  double side = rotation[0] * n[0] + rotation[4] * n[1] + rotation[8] * n[2];
  double up = rotation[1] * n[0] + rotation[5] * n[1] + rotation[9] * n[2];
  // The angle is the normal's tilt from the bike's up axis within the bike's x–y plane. It is 0
  // upright on flat ground and positive when the normal tilts towards the bike's +x.
  return std::atan2(side, up);
}

bool lean_warning(double a) {
  return std::fabs(a) > 0.6283185;  // 36 degrees
}

float tach_needle_degrees(float rpm) {
  // At 8000 rpm this gives 0 (needle straight up), at 0 rpm -135°, and at 16000 rpm +135°.
  return (rpm * 0.000046875f - 0.375f) * 360;
}

const char* race_intro_title() {
  // A series event is introduced by its own name.
  const char* event = series_event_name();
  // When series_event_name returns null, the track's long name is used instead.
  return event ? event : track.long_name.c_str();
}

std::string race_length_text() {
  char text[64];
  // A time limit of zero means a lap race. Otherwise the limit in ticks is rounded to whole
  // minutes; 76800 ticks is 600 s, which shows as "10 minutes".
  if (race_time_limit == 0) {
    snprintf(text, sizeof text, "%d laps", race_extra_laps);
  } else {
    int minutes = static_cast<int>(std::lround(race_time_limit * static_cast<double>(tick) / 60));
    if (race_extra_laps > 0) {
      snprintf(text, sizeof text, "%d minutes + %d laps", minutes, race_extra_laps);
    } else {
      snprintf(text, sizeof text, "%d minutes", minutes);
    }
  }
  return text;
}

namespace {

// The two riders' ticks at the gate their gap is measured at (their last
// common gate); false when one is missing.
bool gap_ticks(int slot, int other, int64_t* ta, int64_t* tb) {
  const Bike* a = bikes[slot];
  const Bike* b = bikes[other];
  if (!a || !b) return false;
  const Standing* sa = nullptr;
  const Standing* sb = nullptr;
  for (const Standing& s : standings) {
    if (s.slot == slot) sa = &s;
    if (s.slot == other) sb = &s;
  }
  if (!sa || !sb) return false;
  // When both riders last reached the same gate, their standing ticks are compared directly.
  // Otherwise the gate just below the lower of their two gate indices is used, and gate_tick gives
  // each rider's time there.
  if (sa->gate_index == sb->gate_index) {
    *ta = sa->key_tick;
    *tb = sb->key_tick;
  } else {
    int k = std::min(sa->gate_index, sb->gate_index) - 1;
    if (k < 0) return false;
    *ta = gate_tick(a, k);
    *tb = gate_tick(b, k);
  }
  // A negative tick means that gate time is not recorded, and then no gap is given.
  return *ta >= 0 && *tb >= 0;
}

}  // namespace

double rider_gap_seconds(int slot, int other) {
  int64_t ta, tb;
  if (!gap_ticks(slot, other, &ta, &tb)) return 0;
  // The result is positive when slot reached the gate later; ta = 1000 and tb = 936 give +0.5 s.
  return (ta - tb) * static_cast<double>(tick);
}

std::string gaps_line(int slot) {
  constexpr double recent = 15;  // seconds: older gaps are left out
  std::string line;
  int place = standing_place(slot);
  // The loop covers only riders placed ahead; a rider with place 0 gets an empty line.
  for (int k = 0; k + 1 < place; k++) {
    int ahead = standings[k].slot;
    int64_t ta, tb;
    if (!gap_ticks(slot, ahead, &ta, &tb)) continue;
    double gap = (ta - tb) * static_cast<double>(tick);
    // A gap is kept only when it is between 0 and 3 s and was measured within the last 15 seconds.
    if (gap > 0 && gap <= 3 && (tick_count - ta) * static_cast<double>(tick) <= recent) {
      char part[48];
      // %.5s limits each bike number to five characters, so the part fits its buffer.
      snprintf(part, sizeof part, " %.5s (%.1f) ", bike_number(bikes[ahead]), gap);
      line += part;
    }
  }
  return line;
}

bool results_table_shown() {
  if (standings.empty()) return false;
  const Bike* leader = bikes[standings[0].slot];
  // The results table appears once the rider in first place has finished.
  return leader && leader->finished;
}

// This needs a GL context and must run before the HUD can show its images.
void hud_images_load() {
  tach_image = texture_load("!@tach.png");
  shifter_image = texture_load("!@shifter.png");
  pitboard_image = texture_load("!@pitboard.png");
}

std::string ping_line_text(int ping_ticks, int64_t offset_ticks) {
  char text[64];
  // Ticks become milliseconds, truncated; 16 ticks shows as 125ms.
  snprintf(text, sizeof text, "Ping - %dms (%dms offset)",
           static_cast<int>(ping_ticks * static_cast<double>(tick) * 1000),
           static_cast<int>(static_cast<double>(offset_ticks) * tick * 1000));
  return text;
}

void draw_race_hud(int slot, int w, int h, const char* rider_name) {
  // The slot is range-checked before bikes is indexed, so a negative slot draws nothing.
  const Bike* bike = slot >= 0 && slot < max_riders ? bikes[slot] : nullptr;
  if (!bike || !gl_context_exists()) return;
  float aspect = static_cast<float>(w) / h;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  tachometer_draw(bike, aspect);
  pit_board_draw(slot, bike);
  gaps_draw(slot, aspect);
  if (rider_name) {
    // Size 30, on the 28th line from the top.
    glPushMatrix();
    glTranslatef(0, 1 - 28.0f / 30, 0);
    glScalef(1.0f / 30, 1.0f / 30, 1);
    text_draw_centred_shadowed(1, 1, 1, 1, 0, aspect * 30, rider_name);
    glPopMatrix();
  }
  // lean_angle reads bike_track's terrain, so the indicator needs bike_track set as well as
  // setting index 1.
  if (setting_lean_indicator.index == 1 && bike_track) lean_indicator_draw(bike, aspect);
  mini_map_draw(slot, aspect);
  // The intro is drawn last so it lies over everything else.
  race_intro_draw(aspect);
}

void draw_overlay(int slot, int w, int h, const HudStats& stats) {
  if (!gl_context_exists() || h <= 0) return;
  (void)w;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The overlay has 50 lines to the window height. text_line takes x in line widths, and size
  // scales the text; size 0.5 gives half-height text.
  const float n = 50, line = 1 / n;
  // y starts 1.5 lines below the top. Each section moves it down after drawing, so the sections
  // stack in order.
  float y = 1 - 1.5f * line;
  auto text_line = [&](float x, float size, float grey, float a, const char* s) {
    text_at(x * line, y, n / size, grey, grey, grey, a, s);
  };
  char text[160];
  if (results_table_shown()) {
    text_line(0, 1, 1, 1, results_final ? "Final Results" : "Unofficial Results");
    y -= line;
    const char* headings[] = {"No.", "Lap", "Gap", "Best Time", "BLap"};
    const float columns[] = {0, 4, 8.5f, 19, 29};
    // The headings are half-size at x = columns / 2, which places them near the row fields at 0,
    // 4.25, 9, 14.5 and 17.
    for (int k = 0; k < 5; k++) text_line(columns[k] / 2, 0.5f, 1, 1, headings[k]);
    y -= line * 0.6f;
    for (size_t k = 0; k < standings.size(); k++) {
      const Bike* b = bikes[standings[k].slot];
      // Unfinished riders are skipped, but the row stripes follow the standings index, so the
      // stripes can repeat or break around a skipped rider.
      if (!b || !b->finished) continue;
      float grey = standings[k].slot == slot ? 1 : 0.75f;
      // Odd rows get a dark band 22 lines wide, from 0.2 lines below the baseline to 0.8 above it.
      if (k % 2 == 1) {
        glDisable(GL_TEXTURE_2D);
        glColor4f(0, 0, 0, 0.25f);
        glBegin(GL_QUADS);
        glVertex2f(0, y - 0.2f * line);
        glVertex2f(22 * line, y - 0.2f * line);
        glVertex2f(22 * line, y + 0.8f * line);
        glVertex2f(0, y + 0.8f * line);
        glEnd();
      }
      // Each row against the row above; the first against the second.
      size_t against = k == 0 ? 1 : k - 1;
      // With a single standing the comparison row does not exist, and the gap shows as 0.
      double gap = against < standings.size()
                       ? rider_gap_seconds(standings[k].slot, standings[against].slot)
                       : 0;
      int bl = best_lap(b);
      char best[32] = "";
      // With no best lap the time stays blank, while BLap prints "(0)".
      if (bl > 0) time_text(best, sizeof best, lap_ticks(b, bl), true);
      snprintf(text, sizeof text, "%3s", bike_number(b));
      text_line(0, 1, grey, 1, text);
      snprintf(text, sizeof text, "L%d", laps_completed(b));
      text_line(4.25f, 1, grey, 1, text);
      snprintf(text, sizeof text, "%7.3f", gap);
      text_line(9, 1, grey, 1, text);
      text_line(14.5f, 1, grey, 1, best);
      snprintf(text, sizeof text, "(%d)", bl);
      text_line(17, 1, grey, 1, text);
      y -= line;
    }
    if (results_final && !standings.empty() && bikes[standings[0].slot]) {
      int64_t end = standings[0].key_tick;
      char total[32];
      // The total race time is the leader's standing tick measured from start_tick.
      time_text(total, sizeof total, end - start_tick, true);
      snprintf(text, sizeof text, "Total Race Time: %s", total);
      text_line(0, 1, 0.75f, 1, text);
      y -= line;
      for (const Standing& s : standings) {
        const Bike* b = bikes[s.slot];
        if (!b || s.penalty <= 0) continue;
        std::string p = std::string(bike_number(b)) + " penalized ";
        if (s.penalty_laps > 0)
          p += std::to_string(s.penalty_laps) + (s.penalty_laps == 1 ? " lap " : " laps ");
        // The penalty is held in ticks and shown in seconds.
        snprintf(text, sizeof text, "%.2f seconds for cutting track", s.penalty * tick);
        p += text;
        // Penalty lines are red, half-height, and step down by half a line each.
        text_at(0, y, n * 2, 1, 0, 0, 1, p.c_str());
        y -= line * 0.5f;
      }
    }
  }
  if (stats.fps) {
    snprintf(text, sizeof text, "FPS - %d",
             stats.frame_time > 0 ? static_cast<int>(std::lround(1 / stats.frame_time)) : 0);
    text_line(0, 1, 1, 1, text);
    y -= line;
  }
  if (stats.time) {
    // The race clock shows 0:00.0 before the start instead of a negative time.
    int64_t t = std::max<int64_t>(0, tick_count - start_tick);
    char clock[32];
    time_text(clock, sizeof clock, t, false);
    snprintf(text, sizeof text, "Time - %s ", clock);
    text_line(0, 1, 1, 1, text);
    y -= line;
  }
  if (stats.ping) {
    text_line(0, 1, 1, 1, ping_line_text(stats.ping_ticks, stats.offset_ticks).c_str());
    y -= line;
  }
  if (stats.render) {
    const FrameCounters& c = frame_counters;
    const std::pair<const char*, const FrameCounter*> rows[] = {
        {"Ground polygons - %d max=%d", &c.ground_polygons},
        {"Model polygons - %d max=%d", &c.model_polygons},
        {"Billboards - %d max=%d", &c.billboards},
        {"Decals - %d max=%d", &c.decals},
        {"Texture Changes - %d max=%d", &c.texture_changes},
        {"Shader Changes - %d max=%d", &c.shader_changes}};
    for (const auto& r : rows) {
      snprintf(text, sizeof text, r.first, r.second->count, r.second->max);
      text_line(0, 1, 1, 1, text);
      y -= line;
    }
  }
  // The message area: the visible lines, oldest first. With the chat line
  // open, a full area of lines, scrolled back as far as the player asked.
  bool chat_open = menu_screen == menu_chat;
  // With the chat line closed, only the currently visible messages are shown, unscrolled.
  int shown = chat_open ? messages_visible_max : messages_visible();
  int back = chat_open ? message_scroll : 0;
  // message_recent(back + shown - 1) goes at the top and message_recent(back) at the bottom; with
  // a scroll of 3 and 10 lines, indices 12 down to 3 are shown.
  for (int k = shown - 1; k >= 0; k--) {
    text_line(0, 1, 1, 1, message_recent(back + k));
    y -= line;
  }
}
