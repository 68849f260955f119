// The HUD's pictures: the tachometer dial, the 3 × 3 atlas of gear symbols
// and the pit board. The dial's marks sit where the HUD turns its needle:
// 0 rpm 135 degrees left of straight up, 16000 rpm 135 degrees right, so 8000
// rpm is straight up.
#include <cmath>
#include <string>

#include "gen_data.h"
#include "paint.h"

namespace {

constexpr float pi = 3.14159265f;

// A quad from a to b, `width` pixels wide.
void paint_bar(GenImage* im, float ax, float ay, float bx, float by, float width, Colour c) {
  float dx = bx - ax, dy = by - ay, n = std::hypot(dx, dy);
  if (n <= 0) return;
  float px = -dy / n * width / 2, py = dx / n * width / 2;
  paint_triangle(im, ax + px, ay + py, bx + px, by + py, bx - px, by - py, c);
  paint_triangle(im, ax + px, ay + py, bx - px, by - py, ax - px, ay - py, c);
}

// The dial's angle for an engine speed, radians clockwise from straight up.
float dial_angle(float rpm) {
  return (rpm * 0.000046875f - 0.375f) * 2 * pi;
}

GenImage tach_picture() {
  const int size = 256;
  const float c = size / 2.0f, unit = size / 2.0f;  // the HUD draws the dial over -1..1
  GenImage im = image_make(size, size, 4);
  paint_ellipse(&im, c, c, 0.98f * unit, 0.98f * unit, {217, 217, 217});
  paint_ellipse(&im, c, c, 0.93f * unit, 0.93f * unit, {20, 20, 26}, 0.05f, 17);
  auto at = [&](float rpm, float r, float* x, float* y) {
    float a = dial_angle(rpm);
    *x = c + r * unit * std::sin(a);
    *y = c - r * unit * std::cos(a);
  };
  // The red zone from 13000 rpm.
  for (float rpm = 13000; rpm < 16000; rpm += 100) {
    float x0, y0, x1, y1;
    at(rpm, 0.78f, &x0, &y0);
    at(rpm + 120, 0.9f, &x1, &y1);
    paint_bar(&im, x0, y0, x1, y1, 7, {204, 26, 13});
  }
  for (int k = 0; k <= 32; k++) {
    float rpm = k * 500.0f, x0, y0, x1, y1;
    bool major = k % 2 == 0;
    at(rpm, major ? 0.72f : 0.8f, &x0, &y0);
    at(rpm, 0.9f, &x1, &y1);
    paint_bar(&im, x0, y0, x1, y1, major ? 4 : 2, {242, 242, 242});
    if (k % 4 == 0) {
      std::string label = std::to_string(k / 2);
      float x, y;
      at(rpm, 0.55f, &x, &y);
      int scale = 3;
      paint_text(&im, static_cast<int>(x - text_width(label, scale) / 2.0f),
                 static_cast<int>(y - 3.5f * scale), scale, label, {242, 242, 242});
    }
  }
  paint_text(&im, static_cast<int>(c - text_width("RPM X1000", 2) / 2.0f),
             static_cast<int>(c + 0.62f * unit), 2, "RPM X1000", {178, 178, 178});
  return im;
}

// Cell (i, j) holds gear i + 3 j + 1; the last row holds "N". The cells are
// thirds of a power-of-two picture, so the texture keeps its size.
GenImage shifter_picture() {
  const int size = 256;
  const float cell = size / 3.0f;
  GenImage im = image_make(size, size, 4);
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) {
      int gear = i + 3 * j + 1;
      std::string label = gear <= 6 ? std::to_string(gear) : "N";
      int scale = 8;
      int x = static_cast<int>((i + 0.5f) * cell) - text_width(label, scale) / 2,
          y = static_cast<int>((j + 0.5f) * cell) - 7 * scale / 2;
      paint_text(&im, x + 2, y + 2, scale, label, {0, 0, 0});  // shadow
      paint_text(&im, x, y, scale, label, {255, 217, 51});
    }
  return im;
}

// A pit board: a handle above and the board itself on rows 48..224 of 256,
// the part the HUD shows, light so that black writing reads well.
GenImage pitboard_picture() {
  const int size = 256;
  GenImage im = image_make(size, size, 4);
  paint_rect(&im, 118, 0, 138, 56, {89, 89, 97});
  paint_rect(&im, 10, 48, 246, 224, {26, 26, 31});
  paint_rect(&im, 18, 56, 238, 216, {242, 237, 209}, 0.04f, 5);
  return im;
}

}  // namespace

bool hud_pictures_write(const std::string& folder) {
  return content_write(folder, "tach.png", png_bytes(tach_picture())) &&
         content_write(folder, "shifter.png", png_bytes(shifter_picture())) &&
         content_write(folder, "pitboard.png", png_bytes(pitboard_picture()));
}
