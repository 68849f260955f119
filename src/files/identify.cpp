// Start-up identification: names the log in the home directory and looks for
// the game's data release (zzzz.saf) in each data directory.
#include "files/identify.h"

#include <cstdio>
#include <string>

#include "files/files.h"
#include "platform/platform.h"
#include "platform/version.h"

// RIPEMD-160 of the zzzz.saf written by tools/gen-data. Changing that archive
// means changing this value; the file tests compare it with the generated file.
const char* const game_data_digest = "956690d34eb5b223ccb855e8e8043e72a941b2ba";

namespace {

// Paths are built in buffers of this size (bytes, with the terminator).
const size_t kPathLimit = 1024;

// The path cut to the buffer limit, as every fixed-size path buffer would cut it.
std::string path_limited(std::string path) {
  if (path.size() > kPathLimit - 1) path.resize(kPathLimit - 1);
  return path;
}

}  // namespace

bool data_release_matches(const char* path, const char* hex) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  Digest d;
  digest_init(&d);
  unsigned char piece[256];
  size_t total = 0;
  while (total < kDataReleaseLength) {
    size_t got = fread(piece, 1, sizeof piece, f);
    if (got == 0) break;
    digest_update(&d, piece, got);
    total += got;
  }
  fclose(f);
  digest_final(&d);
  return digest_matches_hex(hex, &d);
}

bool identify_data() {
  const char* home = data_dir(0);
  if (home) {
    data_make_dirs(home);
    // The first log entry names the file, so each run rewrites lastlog.txt.
    std::string log_name = path_limited(std::string(home) + "lastlog.txt");
    log_printf("KWIL_LOGFILE=%s", log_name.c_str());
  }
  // Which build wrote the log and where it looked for data, for bug reports.
  log_printf("Dunerig %s\n", dunerig_version());
  for (int i = 0; data_dir(i); i++) log_printf("Data directory %d: %s\n", i, data_dir(i));
  for (int i = 0; data_dir(i); i++) {
    std::string path = path_limited(std::string(data_dir(i)) + "zzzz.saf");
    if (data_release_matches(path.c_str(), game_data_digest)) return true;
  }
  return false;
}
