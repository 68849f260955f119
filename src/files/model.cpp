// Reading ".jm" models, their distance levels and the model cache by name,
// and writing a model out as a POV-Ray mesh.
#include "files/model.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "platform/platform.h"

// model_get stamps this value on each model it returns, and model_cache_sweep compares the stamps
// against a caller's bound, so raising it between frames marks the models no longer asked for.
int model_generation = 1;
// When left null, mesh_free only zeroes the display list number.
void (*model_gl_release)(Mesh* mesh) = nullptr;

namespace {

// A version-2 header with more bones than this, or a negative count, is rejected before any weight
// is read.
constexpr int max_bones = 256;            // more weights per vertex than any skeleton has
// A header claiming 10,000,000 vertices reserves room for only 65,536; the arrays then grow only
// as far as the lines actually read.
constexpr int32_t reserve_limit = 65536;  // growth beyond this follows what the file holds

struct CacheEntry {
  std::string name;
  // Failed names stay in the cache; model_cache_sweep never removes them, and model_cache_clear
  // drops them.
  Model* model;  // nullptr: the file could not be read
};

// The cache lives for the whole run: it is never destroyed at exit, so the
// models it holds stay reachable until the process ends instead of being
// orphaned by the list's destructor.
std::vector<CacheEntry>& cache() {
  // Allocated once and never deleted, so no destructor runs at exit.
  static std::vector<CacheEntry>* entries = [] {
    auto* e = new std::vector<CacheEntry>;
    e->reserve(16);
    return e;
  }();
  return *entries;
}

// V vertices (and their weights when bones > 0) and T triangles after a
// header; false when the file stops early or an index is out of range.
bool mesh_body_read(DataFile* f, Mesh* m) {
  int32_t v_count = m->vertex_count, t_count = m->triangle_count, bones = m->bone_count;
  // The counts come straight from the file header, so negative values are refused here.
  if (v_count < 0 || t_count < 0) return false;
  size_t reserve = static_cast<size_t>(std::min(v_count, reserve_limit));
  m->positions.reserve(reserve * 3);
  m->normals.reserve(reserve * 3);
  m->uvs.reserve(reserve * 2);
  for (int32_t i = 0; i < v_count; i++) {
    float p[3], n[3], t[2];
    if (data_scanf(f, "%f %f %f %f %f %f %f %f", &p[0], &p[1], &p[2], &n[0], &n[1], &n[2], &t[0],
                   &t[1]) != 8)
      return false;
    m->positions.insert(m->positions.end(), p, p + 3);
    m->normals.insert(m->normals.end(), n, n + 3);
    m->uvs.push_back(t[0]);
    // Texture v is stored flipped: a read value of 0.25 becomes 0.75.
    m->uvs.push_back(1 - t[1]);
    if (bones == 0) continue;
    float sum = 0;
    size_t first = m->weights.size();
    for (int b = 0; b < bones; b++) {
      float w;
      if (data_scanf(f, "%f", &w) != 1) return false;
      m->weights.push_back(w);
      sum += w;
    }
    // A vertex tied to no bone follows all of them equally.
    bool usable = std::isfinite(sum) && sum != 0;
    for (int b = 0; b < bones; b++) {
      float& w = m->weights[first + b];
      // Weights 2 and 6 become 0.25 and 0.75. With four bones whose sum is 0, infinite or NaN,
      // each weight becomes 0.25.
      w = usable ? w / sum : 1.0f / bones;
    }
  }
  m->triangles.reserve(static_cast<size_t>(std::min(t_count, reserve_limit)) * 3);
  for (int32_t i = 0; i < t_count; i++) {
    int32_t a, b, c;
    // Every index is checked against the vertex count, which keeps the position and uv lookups in
    // mesh_tangents_compute within the arrays.
    if (data_scanf(f, "%d %d %d", &a, &b, &c) != 3) return false;
    for (int32_t k : {a, b, c})
      if (k < 0 || k >= v_count) return false;
    m->triangles.insert(m->triangles.end(), {a, b, c});
  }
  // Runs only after positions, normals, uvs and triangles are all read, since it reads every one
  // of them.
  mesh_tangents_compute(m);
  return true;
}

bool mesh_read(DataFile* f, int bones, Mesh* m) {
  float shininess, env, r, g, b;
  int32_t v_count, t_count;
  if (data_scanf(f, "%f %f %f %f %f %d %d", &shininess, &env, &r, &g, &b, &v_count, &t_count) != 7)
    return false;
  m->shininess = shininess;
  // The environment strength is kept only for a shiny mesh (negative shininess); for instance
  // shininess -1 with env 0.4 gives 0.4, while shininess 32 gives 1.
  m->env_strength = shininess < 0 ? env : 1;
  m->specular[0] = r;
  m->specular[1] = g;
  m->specular[2] = b;
  m->vertex_count = v_count;
  m->triangle_count = t_count;
  m->bone_count = bones;
  return mesh_body_read(f, m);
}

void mesh_free(Mesh* m) {
  // The release hook sees the list number before it is cleared.
  if (m->display_list && model_gl_release) model_gl_release(m);
  m->display_list = 0;
}

Model* level_load(const ModelLevelFile& file) {
  Model* level = model_load(file.name.c_str());
  // The switch distance comes from the level's file name, not from the file; the level itself is
  // loaded without levels of its own.
  if (level) level->switch_distance = file.switch_distance;
  return level;
}

Model* model_load_with_levels(const char* name) {
  Model* m = model_load(name);
  if (!m) return nullptr;
  // Levels arrive sorted by switch distance ascending, the order model_level walks them in.
  for (const ModelLevelFile& file : model_level_files(name))
    if (Model* level = level_load(file)) m->levels.push_back(level);  // a bad level is skipped
  return m;
}

void pov_vectors(DataFile* out, const char* block, const std::vector<float>& values, int width) {
  // For example, six floats at width 3 give two entries; a comma follows every entry but the last.
  size_t count = values.size() / width;
  data_printf(out, "\t%s {\n\t\t%zu\n", block, count);
  for (size_t i = 0; i < count; i++) {
    const float* v = &values[i * width];
    const char* comma = i + 1 < count ? "," : "";
    if (width == 3)
      data_printf(out, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], comma);
    else
      data_printf(out, "\t\t<%f,%f>%s\n", v[0], v[1], comma);
  }
  data_printf(out, "\t}\n");
}

}  // namespace

