// Uploads mip chains as GL textures: wrap modes with the clamp-to-edge
// fallback, filters, border colour, and every level of the chain.
#include "render/texture_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace {

// Whether the driver accepts GL_CLAMP_TO_EDGE: -1 not yet known.
int clamp_to_edge_accepted = -1;

GLenum pixel_format(int channels) {
  switch (channels) {
    case 1:
      return GL_LUMINANCE;
    case 2:
      return GL_LUMINANCE_ALPHA;
    case 3:
      return GL_RGB;
    default:
      return GL_RGBA;
  }
}

// Clamping: GL_CLAMP_TO_EDGE when the driver takes it, GL_CLAMP otherwise.
GLint clamp_mode() {
  if (clamp_to_edge_accepted < 0) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    clamp_to_edge_accepted = glGetError() == GL_NO_ERROR ? 1 : 0;
  }
  return clamp_to_edge_accepted ? GL_CLAMP_TO_EDGE : GL_CLAMP;
}

// Transparent black with alpha; otherwise the mean colour of level 0's edge
// pixels, which is what clamping blends towards where only GL_CLAMP exists.
void border_colour_set(const uint8_t* level0, int w, int h, int channels) {
  GLfloat colour[4] = {0, 0, 0, 0};
  if (channels != 2 && channels != 4) {
    double sum[3] = {0, 0, 0};
    long count = 0;
    auto add = [&](int x, int y) {
      const uint8_t* p = level0 + (static_cast<size_t>(y) * w + x) * channels;
      for (int c = 0; c < 3; c++) sum[c] += p[channels == 1 ? 0 : c];
      count++;
    };
    for (int x = 0; x < w; x++) {
      add(x, 0);
      if (h > 1) add(x, h - 1);
    }
    for (int y = 1; y < h - 1; y++) {
      add(0, y);
      if (w > 1) add(w - 1, y);
    }
    for (int c = 0; c < 3; c++) colour[c] = static_cast<GLfloat>(sum[c] / count / 255.0);
    colour[3] = 1;
  }
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
}

// Uploads (or replaces) every level of the bound texture, level 0 first.
void levels_upload(const uint8_t* chain, int w, int h, int channels, bool replace) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLenum format = pixel_format(channels);
  for (int level = 0;; level++) {
    if (replace) {
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, chain);
    } else {
      glTexImage2D(GL_TEXTURE_2D, level, channels, w, h, 0, format, GL_UNSIGNED_BYTE, chain);
    }
    if (w == 1 && h == 1) break;
    chain += static_cast<size_t>(w) * h * channels;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
}

TextureHandle gl_texture_create(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                                bool repeat_t) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  GLuint id = 0;
  glGenTextures(1, &id);
  if (!id) return 0;
  glBindTexture(GL_TEXTURE_2D, id);
  GLint clamp = clamp_mode();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat_s ? GL_REPEAT : clamp);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat_t ? GL_REPEAT : clamp);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  clamp_to_edge_accepted ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  border_colour_set(chain, w, h, channels);
  levels_upload(chain, w, h, channels, false);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return id;
}

void gl_texture_replace(TextureHandle texture, const uint8_t* chain, int w, int h, int channels) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  levels_upload(chain, w, h, channels, true);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void gl_texture_destroy(TextureHandle texture) {
  GLuint id = texture;
  glDeleteTextures(1, &id);
}

}  // namespace

const TextureBackend texture_gl_backend = {gl_texture_create, gl_texture_replace,
                                           gl_texture_destroy};
