// The default data's models: the written ".jm" files read back into the
// meshes the generator built, every catalogue base has its parts, levels and
// livery, the rider is skinned to nine bones, and parts sit where their
// bodies and collision shapes are.
#include "../../tools/gen-data/art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include "bike/bike_files.h"
#include "files/files.h"
#include "files/model.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string game_dir = DUNERIG_GAME_DIR "/";

// The built game folder as the data directory, with an empty temporary home.
class Art : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
    data_reset();
  }
};

// A written model through the game's own reader (which stores 1 - v).
std::unique_ptr<Model, void (*)(Model*)> jm_load(const std::string& name) {
  Model* m = model_load(("@" + name).c_str());
  EXPECT_NE(m, nullptr) << name;
  return {m, [](Model* p) {
            if (p) model_free(p);
          }};
}

// Compares a written model with the one built in memory; the file keeps four
// decimals of positions and texture coordinates and three of normals and weights.
void models_expect_equal(const ArtModel& built, const Model* read, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->skeleton, built.skeleton);
  ASSERT_EQ(read->meshes.size(), built.meshes.size());
  for (size_t k = 0; k < built.meshes.size(); k++) {
    const ArtMesh& a = built.meshes[k];
    const Mesh& b = read->meshes[k];
    EXPECT_EQ(b.bone_count, built.bones);
    EXPECT_EQ(a.shininess, b.shininess);
    EXPECT_EQ(a.env_strength, b.env_strength);
    ASSERT_EQ(a.vertices.size(), static_cast<size_t>(b.vertex_count));
    ASSERT_EQ(a.triangles.size(), static_cast<size_t>(b.triangle_count));
    for (size_t t = 0; t < a.triangles.size(); t++)
      for (int c = 0; c < 3; c++) ASSERT_EQ(a.triangles[t][c], b.triangles[3 * t + c]);
    for (size_t i = 0; i < a.vertices.size(); i++) {
      const ArtVertex& p = a.vertices[i];
      Vec3 q = {b.positions[3 * i], b.positions[3 * i + 1], b.positions[3 * i + 2]};
      Vec3 n = {b.normals[3 * i], b.normals[3 * i + 1], b.normals[3 * i + 2]};
      ASSERT_LT(vec_length(p.position - q), 2e-4f) << "vertex " << i;
      ASSERT_LT(vec_length(p.normal - n), 2e-3f) << "vertex " << i;
      ASSERT_NEAR(p.u, b.uvs[2 * i], 1e-4f);
      ASSERT_NEAR(p.v, 1 - b.uvs[2 * i + 1], 1e-4f);
      for (int w = 0; w < built.bones; w++)
        ASSERT_NEAR(p.weights[w], b.weights[built.bones * i + w], 2e-3f);
    }
  }
}

// Every model the generator writes, by file name, with the builder that made it.
std::vector<std::pair<std::string, std::function<ArtModel()>>> written_models() {
  std::vector<std::pair<std::string, std::function<ArtModel()>>> all;
  auto pair = [&all](const std::string& stem, std::function<ArtModel(Detail)> make) {
    all.push_back({stem + ".jm", [make] { return make(detail_full); }});
    all.push_back({stem + "_lod5.jm", [make] { return make(detail_coarse); }});
  };
  for (const std::string& base : bike_part_bases())
    for (int p = 0; p < art_count; p++) {
      BikeArtPart part = static_cast<BikeArtPart>(p);
      pair(base + bike_part_suffix(part), [=](Detail d) { return bike_part_model(base, part, d); });
    }
  for (const Livery& l : bike_liveries())
    for (int p = 0; p < art_count && !l.model_variant.empty(); p++) {
      BikeArtPart part = static_cast<BikeArtPart>(p);
      pair(l.base + bike_part_suffix(part) + "-" + l.model_variant,
           [=](Detail d) { return bike_part_model(l.base, part, d, l.model_variant); });
    }
  pair("front_wheel", [](Detail d) { return wheel_model(true, d); });
  pair("rear_wheel", [](Detail d) { return wheel_model(false, d); });
  pair("rider_body", [](Detail d) { return rider_body_model(d, false); });
  pair("rider_head", [](Detail d) { return rider_head_model(d); });
  all.push_back({"rider_body_fp.jm", [] { return rider_body_model(detail_full, true); }});
  all.push_back({"rider_plate.jm", [] { return rider_plate_model(); }});
  for (const std::string& name : object_model_names())
    pair(name, [name](Detail d) { return object_model(name, d); });
  return all;
}