void mesh_tangents_compute(Mesh* m) {
  size_t n = static_cast<size_t>(m->vertex_count);
  std::vector<double> sum(n * 3, 0.0);
  // Each triangle solves its two edges against their uv differences for the direction of
  // increasing u, then adds that direction to all three of its vertices. Edges with uv steps (1,0)
  // and (0,1) give det 1 and a tangent equal to the first edge.
  for (size_t t = 0; t + 2 < m->triangles.size(); t += 3) {
    const int32_t* idx = &m->triangles[t];
    const float* p0 = &m->positions[idx[0] * 3];
    const float* p1 = &m->positions[idx[1] * 3];
    const float* p2 = &m->positions[idx[2] * 3];
    const float* t0 = &m->uvs[idx[0] * 2];
    const float* t1 = &m->uvs[idx[1] * 2];
    const float* t2 = &m->uvs[idx[2] * 2];
    double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    double du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
    double du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
    double det = du1 * dv2 - du2 * dv1;
    // The negated comparison also skips a NaN determinant.
    if (!(std::fabs(det) > 1e-20)) continue;  // no texture direction across this triangle
    double r = 1 / det;
    for (int k = 0; k < 3; k++) {
      double tangent = (e1[k] * dv2 - e2[k] * dv1) * r;
      for (int c = 0; c < 3; c++) sum[idx[c] * 3 + k] += tangent;
    }
  }
  m->tangents.assign(n * 3, 0.0f);
  for (size_t i = 0; i < n; i++) {
    const float* nv = &m->normals[i * 3];
    double t[3] = {sum[i * 3], sum[i * 3 + 1], sum[i * 3 + 2]};
    double d = t[0] * nv[0] + t[1] * nv[1] + t[2] * nv[2];
    // Subtracts the part along the normal from the summed tangent.
    for (int k = 0; k < 3; k++) t[k] -= nv[k] * d;
    double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    if (!(len > 1e-12)) {
      // No usable direction: any unit vector across the normal will do.
      double ax = std::fabs(nv[0]) < 0.9 ? 1 : 0, ay = 1 - ax;
      t[0] = ay * nv[2];
      t[1] = -ax * nv[2];
      t[2] = ax * nv[1] - ay * nv[0];
      len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
      if (!(len > 1e-12)) t[0] = 1, t[1] = 0, t[2] = 0, len = 1;
    }
    for (int k = 0; k < 3; k++) m->tangents[i * 3 + k] = static_cast<float>(t[k] / len);
  }
}

