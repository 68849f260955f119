// The ".jm" model reader, its detail levels and level choice, the cache by
// name, and the POV-Ray export.
#include "files/model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "files/files.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

// A unit square in the x-y plane facing +z: four vertices, two triangles.
const char* const square_vertices =
    "0 0 0  0 0 1  0 0\n"
    "1 0 0  0 0 1  1 0\n"
    "1 1 0  0 0 1  1 1\n"
    "0 1 0  0 0 1  0 1\n";
// Each vertex line holds a position, a normal and a uv, so a vertex has 8 numbers.
const char* const square_triangles = "0 1 2  0 2 3\n";

// The header carries the material numbers; " 4 2" appends the vertex and triangle counts.
std::string square_mesh(const char* header) {
  return std::string(header) + " 4 2\n" + square_vertices + square_triangles;
}

// The model cache and the message list are cleared at the start. The cache is cleared again before
// the temporary directories go.
class ModelTest : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    model_cache_clear();
    messages_clear();
  }
  void TearDown() override {
    model_cache_clear();
    TempDataDirs::TearDown();
  }
  // Writes a data file and makes the file layer list it.
  void put(const std::string& name, const std::string& text) {
    write_file(data + name, text);
    data_reset();
  }
};

// A file with no "JM" tag holds one mesh, given as "vertices triangles" and then the vertex lines.
// Shininess, env strength and specular are given defaults. positions[3] is the x of the second
// vertex (4), and uvs[3] is its v of 0 read as 1 − 0.
TEST_F(ModelTest, LegacyFileIsOneMeshWithDefaultMaterial) {
  put("legacy.jm", "2 0\n1 2 3  0 1 0  0.25 0.75\n4 5 6  0 1 0  1 0\n");
  Model* m = model_get("@legacy.jm");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->meshes.size(), 1u);
  const Mesh& mesh = m->meshes[0];
  EXPECT_EQ(mesh.vertex_count, 2);
  EXPECT_EQ(mesh.triangle_count, 0);
  EXPECT_EQ(mesh.bone_count, 0);
  EXPECT_FLOAT_EQ(mesh.shininess, 32);
  EXPECT_FLOAT_EQ(mesh.env_strength, 1);
  EXPECT_FLOAT_EQ(mesh.specular[1], 1);
  EXPECT_FALSE(m->shiny);
  EXPECT_FLOAT_EQ(mesh.positions[3], 4);
  EXPECT_FLOAT_EQ(mesh.uvs[0], 0.25f);
  EXPECT_FLOAT_EQ(mesh.uvs[1], 0.25f);  // 1 − 0.75: v is flipped as read
  EXPECT_FLOAT_EQ(mesh.uvs[3], 1);
}

