// The projection's field-of-view rule and the look-at camera.
#include "render/frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Projection, FieldOfViewIsHorizontalOn4By3AndVerticalOnWiderScreens) {
  struct Case {
    int w, h;
    float tan_x, tan_y;
  };
  const float t = std::tan(static_cast<float>(M_PI) / 6);  // half of 60 degrees
  const Case cases[] = {
      {640, 480, t, t * 0.75f},                        // exactly 4:3: horizontal angle kept
      {1280, 720, t * 0.75f * 1280 / 720, t * 0.75f},  // wider: the 4:3 vertical angle
      {480, 640, t, t * 640 / 480},                    // portrait: horizontal angle kept
  };
  for (const Case& c : cases) {
    float x, y;
    projection_tangents(60, c.w, c.h, &x, &y);
    EXPECT_NEAR(x, c.tan_x, 1e-5f) << c.w << "x" << c.h;
    EXPECT_NEAR(y, c.tan_y, 1e-5f) << c.w << "x" << c.h;
  }
}

TEST(Camera, LookAtPutsTheTargetStraightAheadWithTheHorizonLevel) {
  const float eye[3] = {10, 5, 20}, target[3] = {0, 0, 0};
  Camera c = camera_look_at(eye, target);
  // The target lies along -backward from the eye.
  float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int row = 0; row < 3; row++) {
    float along = 0;
    for (int i = 0; i < 3; i++) along += c.rotation[row][i] * d[i] / len;
    EXPECT_NEAR(along, row == 2 ? -1 : 0, 1e-5f) << "row " << row;
  }
  EXPECT_NEAR(c.rotation[0][1], 0, 1e-6f);  // the right axis is horizontal
  EXPECT_GT(c.rotation[1][1], 0);           // and up points up
}

}  // namespace
