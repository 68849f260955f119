// Per-frame drawing statistics: zeroed at the start of each frame, each kept
// with its largest value since start-up for the render statistics lines.
#pragma once

struct FrameCounter {
  int count = 0;  // this frame so far
  int max = 0;    // the largest whole-frame count since start-up
};

struct FrameCounters {
  FrameCounter ground_polygons;
  FrameCounter model_polygons;
  FrameCounter billboards;
  FrameCounter decals;
  FrameCounter texture_changes;  // every texture bind the renderers make
  FrameCounter shader_changes;   // every switch of shader program
};

extern FrameCounters frame_counters;

// Adds n to a counter, keeping its maximum up to date.
void frame_counter_add(FrameCounter* c, int n = 1);
// Starts a frame: every count back to 0 (the maxima stay).
void frame_counters_reset();
