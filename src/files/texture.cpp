// The texture and image caches by data name with generations, the power-of-two
// and detail rules, animated ".seq" textures and texture variant lists. Every
// GL call goes through the installed TextureBackend.
#include "files/texture.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "files/files.h"
#include "files/font.h"
#include "platform/platform.h"

// Bytes uploaded in the current generation. texture_generation_next zeroes it, and texture_load
// adds a cached texture's bytes back the first time that texture is requested in a newer
// generation.
unsigned long texture_bytes = 0;
// Entries created while this is still 0 get generation 0, which texture_purge treats as permanent.
int texture_generation = 0;
// How many top mip levels to drop from each upload, unless the request starts with '!'.
int texture_detail = 0;

namespace {

struct TextureEntry {
  TextureHandle gl_id = 0;
  // An entry is stale when this is non-zero and differs from texture_generation.
  int generation = 0;       // last requested in; 0 = permanent
  // Measured as the growth of texture_bytes across the load, so it includes any power-of-two
  // resampled chain that was actually uploaded.
  unsigned long bytes = 0;  // all levels uploaded for it
  std::string comment;
  std::string name;  // as requested, without a leading '!'
};

struct ImageEntry {
  Image image;  // RGBA with its chain
  int generation = 0;
  std::string name;
};

// Every image stays in memory so anim_update can swap the texture's contents without reading the
// file again.
struct AnimTexture {
  TextureHandle texture = 0;
  std::vector<int> sequence;  // image index per step
  std::vector<Image> images;  // all of one size and depth, each with its chain
  // An index into images. anim_update calls replace only when the step's image differs from this
  // one.
  int uploaded = 0;           // image now in the texture
  // Taken from the header as it stands; anim_update divides by max(1, step_ticks), so zero or a
  // negative value acts as 1.
  int step_ticks = 1;         // ticks per step
  bool loop = false;
  int64_t start_tick = 0;
  bool paused = false;
};

// Mip levels are dropped for detail only while both sizes exceed this, texels.
constexpr int skip_min_size = 128;
// Bounds on what a ".seq" file may ask for, so hostile files cannot exhaust memory.
constexpr int anim_max_count = 1 << 16;
// The sum of pixel bytes over all frames, 2^28 bytes.
constexpr size_t anim_max_bytes = size_t{1} << 28;
// Largest label texture side, texels.
constexpr int label_max_size = 4096;

// Set through gl_context_set. Nothing is uploaded while this is false or no backend is installed.
bool context_exists = false;
const TextureBackend* backend = nullptr;
// Looked up linearly by name or handle; pointers into it are used only until the next push_back.
std::vector<TextureEntry> textures;
// Images are handed out by pointer, so each keeps its own allocation.
std::vector<std::unique_ptr<ImageEntry>> images;
// texture_purge removes an animation once its handle is no longer in textures.
std::vector<AnimTexture> anims;
// Textures made with texture_create outside the cache; texture_release deletes
// these, and takes their bytes off texture_bytes when they were counted in the
// current generation (a number plate made and released at every race start).
struct DirectTexture {
  TextureHandle handle;
  unsigned long bytes;
  int generation;
};
std::vector<DirectTexture> direct_textures;

// The recorded size is how far texture_bytes grew during the upload. A zero handle (failed upload)
// is not recorded.
void direct_texture_add(TextureHandle t, unsigned long bytes_before) {
  if (t) direct_textures.push_back({t, texture_bytes - bytes_before, texture_generation});
}

bool upload_possible() {
  return context_exists && backend;
}

// The n > 0 test keeps 0 out; n & (n - 1) clears the lowest set bit, which leaves 0 only for a
// single bit.
bool is_pow2(int n) {
  return n > 0 && (n & (n - 1)) == 0;
}

// For example, 100 gives 128, and any n up to 1 gives 1.
int pow2_at_least(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Uploads a chain through the backend and counts its bytes. Not cached.
TextureHandle upload(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                     bool repeat_t) {
  if (!upload_possible() || !chain || w <= 0 || h <= 0 || channels < 1 || channels > 4) return 0;
  TextureHandle t = backend->create(chain, w, h, channels, repeat_s, repeat_t);
  // Counts the whole chain that image_chain_size gives for the size, and only when the backend
  // returned a handle.
  if (t) texture_bytes += image_chain_size(w, h, channels);
  return t;
}

// Drops up to `skip` top levels while both sizes exceed the minimum; returns
// the byte offset of the first kept level and updates the sizes.
size_t levels_skip(int* w, int* h, int channels, int skip) {
  // For example, 512x256 with 4 channels and skip 2 drops one level (offset 524288) and leaves
  // 256x128. The second level is kept because its height of 128 does not exceed the minimum.
  size_t offset = 0;
  for (int i = 0; i<skip&& * w> skip_min_size && *h > skip_min_size; i++) {
    offset += static_cast<size_t>(*w) * *h * channels;
    *w /= 2;
    *h /= 2;
  }
  return offset;
}

TextureHandle pow2_upload(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                          bool repeat_t, int skip) {
  if (!upload_possible() || !chain || w <= 0 || h <= 0 || channels < 1 || channels > 4) return 0;
  if (is_pow2(w) && is_pow2(h)) {
    size_t offset = levels_skip(&w, &h, channels, skip);
    return upload(chain + offset, w, h, channels, repeat_s, repeat_t);
  }
  Image image;
  image.width = w;
  image.height = h;
  image.channels = channels;
  // Only the top level is copied; image_fit_pow2 resamples it and builds a new chain.
  image.pixels.assign(chain, chain + static_cast<size_t>(w) * h * channels);
  image_fit_pow2(&image, skip);
  // image_fit_pow2 empties the pixels when the size or data is unusable.
  if (image.pixels.empty()) return 0;
  return upload(image.pixels.data(), image.width, image.height, channels, repeat_s, repeat_t);
}

// Finds an entry by exact name, else ignoring case (with the warning).
template <typename List, typename NameOf>
auto cache_find(List& list, const char* name, NameOf name_of) -> decltype(&list[0]) {
  // An exact match is searched for across the whole list before any case-insensitive match, so it
  // wins even when a case-insensitive match comes earlier.
  for (auto& e : list) {
    if (name_of(e) == name) return &e;
  }
  for (auto& e : list) {
    if (strcasecmp(name_of(e).c_str(), name) == 0) {
      // Shown on every lookup that only matches ignoring case, not just the first one.
      show_messagef("Warning: case mismatch on '%.900s'", name);
      return &e;
    }
  }
  return nullptr;
}

void repeat_flags(const char* name, bool* repeat_s, bool* repeat_t) {
  // "wall-hrepeat.png" repeats only in s. "-hrepeat." does not contain "-repeat.", because the 'h'
  // separates the dash from "repeat".
  bool both = strstr(name, "-repeat.") != nullptr;
  *repeat_s = both || strstr(name, "-hrepeat.") != nullptr;
  *repeat_t = both || strstr(name, "-vrepeat.") != nullptr;
}

// Reads a still image by its first word: "J7", "J6", "P3"/"P6", else PNG.
// *magic receives the word so the caller can spot "ANIM1" first.
bool image_read(const char* name, const char* magic, DataFile* f, Image* out) {
  // When a predictive read fails, none of the later magic tests match, so read_png is tried on the
  // name as a last resort.
  if (strcmp(magic, "J7") == 0 && read_predictive(magic, f, 4, out)) return true;
  if (strcmp(magic, "J6") == 0 && read_predictive(magic, f, 3, out)) return true;
  if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0) {
    // The PPM reader reads its own magic: start the file again.
    if (DataFile* again = data_open(name, "rb")) {
      bool ok = read_pnm(again, out);
      data_close(again);
      if (ok) return true;
    }
  }
  // read_png opens the file by name itself and does not use f.
  return read_png(name, out);
}

// Ensures the pixels hold the full mip chain that uploads and level skipping index into.
bool chain_complete(const Image& image) {
  return image.width > 0 && image.height > 0 && image.channels >= 1 && image.channels <= 4 &&
         image.pixels.size() >= image_chain_size(image.width, image.height, image.channels);
}

// Reads one frame of a ".seq" file; false after showing why.
bool anim_frame_read(DataFile* f, int index, Image* out) {
  // %15s leaves room for the terminator in the 16 bytes.
  char token[16] = "";
  if (data_scanf(f, "%15s", token) != 1) {
    show_message("EOF while reading .seq");
    return false;
  }
  if (strcmp(token, "J7") == 0) {
    if (read_predictive(token, f, 4, out)) return true;
  } else if (strcmp(token, "PNG") == 0) {
    char line[1024];
    if (!data_gets(f, line, sizeof line)) {
      show_message("EOF while reading .seq");
      return false;
    }
    // Leading blanks and trailing blanks, CR and LF are removed so the name passes cleanly to
    // read_png.
    char* start = line;
    while (*start == ' ' || *start == '\t') start++;
    size_t n = strlen(start);
    while (n > 0 && strchr(" \t\r\n", start[n - 1])) start[--n] = 0;
    if (read_png(start, out)) return true;
    show_messagef("Can't read %.900s", start);
    return false;
  }
  // Reached both for an unknown token and for a J7 frame that failed to read.
  show_messagef("Error reading .seq frame %d", index);
  return false;
}

// Reads an animation after its "ANIM1" word and creates its texture from
// the image of step 0; 0 when the file is bad.
TextureHandle anim_read(DataFile* f, bool repeat_s, bool repeat_t) {
  // Header order: number of steps, number of images, ticks per step, and a loop flag (non-zero
  // means loop).
  int steps = 0, count = 0, step_ticks = 0, loop = 0;
  if (data_scanf(f, "%d %d %d %d", &steps, &count, &step_ticks, &loop) != 4 || steps <= 0 ||
      count <= 0 || steps > anim_max_count || count > anim_max_count) {
    show_message("Bad .seq header");
    return 0;
  }
  AnimTexture a;
  a.step_ticks = step_ticks;
  a.loop = loop != 0;
  // Every index is checked against count here, so anim_update can index images without further
  // checks.
  for (int i = 0; i < steps; i++) {
    int index = -1;
    if (data_scanf(f, "%d", &index) != 1 || index < 0 || index >= count) {
      show_message("Bad image index reading .seq");
      return 0;
    }
    a.sequence.push_back(index);
  }
  size_t bytes = 0;
  for (int i = 0; i < count; i++) {
    Image image;
    if (!anim_frame_read(f, i, &image)) return 0;
    if (!chain_complete(image)) {
      show_messagef("Error reading .seq frame %d", i);
      return 0;
    }
    // Every frame must match frame 0 in size and depth, because replace reuses the texture that
    // was created from the first shown image.
    if (i > 0) {
      const Image& first = a.images[0];
      if (image.width != first.width || image.height != first.height) {
        show_message("Width/height mismatch reading .seq");
        return 0;
      }
      if (image.channels != first.channels) {
        show_message("Depth mismatch reading .seq");
        return 0;
      }
    }
    // The running total is checked after each frame, so an oversized file stops reading early.
    bytes += image.pixels.size();
    if (bytes > anim_max_bytes) {
      show_message("Animation too large reading .seq");
      return 0;
    }
    a.images.push_back(std::move(image));
  }
  a.uploaded = a.sequence[0];
  const Image& shown = a.images[a.uploaded];
  a.texture =
      upload(shown.pixels.data(), shown.width, shown.height, shown.channels, repeat_s, repeat_t);
  // When the upload fails, the animation is not kept and texture_load falls back to a still-image
  // read.
  if (!a.texture) return 0;
  anims.push_back(std::move(a));
  return anims.back().texture;
}

// For example, a grey-and-alpha pixel (80,200) becomes (80,80,80,200), and RGB gets an alpha of
// 255. The pixel count is taken from the whole buffer, so every mip level is converted.
void image_to_rgba(Image* image) {
  if (image->channels == 4) return;
  int c = image->channels;
  size_t pixels = image->pixels.size() / c;
  std::vector<uint8_t> rgba(pixels * 4);
  for (size_t i = 0; i < pixels; i++) {
    const uint8_t* p = &image->pixels[i * c];
    uint8_t* q = &rgba[i * 4];
    // Grey (and grey with alpha) spreads to all three colours.
    q[0] = p[0];
    q[1] = c >= 3 ? p[1] : p[0];
    q[2] = c >= 3 ? p[2] : p[0];
    q[3] = c == 2 ? p[1] : 255;
  }
  image->pixels = std::move(rgba);
  image->channels = 4;
}

// Returns null for handles not in the cache, including those made by texture_create.
TextureEntry* entry_of(TextureHandle t) {
  for (TextureEntry& e : textures) {
    if (e.gl_id == t) return &e;
  }
  return nullptr;
}

void texture_destroy(TextureHandle t) {
  if (backend && t) backend->destroy(t);
}

}  // namespace