TEST_F(Art, WrittenModelsReadBackIntoTheMeshesBuilt) {
  auto all = written_models();
  EXPECT_GT(all.size(), 250u);
  for (const auto& [name, make] : all) models_expect_equal(make(), jm_load(name).get(), name);
}

size_t triangles_of(const Model* m) {
  size_t n = 0;
  for (const Mesh& mesh : m ? m->meshes : std::vector<Mesh>()) n += mesh.triangle_count;
  return n;
}

TEST_F(Art, CoarseLevelsHaveFewerTriangles) {
  for (const auto& [name, make] : written_models()) {
    if (name.find("_lod5") != std::string::npos) continue;
    std::string stem = name.substr(0, name.size() - 3);
    if (!fs::exists(game_dir + stem + "_lod5.jm")) continue;
    auto full = jm_load(name), coarse = jm_load(stem + "_lod5.jm");
    EXPECT_LT(triangles_of(coarse.get()), triangles_of(full.get()) * 0.8) << name;
  }
}

// Every catalogue bike finds its six models, their coarse levels and its
// texture, and every livery whose name selects model variants (by the
// game's own rule) finds those too.
TEST_F(Art, EveryCatalogueBikeHasItsPartsLevelsAndLivery) {
  for (int i = 0; i < bike_info_count(); i++) {
    const BikeInfo* info = bike_info_at(i);
    SCOPED_TRACE(info->name);
    for (int p = 0; p < art_count; p++) {
      std::string stem = std::string(info->part_base) + bike_part_suffix(BikeArtPart(p));
      EXPECT_TRUE(fs::exists(game_dir + stem + ".jm")) << stem;
      EXPECT_TRUE(fs::exists(game_dir + stem + "_lod5.jm")) << stem;
    }
    EXPECT_TRUE(fs::exists(game_dir + (info->texture + 1)));
  }
  int variants = 0;
  for (const auto& entry : fs::directory_iterator(game_dir)) {
    std::string file = entry.path().filename().string();
    if (!file.ends_with(".png") || file.ends_with("_norm.png") || file.ends_with("_spec.png"))
      continue;
    std::string base = file.substr(0, file.find_first_of("-."));
    if (!bike_info_of_base(base)) continue;
    for (int p = 0; p < art_count; p++) {
      std::string model = "@" + base + bike_part_suffix(BikeArtPart(p)) + ".jm";
      ModelCandidates c = model_candidates(model, "@" + file);
      if (c.first != model) variants++;
      EXPECT_TRUE(fs::exists(game_dir + c.first.substr(1))) << file << " selects " << c.first;
    }
  }
  EXPECT_GT(variants, 0);  // at least one livery exercises the variant rule
  for (const char* name : {"wheels.png", "rider_body.png", "rider_head.png", "crf450_norm.png",
                           "crf450_spec.png", "crf450.png.info"})
    EXPECT_TRUE(fs::exists(game_dir + name)) << name;
}

TEST_F(Art, LiveriesNameTheirNumberPlateColours) {
  std::string info = read_file(game_dir + "crf450.png.info");
  PlateColours c = plate_colours_parse(info.c_str());
  GenImage livery = bike_livery_picture({"crf450.png", "crf450", "", ""});
  // The plate's middle in the picture has the background colour the text names.
  const uint8_t* px = image_at(&livery, 320, 96);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(c.background[k], px[k], 2) << k;
}

