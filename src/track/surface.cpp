// Surface types of the ground: the tileinfo and texturelist readers, the tile
// map, the blend codes derived from texture names and the friction lookups.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "files/texture.h"
#include "platform/platform.h"
#include "track/track.h"

namespace {

constexpr int line_length = 1024;            // lines of up to 1023 characters
constexpr float min_point_speed = 0x1p-20f;  // ft/s; a point speed of 0 would end the list
constexpr float tick_seconds = 1.0f / 128;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name without a leading '@' and without any folders.
std::string texture_base_name(const std::string& name) {
  std::string base = name;
  if (!base.empty() && base[0] == '@') base.erase(0, 1);
  size_t slash = base.rfind('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  return base;
}

// Loads the ground picture of a surface type. Without a GL context nothing is
// drawn, so only the name is kept: the pixels would only feed the software
// composition, and skipping them keeps headless loads fast.
void surface_texture_load(const Terrain* t, SurfaceType* s, const std::string& name) {
  s->texture_name = name;
  if (!gl_context_exists()) return;
  if (t->texture_method == 1) {
    read_picture(name.c_str(), &s->pixels);
  } else {
    s->texture = texture_load(name.c_str());
  }
}

// A float value converted to a byte the way a C cast to int and then to
// 8 bits would: truncated toward zero, low 8 bits kept. Values whose
// magnitude reaches 2^31 are whole multiples of 256 as floats, so 0 is exact.
int low_byte(float v) {
  if (!(std::fabs(v) < 2147483648.0f)) return 0;
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xff);
}

// A roost line argument split into tokens; double quotes keep separators
// and are dropped.
std::vector<std::string> roost_tokens(const char* arg) {
  std::vector<std::string> tokens;
  std::string token;
  bool in_token = false, quoted = false;
  for (const char* p = arg; *p; p++) {
    char c = *p;
    if (c == '"') {
      quoted = !quoted;
      in_token = true;
    } else if (!quoted && strchr(" \f\n\r\t\b", c)) {
      if (in_token) tokens.push_back(token);
      token.clear();
      in_token = false;
    } else {
      token += c;
      in_token = true;
    }
  }
  if (in_token) tokens.push_back(token);
  return tokens;
}

enum class RoostKey {
  texture,
  splash,
  count,
  dig,
  slip_threshold,
  slow_angle,
  fast_angle,
  slow_speed,
  fast_speed,
  size,
  grow,
  drag,
  vscale,
  randomize,
  r,
  g,
  b,
  a,
  fade_r,
  fade_g,
  fade_b,
  fade_a
};

struct RoostKeyName {
  const char* prefix;
  RoostKey key;
};

// Matched by prefix in this order.
const RoostKeyName roost_keys[] = {
    {"texture=", RoostKey::texture},
    {"splash=", RoostKey::splash},
    {"count=", RoostKey::count},
    {"dig=", RoostKey::dig},
    {"slip_threshold=", RoostKey::slip_threshold},
    {"slow_angle=", RoostKey::slow_angle},
    {"fast_angle=", RoostKey::fast_angle},
    {"slow_speed=", RoostKey::slow_speed},
    {"fast_speed=", RoostKey::fast_speed},
    {"size=", RoostKey::size},
    {"grow=", RoostKey::grow},
    {"drag=", RoostKey::drag},
    {"vscale=", RoostKey::vscale},
    {"randomize=", RoostKey::randomize},
    {"r=", RoostKey::r},
    {"g=", RoostKey::g},
    {"b=", RoostKey::b},
    {"a=", RoostKey::a},
    {"fade_r=", RoostKey::fade_r},
    {"fade_g=", RoostKey::fade_g},
    {"fade_b=", RoostKey::fade_b},
    {"fade_a=", RoostKey::fade_a},
};

// The float field a numeric key sets, or nullptr for the byte fields.
float* roost_float_field(RoostType* r, RoostKey key) {
  switch (key) {
    case RoostKey::count:
      return &r->count;
    case RoostKey::dig:
      return &r->dig;
    case RoostKey::slip_threshold:
      return &r->slip_threshold;
    case RoostKey::slow_angle:
      return &r->slow_angle;
    case RoostKey::fast_angle:
      return &r->fast_angle;
    case RoostKey::slow_speed:
      return &r->slow_speed;
    case RoostKey::fast_speed:
      return &r->fast_speed;
    case RoostKey::size:
      return &r->size;
    case RoostKey::grow:
      return &r->grow;
    case RoostKey::drag:
      return &r->drag;
    case RoostKey::vscale:
      return &r->vscale;
    case RoostKey::randomize:
      return &r->randomize;
    default:
      return nullptr;
  }
}

RoostType roost_default() {
  RoostType r;
  r.texture = texture_load(r.texture_name.c_str());
  return r;
}

void roost_parse(RoostType* r, const char* arg) {
  *r = roost_default();
  r->kind = 1;
  for (const std::string& token : roost_tokens(arg)) {
    const RoostKeyName* match = nullptr;
    for (const RoostKeyName& k : roost_keys) {
      if (token.compare(0, strlen(k.prefix), k.prefix) == 0) {
        match = &k;
        break;
      }
    }
    if (!match) {
      show_messagef("tileinfo warning: unknown roost parameter '%.40s'\n", token.c_str());
      continue;
    }
    const char* value = token.c_str() + strlen(match->prefix);
    if (match->key == RoostKey::texture) {
      r->texture_name = value;
      r->texture = texture_load(value);
      continue;
    }
    float v = 0;
    bool number = sscanf(value, "%f", &v) == 1;
    if (!number) v = 0;
    if (match->key == RoostKey::splash) {
      if (v != 0) r->kind = 2;
      continue;
    }
    if (!number) {
      // The key's name is the prefix without its '='.
      std::string name(match->prefix, strlen(match->prefix) - 1);
      show_messagef("tileinfo warning: bad %s\n", name.c_str());
    }
    if (float* field = roost_float_field(r, match->key)) {
      *field = v;
      continue;
    }
    int k = static_cast<int>(match->key);
    if (k >= static_cast<int>(RoostKey::fade_r)) {
      // Given per second, stored per physics tick, truncated toward zero.
      r->fade[k - static_cast<int>(RoostKey::fade_r)] =
          static_cast<int8_t>(low_byte(v * tick_seconds));
    } else {
      r->colour[k - static_cast<int>(RoostKey::r)] = static_cast<uint8_t>(low_byte(v));
    }
  }
}

// The surface type being built by tileinfo.
struct SurfaceBuilder {
  SurfaceType surface;
  std::vector<FrictionPoint> friction;
  std::vector<RollResistPoint> roll_resist;
  int roosts = 0;

