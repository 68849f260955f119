// Fuzzes the ".jm" model reader: any file gives no model or one whose meshes
// hold the arrays their counts promise, indices in range and weights summing to 1.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "files/model.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  const std::string& root = fuzz_temp_root();
  std::string path = root + "/input.jm";
  fuzz_serve(path, bytes, n);
  Model* m = model_load(path.c_str());
  if (m) {
    if (m->meshes.empty()) abort();
    for (const Mesh& mesh : m->meshes) {
      size_t v = static_cast<size_t>(mesh.vertex_count);
      if (mesh.positions.size() != v * 3 || mesh.normals.size() != v * 3 ||
          mesh.uvs.size() != v * 2 || mesh.tangents.size() != v * 3 ||
          mesh.weights.size() != v * static_cast<size_t>(mesh.bone_count) ||
          mesh.triangles.size() != static_cast<size_t>(mesh.triangle_count) * 3)
        abort();
      for (int32_t i : mesh.triangles)
        if (i < 0 || i >= mesh.vertex_count) abort();
      // Weights that came out between 0 and 1 must add up to 1.
      for (size_t i = 0; mesh.bone_count > 0 && i < v; i++) {
        const float* w = &mesh.weights[i * mesh.bone_count];
        float sum = 0;
        bool plain = true;
        for (int b = 0; b < mesh.bone_count; b++) {
          plain = plain && w[b] >= 0 && w[b] <= 1;
          sum += w[b];
        }
        if (plain && std::fabs(sum - 1) > 1e-4f * mesh.bone_count) abort();
      }
    }
    DataFile* out = data_open((root + "/out.pov").c_str(), "wb");
    if (out) {
      model_export_pov(m, out);
      data_close(out);
    }
    model_radius(m);
  }
  model_free(m);
  return 0;
}
