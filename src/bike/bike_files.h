// The files a bike is drawn with: model names per part, the dash-variant
// names a custom texture selects, and the number-plate colours a bike
// texture's descriptive text may set. None of it needs a GL context.
#pragma once

#include <cstdint>
#include <string>

#include "bike/bike.h"

enum BikeModel {
  model_frame,
  model_fork_upper,
  model_fork_lower,
  model_swingarm,
  model_side_plates,
  model_front_plate,
  model_front_wheel,
  model_rear_wheel,
  model_rider_head,
  model_rider_body,
  model_rider_body_fp,  // first-person view
  model_rider_plate,    // the back plate
  model_count
};

// Which of the four textures a model is drawn with.
enum BikeTextureGroup { group_bike, group_wheel, group_gear, group_helmet };

// The record's model file for a part, such as "@yz125_frame.jm".
std::string bike_model_name(const BikeInfo* info, BikeModel model);
BikeTextureGroup bike_model_group(BikeModel model);
// The texture name of a group on the bike (the rider's own or the default).
const std::string& bike_group_texture(const Bike* bike, BikeTextureGroup group);

// The file-name prefixes of the rider's gear, helmet and wheel variants
// ("rider_body-" and so on: "@rider_body-forest.png" is the gear "forest").
extern const char* const gear_variant_prefix;
extern const char* const helmet_variant_prefix;
extern const char* const wheel_variant_prefix;

// The file-name prefix of a bike's graphics variants: its texture's base name
// and a dash ("@crf450.png" has "crf450-red.png" and so on); empty when the
// bike has no texture.
std::string bike_graphics_prefix(const BikeInfo* info);

// The model files to try, in order; second is empty when there is no second try.
struct ModelCandidates {
  std::string first, second;
};
// When the texture's file name holds two dashes, the text from the first dash
// up to the second is inserted before the model's extension, which becomes
// ".jm"; a texture with a directory part adds that variant in its directory.
// Otherwise the model itself is the only candidate.
ModelCandidates model_candidates(const std::string& model, const std::string& texture);

// Number-plate colours, 0..255 per channel.
struct PlateColours {
  uint8_t background[3] = {255, 255, 255};
  uint8_t foreground[3] = {0, 0, 0};
};
// Colours from a texture's descriptive text: "[numberbackground:r,g,b" and
// "[numberforeground:r,g,b" with channels 0..1 (clamped). A tag whose three
// numbers do not all parse leaves that colour at its default.
PlateColours plate_colours_parse(const char* text);