  void reset() {
    surface = SurfaceType{};
    friction.clear();
    roll_resist.clear();
    roosts = 0;
  }
};

// Exchange sort by speed: each position takes the smallest later speed.
template <typename Point>
void points_sort(std::vector<Point>* points) {
  for (size_t i = 0; i < points->size(); i++) {
    for (size_t j = i + 1; j < points->size(); j++) {
      if ((*points)[j].speed < (*points)[i].speed) std::swap((*points)[i], (*points)[j]);
    }
  }
}

void surface_finish(SurfaceBuilder* b, std::vector<SurfaceType>* out) {
  SurfaceType& s = b->surface;
  points_sort(&b->friction);
  points_sort(&b->roll_resist);
  for (int i = 0; i < surface_points; i++) {
    s.friction[i] = {1, 0};
    s.roll_resist[i] = {5, 15, 0};
  }
  if (b->friction.empty()) s.friction[0] = {1, 1};
  for (size_t i = 0; i < b->friction.size(); i++) s.friction[i] = b->friction[i];
  if (b->roll_resist.empty()) s.roll_resist[0] = {5, 15, 1};
  for (size_t i = 0; i < b->roll_resist.size(); i++) s.roll_resist[i] = b->roll_resist[i];
  s.base_name = texture_base_name(s.texture_name);
  out->push_back(std::move(s));
}

// The keyword (up to the first blank) and argument (after spaces and tabs,
// up to CR or LF) of a line whose leading blanks are already skipped.
void line_split(char* line, std::string* keyword, std::string* arg) {
  char* p = line;
  while (*p && !is_blank(*p)) p++;
  keyword->assign(line, p - line);
  while (*p == ' ' || *p == '\t') p++;
  char* end = p;
  while (*end && *end != '\r' && *end != '\n') end++;
  arg->assign(p, end - p);
}

void tileinfo_line(Terrain* t, SurfaceBuilder* b, const std::string& keyword,
                   const std::string& arg) {
  if (keyword == "texture") {
    surface_texture_load(t, &b->surface, arg);
  } else if (keyword == "friction") {
    FrictionPoint p;
    if (b->friction.size() >= surface_points) {
      show_message("tileinfo warning: too many friction points\n");
    } else if (sscanf(arg.c_str(), "%f %f", &p.coefficient, &p.speed) != 2) {
      show_message("tileinfo warning: bad friction parameters\n");
    } else {
      if (!(p.coefficient >= 0)) p.coefficient = 0;
      if (!(p.speed > min_point_speed)) p.speed = min_point_speed;
      b->friction.push_back(p);
    }
  } else if (keyword == "roll_resist") {
    RollResistPoint p;
    if (b->roll_resist.size() >= surface_points) {
      show_message("tileinfo warning: too many roll_resist points\n");
    } else if (sscanf(arg.c_str(), "%f %f %f", &p.r0, &p.r1, &p.speed) != 3) {
      show_message("tileinfo warning: bad roll_resist parameters\n");
    } else {
      if (!(p.r0 >= 0)) p.r0 = 0;
      if (!(p.r1 >= 0)) p.r1 = 0;
      if (!(p.speed > min_point_speed)) p.speed = min_point_speed;
      b->roll_resist.push_back(p);
    }
  } else if (keyword == "roost") {
    if (b->roosts >= roost_kinds) {
      show_message("tileinfo warning: too many roost types\n");
    } else {
      roost_parse(&b->surface.roost[b->roosts++], arg.c_str());
    }
  } else if (keyword == "addtile") {
    surface_finish(b, &t->surfaces);
    b->reset();
  } else {
    show_messagef("tileinfo warning: Unknown identifier '%.950s'\n", keyword.c_str());
  }
}

// Blend codes from the base names, then every tile byte a type can take
// gets a record: types past the count keep all-zero tables.
void surfaces_complete(Terrain* t) {
  t->surface_count = static_cast<int>(t->surfaces.size());
  std::vector<std::string> names;
  for (const SurfaceType& s : t->surfaces) names.push_back(s.base_name);
  for (int i = 0; i < t->surface_count; i++) {
    int32_t code = tile_blend_code(names[i], names);
    t->surfaces[i].blend_code = code == -1 ? (i << 16) | (i << 8) : code;
  }
  t->surfaces.resize(max_surface_types);
}

// The index of the first type whose base name is the start of text up to a
// '-', with '.' right after it in the base name; -1 when none. *after is
// moved past the '-'.
int blend_prefix_type(const std::string& text, const std::vector<std::string>& names,
                      size_t* after) {
  for (size_t k = 0; k < names.size(); k++) {
    size_t dot = names[k].find('.');
    if (dot == std::string::npos) continue;
    if (text.size() > dot && text.compare(0, dot, names[k], 0, dot) == 0 && text[dot] == '-') {
      *after = dot + 1;
      return static_cast<int>(k);
    }
  }
  return -1;
}

}  // namespace

