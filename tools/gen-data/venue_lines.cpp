// The racing lines the robots start from on each venue. They are ridden by
// tools/gen-lines (the path rider through the bike simulation, then robot
// races that learn on them) and kept with these sources; see README.
#include <cstdio>

#include "venue.h"

#ifndef DUNERIG_LINES_DIR
#error "the build names the folder of the shipped racing lines"
#endif

namespace {

bool file_slurp(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool good = !ferror(f);
  fclose(f);
  return good;
}

}  // namespace

std::vector<ContentFile> venue_line_files(const Venue& v) {
  std::vector<ContentFile> files;
  for (const char* name : {"lines_novice", "lines_amateur", "lines_expert"}) {
    std::string bytes;
    std::string path = std::string(DUNERIG_LINES_DIR) + "/" + v.dir + "/" + name;
    // Without them the track still works; its robots wait at the start.
    if (!file_slurp(path, &bytes) || bytes.empty()) {
      fprintf(stderr, "gen-data: warning: no racing lines in %s\n", path.c_str());
      continue;
    }
    files.push_back({std::string(v.dir) + "/" + name, bytes});
  }
  return files;
}
