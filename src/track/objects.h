// Helpers the object, gate and lighting files share: creating a track file
// for writing, the billboard colour prefix and the statue texture companions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataFile;

// Opens a temporary beside at_dir + "/" + file for writing ("@"-prefixed
// directory); posts "Can't open '<file>'" and returns nullptr when it cannot
// be created.
DataFile* track_file_create(const std::string& at_dir, const char* file);
// Closes a file from track_file_create and renames it over the track's file;
// when the write failed, the old file stays, "Can't write '<file>'" is posted
// and the result is false.
bool track_file_finish(DataFile* f, const std::string& at_dir, const char* file);

// Splits a "#rrggbb#name" texture name: true with the colour and the name
// after the second '#'; false (name untouched) for any other form.
bool billboard_colour_parse(const char* text, uint8_t rgb[3], std::string* name);

// The names tried, in order, for a statue texture's normal map (suffix
// "_norm") or specular map ("_spec"), given the texture and model file names.
std::vector<std::string> statue_companion_names(const std::string& texture,
                                                const std::string& model, const char* suffix);