// Only the pointer is stored; the backend must stay valid for as long as textures are created,
// replaced or destroyed.
void texture_backend_set(const TextureBackend* b) {
  backend = b;
}

bool gl_context_exists() {
  return context_exists;
}

void gl_context_set(bool exists) {
  context_exists = exists;
}

// Failure is signalled by leaving the pixels empty, which both pow2_upload and image_load check
// for.
void image_fit_pow2(Image* image, int skip) {
  int w = image->width, h = image->height, c = image->channels;
  if (w <= 0 || h <= 0 || c <= 0 || image->pixels.size() < static_cast<size_t>(w) * h * c) {
    image->pixels.clear();
    return;
  }
  if (!is_pow2(w) || !is_pow2(h)) {
    int pw = pow2_at_least(w), ph = pow2_at_least(h);
    // Sized for the whole chain; the top level is filled here and build_mipmaps is called for the
    // levels below it.
    std::vector<uint8_t> out(image_chain_size(pw, ph, c));
    for (int y = 0; y < ph; y++) {
      // Nearest-neighbour sampling with 64-bit products. For example, for 100 wide to 128, x = 127
      // samples 127*100/128 = 99, the last column.
      int sy = static_cast<int>(static_cast<int64_t>(y) * h / ph);
      for (int x = 0; x < pw; x++) {
        int sx = static_cast<int>(static_cast<int64_t>(x) * w / pw);
        memcpy(&out[(static_cast<size_t>(y) * pw + x) * c],
               &image->pixels[(static_cast<size_t>(sy) * w + sx) * c], c);
      }
    }
    image->pixels = std::move(out);
    image->width = w = pw;
    image->height = h = ph;
    build_mipmaps(image, false);
  }
  // Level skipping also applies to images that were already powers of two.
  size_t offset = levels_skip(&w, &h, c, skip);
  if (offset > 0) {
    // The dropped levels sit at the front of the chain, so erasing that prefix leaves a complete
    // smaller chain.
    image->pixels.erase(image->pixels.begin(), image->pixels.begin() + offset);
    image->width = w;
    image->height = h;
  }
}

