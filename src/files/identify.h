// The data-release check behind identify_data, open to tests: they cannot
// change the compiled-in reference, so they give their own.
#pragma once

#include <cstddef>

// Only the start of zzzz.saf identifies the release (bytes).
constexpr size_t kDataReleaseLength = 1048576;

// True when the digest of the first kDataReleaseLength bytes of the file at
// path (a plain path, not a data name) equals the 40 hex digits.
bool data_release_matches(const char* path, const char* hex);