TEST_F(ModelTest, VersionOneReadsEveryMeshWithItsMaterial) {
  // In "8 0.5 0.1 0.2 0.3", 0.1 0.2 0.3 is the specular and 0.5 the env strength. The first mesh
  // is not shiny, so its env strength reads back as 1. The second mesh has shininess -1, counts as
  // shiny, keeps its 0.3, and makes the whole model shiny.
  put("two.jm", "JM1\n" + square_mesh("8 0.5 0.1 0.2 0.3") + square_mesh("-1 0.3 1 0.5 0.25"));
  Model* m = model_get("@two.jm");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->meshes.size(), 2u);
  EXPECT_FLOAT_EQ(m->meshes[0].shininess, 8);
  EXPECT_FLOAT_EQ(m->meshes[0].env_strength, 1);  // only shiny meshes keep theirs
  EXPECT_FLOAT_EQ(m->meshes[0].specular[2], 0.3f);
  EXPECT_TRUE(mesh_shiny(m->meshes[1]));
  EXPECT_FLOAT_EQ(m->meshes[1].env_strength, 0.3f);
  EXPECT_TRUE(m->shiny);
  EXPECT_EQ(m->meshes[1].triangles, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(ModelTest, VersionTwoWeightsAreNormalisedAndZeroWeightsShared) {
  // "JM2" adds a bone count and a skeleton name, and each vertex line ends with one weight per
  // bone. Weights 2 1 1 sum to 4 and become 0.5 0.25 0.25, and 0 0.5 0 becomes 0 1 0. An all-zero
  // row is shared evenly as one third each.
  put("skin.jm",
      "JM2 3 rider\n"
      "16 1 1 1 1 3 1\n"
      "0 0 0  0 1 0  0 0  0 0 0\n"
      "1 0 0  0 1 0  1 0  2 1 1\n"
      "0 1 0  0 1 0  0 1  0 0.5 0\n"
      "0 1 2\n");
  Model* m = model_get("@skin.jm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->skeleton, "rider");
  const Mesh& mesh = m->meshes.at(0);
  EXPECT_EQ(mesh.bone_count, 3);
  const float expected[9] = {1.0f / 3, 1.0f / 3, 1.0f / 3, 0.5f, 0.25f, 0.25f, 0, 1, 0};
  ASSERT_EQ(mesh.weights.size(), 9u);
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(mesh.weights[i], expected[i]) << i;
}

// A mesh that stops early is dropped and so is everything after it; a model
// whose first mesh fails is no model.
TEST_F(ModelTest, EarlyStoppingMeshesAreDropped) {
  // In "index out of range", the first 54 characters are the first three 18-character vertex
  // lines, so the index 3 in "0 1 3" points past the last vertex. "weights missing" gives 9
  // numbers where 8 plus 2 weights are needed. "legacy short" promises 3 vertices and gives 1.
  struct Case {
    const char* what;
    std::string text;
    int meshes;  // -1: no model
  } cases[] = {
      {"second mesh short",
       "JM1\n" + square_mesh("8 1 1 1 1") + "8 1 1 1 1 4 2\n0 0 0 0 0 1 0 0\nbroken\n" +
           square_mesh("8 1 1 1 1"),
       1},
      {"index out of range",
       "JM1\n" + square_mesh("8 1 1 1 1") + "8 1 1 1 1 3 1\n" +
           std::string(square_vertices).substr(0, 54) + "0 1 3\n",
       1},
      {"weights missing", "JM2 2 s\n8 1 1 1 1 1 0\n0 0 0 0 1 0 0 0 1\n", -1},
      {"first mesh short", "JM1\n8 1 1 1 1 4 2\n0 0 0\n", -1},
      {"no mesh at all", "JM1\n", -1},
      {"negative count", "JM1\n8 1 1 1 1 -4 2\n", -1},
      {"legacy short", "3 1\n0 0 0 0 1 0 0 0\n", -1},
      {"empty file", "", -1},
  };
  for (const Case& c : cases) {
    // Each case gets its own file name, so the cache cannot return a model read for an earlier
    // case.
    std::string name = std::string("case") + std::to_string(&c - cases) + ".jm";
    put(name, c.text);
    Model* m = model_get(("@" + name).c_str());
    if (c.meshes < 0) {
      EXPECT_EQ(m, nullptr) << c.what;
    } else {
      ASSERT_NE(m, nullptr) << c.what;
      EXPECT_EQ(static_cast<int>(m->meshes.size()), c.meshes) << c.what;
    }
  }
  EXPECT_EQ(model_get("@missing.jm"), nullptr);
}

TEST_F(ModelTest, TangentsFollowTheTextureAcrossAndStayUnit) {
  put("square.jm", "JM1\n" + square_mesh("8 1 1 1 1"));
  Model* m = model_get("@square.jm");
  ASSERT_NE(m, nullptr);
  const Mesh& mesh = m->meshes[0];
  ASSERT_EQ(mesh.tangents.size(), 12u);
  for (int v = 0; v < 4; v++) {
    EXPECT_NEAR(mesh.tangents[v * 3], 1, 1e-6) << v;  // u grows along +x
    EXPECT_NEAR(mesh.tangents[v * 3 + 1], 0, 1e-6) << v;
    EXPECT_NEAR(mesh.tangents[v * 3 + 2], 0, 1e-6) << v;
  }
  // The radius equals the distance from the origin to the far corner (1,1,0).
  EXPECT_NEAR(model_radius(m), std::sqrt(2.0f), 1e-6);
}

// Levels are named base_lodN, with an optional "_" suffix and ".gz". Their switch distances 32, 64
// and 128 for N = 5, 6 and 7 double with each step. "basement_lod1" is not matched because the
// name must be the base name followed by "_lod". The listing still holds lod7, but model_get keeps
// only the two levels that load.
TEST_F(ModelTest, LevelsAreFoundAmongTheDataFilesSortedBySwitchDistance) {
  std::string square = "JM1\n" + square_mesh("8 1 1 1 1");
  put("bikes/base.jm", square);
  put("bikes/base_lod6.jm", square);
  put("bikes/base_lod5_far.jm", square);
  put("bikes/base_lod7.jm.gz", "not gzip data");  // listed, fails to load, skipped
  put("bikes/base_lodx.jm", square);              // no number: not a level
  put("bikes/basement_lod1.jm", square);          // another model's level

  std::vector<ModelLevelFile> files = model_level_files("@bikes/base.jm");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "@bikes/base_lod5_far.jm");
  EXPECT_FLOAT_EQ(files[0].switch_distance, 32);
  EXPECT_EQ(files[1].name, "@bikes/base_lod6.jm");
  EXPECT_FLOAT_EQ(files[1].switch_distance, 64);
  EXPECT_EQ(files[2].name, "@bikes/base_lod7.jm");  // ".gz" trimmed
  EXPECT_FLOAT_EQ(files[2].switch_distance, 128);

  Model* m = model_get("@bikes/base.jm");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->levels.size(), 2u);
  EXPECT_FLOAT_EQ(m->levels[0]->switch_distance, 32);
  EXPECT_FLOAT_EQ(m->levels[1]->switch_distance, 64);
  EXPECT_TRUE(m->levels[0]->levels.empty());
}

