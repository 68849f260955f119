// Small drawing helpers for the generator's pictures: filled shapes with a
// noisy shade, block letters, soft round sprites and tileable noise fills.
#pragma once

#include <cstdint>
#include <string>

#include "gen_data.h"

struct Colour {
  float r, g, b;
};

// Blends colour c (times a brightness) over pixel (x, y) with opacity alpha 0..1.
void paint_pixel(GenImage* image, int x, int y, Colour c, float alpha = 1);
// Filled shapes in pixel coordinates; grain > 0 adds a noisy shade.
void paint_rect(GenImage* image, float x0, float y0, float x1, float y1, Colour c, float grain = 0,
                uint32_t seed = 0);
void paint_ellipse(GenImage* image, float cx, float cy, float rx, float ry, Colour c,
                   float grain = 0, uint32_t seed = 0);
void paint_triangle(GenImage* image, float ax, float ay, float bx, float by, float cx, float cy,
                    Colour c, float grain = 0, uint32_t seed = 0);
// A line of block letters (A-Z, 0-9, space) with its top-left at (x, y),
// each letter 5 × 7 cells of `scale` pixels.
void paint_text(GenImage* image, int x, int y, int scale, const std::string& text, Colour c);
// Width in pixels of paint_text's output.
int text_width(const std::string& text, int scale);
// A square picture filled with a tileable fractal noise between two colours;
// cells is the noise period across the picture.
GenImage noise_fill(int size, Colour dark, Colour light, uint32_t seed, int cells, float contrast);
// A soft round sprite of the colour: alpha falls from the centre, or peaks in a ring.
GenImage sprite_round(int size, Colour c, bool ring);
