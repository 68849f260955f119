// The default data generator: writes the game's data into a folder.
// Usage: gen-data <folder>
//        gen-data --icons <folder>   the game's icon at 48, 128 and 256 pixels
#include <algorithm>
#include <cstdio>

#include "files/files.h"
#include "files/identify.h"
#include "gen_data.h"

namespace {

// Writes zzzz.saf and warns when its digest differs from the compiled-in
// reference, which then has to be updated for the game to recognise its data.
bool release_archive_write(const std::string& folder) {
  std::string bytes = archive_bytes(release_archive_members());
  if (!content_write(folder, "zzzz.saf", bytes)) return false;
  Digest d;
  digest_init(&d);
  digest_update(&d, bytes.data(), std::min(bytes.size(), kDataReleaseLength));
  digest_final(&d);
  if (!digest_matches_hex(game_data_digest, &d)) {
    fprintf(stderr, "gen-data: warning: zzzz.saf has RIPEMD-160 %s, not the game's reference %s\n",
            digest_hex(d.result).c_str(), game_data_digest);
  }
  return true;
}

// Every piece of content, in the order written. Each returns false on failure.
bool (*const kContent[])(const std::string& folder) = {
    release_archive_write, shared_objects_write, venues_write,
    bike_shapes_write,     sounds_write,         models_write,
    fonts_write,           hud_pictures_write,   series_write};

}  // namespace

// The icon files "dunerig-48.png", "dunerig-128.png" and "dunerig-256.png" (icon.cpp).
bool icons_write(const std::string& folder);

int main(int argc, char** argv) {
  // gen-data --preview <folder>: pictures of the models instead of the data.
  if (argc == 3 && std::string(argv[1]) == "--preview") return preview_write(argv[2]) ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "--icons") return icons_write(argv[2]) ? 0 : 1;
  if (argc != 2) {
    fprintf(stderr, "usage: gen-data <folder>\n");
    return 1;
  }
  for (auto write : kContent) {
    if (!write(argv[1])) return 1;
  }
  return 0;
}
