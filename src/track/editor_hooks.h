// What a track load and release call for the track editor: set only when the
// editor option is on, so plain races never build the editor's state.
#pragma once

struct Track;

// Called near the end of a successful load, after the objects are placed.
extern void (*track_editor_start)(Track* track);
// Called first thing when the track is released.
extern void (*track_editor_release)();