TextureHandle texture_create(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                             bool repeat_t) {
  unsigned long bytes_before = texture_bytes;
  TextureHandle t = upload(chain, w, h, channels, repeat_s, repeat_t);
  direct_texture_add(t, bytes_before);
  return t;
}

TextureHandle texture_create_pow2(const uint8_t* chain, int w, int h, int channels, bool repeat_s,
                                  bool repeat_t, int skip) {
  unsigned long bytes_before = texture_bytes;
  TextureHandle t = pow2_upload(chain, w, h, channels, repeat_s, repeat_t, skip);
  direct_texture_add(t, bytes_before);
  return t;
}

TextureHandle texture_load(const char* request) {
  if (!request || !upload_possible()) return 0;
  // The cache key is the name without '!', so "!a" and "a" share one entry, at the detail of
  // whichever was loaded first.
  bool full_detail = request[0] == '!';
  const char* name = request + (full_detail ? 1 : 0);

  auto name_of = [](const TextureEntry& e) -> const std::string& { return e.name; };
  if (TextureEntry* e = cache_find(textures, name, name_of)) {
    // A texture revived from an older generation counts toward this generation's bytes again.
    // Permanent entries are never added again.
    if (e->generation != 0 && e->generation != texture_generation) {
      e->generation = texture_generation;
      texture_bytes += e->bytes;
    }
    return e->gl_id;
  }

  DataFile* f = data_open(name, "rb");
  if (!f) {
    if (debug_level >= 1) show_messagef("Can't open texture \"%.900s\"", name);
    return 0;
  }
  bool repeat_s, repeat_t;
  repeat_flags(name, &repeat_s, &repeat_t);
  unsigned long bytes_before = texture_bytes;
  char magic[16] = "";
  // A missing word leaves magic empty, and the file is then tried as a PNG.
  data_scanf(f, "%15s", magic);

  TextureHandle t = 0;
  std::string comment;
  // If the animation fails, image_read with "ANIM1" matches no still format and falls through to
  // read_png on the name.
  if (strcmp(magic, "ANIM1") == 0) t = anim_read(f, repeat_s, repeat_t);
  if (!t) {
    Image image;
    bool ok = image_read(name, magic, f, &image) && chain_complete(image);
    data_close(f);
    f = nullptr;
    if (!ok) return 0;
    int skip = full_detail ? 0 : texture_detail;
    t = pow2_upload(image.pixels.data(), image.width, image.height, image.channels, repeat_s,
                    repeat_t, skip);
    // Warned once per load, since later requests are served from the cache.
    if (!is_pow2(image.width) || !is_pow2(image.height)) {
      show_messagef("Warning: Non power of 2 texture '%.950s'", name);
    }
    comment = std::move(image.comment);
  }
  data_close(f);
  if (!t) return 0;
  if (textures.empty()) textures.reserve(16);
  // The generation recorded is the one current at load time. If that is 0, the texture is
  // permanent.
  textures.push_back({t, texture_generation, texture_bytes - bytes_before, comment, name});
  return t;
}