// The distance of the farthest vertex from the axle.
float wheel_radius(const ArtModel& m) {
  float r = 0;
  for (const ArtMesh& mesh : m.meshes)
    for (const ArtVertex& v : mesh.vertices)
      r = std::max(r, std::hypot(v.position.y, v.position.z));
  return r;
}

TEST_F(Art, WheelsReachTheirContactRing) {
  const BikeInfo* b = bike_info_at(0);
  for (Detail d : {detail_full, detail_coarse}) {
    float front = wheel_radius(wheel_model(true, d)), rear = wheel_radius(wheel_model(false, d));
    float knobs = d == detail_full ? 0 : 0.07f;  // the coarse level has no knobs
    EXPECT_NEAR(front + knobs, b->front_ring_radius + b->front_ring_ball_radius, 0.015f);
    EXPECT_NEAR(rear + knobs, b->rear_ring_radius + b->rear_ring_ball_radius, 0.015f);
  }
  EXPECT_NEAR(model_radius(jm_load("front_wheel.jm").get()),
              b->front_ring_radius + b->front_ring_ball_radius, 0.015f);
}

// Texture coordinates count v up from the picture's bottom row: the tyre
// and its knobs, painted in the top half of the wheel picture, have v above 0.5.
TEST_F(Art, TextureRowsCountUpFromTheBottom) {
  ArtModel wheel = wheel_model(true, detail_full);
  for (const ArtVertex& v : wheel.meshes[0].vertices) ASSERT_GE(v.v, 0.5f - 1e-4f);
}

float weight_sum(const ArtVertex& v, int bones) {
  float s = 0;
  for (int b = 0; b < bones; b++) s += v.weights[b];
  return s;
}

TEST_F(Art, RiderBodyIsSkinnedToNineBones) {
  // Built with nine weights per vertex that sum to 1; the written weights
  // are compared with the built ones above.
  for (const ArtModel& m :
       {rider_body_model(detail_full, false), rider_body_model(detail_coarse, false),
        rider_body_model(detail_full, true), rider_plate_model()}) {
    EXPECT_EQ(m.bones, 9);
    for (const ArtMesh& mesh : m.meshes)
      for (const ArtVertex& v : mesh.vertices) ASSERT_NEAR(weight_sum(v, 9), 1, 1e-5f);
  }
  for (const char* name :
       {"rider_body.jm", "rider_body_lod5.jm", "rider_body_fp.jm", "rider_plate.jm"}) {
    auto r = jm_load(name);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->skeleton, "rider") << name;
    for (const Mesh& mesh : r->meshes) EXPECT_EQ(mesh.bone_count, 9) << name;
  }
  // The bone that carries the bind-pose vertex nearest each probe point.
  struct Probe {
    Vec3 point;
    int bone;
  } probes[] = {{{-2.7f, 0.875f, 0}, 0},   {{2.7f, 0.875f, 0}, 1},   {{-1.0f, 0.875f, 0.2f}, 2},
                {{1.0f, 0.875f, 0.2f}, 3}, {{-0.27f, -3.2f, 0}, 4},  {{0.27f, -3.2f, 0}, 5},
                {{-0.3f, -1.6f, 0.3f}, 6}, {{0.3f, -1.6f, 0.3f}, 7}, {{0, 0.2f, -0.4f}, 8},
                {{0, 0.2f, 0.4f}, 8}};
  ArtModel body = rider_body_model(detail_full, false);
  for (const Probe& p : probes) {
    const ArtVertex* nearest = nullptr;
    for (const ArtVertex& v : body.meshes[0].vertices)
      if (!nearest || vec_length(v.position - p.point) < vec_length(nearest->position - p.point))
        nearest = &v;
    ASSERT_NEAR(weight_sum(*nearest, 9), 1, 1e-5f);
    int heaviest =
        static_cast<int>(std::max_element(nearest->weights.begin(), nearest->weights.begin() + 9) -
                         nearest->weights.begin());
    EXPECT_EQ(heaviest, p.bone) << p.point.x << " " << p.point.y << " " << p.point.z;
  }
}

