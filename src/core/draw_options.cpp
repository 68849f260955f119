// The command line's drawing choices handed to the renderer each frame.
#include "core/draw_options.h"

#include <GL/gl.h>

#include <algorithm>

#include "core/core.h"
#include "files/texture.h"
#include "render/ground_textures.h"
#include "render/terrain_draw.h"

long frames_finished = 0;

namespace {

// The least tolerance the ground takes, feet per foot: "--detail" is not
// clamped, but no tolerance at all (or a negative one) has no meaning.
constexpr float least_tolerance = 1e-6f;

}  // namespace

void draw_options_apply() {
  terrain_tolerance = detail > least_tolerance ? detail : least_tolerance;
  terrain_full_detail_distance = max_detail_distance;
  terrain_full_detail_outer = max_detail_distance_outer;
  ground_compose_packed = have_mmx;
}

void frame_finish() {
  if (!gl_finish || !gl_context_exists()) return;
  glFinish();
  frames_finished++;
}
