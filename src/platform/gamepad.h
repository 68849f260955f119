// Gamepad mapping files: SDL game-controller mappings (the format of the
// community gamecontrollerdb.txt) that the game reads when it opens its input
// devices, so a pad SDL does not know can be added without rebuilding.
#pragma once

#include <string>
#include <vector>

// The mapping files to read, in order: a later file's mapping for a pad
// replaces an earlier one's. Files that do not exist are skipped.
void gamepad_mapping_files_set(std::vector<std::string> paths);
const std::vector<std::string>& gamepad_mapping_files();