// True when some vertex of the model lies within `near` feet of the point.
bool model_reaches(const ArtModel& m, Vec3 point, float near) {
  for (const ArtMesh& mesh : m.meshes)
    for (const ArtVertex& v : mesh.vertices)
      if (vec_length(v.position - point) < near) return true;
  return false;
}

// Each part is built in its own body's axes: the lower fork holds the front
// axle, the swing arm the rear one, the upper fork's bar reaches the grips,
// and the frame carries the foot pegs.
TEST_F(Art, PartsSitInTheirBodiesAxes) {
  const BikeInfo& b = *bike_info_of_base("kx125");
  auto v = [](const float p[3]) { return Vec3{p[0], p[1], p[2]}; };
  ArtModel lower = bike_part_model("kx125", art_fork_lower, detail_full);
  ArtModel arm = bike_part_model("kx125", art_swingarm, detail_full);
  ArtModel upper = bike_part_model("kx125", art_fork_upper, detail_full);
  ArtModel frame = bike_part_model("kx125", art_frame, detail_full);
  float half = b.fork_tube_spacing / 2;
  EXPECT_TRUE(
      model_reaches(lower, v(b.front_wheel_pos) - v(b.fork_lower_pos) + Vec3{half, 0, 0}, 0.15f));
  EXPECT_TRUE(model_reaches(
      arm, v(b.rear_wheel_pos) - v(b.swingarm_pos) + Vec3{b.frame_size[0] / 2, 0, 0}, 0.15f));
  for (int s = 0; s < 2; s++) {
    EXPECT_TRUE(model_reaches(upper, v(b.grip[s]), 0.1f)) << s;
    EXPECT_TRUE(model_reaches(frame, v(b.peg[s]), 0.25f)) << s;  // a peg's end corners
  }
}

// Collision spheres of a ".shp" file: centre and radius.
std::vector<std::array<float, 4>> spheres_read(const std::string& name) {
  std::istringstream in(read_file(game_dir + name));
  int n = 0;
  in >> n;
  std::vector<std::array<float, 4>> s(n);
  for (auto& x : s) {
    float rest[3];
    in >> x[0] >> x[1] >> x[2] >> x[3] >> rest[0] >> rest[1] >> rest[2];
  }
  return s;
}

// Each track object's model spans its collision spheres: the boxes around
// them agree to a foot in every direction.
TEST_F(Art, ObjectsMatchTheirCollisionShapes) {
  for (const std::string& name : object_model_names()) {
    SCOPED_TRACE(name);
    Vec3 lo = {1e9f, 1e9f, 1e9f}, hi = lo * -1;
    for (const ArtMesh& m : object_model(name, detail_full).meshes)
      for (const ArtVertex& v : m.vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y),
              std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y),
              std::max(hi.z, v.position.z)};
      }
    Vec3 slo = {1e9f, 1e9f, 1e9f}, shi = slo * -1;
    for (const auto& s : spheres_read(name + ".shp")) {
      slo = {std::min(slo.x, s[0] - s[3]), std::min(slo.y, s[1] - s[3]),
             std::min(slo.z, s[2] - s[3])};
      shi = {std::max(shi.x, s[0] + s[3]), std::max(shi.y, s[1] + s[3]),
             std::max(shi.z, s[2] + s[3])};
    }
    EXPECT_NEAR(lo.x, slo.x, 1.0f);
    EXPECT_NEAR(hi.x, shi.x, 1.0f);
    EXPECT_NEAR(lo.z, slo.z, 1.0f);
    EXPECT_NEAR(hi.z, shi.z, 1.0f);
    EXPECT_NEAR(hi.y, shi.y, 1.0f);
    EXPECT_GE(lo.y, -0.1f);  // standing on the ground, not in it
  }
}

}  // namespace
