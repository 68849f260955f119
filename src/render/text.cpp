// Text drawing: the shared pen rules of the text font turned into textured
// quads, with shadows, centring and right alignment by translation.
#include "render/text.h"

#include <GL/gl.h>

#include "files/font.h"
#include "files/texture.h"
#include "render/counters.h"

namespace {

// Offset of a shadow from its text, in line heights (right and down).
constexpr float shadow_offset = 1.0f / 16;

// Draws s translated by (dx, dy) line heights.
void text_draw_at(float dx, float dy, float r, float g, float b, float a, const char* s) {
  glPushMatrix();
  glTranslatef(dx, dy, 0);
  text_draw(r, g, b, a, s);
  glPopMatrix();
}

void text_draw_shadowed_at(float dx, float r, float g, float b, float a, const char* s) {
  text_draw_at(dx + shadow_offset, -shadow_offset, 0, 0, 0, a / 2, s);
  text_draw_at(dx, 0, r, g, b, a, s);
}

float centred_start(float x0, float x1, const char* s) {
  return x0 + ((x1 - x0) - text_width(s)) / 2;
}

}  // namespace

void text_draw(float r, float g, float b, float a, const char* s) {
  if (!text_font.texture || !gl_context_exists() || !*s) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, text_font.texture);
  frame_counter_add(&frame_counters.texture_changes);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  pen_walk(text_font, s, [](unsigned char c, float x, float y) {
    // Image rows run top down, so v0 belongs to the glyph's top edge.
    const float* t = text_font.rect[c];
    float x1 = x + text_font.advance[c];
    glTexCoord2f(t[0], t[3]);
    glVertex2f(x, y);
    glTexCoord2f(t[2], t[3]);
    glVertex2f(x1, y);
    glTexCoord2f(t[2], t[1]);
    glVertex2f(x1, y + 1);
    glTexCoord2f(t[0], t[1]);
    glVertex2f(x, y + 1);
  });
  glEnd();
}

void text_draw_white(const char* s) {
  text_draw(1, 1, 1, 1, s);
}

void text_draw_shadowed(float r, float g, float b, float a, const char* s) {
  text_draw_shadowed_at(0, r, g, b, a, s);
}

void text_draw_shadowed_white(const char* s) {
  text_draw_shadowed(1, 1, 1, 1, s);
}

void text_draw_centred(float r, float g, float b, float a, float x0, float x1, const char* s) {
  text_draw_at(centred_start(x0, x1, s), 0, r, g, b, a, s);
}

void text_draw_centred_shadowed(float r, float g, float b, float a, float x0, float x1,
                                const char* s) {
  text_draw_shadowed_at(centred_start(x0, x1, s), r, g, b, a, s);
}

void text_draw_right(float r, float g, float b, float a, float x, const char* s) {
  text_draw_shadowed_at(x - text_width(s), r, g, b, a, s);
}