void texture_release(TextureHandle t) {
  auto it = std::find_if(direct_textures.begin(), direct_textures.end(),
                         [t](const DirectTexture& d) { return d.handle == t; });
  // Only textures from texture_create and texture_create_pow2 are released; cached handles and 0
  // are ignored.
  if (t == 0 || it == direct_textures.end()) return;
  // Bytes from an older generation were already cleared by texture_generation_next. std::min keeps
  // the unsigned count from wrapping.
  if (it->generation == texture_generation) texture_bytes -= std::min(texture_bytes, it->bytes);
  direct_textures.erase(it);
  texture_destroy(t);
}

const char* texture_name(TextureHandle t) {
  const TextureEntry* e = entry_of(t);
  // The name is the one stored without any leading '!'.
  return e ? e->name.c_str() : nullptr;
}

const char* texture_comment(TextureHandle t) {
  const TextureEntry* e = entry_of(t);
  return e && !e->comment.empty() ? e->comment.c_str() : nullptr;
}

// Images are kept in memory as RGBA with a power-of-two chain and need no GL context. They share
// the '!' and detail rules with textures.
const Image* image_load(const char* request) {
  if (!request) return nullptr;
  bool full_detail = request[0] == '!';
  const char* name = request + (full_detail ? 1 : 0);

  auto name_of = [](const std::unique_ptr<ImageEntry>& e) -> const std::string& { return e->name; };
  if (std::unique_ptr<ImageEntry>* found = cache_find(images, name, name_of)) {
    ImageEntry& e = **found;
    // Images only refresh their generation; they add nothing to texture_bytes.
    if (e.generation != 0) e.generation = texture_generation;
    return &e.image;
  }

  DataFile* f = data_open(name, "rb");
  if (!f) return nullptr;
  char magic[16] = "";
  data_scanf(f, "%15s", magic);
  auto entry = std::make_unique<ImageEntry>();
  bool ok = image_read(name, magic, f, &entry->image) && chain_complete(entry->image);
  data_close(f);
  if (!ok) return nullptr;
  // Fitting happens before conversion, so any rebuilt chain has the file's channel count and
  // image_to_rgba then widens every level.
  image_fit_pow2(&entry->image, full_detail ? 0 : texture_detail);
  if (entry->image.pixels.empty()) return nullptr;
  image_to_rgba(&entry->image);
  entry->generation = texture_generation;
  entry->name = name;
  if (images.empty()) images.reserve(16);
  images.push_back(std::move(entry));
  return &images.back()->image;
}

