// Collision shape files: parsing, bounding radius, the cache and private copies.
#include "files/shape.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

class ShapeTest : public TempDataDirs {
 protected:
  // The shape cache is cleared on both sides of each test, so no shape loaded in one test is found
  // in another.
  void SetUp() override {
    TempDataDirs::SetUp();
    shape_cache_clear();
  }
  void TearDown() override {
    shape_cache_clear();
    TempDataDirs::TearDown();
  }
  // Files go to the data directory and are loaded by "@" plus their name.
  void put(const std::string& name, const std::string& text) { write_file(data + name, text); }
};

struct ShapeCase {
  const char* what;
  const char* text;
  bool loads;
  size_t spheres;
  float bounding_radius;
};

// A file is a count, then seven numbers per sphere; the bounding radius is the largest distance
// from the origin plus radius, so "3 4 0" with radius 1 gives 5 + 1 = 6. Anything short or
// malformed yields nullptr, never a partial shape.
TEST_F(ShapeTest, FilesParseOrFailAsAWhole) {
  const ShapeCase cases[] = {
      {"no spheres", "0", true, 0, 0},
      {"one sphere reaching 6 feet", "1\n3 4 0 1 0.8 1000 20\n", true, 1, 6},
      {"numbers split over lines", "2 0\n0\n0 0.5\n1 2 3\n0 -2 0 1 1 1 1", true, 2, 3},
      {"largest reach wins, not the last", "2 0 0 5 1 1 1 1 0 0 1 1 1 1 1", true, 2, 6},
      {"3 announced, 20 numbers", "3 1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6", false, 0, 0},
      {"negative count", "-1", false, 0, 0},
      {"huge count with one sphere", "2147483647 1 2 3 4 5 6 7", false, 0, 0},
      {"empty file", "", false, 0, 0},
      {"count is not a number", "x 1 2 3", false, 0, 0},
      {"a word in a sphere", "1 1 2 3 radius 5 6 7", false, 0, 0},
  };
  int n = 0;
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "case" + std::to_string(n++) + ".shp";
    put(name, c.text);
    const CollisionShape* s = shape_load(("@" + name).c_str());
    ASSERT_EQ(s != nullptr, c.loads);
    if (!s) continue;
    EXPECT_EQ(s->name, "@" + name);
    // A loaded shape is the cached one itself, so its cached pointer is null; only instances point
    // back to it.
    EXPECT_EQ(s->cached, nullptr);
    EXPECT_EQ(s->spheres.size(), c.spheres);
    EXPECT_FLOAT_EQ(s->bounding_radius, c.bounding_radius);
  }
}

// The seven numbers are, in order, x, y, z, radius, friction, stiffness and damping.
TEST_F(ShapeTest, SphereFieldsKeepFileOrder) {
  put("one.shp", "1  1.5 -2 3  0.25 0.9 5000 40");
  const CollisionShape* s = shape_load("@one.shp");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->spheres.size(), 1u);
  const ShapeSphere& p = s->spheres[0];
  EXPECT_FLOAT_EQ(p.x, 1.5f);
  EXPECT_FLOAT_EQ(p.y, -2);
  EXPECT_FLOAT_EQ(p.z, 3);
  EXPECT_FLOAT_EQ(p.radius, 0.25f);
  EXPECT_FLOAT_EQ(p.friction, 0.9f);
  EXPECT_FLOAT_EQ(p.stiffness, 5000);
  EXPECT_FLOAT_EQ(p.damping, 40);
}

TEST_F(ShapeTest, MissingFileGivesNone) {
  EXPECT_EQ(shape_load("@absent.shp"), nullptr);
  EXPECT_EQ(shape_instance("@absent.shp"), nullptr);
}

// shape_load answers from the cache by name, while each shape_instance returns a new copy whose
// spheres are its own.
TEST_F(ShapeTest, FileIsReadOnceAndCopiesAreDistinct) {
  put("gate.shp", "1 0 1 0 2 1 100 1");
  const CollisionShape* first = shape_load("@gate.shp");
  ASSERT_NE(first, nullptr);
  // A changed file is not read again: the cache answers.
  put("gate.shp", "2 0 0 0 1 1 1 1 0 0 0 1 1 1 1");
  EXPECT_EQ(shape_load("@gate.shp"), first);
  EXPECT_EQ(first->spheres.size(), 1u);

  CollisionShape* a = shape_instance("@gate.shp");
  CollisionShape* b = shape_instance("@gate.shp");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a, first);
  EXPECT_EQ(a->cached, first);
  EXPECT_EQ(b->cached, first);
  EXPECT_EQ(a->name, "@gate.shp");
  // The copy keeps the cached bounding radius: 1 from the origin plus radius 2 gives 3.
  EXPECT_FLOAT_EQ(a->bounding_radius, 3);
  ASSERT_EQ(a->spheres.size(), 1u);
  // Moving a copy's spheres leaves the cache and the other copy alone.
  a->spheres[0].y = 50;
  EXPECT_FLOAT_EQ(first->spheres[0].y, 1);
  EXPECT_FLOAT_EQ(b->spheres[0].y, 1);
  shape_free(a);
  shape_free(b);
  // shape_free accepts nullptr.
  shape_free(nullptr);
}

// A failed load is not cached, so the corrected file is read on the next call.
TEST_F(ShapeTest, FailedFileIsTriedAgain) {
  put("later.shp", "3 1 2 3");
  EXPECT_EQ(shape_load("@later.shp"), nullptr);
  put("later.shp", "1 0 0 0 1 1 1 1");
  const CollisionShape* s = shape_load("@later.shp");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->spheres.size(), 1u);
}

// Names are compared case-sensitively, so the two files give two distinct shapes.
TEST_F(ShapeTest, NamesCompareExactly) {
  put("box.shp", "0");
  put("BOX.shp", "1 0 0 0 4 1 1 1");
  const CollisionShape* lower = shape_load("@box.shp");
  const CollisionShape* upper = shape_load("@BOX.shp");
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(lower, upper);
  EXPECT_FLOAT_EQ(upper->bounding_radius, 4);
}

}  // namespace