Model* model_read(DataFile* f, const char* name) {
  Model* m = new Model;
  m->name = name;
  int32_t version = 0;
  // "JM1" is followed by meshes directly; "JM2" first gives a bone count and a skeleton name.
  if (data_scanf(f, "JM%d", &version) == 1 && (version == 1 || version == 2)) {
    int32_t bones = 0;
    if (version == 2) {
      char skeleton[1024];
      // The width of 1023 leaves room for the terminator in the 1024-byte buffer.
      if (data_scanf(f, "%d %1023s", &bones, skeleton) != 2 || bones < 0 || bones > max_bones) {
        delete m;
        return nullptr;
      }
      m->skeleton = skeleton;
    }
    for (;;) {
      Mesh mesh;
      if (!mesh_read(f, bones, &mesh)) break;  // this mesh and the rest are dropped
      m->meshes.push_back(std::move(mesh));
    }
  } else {
    // A single mesh without a header of its own.
    Mesh mesh;
    if (data_scanf(f, "%d %d", &mesh.vertex_count, &mesh.triangle_count) == 2 &&
        mesh_body_read(f, &mesh))
      m->meshes.push_back(std::move(mesh));
  }
  if (m->meshes.empty()) {
    delete m;
    return nullptr;
  }
  // The model is shiny when any of its meshes is.
  for (const Mesh& mesh : m->meshes) m->shiny = m->shiny || mesh_shiny(mesh);
  return m;
}

// Bypasses the cache, so the generation stays 0 and no levels are attached.
Model* model_load(const char* name) {
  DataFile* f = data_open(name, "rb");
  if (!f) return nullptr;
  Model* m = model_read(f, name);
  data_close(f);
  return m;
}

void model_free(Model* model) {
  if (!model) return;
  // Each level is freed before the model, and with it its meshes' GL lists.
  for (Model* level : model->levels) model_free(level);
  for (Mesh& mesh : model->meshes) mesh_free(&mesh);
  delete model;
}

std::vector<ModelLevelFile> model_level_files(const char* name) {
  std::vector<ModelLevelFile> files;
  // Only '@' data names have levels; the listed data file names are compared without the '@'.
  if (!name || name[0] != '@') return files;
  std::string rest = name + 1;
  size_t slash = rest.rfind('/');
  size_t dot = rest.rfind('.');
  // A dot that is missing or inside a directory part leaves the whole name as the stem: "@a.b/c"
  // gives the prefix "a.b/c_lod".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = rest.size();
  // For "@cars/truck.jm", the file "cars/truck_lod3.jm.gz" becomes the level "@cars/truck_lod3.jm"
  // with switch distance 2^3 = 8.
  std::string prefix = rest.substr(0, dot) + "_lod";
  for (const char* const* n = data_file_names(); *n; n++) {
    std::string file = *n;
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".gz") == 0)
      file.resize(file.size() - 3);
    if (file.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = file.c_str() + prefix.size();
    if (!(*digits >= '0' && *digits <= '9') &&
        !(*digits == '-' && digits[1] >= '0' && digits[1] <= '9'))
      continue;
    // The clamp keeps the exponent within ±64; "-2" gives 0.25.
    long number = std::clamp(strtol(digits, nullptr, 10), -64L, 64L);
    std::string level = "@" + file;
    bool seen = false;  // a loose file and its ".gz" are one level
    for (const ModelLevelFile& f : files) seen = seen || f.name == level;
    if (!seen) files.push_back({level, std::ldexp(1.0f, static_cast<int>(number))});
  }
  // A stable sort keeps the listing order among equal distances.
  std::stable_sort(files.begin(), files.end(),
                   [](const ModelLevelFile& a, const ModelLevelFile& b) {
                     return a.switch_distance < b.switch_distance;
                   });
  return files;
}

