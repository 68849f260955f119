// The texture cache. Until a GL context exists there is nothing to upload
// to, so every request yields no texture; the window and rendering code
// bring the cache itself.
#include "files/texture.h"

unsigned long texture_bytes = 0;

namespace {
bool context_exists = false;
}

bool gl_context_exists() { return context_exists; }

void gl_context_set(bool exists) { context_exists = exists; }

TextureHandle texture_load(const char*) {
  // Nothing can be uploaded without a context, and no build has one yet.
  return 0;
}

void texture_release(TextureHandle) {}
