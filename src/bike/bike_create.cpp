// Creating and destroying a rider's bike: the record copy, collision shapes,
// texture and model names, the number, then assembly in the physics world.
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_files.h"
#include "files/files.h"
#include "files/model.h"
#include "platform/platform.h"

namespace {

// Collision shape per part, indexed by BikePart.
const char* const part_shape_names[part_count] = {
    "@generic_frame.shp",    "@generic_fork_upper.shp", "@generic_fork_lower.shp",
    "@generic_swingarm.shp", "@generic_rider.shp",      "@front_wheel.shp",
    "@rear_wheel.shp"};

struct ModelFile {
  const char* suffix;  // after the part-file base, or the whole name when shared
  bool per_bike;
  BikeTextureGroup group;
};

const ModelFile model_files[model_count] = {
    {"_frame.jm", true, group_bike},          {"_fork_upper.jm", true, group_bike},
    {"_fork_lower.jm", true, group_bike},     {"_swingarm.jm", true, group_bike},
    {"_side_plates.jm", true, group_bike},    {"_front_plate.jm", true, group_bike},
    {"@front_wheel.jm", false, group_wheel},  {"@rear_wheel.jm", false, group_wheel},
    {"@rider_head.jm", false, group_helmet},  {"@rider_body.jm", false, group_gear},
    {"@rider_body_fp.jm", false, group_gear}, {"@rider_plate.jm", false, group_gear},
};

const char* name_or(const char* name, const char* fallback) {
  return name && *name ? name : fallback;
}

// One colour tag: three numbers 0..1 scaled to bytes; false leaves out alone.
bool plate_tag_parse(const char* text, const char* tag, uint8_t out[3]) {
  const char* at = strstr(text, tag);
  if (!at) return false;
  float v[3];
  if (sscanf(at + strlen(tag), "%f,%f,%f", &v[0], &v[1], &v[2]) != 3) return false;
  for (int i = 0; i < 3; i++) {
    float c = v[i] > 0 ? (v[i] < 1 ? v[i] : 1) : 0;  // NaN counts as 0
    out[i] = static_cast<uint8_t>(c * 255);
  }
  return true;
}

static_assert(model_count == sizeof(Bike::models) / sizeof(Bike::models[0]));

// A texture name that can be used: it loads, or without a GL context (where
// nothing loads) its file exists.
bool texture_resolves(const std::string& name, TextureHandle handle) {
  if (handle) return true;
  if (name.empty() || gl_context_exists()) return false;
  DataFile* f = data_open(name.c_str(), "rb");
  data_close(f);
  return f != nullptr;
}

// A part's model as its texture selects it (the dash variant first), with the
// warning when nothing loads.
Model* bike_model_load(const Bike* bike, BikeModel part, const std::string& texture, bool warn) {
  std::string model = bike_model_name(&bike->info, part);
  ModelCandidates c = model_candidates(model, texture);
  if (Model* m = model_get(c.first.c_str())) return m;
  if (!c.second.empty()) {
    if (Model* m = model_get(c.second.c_str())) return m;
    if (warn)
      show_messagef("Warning: Can't load %.450s or %.450s", c.first.c_str(), c.second.c_str());
    return nullptr;
  }
  if (warn) show_messagef("Warning: Can't load %.900s", c.first.c_str());
  return nullptr;
}

// Loads every model of a texture group and its texture.
void bike_group_load(Bike* bike, BikeTextureGroup group, const std::string& texture) {
  TextureHandle& t = bike->textures[group];
  if (t) texture_release(t);
  t = texture_load(texture.c_str());
  for (int m = 0; m < model_count; m++) {
    BikeModel part = static_cast<BikeModel>(m);
    if (bike_model_group(part) != group) continue;
    bool warn = part != model_rider_body_fp && part != model_rider_plate;
    bike->models[m] = bike_model_load(bike, part, texture, warn);
  }
}

// The models whose loading decides whether a group falls back to its default.
bool group_models_loaded(const Bike* bike, BikeTextureGroup group) {
  switch (group) {
    case group_bike:
      return bike->models[model_frame];
    case group_wheel:
      return bike->models[model_front_wheel] && bike->models[model_rear_wheel];
    case group_gear:
      return bike->models[model_rider_body];
    case group_helmet:
      return bike->models[model_rider_head];
  }
  return true;
}

const char* group_default_texture(const BikeInfo* info, BikeTextureGroup group) {
  switch (group) {
    case group_wheel:
      return wheel_texture_default;
    case group_gear:
      return gear_texture_default;
    case group_helmet:
      return helmet_texture_default;
    case group_bike:
      break;
  }
  return info->texture;
}

// The first of the map's three picture kinds that loads, for stem + kind.
TextureHandle companion_load(const std::string& stem, const char* kind) {
  for (const char* ext : {".seq", ".png", ".ppm"})
    if (TextureHandle h = texture_load((stem + kind + ext).c_str())) return h;
  return 0;
}

// A texture's normal or specular map: from the name without its extension,
// then from the name its dash variant was made from.
TextureHandle texture_map_load(const std::string& texture, const char* kind) {
  size_t slash = texture.rfind('/');
  size_t file = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = texture.rfind('.');
  if (dot == std::string::npos || dot < file) dot = texture.size();
  if (TextureHandle h = companion_load(texture.substr(0, dot), kind)) return h;
  size_t dash = texture.find('-', file);
  if (dash == std::string::npos || dash > dot) return 0;
  return companion_load(texture.substr(0, dash), kind);
}

void bike_files_load(Bike* bike) {
  for (int g = group_bike; g <= group_helmet; g++) {
    BikeTextureGroup group = static_cast<BikeTextureGroup>(g);
    // The rider's choice stays recorded in the bike; only what is drawn falls back.
    std::string name = bike_group_texture(bike, group);
    bike_group_load(bike, group, name);
    bool usable = texture_resolves(name, bike->textures[group]) && group_models_loaded(bike, group);
    const char* fallback = group_default_texture(&bike->info, group);
    if (!usable && name != fallback) {
      name = fallback;
      bike_group_load(bike, group, name);
    }
    if (!gl_context_exists()) continue;  // maps are only ever drawn with a context
    bike->normal_maps[group] = texture_map_load(name, "_norm");
    bike->specular_maps[group] = texture_map_load(name, "_spec");
  }
}

}  // namespace

