// The default data generator's shared helpers: files and .saf archives built
// from named byte strings, and one function per piece of content.
#pragma once

#include <string>
#include <vector>

// One file to store: its name relative to the data root and its bytes.
struct ContentFile {
  std::string name;
  std::string bytes;
};

// The bytes of a .saf archive: "<size> <name>\n" per member, "-\n", then the
// members' bytes back to back in the same order.
std::string archive_bytes(const std::vector<ContentFile>& members);
// Writes bytes to folder/name, creating missing directories; false on failure.
bool content_write(const std::string& folder, const std::string& name, const std::string& bytes);

// ---- Content ----

// release.txt: names the data release.
ContentFile release_text();
// The members of zzzz.saf, the archive whose digest identifies the release.
std::vector<ContentFile> release_archive_members();
// The collision shapes of the bike parts at the data root ("generic_frame.shp"
// and the others the bike catalogue names).
bool bike_shapes_write(const std::string& folder);
