// The command line's drawing choices handed to the renderer each frame.
#pragma once

// The ground's detail ("--detail") and its full-detail distances
// ("--max-detail-distance") for the terrain renderer, and whether the ground
// composed in memory may use packed arithmetic (not under "--nommx").
void draw_options_apply();
// Under "--glfinish", waits for GL to finish the frame before it is shown.
void frame_finish();
// Frames frame_finish waited for (tests).
extern long frames_finished;
