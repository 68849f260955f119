// Textures by data name. Every function works without a GL context: then no
// texture is created and the handle is 0, so the simulation runs headless.
#pragma once

#include <cstdint>

using TextureHandle = unsigned;  // a GL texture name; 0 for none

// Bytes of texture memory in use (for the load-time log lines).
extern unsigned long texture_bytes;

// True once a window's GL context exists.
bool gl_context_exists();
// Marks whether a GL context exists (the window code calls this).
void gl_context_set(bool exists);
// The texture for a data name, loaded once and cached; 0 without a context
// or when the image cannot be read.
TextureHandle texture_load(const char* name);
// Drops one use of a texture.
void texture_release(TextureHandle texture);
