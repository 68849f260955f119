// Loading and releasing a whole track directory, its content digest and the
// track info file.
#include "track/track.h"

#include <string>

#include "files/files.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "track/editor_hooks.h"

// The single track record; an empty dir means no track is loaded.
Track track;
// Editor hooks that stay null unless set. track_load calls the start hook once objects and the
// statue grid exist, and track_free calls the release hook before anything is torn down.
void (*track_editor_start)(Track* track) = nullptr;
void (*track_editor_release)() = nullptr;

namespace {

// Blank billboards reserved for wheel roost, created before any billboard file is read.
constexpr int roost_billboards = 2000;  // particles thrown by the wheels

// Feeds the bytes of "@dir/file" (inflated when stored compressed) to the
// digest; a missing file adds nothing.
void digest_file(Digest* d, const std::string& name) {
  DataFile* f = data_open(name.c_str(), "rb");
  if (!f) return;
  unsigned char buf[1024];
  size_t n;
  while ((n = data_read(f, buf, sizeof buf)) > 0) digest_update(d, buf, n);
  data_close(f);
}

void log_texture_memory(const char* when) {
  if (debug_level >= 1) log_printf("%lu bytes texture memory used %s\n", texture_bytes, when);
}

// The ground texture method chosen by "Terrain Rendering Method":
// 1 software, 2 copy, 3 framebuffer objects.
int ground_texture_method() {
  return setting_render_texture.index + 1;
}

// Each statue owns its shape copy, so the shapes are freed before the record is reset; otherwise
// they would leak.
void objects_clear(Track* t) {
  for (Statue& s : t->objects.statues) shape_free(s.shape);
  t->objects = TrackObjects();
  t->objects.billboards.reserve(16);
  t->objects.draw_order.reserve(16);
  t->objects.statues.reserve(16);
  t->objects.flaggers.reserve(16);
}

}  // namespace

int track_load(Track* t) {
  // The display name falls back to the directory name; if track_dirs holds duplicates, the last
  // matching entry wins.
  t->long_name = t->dir;
  for (size_t i = 0; i < track_dirs.size(); i++) {
    if (track_dirs[i] == t->dir) t->long_name = track_names[i];
  }
  objects_clear(t);
  t->timing = TrackTiming();

  const std::string at = "@" + t->dir;
  if (debug_level >= 1) log_printf("Loading '%s'\n", at.c_str());
  // On failure, clearing dir and long_name leaves the record reading as "no track loaded".
  if (!terrain_load(&t->terrain, at.c_str(), ground_texture_method())) {
    t->dir.clear();
    t->long_name.clear();
    return 0;
  }
  log_texture_memory("after hf creation");

  if (DataFile* f = data_open((at + "/timing_gates").c_str(), "rb")) {
    timing_gates_read(&t->timing, f);
    data_close(f);
  }
  // Start gates stand at the start slots, so this needs the timing file read first. Their statues
  // count among file_statues.
  start_gates_create(t);

  // 2000 placeholder billboards at the origin with no texture, so they come before the flaggers
  // and the billboards file.
  for (int i = 0; i < roost_billboards; i++) billboard_create(t, 0, 0, 0, 1, 1, "");

  if (DataFile* f = data_open((at + "/flaggers").c_str(), "rb")) {
    flaggers_read(t, f);
    data_close(f);
  }
  log_texture_memory("after flagger creation");

  // The editor writes back only the objects read from the track's files.
  t->objects.file_statues = static_cast<int>(t->objects.statues.size());
  t->objects.file_billboards = static_cast<int>(t->objects.billboards.size());

  if (DataFile* f = data_open((at + "/billboards").c_str(), "rb")) {
    billboards_read(t, f);
    data_close(f);
  }
  log_texture_memory("after billboard creation");

  if (DataFile* f = data_open((at + "/statues").c_str(), "rb")) {
    statues_read(t, f);
    data_close(f);
  }
  log_texture_memory("after statue creation");

  lighting_load(at.c_str());
  t->map_texture = texture_load((at + "/map.png").c_str());
  statue_grid_build(t);
  if (track_editor_start) track_editor_start(t);
  // Runs last because it digests the shape file of every statue read above.
  track_hash_compute(t);
  return 1;
}

void track_hash_compute(Track* t) {
  // The files that shape the ride: ground, surfaces, gates, statue placement
  // and each distinct statue collision shape once, in statue order.
  Digest digest;
  digest_init(&digest);
  const std::string at = "@" + t->dir;
  for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
                           "timing_gates", "statues"})
    digest_file(&digest, at + "/" + file);
  std::vector<std::string> shapes_seen;
  for (const Statue& s : t->objects.statues) {
    if (s.shape_name.empty()) continue;
    bool seen = false;
    // Linear search over names already digested, so a shared shape file is hashed only once, at
    // its first statue.
    for (const std::string& name : shapes_seen) seen = seen || name == s.shape_name;
    if (seen) continue;
    shapes_seen.push_back(s.shape_name);
    digest_file(&digest, s.shape_name);
  }
  digest_final(&digest);
  // Copies the 20-byte RIPEMD-160 result.
  for (int i = 0; i < 20; i++) t->hash[i] = digest.result[i];
}

void track_free(Track* t) {
  log_printf("Deallocating track\n");
  // The editor is released before the objects and terrain it may refer to are freed.
  if (track_editor_release) track_editor_release();
  t->timing = TrackTiming();
  for (Statue& s : t->objects.statues) shape_free(s.shape);
  t->objects = TrackObjects();
  texture_release(t->map_texture);
  t->map_texture = 0;
  terrain_free(&t->terrain);
  log_printf("Finished deallocating track\n");
}

void track_info_save(const Track* t) {
  // With no track loaded, no info file is written.
  if (t->dir.empty()) return;
  std::string name = "@" + t->dir + ".trackinfo";
  DataFile* f = data_open(name.c_str(), "wb");
  if (!f) return;
  data_printf(f, "dir=%s\n", t->dir.c_str());
  data_printf(f, "longname=%s\n", t->long_name.c_str());
  data_printf(f, "firstlap=%d\n", t->timing.first_lap);
  data_printf(f, "normallap=%d\n", t->timing.normal_lap);
  data_printf(f, "gatecount=%d\n", static_cast<int>(t->timing.slots.size()));
  data_printf(f, "hash=%s\n", digest_hex(t->hash).c_str());
  data_close(f);
  // Adding 1 drops the leading '@' from the displayed name.
  show_messagef("Track info saved to %s", name.c_str() + 1);
}