// Every case fits the rule distance × k ≥ switch_distance − w. For example, 16 × 2 reaches 32, and
// 0 reaches 32 − 50. A k of 0 never reaches a level, so distance 1000 stays on base.
TEST(ModelLevel, ChoiceWalksLevelsWhileTheirDistanceIsReached) {
  Model base, near_level, far_level;
  near_level.switch_distance = 32;
  far_level.switch_distance = 64;
  base.levels = {&near_level, &far_level};
  struct Case {
    float distance, k, w;
    const Model* expected;
  } cases[] = {
      {10, 1, 0, &base},       {31.9f, 1, 0, &base},   {32, 1, 0, &near_level},
      {63, 1, 0, &near_level}, {64, 1, 0, &far_level}, {16, 2, 0, &near_level},
      {0, 1, 32, &near_level},  // D − w = 0: always taken
      {0, 1, 50, &near_level},  // 64 − 50 > 0 at distance 0
      {14, 1, 50, &far_level},  // 64 − 50 reached
      {0, 8, 100, &far_level}, {1000, 0, 0, &base},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model_level(&base, c.distance, c.k, c.w), c.expected)
        << c.distance << " " << c.k << " " << c.w;
  // base.levels holds the addresses of the two local models and is emptied before they are
  // destroyed.
  base.levels.clear();
}

// model_get stamps the model with the global model_generation of the call. A lookup whose case
// differs still returns the cached model, warns once, and restamps it, here to 4. Gate, stamped 4,
// outlives a sweep at 3.
TEST_F(ModelTest, CacheReturnsOneModelAndWarnsOnCaseMismatch) {
  put("Gate.jm", "JM1\n" + square_mesh("8 1 1 1 1"));
  model_generation = 3;
  Model* m = model_get("@Gate.jm");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->generation, 3);
  EXPECT_EQ(model_get("@Gate.jm"), m);
  EXPECT_EQ(messages_visible(), 0);

  model_generation = 4;
  EXPECT_EQ(model_get("@gate.jm"), m);
  EXPECT_STREQ(message_recent(0), "Warning: case mismatch on '@gate.jm'");
  EXPECT_EQ(m->generation, 4);

  // A sweep frees what was not asked for since; the rest stays.
  put("old.jm", "JM1\n" + square_mesh("8 1 1 1 1"));
  model_generation = 2;
  ASSERT_NE(model_get("@old.jm"), nullptr);
  model_cache_sweep(3);
  EXPECT_EQ(model_get("@Gate.jm"), m);
  // Leaves the shared global at 1 for the tests that follow.
  model_generation = 1;
}

TEST_F(ModelTest, PovExportWritesOneMesh2) {
  // The file's uvs "0 1", "1 1" and "0 0" appear in the export as <0,0>, <1,0> and <0,1>, since v
  // was flipped when the file was read. Every number prints with six decimals, and each list
  // separates its items with commas, with none after the last.
  put("tri.jm", "JM1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 1\n1 0 0 0 0 1 1 1\n0 2 0 0 0 1 0 0\n0 1 2\n");
  Model* m = model_get("@tri.jm");
  ASSERT_NE(m, nullptr);
  std::string path = root + "/tri.pov";
  DataFile* out = data_open(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  model_export_pov(m, out);
  data_close(out);
  EXPECT_EQ(read_file(path),
            "mesh2 {\n"
            "\tvertex_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000,0.000000>,\n"
            "\t\t<1.000000,0.000000,0.000000>,\n"
            "\t\t<0.000000,2.000000,0.000000>\n\t}\n"
            "\tnormal_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000,1.000000>,\n"
            "\t\t<0.000000,0.000000,1.000000>,\n"
            "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
            "\tuv_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000>,\n"
            "\t\t<1.000000,0.000000>,\n"
            "\t\t<0.000000,1.000000>\n\t}\n"
            "\tface_indices {\n\t\t1\n"
            "\t\t<0,1,2>\n\t}\n"
            "}\n");
}

}  // namespace