int32_t tile_blend_code(const std::string& name, const std::vector<std::string>& names) {
  size_t after = 0;
  int a = blend_prefix_type(name, names, &after);
  if (a < 0) return -1;
  std::string rest = name.substr(after);
  if (rest.size() >= 4 && rest.compare(0, 3, "alt") == 0 && rest[3] >= '0' && rest[3] <= '9') {
    return (a << 16) | (a << 8);
  }
  int b = blend_prefix_type(rest, names, &after);
  if (b < 0) return -256;
  int mask = 0;
  if (rest.size() >= after + 4) {
    for (size_t i = after; i < after + 4; i++) {
      if (rest[i] != '0' && rest[i] != '1') {
        mask = 0;
        break;
      }
      mask = mask * 2 + (rest[i] - '0');
    }
  }
  return (a << 16) | (b << 8) | mask;
}

int tileinfo_parse(Terrain* t, DataFile* f) {
  t->surfaces.clear();
  SurfaceBuilder builder;
  builder.reset();
  char line[line_length];
  while (t->surfaces.size() < max_surface_types && data_gets(f, line, sizeof line)) {
    char* p = line;
    while (is_blank(*p)) p++;
    if (!*p) continue;
    std::string keyword, arg;
    line_split(p, &keyword, &arg);
    tileinfo_line(t, &builder, keyword, arg);
  }
  surfaces_complete(t);
  return 1;
}