const char* image_comment(const uint8_t* pixels) {
  for (const std::unique_ptr<ImageEntry>& e : images) {
    // Matched by pointer identity, so only the pixel pointer of an image from image_load finds a
    // comment.
    if (e->image.pixels.data() == pixels) {
      return e->image.comment.empty() ? nullptr : e->image.comment.c_str();
    }
  }
  return nullptr;
}

// Call this before loading a new scene's data, then call texture_purge to drop whatever the new
// scene did not request again.
void texture_generation_next() {
  texture_generation++;
  texture_bytes = 0;
}

void texture_purge() {
  auto stale = [](int generation) { return generation != 0 && generation != texture_generation; };
  // Textures are purged first, because the animation pass below keys on whether a handle is still
  // in textures.
  std::erase_if(textures, [&](const TextureEntry& e) {
    if (!stale(e.generation)) return false;
    if (debug_level >= 1) show_messagef("deleting tid %d (%.900s)", e.gl_id, e.name.c_str());
    texture_destroy(e.gl_id);
    return true;
  });
  // Stale images are simply dropped; they hold no GL object.
  std::erase_if(images, [&](const std::unique_ptr<ImageEntry>& e) {
    if (!stale(e->generation)) return false;
    if (debug_level >= 1) show_messagef("deleting image %.900s", e->name.c_str());
    return true;
  });
  for (size_t i = 0; i < anims.size();) {
    if (entry_of(anims[i].texture)) {
      i++;
      continue;
    }
    if (debug_level >= 1) {
      show_messagef("deleting anim %d for tid %d", static_cast<int>(i), anims[i].texture);
    }
    // i is not advanced here, because the next animation has moved into slot i.
    anims.erase(anims.begin() + static_cast<long>(i));
  }
}

