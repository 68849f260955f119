// Where each surface of a bike finds its colours in the 512 × 512 bike
// texture: one rectangle per material, shared by the models and the liveries.
#pragma once

#include "jm_mesh.h"

// Every rectangle below carries this edge length as its last field. Read as left, top, right and
// bottom pixels, the rectangles tile the texture in bands 64 pixels tall, without overlap, down to
// row 448.
constexpr int kLiverySize = 512;

// The shrouds carry the livery graphics and get the largest area, 256 × 128, two bands tall.
constexpr AtlasRect kShroud = {0, 0, 256, 128, kLiverySize};
constexpr AtlasRect kTank = {256, 0, 384, 64, kLiverySize};
constexpr AtlasRect kFender = {384, 0, 512, 64, kLiverySize};
constexpr AtlasRect kSidePlate = {256, 64, 384, 128, kLiverySize};
constexpr AtlasRect kFrontPlate = {384, 64, 512, 128, kLiverySize};
constexpr AtlasRect kSeat = {0, 128, 256, 192, kLiverySize};
constexpr AtlasRect kFrame = {256, 128, 384, 192, kLiverySize};
constexpr AtlasRect kSwingarm = {384, 128, 512, 192, kLiverySize};
constexpr AtlasRect kEngine = {0, 192, 128, 256, kLiverySize};
constexpr AtlasRect kCylinder = {128, 192, 256, 256, kLiverySize};
constexpr AtlasRect kPipe = {256, 192, 384, 256, kLiverySize};
constexpr AtlasRect kSilencer = {384, 192, 512, 256, kLiverySize};
constexpr AtlasRect kRadiator = {0, 256, 128, 320, kLiverySize};
// Rubber and bar are shared by many parts: grips, intake and chain slider use rubber, while
// clamps, risers, levers, lugs and axles use bar.
constexpr AtlasRect kRubber = {128, 256, 256, 320, kLiverySize};
constexpr AtlasRect kForkUpper = {256, 256, 384, 320, kLiverySize};
constexpr AtlasRect kForkLower = {384, 256, 512, 320, kLiverySize};
constexpr AtlasRect kChain = {0, 320, 128, 384, kLiverySize};
constexpr AtlasRect kBar = {128, 320, 256, 384, kLiverySize};
constexpr AtlasRect kSpring = {256, 320, 384, 384, kLiverySize};
constexpr AtlasRect kGuard = {384, 320, 512, 384, kLiverySize};
constexpr AtlasRect kPad = {0, 384, 128, 448, kLiverySize};
