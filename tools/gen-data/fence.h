// The fence that closes every venue's field: one panel's size, shared by its
// model, its collision shape and the placing of panels along the edge.
#pragma once

// A panel stands along its x axis, centred on its origin. Feet.
constexpr float fence_length = 12;  // one panel, post to post
constexpr float fence_board = 4;    // the solid boards' top above the ground
// The catch net's top: high enough to stop a bike launched off a crest near
// the edge.
constexpr float fence_height = 15;
constexpr float fence_thickness = 0.5f;
// Panels stand this far inside the field's edge, so the bike and rider stop
// before any part of them is over the edge.
constexpr float fence_inset = 8;
