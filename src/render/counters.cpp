// The per-frame drawing statistics.
#include "render/counters.h"

#include <initializer_list>

FrameCounters frame_counters;

void frame_counter_add(FrameCounter* c, int n) {
  c->count += n;
  // Raising the maximum on every add keeps it current mid-frame; when each n is non-negative it
  // still ends at the frame's whole total.
  if (c->count > c->max) c->max = c->count;
}

void frame_counters_reset() {
  for (FrameCounter* c :
       {&frame_counters.ground_polygons, &frame_counters.model_polygons, &frame_counters.billboards,
        &frame_counters.decals, &frame_counters.texture_changes, &frame_counters.shader_changes})
    c->count = 0;
}