void texture_cache_clear() {
  // Animation textures are entries in textures, so they are destroyed here too.
  for (const TextureEntry& e : textures) texture_destroy(e.gl_id);
  for (const DirectTexture& d : direct_textures) texture_destroy(d.handle);
  textures.clear();
  direct_textures.clear();
  images.clear();
  anims.clear();
  // Loads after a clear get generation 0 and stay permanent until texture_generation_next is
  // called.
  texture_generation = 0;
  texture_bytes = 0;
}

void anim_update(int64_t tick) {
  if (!upload_possible()) return;
  for (AnimTexture& a : anims) {
    if (a.paused) continue;
    int64_t steps = static_cast<int64_t>(a.sequence.size());
    // Ticks before start_tick count as step 0. For example, with 5 ticks per step, 3 steps and 17
    // ticks elapsed, step is 3; a looping animation shows step 0, and a one-shot animation holds
    // step 2.
    int64_t step = std::max<int64_t>(0, tick - a.start_tick) / std::max(1, a.step_ticks);
    step = a.loop ? step % steps : std::min(step, steps - 1);
    int shown = a.sequence[step];
    if (shown == a.uploaded) continue;
    const Image& image = a.images[shown];
    backend->replace(a.texture, image.pixels.data(), image.width, image.height, image.channels);
    a.uploaded = shown;
  }
}

