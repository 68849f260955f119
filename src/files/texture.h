// Textures and CPU images by data name, cached for the run and released by
// generation; animated ".seq" textures; texture variant lists; label textures.
// GL itself lives behind TextureBackend, which the renderer installs once a
// context exists. Without a backend every texture is 0 and images still load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/image.h"

using TextureHandle = unsigned;  // a GL texture name; 0 for none

// The GL side of the texture layer. Chains hold level 0 followed directly by
// every smaller level down to 1 × 1 (Image layout), channels 1..4.
struct TextureBackend {
  // Creates a texture from a whole chain and uploads every level; 0 on failure.
  TextureHandle (*create)(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                          bool repeat_t);
  // Replaces every level of a texture with a chain of the same size and depth.
  void (*replace)(TextureHandle texture, const uint8_t* chain, int w, int h, int channels);
  // Deletes a texture.
  void (*destroy)(TextureHandle texture);
};

// Installs the GL backend (nullptr removes it). The object must outlive its use.
void texture_backend_set(const TextureBackend* backend);

// Raised by one whenever a race loads a different track; 0 means permanent.
extern int texture_generation;
// Bytes of texture data requested in the current generation (all levels).
extern unsigned long texture_bytes;
// Largest mip levels to drop from model textures (0..4): "!" names ignore it.
extern int texture_detail;

// True once a window's GL context exists.
bool gl_context_exists();
// Marks whether a GL context exists (the renderer's attach and detach call this).
void gl_context_set(bool exists);

// The texture for a data name ("!" first keeps every mip level), loaded once
// and cached; 0 without a context or when the file cannot be read.
TextureHandle texture_load(const char* name);
// A texture made directly (not through the cache) is deleted; a cached one
// stays until a purge finds it unused in the current generation.
void texture_release(TextureHandle texture);
// The name a cached texture was requested under, or nullptr.
const char* texture_name(TextureHandle texture);
// The image comment of a cached texture, or nullptr.
const char* texture_comment(TextureHandle texture);

// Uploads a whole mip chain as a new texture (not cached); 0 without a context.
TextureHandle texture_create(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                             bool repeat_t);
// Any size: resampled to powers of two by nearest neighbour (only level 0 is
// read then), otherwise a whole chain whose top `skip` levels are dropped
// while both sizes exceed 128.
TextureHandle texture_create_pow2(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                                  bool repeat_t, int skip);
// The power-of-two and skip rules of texture_create_pow2 applied to an image
// in memory; its chain is rebuilt or cut to match.
void image_fit_pow2(Image* image, int skip);

// The RGBA image (4 channels, whole chain, power-of-two sizes) for a data
// name, cached like textures; nullptr when it cannot be read.
const Image* image_load(const char* name);
// The comment of a cached image from its pixel pointer, or nullptr.
const char* image_comment(const uint8_t* pixels);

// Starts a new texture generation: the generation rises and texture_bytes restarts.
void texture_generation_next();
// Deletes every texture and image not requested in the current generation,
// and every animation whose texture went with them.
void texture_purge();
// Deletes every texture and animation and forgets the images (the context is
// going away, or a test starts over).
void texture_cache_clear();

// Uploads the due frame of every running animation for the tick.
void anim_update(int64_t tick);
// Restarts (and unpauses) the animation of a texture at a tick.
void anim_start(TextureHandle texture, int64_t tick);
// Pauses the animation of a texture.
void anim_pause(TextureHandle texture);

// The choices "default" followed by every variant of a texture family, and
// the parallel data names ("default" first).
struct TextureVariants {
  std::vector<std::string> choices, names;
};
// Variants are "<prefix><choice>.png" anywhere in the data (not _norm or _spec maps).
TextureVariants list_texture_variants(const char* prefix);

// A clamped texture (not cached) with text painted in the digit font: where
// the font left intensity i (0..255) a channel becomes b + (a - b) × i / 255;
// the rest is transparent, and every level keeps a transparent white rim.
// Number plates are 128 × 128.
TextureHandle make_label_texture(const char* text, int w, int h, const uint8_t colour_a[3],
                                 const uint8_t colour_b[3]);