Model* model_get(const char* name) {
  if (!name || !*name) return nullptr;
  std::vector<CacheEntry>& entries = cache();
  for (CacheEntry& e : entries) {
    if (e.name != name) continue;
    if (e.model) e.model->generation = model_generation;
    return e.model;
  }
  // Case-insensitive matches are sought only among models that loaded, and a hit adds no new cache
  // entry.
  for (CacheEntry& e : entries) {
    if (!e.model || strcasecmp(e.name.c_str(), name) != 0) continue;
    show_messagef("Warning: case mismatch on '%.900s'", name);
    e.model->generation = model_generation;
    return e.model;
  }
  Model* m = model_load_with_levels(name);
  if (m) m->generation = model_generation;
  entries.push_back({name, m});  // a failure is remembered too, so it is not retried every frame
  return m;
}

void model_cache_sweep(int oldest_kept) {
  std::vector<CacheEntry>& entries = cache();
  std::erase_if(entries, [&](CacheEntry& e) {
    // With stamps 8 and 10, model_cache_sweep(9) frees the first and keeps the second.
    if (!e.model || e.model->generation >= oldest_kept) return false;
    model_free(e.model);
    return true;
  });
}

void model_cache_clear() {
  // model_free accepts null, so remembered failures are cleared here too.
  for (CacheEntry& e : cache()) model_free(e.model);
  cache().clear();
}

const Model* model_level(const Model* model, float distance, float k, float w) {
  const Model* choice = model;
  float reach = distance * k;
  for (const Model* level : model->levels) {
    float d = level->switch_distance - w;
    // Squares compare magnitudes. With distance 100, k 0.5 and w 0, the reach is 50, so a level at
    // 32 is taken (1024 ≤ 2500) and one at 64 stops the walk; a NaN also stops it.
    if (!(d <= 0 || d * d <= reach * reach)) break;
    choice = level;
  }
  return choice;
}

float model_radius(const Model* model) {
  float r2 = 0;
  for (const Mesh& m : model->meshes)
    for (size_t i = 0; i + 2 < m.positions.size(); i += 3) {
      const float* p = &m.positions[i];
      // Keeps the largest squared length and takes one square root at the end.
      r2 = std::max(r2, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    }
  return std::sqrt(r2);
}

void model_export_pov(const Model* model, DataFile* out) {
  std::vector<float> positions, normals, uvs;
  std::vector<int32_t> indices;
  for (const Mesh& m : model->meshes) {
    // Offsets each mesh's indices past the vertices already merged: after a 4-vertex mesh, the
    // next mesh's index 0 becomes 4.
    int32_t base = static_cast<int32_t>(positions.size() / 3);
    positions.insert(positions.end(), m.positions.begin(), m.positions.end());
    normals.insert(normals.end(), m.normals.begin(), m.normals.end());
    uvs.insert(uvs.end(), m.uvs.begin(), m.uvs.end());
    for (int32_t i : m.triangles) indices.push_back(base + i);
  }
  data_printf(out, "mesh2 {\n");
  pov_vectors(out, "vertex_vectors", positions, 3);
  pov_vectors(out, "normal_vectors", normals, 3);
  pov_vectors(out, "uv_vectors", uvs, 2);
  size_t count = indices.size() / 3;
  data_printf(out, "\tface_indices {\n\t\t%zu\n", count);
  for (size_t i = 0; i < count; i++)
    data_printf(out, "\t\t<%d,%d,%d>%s\n", indices[i * 3], indices[i * 3 + 1], indices[i * 3 + 2],
                i + 1 < count ? "," : "");
  data_printf(out, "\t}\n}\n");
}
