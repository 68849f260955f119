// Billboards and roost particles: upright quads turned toward the eye, drawn
// farthest first and grouped by texture where that cannot change the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "files/texture.h"
#include "render/frame.h"

struct Billboard;

// Billboards of the track's list that are roost particles (its first entries).
constexpr int roost_billboard_count = 2000;
// How far ahead the drawing order looks for a billboard with the same texture
// to draw next: the "bbopt" value (default 8); 0 or 1 keeps the depth order.
int billboard_batch_reach();

// The billboards in front of the eye that have a texture and some opacity,
// farthest first, then moved together by texture within the batch reach.
// Indices into list; the first roost_count entries are roost particles,
// whose depth is taken at their near edge.
void billboards_order(const std::vector<Billboard>& list, int roost_count, const Camera& camera,
                      int reach, std::vector<int>* order);

// The quads of ordered billboards as vertex arrays, four vertices a quad
// (bottom left, bottom right, top right, top left as the eye sees them), and
// the runs of consecutive quads that share a texture: one bind and one draw
// each.
struct BillboardQuads {
  struct Run {
    TextureHandle texture;
    int first, count;  // in quads
  };
  std::vector<float> positions;            // x, y, z per vertex, feet
  std::vector<float> texture_coordinates;  // s, t per vertex
  std::vector<uint8_t> colours;            // RGBA per vertex
  std::vector<Run> runs;
};
void billboards_quads(const std::vector<Billboard>& list, const std::vector<int>& order,
                      const Camera& camera, BillboardQuads* quads);

// Draws the track's billboards for the camera and counts them.
void billboards_draw(const std::vector<Billboard>& list, const Camera& camera);
