// The release number of this build, set once in the top-level CMakeLists.txt.
#pragma once

// "MAJOR.MINOR.PATCH" of the project as built.
const char* dunerig_version();

// What every program's --version prints on standard output: "<program> <version>".
void version_print(const char* program);
