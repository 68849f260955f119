// What a track load and release call for the track editor (set only when the
// editor option is on, so plain races never build the editor's state), and
// the track's content hash, which the editor renews after saving.
#pragma once

struct Track;

// Called near the end of a successful load, after the objects are placed.
extern void (*track_editor_start)(Track* track);
// Called first thing when the track is released.
extern void (*track_editor_release)();
// Recomputes track->hash from the track's files as they now stand: the
// load does it once, the editor again after saving.
void track_hash_compute(Track* track);
