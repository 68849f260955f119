// Files written for the player or the editor go to a temporary name in the
// same folder and replace the old file only once they are whole, so a write
// that fails midway, or a run killed during it, leaves the old file intact.
#pragma once

#include <string>

struct DataFile;

// The temporary name a file is written to before it takes its own name.
std::string data_beside_name(const char* name);
// Opens the temporary name beside name for writing; nullptr on failure.
DataFile* data_create_beside(const char* name);
// Flushes and closes f, then renames its temporary over name. On any failure
// the temporary is removed, the old file stays, and the result is false.
bool data_finish_beside(DataFile* f, const char* name);
// Closes f and removes its temporary, leaving the file under name as it was.
void data_abandon_beside(DataFile* f, const char* name);

// Files that only make sense together: between data_group_begin and
// data_group_end, a file finished beside stays whole under its temporary
// name. data_group_end(true) then gives every one its name, provided all were
// written whole; otherwise (or with false) it removes every temporary and all
// the files stay as they were. It returns whether the files took their names.
void data_group_begin();
bool data_group_end(bool commit);