void texturelist_parse(Terrain* t, DataFile* f) {
  t->surfaces.clear();
  char line[line_length];
  while (t->surfaces.size() < max_surface_types && data_gets(f, line, sizeof line)) {
    char* p = line;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    if (!*p) continue;
    float friction = 1, r0 = 5, r1 = 15;
    int used = 0;
    if (sscanf(p, "%f %f %f%n", &friction, &r0, &r1, &used) == 3) {
      p += used;
      while (isspace(static_cast<unsigned char>(*p))) p++;
    } else {
      friction = 1, r0 = 5, r1 = 15;
    }
    size_t n = strlen(p);
    while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r')) n--;
    SurfaceType s;
    surface_texture_load(t, &s, "@" + std::string(p, n));
    for (int i = 0; i < surface_points; i++) {
      s.friction[i] = {1, 0};
      s.roll_resist[i] = {5, 15, 0};
    }
    s.friction[0] = {friction, 1};
    s.roll_resist[0] = {r0, r1, 1};
    s.roost[0] = roost_default();
    s.roost[0].kind = 1;
    s.base_name = texture_base_name(s.texture_name);
    t->surfaces.push_back(std::move(s));
  }
  surfaces_complete(t);
}

void tilemap_read(Terrain* t, DataFile* f) {
  int side = t->grid_shift > 0 ? 1 << t->grid_shift : 1;
  t->tile_map.assign(static_cast<size_t>(side) * side, 0);
  data_read(f, t->tile_map.data(), t->tile_map.size());
  int last = t->surface_count - 1;
  for (uint8_t& b : t->tile_map) {
    if (b > last) b = static_cast<uint8_t>(last);
  }
}

int surface_at(const Terrain* t, float x, float z) {
  if (t->grid_shift < 0 || t->grid_shift > 15 || !(t->spacing > 0)) return 0;
  int side = 1 << t->grid_shift;
  if (t->tile_map.size() < static_cast<size_t>(side) * side) return 0;
  // Clamped in floating point first, so that any position converts safely.
  auto tile = [side](float v) {
    if (!(v > 0)) return 0;
    if (v >= side) return side - 1;
    return static_cast<int>(v);
  };
  int a = tile(x / (2 * t->spacing));
  int b = tile(z / (2 * t->spacing));
  return t->tile_map[a + static_cast<size_t>(b) * side];
}

float surface_friction(const SurfaceType& s, float v) {
  const FrictionPoint* p = s.friction;
  int k = 0;
  while (k < surface_points && p[k].speed != 0 && !(v * v < p[k].speed * p[k].speed)) k++;
  if (k == 0) return p[0].coefficient;
  if (k < surface_points && p[k].speed != 0) {
    float lo = p[k - 1].speed * p[k - 1].speed, hi = p[k].speed * p[k].speed;
    float f = (v * v - lo) / (hi - lo);
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    return p[k - 1].coefficient + f * (p[k].coefficient - p[k - 1].coefficient);
  }
  return p[k - 1].coefficient;
}

void surface_roll_resist(const SurfaceType& s, float v, float* r0, float* r1) {
  const RollResistPoint* p = s.roll_resist;
  int k = 0;
  while (k < surface_points && p[k].speed != 0 && !(v < p[k].speed)) k++;
  if (k == 0) {
    *r0 = p[0].r0;
    *r1 = p[0].r1;
  } else if (k < surface_points && p[k].speed != 0) {
    float f = (v - p[k - 1].speed) / (p[k].speed - p[k - 1].speed);
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    *r0 = p[k - 1].r0 + f * (p[k].r0 - p[k - 1].r0);
    *r1 = p[k - 1].r1 + f * (p[k].r1 - p[k - 1].r1);
  } else {
    *r0 = p[k - 1].r0;
    *r1 = p[k - 1].r1;
  }
}
