// Writing generated files and .saf archives.
#include <cstdio>
#include <filesystem>

#include "gen_data.h"

// Lays out one index line "<size> <name>" per member, then a "-" line, then all members' bytes
// back to back in index order; members "ab" (3 bytes) and "c" (2 bytes) give "3 ab", "2 c", "-"
// and then the 5 bytes. An empty list gives only the "-" line.
std::string archive_bytes(const std::vector<ContentFile>& members) {
  std::string index;
  std::string data;
  for (const ContentFile& m : members) {
    index += std::to_string(m.bytes.size()) + " " + m.name + "\n";
    data += m.bytes;
  }
  return index + "-\n" + data;
}

bool content_write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::filesystem::path path = std::filesystem::path(folder) / name;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    fprintf(stderr, "gen-data: can't create %s: %s\n", path.parent_path().c_str(),
            error.message().c_str());
    return false;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is called before ok is tested, so the file is closed even after a short write.
  ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "gen-data: can't write %s\n", path.c_str());
  return ok;
}
