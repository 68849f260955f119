// Test and fuzzing hooks of the file layer: data served from memory instead
// of the disk, and writes that fail after a set number of bytes.
#pragma once

#include <cstddef>

// Serves bytes under a name until replaced or cleared. An '@' name is a data
// name, found before the home and data directories (and listed, and read as
// an archive when it ends in ".saf"); any other name is a plain path. Only
// reads see it: writing the same name still goes to the disk.
void data_memory_set(const char* name, const void* bytes, size_t n);
// Stops serving one name from memory.
void data_memory_remove(const char* name);
// Forgets every name served from memory.
void data_memory_clear();

// After `bytes` more bytes written through the file layer, every write fails
// and the handle's flush reports it, as a full disk would; negative turns the
// fault off.
void data_fail_writes_after(long long bytes);
