// Triangle models from ".jm" text files: meshes with optional skinning
// weights, distance detail levels and a cache by name. No GL here; the
// renderer builds and draws from these arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataFile;

struct Mesh {
  int32_t vertex_count = 0, triangle_count = 0;
  int32_t bone_count = 0;          // B: skinning weights per vertex, 0 when not skinned
  std::vector<float> positions;    // V × 3, model space, feet
  std::vector<float> normals;      // V × 3
  std::vector<float> uvs;          // V × 2, v already flipped (1 − v as read)
  std::vector<float> weights;      // V × B, each vertex's weights summing to 1
  std::vector<float> tangents;     // V × 3, unit, perpendicular to the normal
  std::vector<int32_t> triangles;  // T × 3 vertex indices, each below V
  float shininess = 32;            // specular exponent; negative: environment-mapped
  float env_strength = 1;          // reflection strength of a shiny mesh; 1 otherwise
  float specular[3] = {1, 1, 1};
  unsigned display_list = 0;  // GL list the renderer builds; 0 for none
};

// A mesh drawn only by the environment (shiny) pass.
inline bool mesh_shiny(const Mesh& m) {
  return m.shininess < 0;
}

struct Model {
  std::string name;  // the file name it was loaded from
  std::vector<Mesh> meshes;
  bool shiny = false;          // any mesh is environment-mapped
  std::vector<Model*> levels;  // coarser levels, switch distance ascending; owned
  float switch_distance = 0;   // for a level: 2^number from its "_lod" name, feet
  int generation = 0;          // the cache generation it was last asked for in
  std::string skeleton;        // the skeleton name of a skinned (version 2) file
};

// Reads a model from an open file; nullptr when its first mesh fails.
// A mesh that stops early is dropped with every mesh after it.
Model* model_read(DataFile* f, const char* name);
// Reads a model file by name without its levels or the cache; nullptr on failure.
Model* model_load(const char* name);
// Frees a model and its levels (display lists go through model_gl_release).
void model_free(Model* model);

// The cached model for a data name, loading it and its "_lod" levels on first
// use; nullptr when the file cannot be read. A cached name differing only in
// letter case is returned after a warning. Stamps the current generation.
Model* model_get(const char* name);
// The generation model_get stamps; start a new one to find models no longer asked for.
extern int model_generation;
// Frees the cached models whose generation is older than oldest_kept.
void model_cache_sweep(int oldest_kept);
// Frees every cached model (tests, shutdown).
void model_cache_clear();
// Set by the renderer: deletes the GL objects of a mesh before it is freed.
extern void (*model_gl_release)(Mesh* mesh);

// The "_lod" levels of a model file among the data files: the coarser files'
// names (each "@" + name, a trailing ".gz" removed) and their switch
// distances, sorted by distance ascending.
struct ModelLevelFile {
  std::string name;
  float switch_distance;
};
std::vector<ModelLevelFile> model_level_files(const char* name);

// The level to draw at a distance from the eye, with detail factor k and
// bias w: walking the levels by switch distance D, a level replaces the
// choice while D − w ≤ 0 or (D − w)² ≤ (distance·k)².
const Model* model_level(const Model* model, float distance, float k, float w);

// Largest distance of any vertex from the model's origin, feet.
float model_radius(const Model* model);

// Writes the model as one POV-Ray "mesh2" object (all meshes merged).
void model_export_pov(const Model* model, DataFile* out);

// Tangent of every vertex from the texture coordinates' directions across
// its triangles, made perpendicular to its normal.
void mesh_tangents_compute(Mesh* mesh);