const char* const wheel_texture_default = "@wheels.png";
const char* const gear_texture_default = "@rider_body.png";
const char* const helmet_texture_default = "@rider_head.png";
const char* const gear_variant_prefix = "rider_body-";
const char* const helmet_variant_prefix = "rider_head-";
const char* const wheel_variant_prefix = "wheels-";

std::string bike_model_name(const BikeInfo* info, BikeModel model) {
  const ModelFile& m = model_files[model];
  if (!m.per_bike) return m.suffix;
  return std::string("@") + info->part_base + m.suffix;
}

BikeTextureGroup bike_model_group(BikeModel model) {
  return model_files[model].group;
}

const std::string& bike_group_texture(const Bike* bike, BikeTextureGroup group) {
  switch (group) {
    case group_wheel:
      return bike->wheel_texture;
    case group_gear:
      return bike->gear_texture;
    case group_helmet:
      return bike->helmet_texture;
    case group_bike:
      break;
  }
  return bike->bike_texture;
}

std::string bike_graphics_prefix(const BikeInfo* info) {
  std::string prefix = info && info->texture ? info->texture : "";
  if (prefix.empty()) return prefix;
  if (prefix[0] == '@') prefix.erase(0, 1);
  prefix = prefix.substr(prefix.rfind('/') + 1);
  if (prefix.ends_with(".png")) prefix.resize(prefix.size() - 4);
  return prefix + "-";
}

ModelCandidates model_candidates(const std::string& model, const std::string& texture) {
  size_t slash = texture.rfind('/');
  size_t file = slash == std::string::npos ? 0 : slash + 1;
  size_t dash1 = texture.find('-', file);
  size_t dash2 = dash1 == std::string::npos ? dash1 : texture.find('-', dash1 + 1);
  if (dash2 == std::string::npos) return {model, ""};

  std::string variant = texture.substr(dash1, dash2 - dash1);
  size_t model_file = model.rfind('/');
  model_file = model_file == std::string::npos ? 0 : model_file + 1;
  size_t dot = model.rfind('.');
  if (dot == std::string::npos || dot < model_file) dot = model.size();
  ModelCandidates c;
  c.first = model.substr(0, dot) + variant + ".jm";
  if (slash != std::string::npos) {
    std::string name = c.first.substr(model_file);
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    c.second = texture.substr(0, slash + 1) + name;
  }
  return c;
}

PlateColours plate_colours_parse(const char* text) {
  PlateColours c;
  if (!text) return c;
  plate_tag_parse(text, "[numberbackground:", c.background);
  plate_tag_parse(text, "[numberforeground:", c.foreground);
  return c;
}

Bike* bike_create(const char* name, int slot, const char* number, const char* gear_texture,
                  const char* helmet_texture, const char* bike_texture, const char* wheel_texture) {
  const BikeInfo* info = bike_info_lookup(name);
  Bike* bike = new Bike;
  bike->info = *info;  // assembly and setup write only this copy
  bike->slot = slot;
  snprintf(bike->number, sizeof bike->number, "%.7s", number ? number : "");

  // A missing shape leaves its part without collision.
  for (int p = 0; p < part_count; p++) bike->shapes[p] = shape_load(part_shape_names[p]);

  bike->bike_texture = name_or(bike_texture, info->texture);
  bike->wheel_texture = name_or(wheel_texture, wheel_texture_default);
  bike->gear_texture = name_or(gear_texture, gear_texture_default);
  bike->helmet_texture = name_or(helmet_texture, helmet_texture_default);

  bike_files_load(bike);
  // The number plate in the colours the bike texture's description names.
  TextureHandle skin = bike->textures[group_bike];
  PlateColours colours = plate_colours_parse(skin ? texture_comment(skin) : nullptr);
  bike->plate_texture =
      make_label_texture(bike->number, 128, 128, colours.foreground, colours.background);

  bike_assemble(bike);
  bike_reset(bike);
  bike_suspension_init(bike);
  bike->engine_inertia = info->engine_inertia;
  return bike;
}

void bike_destroy(Bike* bike) {
  if (!bike) return;
  bike_disassemble(bike);
  if (bike->plate_texture) texture_release(bike->plate_texture);
  for (TextureHandle* list : {bike->textures, bike->normal_maps, bike->specular_maps})
    for (int g = 0; g < 4; g++)
      if (list[g]) texture_release(list[g]);
  delete bike;  // shapes stay in the shared cache
}

const char* bike_name(const Bike* bike) {
  return bike->info.name;
}

const char* bike_engine_class(const Bike* bike) {
  return bike->info.engine_class;
}

const char* bike_number(const Bike* bike) {
  return bike->number;
}
