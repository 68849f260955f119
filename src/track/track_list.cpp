// The track list: every directory holding terrain.hf (or terrain.hf.gz),
// named by its desc file and sorted by name. Built once at start-up.
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "files/files.h"
#include "platform/platform.h"
#include "track/track.h"

std::vector<std::string> track_dirs;
std::vector<std::string> track_names;

namespace {

// The first line of the track's "desc" file, or the directory when it has none.
std::string track_display_name(const std::string& dir) {
  DataFile* f = data_open(("@" + dir + "/desc").c_str(), "rb");
  if (!f) return dir;
  std::string name;
  for (int c; (c = data_getc(f)) > 0 && c != '\r' && c != '\n';) name += static_cast<char>(c);
  data_close(f);
  return name;
}

}  // namespace

int track_name_compare(const std::string& a, const std::string& b) {
  size_t i = 0;
  for (; i < a.size() && i < b.size(); i++) {
    int ca = tolower(static_cast<unsigned char>(a[i]));
    int cb = tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return (i < a.size()) - (i < b.size());
}

int track_list_build() {
  track_dirs.clear();
  track_names.clear();
  for (const char* const* n = data_file_names(); *n; n++) {
    std::string name = *n;
    if (!name.ends_with("/terrain.hf") && !name.ends_with("/terrain.hf.gz")) continue;
    std::string dir = name.substr(0, name.rfind('/'));
    // terrain.hf and terrain.hf.gz of one track sort next to each other.
    if (!track_dirs.empty() && track_dirs.back() == dir) continue;
    track_dirs.push_back(dir);
    track_names.push_back(track_display_name(dir));
  }
  // An exchange sort keeps equal names in a stable, documented order.
  size_t n = track_dirs.size();
  for (size_t i = 0; i + 1 < n; i++) {
    for (size_t j = i + 1; j < n; j++) {
      if (track_name_compare(track_names[i], track_names[j]) > 0) {
        std::swap(track_names[i], track_names[j]);
        std::swap(track_dirs[i], track_dirs[j]);
      }
    }
  }
  if (debug_level >= 1) {
    for (size_t i = 0; i < n; i++) {
      log_printf("%s -> %s\n", track_dirs[i].c_str(), track_names[i].c_str());
    }
  }
  return static_cast<int>(n);
}
