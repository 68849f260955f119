// Writes the models of bikes, wheels, riders and track objects with their
// detail levels, and the bike, wheel and riding-gear textures.
#include "art.h"

namespace {

// A model and its coarser level "<stem>_lod5.jm".
bool model_pair_write(const std::string& folder, const std::string& stem, const ArtModel& full,
                      const ArtModel& coarse) {
  // Writes "<stem>.jm" and then "<stem>_lod5.jm"; the && stops at the first failure, so a failed
  // full model leaves no coarse file.
  return content_write(folder, stem + ".jm", jm_text(full)) &&
         content_write(folder, stem + "_lod" + std::to_string(kCoarseLevel) + ".jm",
                       jm_text(coarse));
}

}  // namespace

// Writes every generated model and texture into folder. It returns false at the first failed write
// and leaves any files already written in place.
bool models_write(const std::string& folder) {
  for (const std::string& base : bike_part_bases())
    for (int p = 0; p < art_count; p++) {
      BikeArtPart part = static_cast<BikeArtPart>(p);
      if (!model_pair_write(folder, base + bike_part_suffix(part),
                            bike_part_model(base, part, detail_full),
                            bike_part_model(base, part, detail_coarse)))
        return false;
    }
  for (const Livery& l : bike_liveries()) {
    if (!content_write(folder, l.file, png_bytes(bike_livery_picture(l))) ||
        !content_write(folder, l.file + ".info", bike_livery_info(l)))
      return false;
    // Only a livery that names a model variant gets its own parts. For base "crf450" and variant
    // "tall", the frame becomes "crf450_frame-tall.jm" and "crf450_frame-tall_lod5.jm", and the
    // other five parts follow the same pattern.
    if (l.model_variant.empty()) continue;
    for (int p = 0; p < art_count; p++) {
      BikeArtPart part = static_cast<BikeArtPart>(p);
      if (!model_pair_write(folder, l.base + bike_part_suffix(part) + "-" + l.model_variant,
                            bike_part_model(l.base, part, detail_full, l.model_variant),
                            bike_part_model(l.base, part, detail_coarse, l.model_variant)))
        return false;
    }
  }
  // Normal and specular maps for the bikes drawn most: the first of each class.
  std::string normal = png_bytes(bike_normal_map()), specular = png_bytes(bike_specular_map());
  // Both maps are encoded once, and the same bytes are written under each of these four bases.
  for (const char* base : {"crf450", "yz250", "yz250f", "cr125"})
    if (!content_write(folder, std::string(base) + "_norm.png", normal) ||
        !content_write(folder, std::string(base) + "_spec.png", specular))
      return false;

  if (!model_pair_write(folder, "front_wheel", wheel_model(true, detail_full),
                        wheel_model(true, detail_coarse)) ||
      !model_pair_write(folder, "rear_wheel", wheel_model(false, detail_full),
                        wheel_model(false, detail_coarse)))
    return false;
  // Each wheel picture name is both the key passed to wheel_picture and the file name it is stored
  // under.
  for (const std::string& name : wheel_picture_names())
    if (!content_write(folder, name, png_bytes(wheel_picture(name)))) return false;

  // The first-person body and the back plate are written at one detail only, with no _lod5 file;
  // the body and helmet get both levels.
  if (!model_pair_write(folder, "rider_body", rider_body_model(detail_full, false),
                        rider_body_model(detail_coarse, false)) ||
      !content_write(folder, "rider_body_fp.jm", jm_text(rider_body_model(detail_full, true))) ||
      !content_write(folder, "rider_plate.jm", jm_text(rider_plate_model())) ||
      !model_pair_write(folder, "rider_head", rider_head_model(detail_full),
                        rider_head_model(detail_coarse)))
    return false;
  for (const std::string& name : rider_body_picture_names())
    if (!content_write(folder, name, png_bytes(rider_body_picture(name)))) return false;
  for (const std::string& name : rider_head_picture_names())
    if (!content_write(folder, name, png_bytes(rider_head_picture(name)))) return false;

  // Each track object's name is its file stem, as in "haybale.jm" and "haybale_lod5.jm".
  for (const std::string& name : object_model_names())
    if (!model_pair_write(folder, name, object_model(name, detail_full),
                          object_model(name, detail_coarse)))
      return false;
  return true;
}
