/*
 * Keeps a lines_ground record in the track directory holding the 40-character hex digest of the
 * ground the racing lines were made on. Marking writes it once and leaves an existing record
 * alone; the check compares it with the track's current hash.
 */
#include "track/lines_ground.h"

#include <cstdio>
#include <string>

#include "files/files.h"
#include "track/objects.h"
#include "track/track.h"

namespace {

const char* const record_file = "lines_ground";


// The record's hash as text, or "" when there is none.
std::string record_read(const Track* track) {
  DataFile* f = data_open(("@" + track->dir + "/" + record_file).c_str(), "rb");
  if (!f) return "";
  char text[41] = {};
  size_t got = data_read(f, text, 40);
  data_close(f);
  // A record shorter than 40 characters, or no file at all, counts as no record.
  return got == 40 ? std::string(text, 40) : "";
}

}  // namespace

bool lines_ground_mark(const Track* track, const uint8_t old_hash[20]) {
  // An existing record already names the first ground, so it is kept.
  if (!record_read(track).empty()) return true;
  std::string at = "@" + track->dir;
  DataFile* f = track_file_create(at, record_file);
  if (!f) return false;
  data_printf(f, "%s\n", digest_hex(old_hash).c_str());
  return track_file_finish(f, at, record_file);
}

bool lines_ground_is_old(const Track* track) {
  std::string recorded = record_read(track);
  return !recorded.empty() && recorded != digest_hex(track->hash);
}
