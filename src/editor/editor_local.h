// What the editor's own files share: sample boxes, relighting after a height
// change, and the per-tool work behind a stroke.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/editor.h"

struct Terrain;

// Samples i0..i1, j0..j1, inclusive.
struct SampleBox {
  int i0 = 0, j0 = 0, i1 = -1, j1 = -1;
  bool empty() const { return i1 < i0 || j1 < j0; }
};

// The samples within radius feet of (x, z), clamped to the field.
SampleBox sample_box(const Terrain& t, float x, float z, float radius);
// A height edit of the samples in box: the lighting they and their
// neighbours had before it, so that the painted detail survives relighting.
struct HeightEdit {
  SampleBox box, lit;
  std::vector<uint8_t> old_lit;  // RGB per sample of lit
};
// Starts an edit of the samples in box (before any height changes).
HeightEdit heights_edit_begin(const Terrain& t, SampleBox box);
// Finishes it: relights the samples keeping their painted detail, widens the
// height range and marks what depends on the heights stale.
void heights_edit_finish(EditorState* e, Track* track, const HeightEdit& edit);
// Widens the ground's changed area (what the renderer recomposes) to take
// in samples i0..i1, j0..j1.
void terrain_mark_changed(Terrain* t, int i0, int j0, int i1, int j1);
// A height change limited by the sub-mode: Raise Only keeps the higher,
// Lower Only the lower of the old and the new height.
float submode_limit(const EditorState* e, float old_height, float new_height);

// Per-tool work (gradients.cpp).
void gradient_stroke_begin(EditorState* e, Track* track);
void gradient_stroke_drag(EditorState* e, Track* track);
void gradient_paint(EditorState* e, Track* track, float dt, bool radial, bool add);
void gradient_erase(EditorState* e);

// Per-tool work (placement.cpp).
void placement_stroke_begin(EditorState* e, Track* track);
void placement_apply(EditorState* e, Track* track);
void placement_erase(EditorState* e, Track* track);
void placement_rotate(EditorState* e, Track* track, float angle);
void tiles_paint(EditorState* e, Track* track);
