// Lighting and sky: the sun, ambient light, sky box faces, environment map,
// lens flares and fog of a track, read from its lighting file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/files.h"
#include "platform/platform.h"
#include "track/track.h"

Lighting lighting;

namespace {

constexpr int max_flare_elements = 8;
constexpr int line_length = 1024;  // lines of up to 1023 characters

const char* const sky_keywords[5] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
const char* const sky_defaults[5] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                     "@sky-u.ppm"};
const char* const sky_env_default = "@sky-env.ppm";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Reads " [ %f %f %f ] "; components that do not parse keep their value.
void vector_parse(const char* arg, float v[3]) {
  sscanf(arg, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
}

// The flare that elements are added to until a position finishes it.
Flare flare_pending;

void flare_finish(const char* arg, int kind) {
  vector_parse(arg, flare_pending.position);
  flare_pending.kind = kind;
  lighting.flares.push_back(std::move(flare_pending));
  flare_pending = Flare{};
}

void flare_element_add(const char* arg) {
  FlareElement e;
  char name[line_length] = "";
  int got = sscanf(arg, " [ %f %f ] [ %f %f %f ] %f %1023s", &e.offset[0], &e.offset[1],
                   &e.colour[0], &e.colour[1], &e.colour[2], &e.size, name);
  if (got < 7 || flare_pending.elements.size() >= max_flare_elements) return;
  e.texture_name = name;
  e.texture = texture_load(name);
  flare_pending.elements.push_back(std::move(e));
}

// Handles one keyword; false for an unknown one.
bool lighting_keyword(const char* key, const char* arg) {
  struct VectorKey {
    const char* key;
    float* value;
  };
  const VectorKey vectors[] = {{"sun_vector", lighting.sun_vector},
                               {"sun_color", lighting.sun_color},
                               {"ambient", lighting.ambient},
                               {"global_ambient", lighting.global_ambient}};
  for (const VectorKey& v : vectors)
    if (strcmp(key, v.key) == 0) {
      vector_parse(arg, v.value);
      return true;
    }
  for (int i = 0; i < 5; ++i)
    if (strcmp(key, sky_keywords[i]) == 0) {
      lighting.sky_names[i] = arg;
      lighting.sky_textures[i] = texture_load(arg);
      return true;
    }
  if (strcmp(key, "sky_env") == 0) {
    lighting.sky_env_name = arg;
    lighting.sky_env = texture_load(arg);
  } else if (strcmp(key, "flare_element") == 0) {
    flare_element_add(arg);
  } else if (strcmp(key, "flare_point") == 0) {
    flare_finish(arg, 0);
  } else if (strcmp(key, "flare_vector") == 0) {
    flare_finish(arg, 1);
  } else if (strcmp(key, "fog") == 0) {
    float c[3], density;
    if (sscanf(arg, " [ %f %f %f ] %f ", &c[0], &c[1], &c[2], &density) == 4) {
      memcpy(lighting.fog_colour, c, sizeof c);
      lighting.fog_density = density;
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

void lighting_read(DataFile* f) {
  flare_pending = Flare{};
  char line[line_length];
  while (data_gets(f, line, sizeof line)) {
    size_t end = strlen(line);
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) line[--end] = '\0';
    char* key = line;
    while (is_blank(*key)) ++key;
    if (*key == '\0') continue;
    char* arg = key;
    while (*arg != '\0' && !is_blank(*arg)) ++arg;
    if (*arg != '\0') *arg++ = '\0';
    while (is_blank(*arg)) ++arg;
    // Trailing blanks are no part of a texture name.
    for (size_t n = strlen(arg); n > 0 && is_blank(arg[n - 1]); --n) arg[n - 1] = '\0';
    if (!lighting_keyword(key, arg)) {
      show_messagef("Error reading lighting: Unknown identifier '%.950s'\n", key);
      break;
    }
  }
  // Elements after the last flare position belong to no flare.
  flare_pending = Flare{};
}

void lighting_load(const char* dir) {
  for (TextureHandle sky : lighting.sky_textures) texture_release(sky);
  texture_release(lighting.sky_env);
  for (const Flare& flare : lighting.flares)
    for (const FlareElement& e : flare.elements) texture_release(e.texture);
  lighting = Lighting{};
  // The directory may come as a data name already ("@tracks/x").
  std::string name = std::string(dir[0] == '@' ? "" : "@") + dir + "/lighting";
  DataFile* f = data_open(name.c_str(), "rb");
  if (!f) return;
  lighting_read(f);
  data_close(f);

  float* v = lighting.sun_vector;
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector has no direction to keep; it stays zero (no sunlight).
  if (length > 0)
    for (int i = 0; i < 3; ++i) v[i] /= length;

  for (int i = 0; i < 5; ++i)
    if (lighting.sky_names[i].empty()) {
      lighting.sky_names[i] = sky_defaults[i];
      lighting.sky_textures[i] = texture_load(sky_defaults[i]);
    }
  if (lighting.sky_env_name.empty()) {
    lighting.sky_env_name = sky_env_default;
    lighting.sky_env = texture_load(sky_env_default);
  }
  // Setting GL's exponential fog from fog_colour and fog_density is the
  // renderer's work; without a GL context there is nothing to apply.
}
