// The body of a series' screen below its items: the next event (or the
// final standings) and the standings table in blocks of eight rounds.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "files/settings.h"
#include "race/series.h"
#include "render/text.h"
#include "ui/menu.h"

namespace {

float window_h = 1;  // pixels

// A band in pixels (y down) under the 2D projection (height 1, y up).
void band(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
  glDisable(GL_TEXTURE_2D);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex2f(x0 / window_h, 1 - y1 / window_h);
  glVertex2f(x1 / window_h, 1 - y1 / window_h);
  glVertex2f(x1 / window_h, 1 - y0 / window_h);
  glVertex2f(x0 / window_h, 1 - y0 / window_h);
  glEnd();
}

// Text of height size pixels with its top at (x, top).
void text_at(float x, float top, float size, float r, float g, float b, const char* s) {
  glPushMatrix();
  glTranslatef(x / window_h, 1 - (top + size) / window_h, 0);
  glScalef(size / window_h, size / window_h, 1);
  text_draw_shadowed(r, g, b, 1, s);
  glPopMatrix();
}

// Text lines the table needs: a header and a row per rider for each block,
// and half a line between blocks.
float table_lines(const std::vector<SeriesTableBlock>& blocks) {
  float lines = 0;
  for (size_t b = 0; b < blocks.size(); b++) lines += 1 + blocks[b].rows.size() + (b ? 0.5f : 0);
  return lines;
}

}  // namespace

void draw_series_standings(float x0, float x1, float top, float bottom, float size, int h) {
  if (selected_series < 0 || selected_series >= static_cast<int>(series_list.size())) return;
  const Series& s = series_list[selected_series];
  window_h = static_cast<float>(h);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float line = size * 1.25f;
  band(x0, top, x1, top + line, 0, 0, 0, 0.5f);
  text_at(x0 + size * 0.5f, top + (line - size) / 2, size, 1, 1, 1, series_heading(s).c_str());
  top += line * 1.25f;

  // The table at two thirds of the text size, smaller when a large field
  // would run off the window.
  std::vector<SeriesTableBlock> blocks = series_table(s);
  float cell = size * 2 / 3;
  float lines = table_lines(blocks);
  if (lines > 0) cell = std::min(cell, (bottom - top) / (lines * 1.2f));
  cell = std::max(cell, 1.0f);
  float row = cell * 1.2f;
  float left = x0 + size * 0.5f;
  auto column = [&](float cells) { return left + cells * cell; };
  char text[64];
  for (size_t b = 0; b < blocks.size(); b++) {
    const SeriesTableBlock& block = blocks[b];
    if (b) top += row / 2;
    band(x0, top, x1, top + row, 0, 0, 0, 0.5f);
    text_at(column(0), top, cell, 1, 1, 1, "No.");
    text_at(column(3), top, cell, 1, 1, 1, "Total");
    for (int c = 0; c < block.rounds; c++) {
      snprintf(text, sizeof text, "Rd %d", block.first_round + c + 1);
      text_at(column(6 + 6 * c), top, cell, 1, 1, 1, text);
    }
    top += row;
    for (size_t r = 0; r < block.rows.size(); r++) {
      const SeriesTableRow& rider = block.rows[r];
      if (r % 2 == 1) band(x0, top, x1, top + row, 1, 1, 1, 0.25f);
      if (rider.rider == s.rider_count()) {
        text_at(column(0), top, cell, 0.75f, 0.75f, 1, setting_number.text);
      } else {
        snprintf(text, sizeof text, "%d", s.roster_numbers[rider.rider]);
        text_at(column(0), top, cell, 1, 1, 1, text);
      }
      snprintf(text, sizeof text, "%lld", static_cast<long long>(rider.total));
      text_at(column(3), top, cell, 1, 1, 1, text);
      for (size_t c = 0; c < rider.cells.size(); c++)
        text_at(column(6 + 6 * c), top, cell, 1, 1, 1, rider.cells[c].c_str());
      top += row;
    }
  }
}
