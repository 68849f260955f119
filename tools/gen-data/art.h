// The models and pictures of bikes, wheels, riders and track objects, built
// in memory: the writers store them, the preview draws them and the tests
// compare the stored files with them.
#pragma once

#include <string>
#include <vector>

#include "bike/bike.h"
#include "gen_data.h"
#include "jm_mesh.h"
#include "paint.h"

// Level of detail a model is built at: full for near views, coarse for the
// "_lod5" file the game switches to beyond 32 feet.
enum Detail { detail_full, detail_coarse };
constexpr int kCoarseLevel = 5;

// The six bike-textured parts, in the order of their file suffixes.
enum BikeArtPart {
  art_frame,
  art_fork_upper,
  art_fork_lower,
  art_swingarm,
  art_side_plates,
  art_front_plate,
  art_count
};
// "_frame", "_fork_upper" and the others.
const char* bike_part_suffix(BikeArtPart part);
// A part's model in the axes of the body it is drawn at (feet, y up, the
// bike facing -z), for a part-file base such as "crf450". A variant name
// (empty for the base models) selects a model variant.
ArtModel bike_part_model(const std::string& base, BikeArtPart part, Detail detail,
                         const std::string& variant = "");
// The part-file bases of the catalogue, each once, in catalogue order.
std::vector<std::string> bike_part_bases();
// The bike the part-file base's models are laid out on (the first catalogue
// entry with that base).
const BikeInfo* bike_info_of_base(const std::string& base);

// A livery: a bike texture file name ("crf450.png", "crf450-dusk.png") and
// the model variant its name selects ("" for none).
struct Livery {
  std::string file, base, name, model_variant;
};
std::vector<Livery> bike_liveries();
GenImage bike_livery_picture(const Livery& livery);
// The texture's descriptive text: number-plate colours.
std::string bike_livery_info(const Livery& livery);

// The normal map ("_norm.png") and the specular map ("_spec.png") shared by
// the bike textures that have them.
GenImage bike_normal_map();
GenImage bike_specular_map();

// The wheels in their own body axes, and their texture and its variants.
ArtModel wheel_model(bool front, Detail detail);
std::vector<std::string> wheel_picture_names();  // "wheels.png", "wheels-gold.png", ...
GenImage wheel_picture(const std::string& name);

// The rider: the skinned body in its bind pose, the first-person body, the
// back plate (skinned to the torso) and the helmet in the head's axes.
constexpr int kRiderBones = 9;
ArtModel rider_body_model(Detail detail, bool first_person);
ArtModel rider_plate_model();
ArtModel rider_head_model(Detail detail);
std::vector<std::string> rider_body_picture_names();
std::vector<std::string> rider_head_picture_names();
GenImage rider_body_picture(const std::string& name);
GenImage rider_head_picture(const std::string& name);

// Track objects in their statue axes: "startgate", "haybale", "tuffblock", "tower",
// "fence".
std::vector<std::string> object_model_names();
ArtModel object_model(const std::string& name, Detail detail);

// Fills a rectangle of a picture pixel by pixel with colour(s, t), s across
// (0 left) and t down (0 top), as the models' texture coordinates see it.
void paint_region(GenImage* image, const AtlasRect& r,
                  const std::function<Colour(float s, float t)>& colour);
