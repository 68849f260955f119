// Drawing text with the text font. Text is drawn in units of one line
// height from the origin of the current transform: a string covers y from 0
// to 1 and x from 0 to its width (text_width), further lines going down.
// Colours are floats 0 to 1. Nothing is drawn while the font has no texture.
#pragma once

// The string in the colour, one textured quad per glyph, alpha-blended.
void text_draw(float r, float g, float b, float a, const char* s);
// text_draw in opaque white.
void text_draw_white(const char* s);
// A black shadow at half the alpha, 1/16 of a line right and down, then the text.
void text_draw_shadowed(float r, float g, float b, float a, const char* s);
// A shadow of alpha 0.5, then opaque white text.
void text_draw_shadowed_white(const char* s);
// The text centred in the span x0 to x1, without a shadow.
void text_draw_centred(float r, float g, float b, float a, float x0, float x1, const char* s);
// The text centred in the span x0 to x1, with its shadow.
void text_draw_centred_shadowed(float r, float g, float b, float a, float x0, float x1,
                                const char* s);
// The text with its shadow, ending at x.
void text_draw_right(float r, float g, float b, float a, float x, const char* s);
