// Which ground a track's racing lines were made on. Lines are ridden on one
// shape of the ground; once the editor saves a reshaped track, a record
// beside the lines names the hash of the track they were made for, so the
// loader can tell they belong to the old ground. No record: the lines belong
// to the track as it is.
#pragma once

#include <cstdint>

struct Track;

// Writes the record naming old_hash, unless one is there already (it names
// the ground the lines were first made on). False after posting when it
// cannot be written.
bool lines_ground_mark(const Track* track, const uint8_t old_hash[20]);
// True when the record names a hash other than the track's own.
bool lines_ground_is_old(const Track* track);