// Every animation with this handle restarts from step 0 at tick and resumes.
void anim_start(TextureHandle texture, int64_t tick) {
  for (AnimTexture& a : anims) {
    if (a.texture != texture) continue;
    a.start_tick = tick;
    a.paused = false;
  }
}

// A paused animation keeps whichever image was last uploaded.
void anim_pause(TextureHandle texture) {
  for (AnimTexture& a : anims) {
    if (a.texture == texture) a.paused = true;
  }
}

// For example, with prefix "helmet_", the file "bikes/helmet_red.png" gives the choice "red" and
// the name "@bikes/helmet_red.png". The prefix is compared case-sensitively against the file's
// base name only.
TextureVariants list_texture_variants(const char* prefix) {
  TextureVariants v;
  v.choices.push_back("default");
  v.names.push_back("default");
  size_t prefix_length = strlen(prefix);
  for (const char* const* n = data_file_names(); *n; n++) {
    std::string_view name = *n;
    // Normal and specular maps are left out of the list.
    if (!name.ends_with(".png") || name.ends_with("_norm.png") || name.ends_with("_spec.png")) {
      continue;
    }
    size_t slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (!base.starts_with(prefix) || base.size() < prefix_length + 4) continue;
    // Appended, not "@" + name: GCC 12 wrongly warns about that insert at -O3.
    std::string data_name = "@";
    data_name += name;
    v.names.push_back(std::move(data_name));
    v.choices.push_back(std::string(base.substr(prefix_length, base.size() - prefix_length - 4)));
  }
  return v;
}

TextureHandle make_label_texture(const char* text, int w, int h, const uint8_t colour_a[3],
                                 const uint8_t colour_b[3]) {
  if (!upload_possible() || w <= 0 || h <= 0 || w > label_max_size || h > label_max_size) return 0;
  Image label;
  label.width = w;
  label.height = h;
  label.channels = 4;
  // The whole chain starts white; the loop below then clears alpha on the top level only, before
  // the text is painted.
  label.pixels.assign(image_chain_size(w, h, 4), 255);
  size_t count = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < count; i++) label.pixels[i * 4 + 3] = 0;  // transparent white
  label_paint(label.pixels.data(), w, h, 1, 1, 1, 1, text);
  for (size_t i = 0; i < count; i++) {
    uint8_t* p = &label.pixels[i * 4];
    for (int c = 0; c < 3; c++) {
      // A channel of 255 gives colour_a and 0 gives colour_b. With a = 255 and b = 0, 128 stays
      // 128. The arithmetic is done in int, so a negative difference works.
      p[c] = static_cast<uint8_t>(colour_b[c] + (colour_a[c] - colour_b[c]) * p[c] / 255);
    }
  }
  build_mipmaps(&label, false);
  // A transparent rim on every level keeps clamped edges from smearing the
  // text's colour around the plate.
  uint8_t* level = label.pixels.data();
  // Each side halves down to at least 1 until both reach 1; for example, 256x64 goes 128x32 … 4x1,
  // 2x1, 1x1, matching the chain layout.
  for (int lw = w, lh = h;; lw = std::max(1, lw / 2), lh = std::max(1, lh / 2)) {
    for (int y = 0; y < lh; y++) {
      for (int x = 0; x < lw; x++) {
        if (y != 0 && y != lh - 1 && x != 0 && x != lw - 1) continue;
        uint8_t* p = level + (static_cast<size_t>(y) * lw + x) * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = 0;
      }
    }
    level += static_cast<size_t>(lw) * lh * 4;
    if (lw == 1 && lh == 1) break;
  }
  // The label goes through texture_create, so texture_release can free it and take its bytes back.
  return texture_create(label.pixels.data(), w, h, 4, false, false);
}
