// Bike catalogue tests: the records and their torque curves, lookup and
// substitution, model and plate-colour names, creating bikes, and the
// generated collision shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_files.h"
#include "files/shape.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

// Looks up a record by its exact name. When the name is absent it records a non-fatal failure and
// returns the first record, so the caller can keep reading fields instead of dereferencing null.
const BikeInfo& info(const char* name) {
  const BikeInfo* b = bike_info_find(name);
  EXPECT_NE(b, nullptr) << name;
  return b ? *b : *bike_info_at(0);
}

// Compares three consecutive floats, such as a position stored as float[3], against x, y and z.
void expect_vec3(const float* got, float x, float y, float z) {
  EXPECT_FLOAT_EQ(got[0], x);
  EXPECT_FLOAT_EQ(got[1], y);
  EXPECT_FLOAT_EQ(got[2], z);
}

// The ASSERT on the length only returns from this helper, not from the calling test. Each mismatch
// then reports its index, so one bad curve entry is easy to find among the torque_points entries.
void expect_curve(const float* got, const std::vector<float>& want) {
  ASSERT_EQ(want.size(), static_cast<size_t>(torque_points));
  for (int i = 0; i < torque_points; i++) EXPECT_FLOAT_EQ(got[i], want[i]) << "entry " << i;
}

// ---- Records ----

TEST(Catalogue, NamesInCatalogueOrder) {
  // Every record in index order. The loop checks both directions: the name at index i, and that an
  // exact find of that name returns the same pointer.
  const char* names[] = {
      "crf450(2011)", "kx450f(2011)", "rmz450(2011)", "yz450f(2011)",    "450sxf(2011)",
      "350sxf(2011)", "250sx(2012)",  "cr250(2007)",  "kx250(2006)",     "rm250(2008)",
      "yz250(2012)",  "crf250(2009)", "kx250f(2009)", "rmz250(2009)",    "yz250f(2009)",
      "crf250(2008)", "kx250f(2008)", "rmz250(2008)", "yz250f(2008)",    "cr125",
      "kx125",        "rm125",        "yz125",        "125sx",           "crf250(2007)",
      "kx250f(2007)", "rmz250(2007)", "yz250f(2007)", "yz250f_se(2006)", "rs50cr",
      "rs50kx",       "rs50rm",       "rs50yz"};
  // The count and the loop bound are both fixed at 33, so adding a record means updating this
  // list, the count and the per-class tallies further down.
  ASSERT_EQ(bike_info_count(), 33);
  for (int i = 0; i < 33; i++) {
    ASSERT_NE(bike_info_at(i), nullptr);
    EXPECT_STREQ(bike_info_at(i)->name, names[i]);
    EXPECT_EQ(bike_info_find(names[i]), bike_info_at(i));
  }
  // Indices outside 0..32 on either side give null rather than a neighbouring record.
  EXPECT_EQ(bike_info_at(-1), nullptr);
  EXPECT_EQ(bike_info_at(33), nullptr);
}

// Only byte-for-byte matches are found. A case change, a trailing space, a legacy name, an empty
// name and null all give null.
TEST(Catalogue, FindIsExact) {
  EXPECT_EQ(bike_info_find("CR125"), nullptr);
  EXPECT_EQ(bike_info_find("cr125 "), nullptr);
  EXPECT_EQ(bike_info_find("crf250"), nullptr);  // a legacy name, not an entry
  EXPECT_EQ(bike_info_find(""), nullptr);
  EXPECT_EQ(bike_info_find(nullptr), nullptr);
}

// The expected values of one record. Rows whose sixth gear entry is -1 expect exactly -1 in the
// record's sixth slot.
struct BikeRow {
  const char* name;
  const char* engine_class;
  const char* part_base;
  const char* texture;
  float primary_ratio, countershaft, rear;
  float gears[6];
};

// Checks a sample of 12 of the 33 records. rs50kx shows that a 50 reuses the kx125 part files and
// texture. yz250f_se(2006) shares the yz250f part base but keeps its own texture.
TEST(Catalogue, PerBikeValues) {
  const BikeRow rows[] = {
      {"crf450(2011)",
       "450f",
       "crf450",
       "@crf450.png",
       2.73913f,
       13,
       48,
       {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1}},
      {"350sxf(2011)",
       "450f",
       "350sxf",
       "@350sxf.png",
       3.04167f,
       14,
       50,
       {2, 1.625f, 1.33333f, 1.14286f, 0.954545f, -1}},
      {"kx250(2006)",
       "250",
       "kx250",
       "@kx250.png",
       3,
       13,
       51,
       {1.8f, 1.4375f, 1.17647f, 1, 0.869565f, -1}},
      {"yz250(2012)",
       "250",
       "yz250",
       "@yz250.png",
       3,
       14,
       50,
       {1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f, -1}},
      {"rmz250(2009)",
       "250f",
       "rmz250",
       "@rmz250.png",
       3.21053f,
       13,
       48,
       {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}},
      {"kx250f(2008)",
       "250f",
       "kx250f",
       "@kx250f.png",
       3.35f,
       13,
       48,
       {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1}},
      {"cr125",
       "125",
       "cr125",
       "@cr125.png",
       3.15f,
       13,
       52,
       {2.35714f, 1.86667f, 1.57895f, 1.29412f, 1.13333f, -1}},
      {"rm125",
       "125",
       "rm125",
       "@rm125.png",
       3.36842f,
       12,
       50,
       {2.07143f, 1.6875f, 1.44444f, 1.2f, 1.05263f, 0.95f}},
      {"125sx",
       "125",
       "125sx",
       "@125sx.png",
       3.04348f,
       13,
       50,
       {2.46154f, 2, 1.64706f, 1.4f, 1.21053f, 1.09091f}},
      {"crf250(2007)",
       "250f",
       "crf250",
       "@crf250.png",
       3.16667f,
       13,
       51,
       {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}},
      {"yz250f_se(2006)",
       "250f",
       "yz250f",
       "@yz250f_se.png",
       3.35294f,
       13,
       48,
       {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}},
      {"rs50kx",
       "50",
       "kx125",
       "@kx125.png",
       3.71429f,
       12,
       55,
       {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f}},
  };
  // SCOPED_TRACE tags every failure inside the loop with the row's bike name.
  for (const BikeRow& r : rows) {
    SCOPED_TRACE(r.name);
    const BikeInfo& b = info(r.name);
    EXPECT_STREQ(b.engine_class, r.engine_class);
    EXPECT_STREQ(b.part_base, r.part_base);
    EXPECT_STREQ(b.texture, r.texture);
    EXPECT_FLOAT_EQ(b.primary_ratio, r.primary_ratio);
    EXPECT_FLOAT_EQ(b.countershaft_teeth, r.countershaft);
    EXPECT_FLOAT_EQ(b.rear_sprocket_teeth, r.rear);
    // gears has six entries, so this loop relies on gear_count not exceeding 6.
    for (int g = 0; g < gear_count; g++) EXPECT_FLOAT_EQ(b.gear_ratio[g], r.gears[g]) << g;
  }
}

// The values that every record of one engine class shares, apart from the exceptions handled in
// the test below.
struct ClassRow {
  const char* engine_class;
  float frame_mass, fork_mass, swingarm_mass;
  float fork_spring_min, fork_spring_max, fork_rebound;
  float shock_spring_min, shock_spring_max, shock_rebound;
  float engine_inertia, shift_down, shift_up, max_rpm, rider_mass;
  float driveline_stiffness, driveline_damping;
};

// Each record must carry its class row's values. There are two exceptions. 350sxf(2011) has the
// 250 class's engine inertia, 0.00683594, instead of the 450f's. rm125 and rs50rm have a max_rpm
// of 13750 instead of 12750. The 50 class also differs from the others in its driveline: 1200 and
// 1 against 7500 and 0.75.
TEST(Catalogue, ClassValuesWithTheirTwoExceptions) {
  const ClassRow classes[] = {
      {"450f", 4.735f, 0.703125f, 0.5025f, 376.303f, 913.878f, 32, 2486.29f, 5174.16f, 650,
       0.0088501f, 6000, 10500, 12000, 5.46875f, 7500, 0.75f},
      {"250", 4.36562f, 0.75375f, 0.589375f, 322.545f, 860.12f, 30, 2083.1f, 4770.98f, 600,
       0.00683594f, 6000, 9000, 10500, 5.46875f, 7500, 0.75f},
      {"250f", 4.24f, 0.703125f, 0.504375f, 335.984f, 873.56f, 30, 2217.5f, 4905.37f, 600,
       0.00488281f, 8000, 12500, 13250, 4.6875f, 7500, 0.75f},
      {"125", 3.65375f, 0.739688f, 0.541875f, 322.545f, 860.12f, 30, 1814.32f, 4502.19f, 600,
       0.00488281f, 9400, 12000, 12750, 4.6875f, 7500, 0.75f},
      {"50", 3.34125f, 0.739688f, 0.541875f, 309.106f, 846.681f, 30, 1814.32f, 4502.19f, 600,
       0.00119358f, 9400, 12000, 12750, 4.6875f, 1200, 1},
  };
  // Tallies the records of each class by the matched row's index, which is c - classes, 0 to 4.
  int per_class[5] = {};
  for (int i = 0; i < bike_info_count(); i++) {
    const BikeInfo& b = *bike_info_at(i);
    SCOPED_TRACE(b.name);
    const ClassRow* c = nullptr;
    // The class names in the table are distinct, so at most one row matches.
    for (const ClassRow& row : classes)
      if (strcmp(row.engine_class, b.engine_class) == 0) c = &row;
    // A record whose class is not one of the five rows stops this record's checks.
    ASSERT_NE(c, nullptr) << b.engine_class;
    per_class[c - classes]++;
    // This is the only record whose inertia departs from its class.
    float inertia = strcmp(b.name, "350sxf(2011)") == 0 ? 0.00683594f : c->engine_inertia;
    bool revs_further = strcmp(b.name, "rm125") == 0 || strcmp(b.name, "rs50rm") == 0;
    EXPECT_FLOAT_EQ(b.frame_mass, c->frame_mass);
    EXPECT_FLOAT_EQ(b.fork_mass, c->fork_mass);
    EXPECT_FLOAT_EQ(b.swingarm_mass, c->swingarm_mass);
    EXPECT_FLOAT_EQ(b.fork_spring_min, c->fork_spring_min);
    EXPECT_FLOAT_EQ(b.fork_spring_max, c->fork_spring_max);
    EXPECT_FLOAT_EQ(b.fork_rebound_damping, c->fork_rebound);
    EXPECT_FLOAT_EQ(b.shock_spring_min, c->shock_spring_min);
    EXPECT_FLOAT_EQ(b.shock_spring_max, c->shock_spring_max);
    EXPECT_FLOAT_EQ(b.shock_rebound_damping, c->shock_rebound);
    EXPECT_FLOAT_EQ(b.engine_inertia, inertia);
    EXPECT_FLOAT_EQ(b.shift_down_rpm, c->shift_down);
    EXPECT_FLOAT_EQ(b.shift_up_rpm, c->shift_up);
    // rs50rm is a 50 but revs to 13750 like rm125. The open-curve test below has to allow for
    // this.
    EXPECT_FLOAT_EQ(b.max_rpm, revs_further ? 13750 : c->max_rpm);
    EXPECT_FLOAT_EQ(b.rider_mass, c->rider_mass);
    EXPECT_FLOAT_EQ(b.driveline_stiffness, c->driveline_stiffness);
    EXPECT_FLOAT_EQ(b.driveline_damping, c->driveline_damping);
  }
  // The five counts, 6 + 5 + 13 + 5 + 4, add up to all 33 records, so no record escapes the class
  // table.
  EXPECT_EQ(per_class[0], 6);   // 450f
  EXPECT_EQ(per_class[1], 5);   // 250
  EXPECT_EQ(per_class[2], 13);  // 250f
  EXPECT_EQ(per_class[3], 5);   // 125
  EXPECT_EQ(per_class[4], 4);   // 50
}

// Wheel, frame, suspension and rider geometry are identical on all 33 records. That is why the
// shape test at the end can use record 0 alone.
TEST(Catalogue, CommonGeometryAndRiderOnEveryRecord) {
  for (int i = 0; i < bike_info_count(); i++) {
    const BikeInfo& b = *bike_info_at(i);
    SCOPED_TRACE(b.name);
    expect_vec3(b.front_wheel_pos, 0, 1.09f, 1.11f);
    EXPECT_FLOAT_EQ(b.front_ring_radius, 0.833333f);
    EXPECT_FLOAT_EQ(b.front_ring_ball_radius, 0.333333f);
    EXPECT_FLOAT_EQ(b.front_ring_mass, 0.40625f);
    EXPECT_FLOAT_EQ(b.front_hub_radius, 0.5f);
    EXPECT_FLOAT_EQ(b.front_hub_mass, 0.15625f);
    expect_vec3(b.rear_wheel_pos, 0, 1.04f, 6);
    EXPECT_FLOAT_EQ(b.rear_ring_radius, 0.75f);
    EXPECT_FLOAT_EQ(b.rear_ring_ball_radius, 0.333333f);
    EXPECT_FLOAT_EQ(b.rear_ring_mass, 0.46875f);
    EXPECT_FLOAT_EQ(b.rear_hub_radius, 0.5f);
    EXPECT_FLOAT_EQ(b.rear_hub_mass, 0.3125f);
    expect_vec3(b.frame_pos, 0, 1.98f, 3.6f);
    expect_vec3(b.frame_size, 0.833333f, 1.666667f, 1.666667f);
    expect_vec3(b.fork_upper_pos, 0, 2.9f, 2.16f);
    expect_vec3(b.swingarm_pos, 0, 1.34f, 4.99f);
    expect_vec3(b.swingarm_pivot, 0, 1.58f, 4.17f);
    expect_vec3(b.fork_lower_pos, 0, 1.77f, 1.59f);
    EXPECT_FLOAT_EQ(b.fork_tube_spacing, 0.833333f);
    EXPECT_FLOAT_EQ(b.fork_length, 3);
    EXPECT_FLOAT_EQ(b.fork_preload_min, 0);
    EXPECT_FLOAT_EQ(b.fork_preload_max, 0.083333f);
    EXPECT_FLOAT_EQ(b.fork_air_gap_min_oil, 0.416667f);
    EXPECT_FLOAT_EQ(b.fork_air_gap_max_oil, 0.25f);
    EXPECT_FLOAT_EQ(b.fork_compression_damping, 60);
    EXPECT_FLOAT_EQ(b.fork_travel, 1);
    EXPECT_FLOAT_EQ(b.shock_preload_min, 0);
    EXPECT_FLOAT_EQ(b.shock_preload_max, 0.0275f);
    EXPECT_FLOAT_EQ(b.shock_compression_damping, 800);
    EXPECT_FLOAT_EQ(b.swingarm_travel, 0.55f);
    EXPECT_FLOAT_EQ(b.shock_ratio_top, 0.615385f);
    EXPECT_FLOAT_EQ(b.shock_ratio_bottom, 0.615385f);
    expect_vec3(b.rider_body_pos, 0, 4.5f, 4.12f);

    // Rider joints come in left/right pairs that differ only in the sign of x. The head lies on x
    // = 0.
    expect_vec3(b.head, 0, 0.808383f, -0.943369f);
    expect_vec3(b.shoulder[0], -0.556f, 0.580375f, -0.654514f);
    expect_vec3(b.shoulder[1], 0.556f, 0.580375f, -0.654514f);
    expect_vec3(b.hip[0], -0.269f, -0.570887f, 0.670607f);
    expect_vec3(b.hip[1], 0.269f, -0.570887f, 0.670607f);
    expect_vec3(b.grip[0], -1.097f, 1.145f, 0.753f);
    expect_vec3(b.grip[1], 1.097f, 1.145f, 0.753f);
    expect_vec3(b.peg[0], -0.6f, -0.557f, 0.584f);
    expect_vec3(b.peg[1], 0.6f, -0.557f, 0.584f);
    EXPECT_FLOAT_EQ(b.upper_arm, 0.9f);
    EXPECT_FLOAT_EQ(b.forearm, 1.15f);
    EXPECT_FLOAT_EQ(b.thigh, 1.328f);
    EXPECT_FLOAT_EQ(b.shin, 1.701f);
  }
}

// ---- Torque curves ----

TEST(Catalogue, ClosedThrottleCurvesPerEngineFamily) {
  // Closed-throttle curves come in three families. From index 4 on, the fifty curve is exactly
  // half the two-stroke one: -1 becomes -0.5, -3.33 becomes -1.665, and -23 becomes -11.5. From
  // index 22 (-10) on, the two-stroke curve equals the four-stroke curve, which falls by 1 every
  // two entries.
  const std::vector<float> four_stroke = {
      2,   2,   1,   0,   -1,  -1,  -2,  -2,  -3,  -3,  -4,  -4,  -5,  -5,  -6,  -6,  -7,
      -7,  -8,  -8,  -9,  -9,  -10, -10, -11, -11, -12, -12, -13, -13, -14, -14, -15, -15,
      -16, -16, -17, -17, -18, -18, -19, -19, -20, -20, -21, -21, -22, -22, -23, -23};
  const std::vector<float> two_stroke = {
      2,   2,      1,      0,   -1,  -1.2f, -1.4f, -1.6f, -1.8f, -2,  -2.25f, -2.5f, -2.75f,
      -3,  -3.33f, -3.67f, -4,  -5,  -6,    -7,    -8,    -9,    -10, -10,    -11,   -11,
      -12, -12,    -13,    -13, -14, -14,   -15,   -15,   -16,   -16, -17,    -17,   -18,
      -18, -19,    -19,    -20, -20, -21,   -21,   -22,   -22,   -23, -23};
  const std::vector<float> fifty = {
      2,       2,      1,       0,     -0.5f,   -0.6f,   -0.7f, -0.8f, -0.9f,  -1,
      -1.125f, -1.25f, -1.375f, -1.5f, -1.665f, -1.835f, -2,    -2.5f, -3,     -3.5f,
      -4,      -4.5f,  -5,      -5,    -5.5f,   -5.5f,   -6,    -6,    -6.5f,  -6.5f,
      -7,      -7,     -7.5f,   -7.5f, -8,      -8,      -8.5f, -8.5f, -9,     -9,
      -9.5f,   -9.5f,  -10,     -10,   -10.5f,  -10.5f,  -11,   -11,   -11.5f, -11.5f};
  // The final else takes every class other than the four named ones. The class test above shows
  // that this is only "50".
  for (int i = 0; i < bike_info_count(); i++) {
    const BikeInfo& b = *bike_info_at(i);
    SCOPED_TRACE(b.name);
    std::string c = b.engine_class;
    if (c == "450f" || c == "250f")
      expect_curve(b.closed_torque, four_stroke);
    else if (c == "250" || c == "125")
      expect_curve(b.closed_torque, two_stroke);
    else
      expect_curve(b.closed_torque, fifty);
  }
}

// Appends entries from first, falling by step every run entries, up to 50.
std::vector<float> with_tail(std::vector<float> head, float first, float step, int run) {
  // Appends until the vector holds torque_points entries. k / run is integer division, so with run
  // 2 each value appears twice. For example, the yz125 head has 28 entries, so 22 are appended:
  // -1, -1, -2, -2, and so on up to k = 21, giving -1 - 10 = -11. A head that already has 50 or
  // more entries is returned unchanged, not cut.
  for (int k = 0; head.size() < static_cast<size_t>(torque_points); k++)
    head.push_back(first - step * static_cast<float>(k / run));
  return head;
}

// The eight curves given entry by entry, each a head extended by with_tail. The crf450 head has 25
// entries, so k runs from 0 to 24 with step 1, and the tail runs from -10 to -34.
TEST(Catalogue, OpenThrottleCurvesGivenInFull) {
  struct Case {
    std::vector<const char*> bikes;
    std::vector<float> curve;
  };
  const Case cases[] = {
      {{"crf450(2011)"},
       with_tail(
           {5,     5,  5,     5,     5,     8,     11,    14.1f, 22.2f, 22.5f, 28.1f, 32.7f, 33.5f,
            34.6f, 34, 33.2f, 32.2f, 31.1f, 29.3f, 27.3f, 26.2f, 24.7f, 22,    20,    0},
           -10, 1, 1)},
      {{"yz250f(2009)"},
       with_tail({5,      5,      5,      5,      5,      6.4f,   7.9f,   9.4f,   10.8f,  12.3f,
                  13.83f, 15.13f, 16.52f, 18.15f, 19.3f,  19.83f, 20,     20.07f, 19.92f, 19.61f,
                  19.2f,  18.72f, 18.06f, 17.17f, 16.99f, 16.31f, 15.48f, 14.44f, 0},
                 -13.5f, 0.5f, 1)},
      {{"yz250(2012)"},
       with_tail({5,        5,        5,        5,        7.5f,     12.5f,    18.2073f, 19.6579f,
                  21.1398f, 21.1252f, 24.2648f, 26.8335f, 27.2235f, 28.4422f, 29.4869f, 29.902f,
                  29.0836f, 28.0525f, 25.3852f, 18.41f,   14.2332f, 0},
                 -10, 0.5f, 1)},
      {{"yz125"},
       with_tail({5,        5,        5,        5,        5,        6,        7.1f,
                  8.2f,     9.3f,     10.4f,    11.5546f, 10.7907f, 10.5042f, 12.1203f,
                  13.1303f, 13.6555f, 13.7868f, 14.2734f, 14.881f,  15.3693f, 15.8614f,
                  15.7063f, 15.6608f, 15.1626f, 13.6555f, 5.042f,   0,        0},
                 -1, 1, 2)},
      {{"rs50cr", "rs50kx", "rs50rm", "rs50yz"},
       with_tail(
           {1,       1,       1,       1,       1,       1,       1,      1,       1,       1,
            1.1008f, 1.9099f, 1.7507f, 2.02f,   2.1008f, 2.3109f, 2.823f, 3.5838f, 4.1433f, 4.3123f,
            3.729f,  3.6014f, 3.772f,  3.5623f, 2.6698f, 1.6807f, 0.808f, 0},
           -0.5f, 0.5f, 2)},
  };
  // The tails as written out: crf450 ends at -34, yz250f(2009) and yz250 at
  // -23.5, yz125 at -11, the rs50 bikes at -5.5.
  EXPECT_FLOAT_EQ(cases[0].curve[49], -34);
  // yz250f(2009) has 29 head entries and reaches -13.5 - 0.5 * 20. yz250 has 22 and reaches -10 -
  // 0.5 * 27. Both end at -23.5.
  EXPECT_FLOAT_EQ(cases[1].curve[49], -23.5f);
  EXPECT_FLOAT_EQ(cases[2].curve[49], -23.5f);
  EXPECT_FLOAT_EQ(cases[3].curve[49], -11);
  EXPECT_FLOAT_EQ(cases[4].curve[49], -5.5f);
  // Every bike listed in a case must carry that case's curve. The four rs50 bikes therefore share
  // one curve.
  for (const Case& c : cases)
    for (const char* name : c.bikes) {
      SCOPED_TRACE(name);
      expect_curve(info(name).open_torque, c.curve);
    }
}

// Compares whole curves byte for byte. The three rs50 duplicates and the yz250f_se(2006) duplicate
// account for 33 - 4 = 29. So a count of 29 also proves that no other records share a curve.
TEST(Catalogue, TwentyNineDistinctOpenCurvesWithTheirSharing) {
  std::vector<const BikeInfo*> distinct;
  for (int i = 0; i < bike_info_count(); i++) {
    const BikeInfo* b = bike_info_at(i);
    bool seen = false;
    for (const BikeInfo* d : distinct)
      seen = seen || memcmp(d->open_torque, b->open_torque, sizeof b->open_torque) == 0;
    if (!seen) distinct.push_back(b);
  }
  EXPECT_EQ(distinct.size(), 29u);
  // sizeof on BikeInfo::open_torque is an unevaluated operand, so it needs no object.
  auto same = [](const char* a, const char* b) {
    return memcmp(info(a).open_torque, info(b).open_torque, sizeof(BikeInfo::open_torque)) == 0;
  };
  EXPECT_TRUE(same("yz250f(2007)", "yz250f_se(2006)"));
  EXPECT_TRUE(same("rs50cr", "rs50yz"));
  EXPECT_FALSE(same("yz250f(2007)", "yz250f(2008)"));
}

// Peak torque (ft·lbf) and the engine speed of the peak (rpm) a believable
// curve of the class has.
struct PeakRange {
  // Bounds on the height of a class's peak torque and on the rpm where it occurs.
  const char* engine_class;
  float torque_min, torque_max, rpm_min, rpm_max;
};
// A curve index times 500 gives its rpm. The crf450 peak of 34.6 at index 13 is therefore 6500
// rpm, inside the 450f bounds of 25 to 37 and 6000 to 9500.
const PeakRange peak_ranges[] = {
    {"450f", 25, 37, 6000, 9500}, {"250", 26, 32, 6500, 8500},  {"250f", 17, 22, 8000, 11000},
    {"125", 12, 17, 9000, 11500}, {"50", 3.5f, 5, 8500, 10500},
};

// The curves measured on the dyno keep their wrinkles; the generated ones are
// smooth as well.
bool curve_given_in_full(const char* name) {
  // The same eight names as the cases of OpenThrottleCurvesGivenInFull. Only these skip the
  // strict-monotonicity checks below.
  for (const char* n : {"crf450(2011)", "yz250f(2009)", "yz250(2012)", "yz125", "rs50cr", "rs50kx",
                        "rs50rm", "rs50yz"})
    if (strcmp(n, name) == 0) return true;
  return false;
}

// Checks each open-throttle curve for the idle plateau, peak bounds, the first zero against the
// rev scale, and a falling negative tail. The checks run in this order because each step uses
// indices found by the one before.
TEST(Catalogue, EveryOpenCurveHasTheShapeOfAnEngine) {
  for (int i = 0; i < bike_info_count(); i++) {
    const BikeInfo& b = *bike_info_at(i);
    SCOPED_TRACE(b.name);
    const float* t = b.open_torque;
    // The 50s idle at 1, matching the ten leading 1s of the rs50 curve. Every other class idles at
    // 5.
    float idle = strcmp(b.engine_class, "50") == 0 ? 1 : 5;
    bool given = curve_given_in_full(b.name);

    // An idle plateau: five equal entries (the yz250's dyno run leaves it at
    // the fifth entry already).
    for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(t[j], idle) << j;
    // Only generated curves must hold idle at index 4. The yz250 dyno curve already reads 7.5
    // there.
    if (!given) {
      EXPECT_FLOAT_EQ(t[4], idle);
    }
    // Every curve, including yz250, is at least at idle by index 4.
    EXPECT_GE(t[4], idle);

    // The peak within the class's believable range.
    int peak = static_cast<int>(std::max_element(t, t + torque_points) - t);
    const PeakRange* range = nullptr;
    for (const PeakRange& r : peak_ranges)
      if (strcmp(r.engine_class, b.engine_class) == 0) range = &r;
    ASSERT_NE(range, nullptr);
    EXPECT_GE(t[peak], range->torque_min);
    EXPECT_LE(t[peak], range->torque_max);
    EXPECT_GE(peak * 500, range->rpm_min);
    EXPECT_LE(peak * 500, range->rpm_max);

    // Positive up to the first zero, which lies one or two entries above the
    // top of the rev scale. The rs50rm shares the "50" curve but its scale
    // reaches 13750 rpm, past that curve's zero at 13500.
    int zero = 0;
    while (zero < torque_points && t[zero] > 0) zero++;
    // Keeping zero below 48 guarantees that t[zero + 1] and t[negative], which may be t[zero + 2],
    // are inside the array.
    ASSERT_LT(zero, torque_points - 2);
    EXPECT_FLOAT_EQ(t[zero], 0);
    // For example, the crf450 zero is at index 24, 12000 rpm, against a max_rpm of 12000. The
    // yz250f(2009) zero is at index 28, 14000, within 1000 of its 13250. The rs50 zero at index
    // 27, 13500, fits 12750 but would fail rs50rm's 13750, hence the override.
    float scale_top = strcmp(b.name, "rs50rm") == 0 ? 12750 : b.max_rpm;
    EXPECT_GE(zero * 500, scale_top);
    EXPECT_LE(zero * 500, scale_top + 1000);

    // Beyond: at most one more zero, then negative and falling steadily.
    int negative = t[zero + 1] == 0 ? zero + 2 : zero + 1;
    for (int j = negative; j < torque_points; j++) EXPECT_LT(t[j], 0) << j;
    // Non-increasing after the zero, which allows the repeated pairs that with_tail writes for run
    // 2.
    for (int j = zero + 1; j < torque_points; j++) EXPECT_LE(t[j], t[j - 1]) << j;
    // Even with those plateaus, the last entry must lie strictly below the first negative one, so
    // the tail really falls.
    EXPECT_LT(t[torque_points - 1], t[negative]);

    // Generated curves must be strictly monotone. They rise from index 4 to the peak, fall to the
    // zero, and keep falling through the tail with no repeated entries.
    if (!given) {
      for (int j = 5; j <= peak; j++) EXPECT_GT(t[j], t[j - 1]) << "rise " << j;
      for (int j = peak + 1; j < zero; j++) EXPECT_LT(t[j], t[j - 1]) << "fall " << j;
      for (int j = zero + 1; j < torque_points; j++) EXPECT_LT(t[j], t[j - 1]) << "tail " << j;
    }
  }
}

// ---- Lookup ----

TEST(Catalogue, LookupSubstitutesUnknownNames) {
  // One lookup case: the requested name, the record expected back, and the message expected as the
  // most recent post.
  struct Case {
    const char* name;
    const char* expected;
    const char* message;  // "" when nothing is posted
  };
  // In these cases, unknown names containing 125 get cr125 and all others get kx250f(2009). A
  // legacy name such as yz250f is substituted here like any unknown one, not mapped. A null name
  // is shown as ''.
  const Case cases[] = {
      {"yz125", "yz125", ""},
      {"rs50rm", "rs50rm", ""},
      {"yz125(2015)", "cr125", "bike info for 'yz125(2015)' not found using 'cr125' instead"},
      {"125", "cr125", "bike info for '125' not found using 'cr125' instead"},
      {"tm125fx", "cr125", "bike info for 'tm125fx' not found using 'cr125' instead"},
      {"crf450", "kx250f(2009)", "bike info for 'crf450' not found using 'kx250f(2009)' instead"},
      {"yz250f", "kx250f(2009)", "bike info for 'yz250f' not found using 'kx250f(2009)' instead"},
      {"", "kx250f(2009)", "bike info for '' not found using 'kx250f(2009)' instead"},
      {nullptr, "kx250f(2009)", "bike info for '' not found using 'kx250f(2009)' instead"},
      // The requested name is shown with at most 20 characters.
      {"a-very-long-unknown-bike-name", "kx250f(2009)",
       "bike info for 'a-very-long-unknown-' not found using 'kx250f(2009)' instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // Clearing first makes message_recent(0) this lookup's post, or "" when the lookup posts
    // nothing.
    messages_clear();
    const BikeInfo* b = bike_info_lookup(c.name);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, c.expected);
    EXPECT_EQ(b, bike_info_find(c.expected));
    EXPECT_STREQ(message_recent(0), c.message);
    // An empty second-most-recent message shows the substitution was posted only once.
    EXPECT_STREQ(message_recent(1), "");  // posted once
  }
  // Leaves no substitution messages behind for later tests.
  messages_clear();
}

// Maps the four unsuffixed 250f names to their (2008) records. Any other string comes back
// unchanged, including kx450f, which is not a record, and the upper-case CRF250.
TEST(Catalogue, LegacyNamesMapToTheir2008Models) {
  const char* cases[][2] = {
      {"crf250", "crf250(2008)"},
      {"kx250f", "kx250f(2008)"},
      {"rmz250", "rmz250(2008)"},
      {"yz250f", "yz250f(2008)"},
      {"yz250f(2009)", "yz250f(2009)"},
      {"kx450f", "kx450f"},
      {"CRF250", "CRF250"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_STREQ(bike_legacy_name(c[0]), c[1]) << c[0];
  // Null goes through as null, not as an empty string.
  EXPECT_EQ(bike_legacy_name(nullptr), nullptr);
  // The mapped names are entries.
  for (int i = 0; i < 4; i++) EXPECT_NE(bike_info_find(bike_legacy_name(cases[i][0])), nullptr);
}

// ---- Files of a bike ----

TEST(BikeFiles, ModelNamesAndTheirTextureGroups) {
  // One case: the bike, a model, the file name expected for that bike, and the texture group the
  // model belongs to.
  struct Case {
    const char* bike;
    BikeModel model;
    const char* name;
    BikeTextureGroup group;
  };
  // Part models take the record's part_base, so rs50cr uses cr125 and yz250f_se(2006) uses yz250f.
  // Wheel and rider models have the same names on every bike. The six part models form group_bike,
  // the wheels group_wheel, and the head group_helmet. The body, the first-person body and the
  // plate form group_gear.
  const Case cases[] = {
      {"yz125", model_frame, "@yz125_frame.jm", group_bike},
      {"rs50cr", model_fork_upper, "@cr125_fork_upper.jm", group_bike},
      {"yz250f_se(2006)", model_fork_lower, "@yz250f_fork_lower.jm", group_bike},
      {"450sxf(2011)", model_swingarm, "@450sxf_swingarm.jm", group_bike},
      {"kx250f(2007)", model_side_plates, "@kx250f_side_plates.jm", group_bike},
      {"crf450(2011)", model_front_plate, "@crf450_front_plate.jm", group_bike},
      {"crf450(2011)", model_front_wheel, "@front_wheel.jm", group_wheel},
      {"rs50yz", model_rear_wheel, "@rear_wheel.jm", group_wheel},
      {"cr125", model_rider_head, "@rider_head.jm", group_helmet},
      {"cr125", model_rider_body, "@rider_body.jm", group_gear},
      {"cr125", model_rider_body_fp, "@rider_body_fp.jm", group_gear},
      {"cr125", model_rider_plate, "@rider_plate.jm", group_gear},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bike_model_name(&info(c.bike), c.model), c.name) << c.bike;
    EXPECT_EQ(bike_model_group(c.model), c.group) << c.name;
  }
}

// A variant is the text between the first and second dash of the texture's file name, inserted
// before ".jm". "red-2-b" gives red. "x--y" gives an empty variant and "@yz125_frame-.jm". The
// texture's own base name plays no part. A second candidate exists only when the texture has a
// directory and yields a variant. It is that directory joined to the variant model's file name. An
// empty texture leaves the model name unchanged.
TEST(BikeFiles, DashVariantOfACustomTexture) {
  struct Case {
    const char* model;
    const char* texture;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"@yz125_frame.jm", "@yz125.png", "@yz125_frame.jm", ""},
      {"@yz125_frame.jm", "@yz125-red.png", "@yz125_frame.jm", ""},  // one dash: no variant
      {"@yz125_frame.jm", "@yz125-red-2.png", "@yz125_frame-red.jm", ""},
      {"@yz125_frame.jm", "@yz125-red-2-b.png", "@yz125_frame-red.jm", ""},
      {"@yz125_frame.jm", "@x--y.png", "@yz125_frame-.jm", ""},
      {"@front_wheel.jm", "@wheels-gold-1.png", "@front_wheel-gold.jm", ""},
      {"@yz125_frame.jm", "@skins/mine/yz125-red-2.png", "@yz125_frame-red.jm",
       "@skins/mine/yz125_frame-red.jm"},
      // Only the file name counts: dashes in the directory select nothing.
      {"@yz125_frame.jm", "@my-own-skins/yz125.png", "@yz125_frame.jm", ""},
      {"@yz125_frame.jm", "@a-b-c/yz125-blue-x.png", "@yz125_frame-blue.jm",
       "@a-b-c/yz125_frame-blue.jm"},
      {"@yz125_frame.jm", "", "@yz125_frame.jm", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    ModelCandidates m = model_candidates(c.model, c.texture);
    EXPECT_EQ(m.first, c.first);
    EXPECT_EQ(m.second, c.second);
  }
}

// Without a valid tag, the background is white and the foreground black. Tag values are clamped to
// 0..1, scaled by 255 and truncated: 0.5 gives 127, 0.25 gives 63, 0.2 gives 51. A tag with too
// few or non-numeric components leaves its colour at the default while the other tag still
// applies. A nan component reads as 0 in the expected result.
TEST(BikeFiles, NumberPlateColoursFromTheTextureText) {
  struct Case {
    const char* text;
    uint8_t background[3], foreground[3];
  };
  const Case cases[] = {
      {nullptr, {255, 255, 255}, {0, 0, 0}},
      {"", {255, 255, 255}, {0, 0, 0}},
      {"made by hand", {255, 255, 255}, {0, 0, 0}},
      {"[numberbackground:1,0,0]", {255, 0, 0}, {0, 0, 0}},
      {"[numberforeground:0.5,0.25,1]", {255, 255, 255}, {127, 63, 255}},
      {"skin\n[numberbackground:0,0,1] [numberforeground:1,1,0]", {0, 0, 255}, {255, 255, 0}},
      {"[numberbackground:-1,2,0.5]", {0, 255, 127}, {0, 0, 0}},             // clamped
      {"[numberforeground:1e30,-1e30,0.2]", {255, 255, 255}, {255, 0, 51}},  // clamped
      {"[numberbackground:0.2,0.3]", {255, 255, 255}, {0, 0, 0}},            // partial tag
      {"[numberbackground:0.2,x,0.3] [numberforeground:0,1,0]", {255, 255, 255}, {0, 255, 0}},
      {"[numberbackground:", {255, 255, 255}, {0, 0, 0}},
      {"[numberbackground:nan,0,0]", {0, 0, 0}, {0, 0, 0}},
  };
  // SCOPED_TRACE shows the text under test, with "(null)" standing in for the null case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    PlateColours p = plate_colours_parse(c.text);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(p.background[i], c.background[i]) << i;
      EXPECT_EQ(p.foreground[i], c.foreground[i]) << i;
    }
  }
}

// ---- Creating bikes (with the generated game data) ----

class BikeCreate : public TempDataDirs {
 protected:
  // Points QV_HOME at the generated game data, overwriting any earlier value, before data_reset, a
  // cleared shape cache and a new physics world.
  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
    data_reset();
    shape_cache_clear();
    physics_world_create();
    messages_clear();
  }
  // The physics world is destroyed before the shape cache is cleared, the reverse of SetUp's
  // order.
  void TearDown() override {
    physics_world_destroy();
    shape_cache_clear();
    TempDataDirs::TearDown();
  }
};

// The bike_create arguments are the record name, slot and number, then the gear, helmet, bike and
// wheel textures. The bike keeps a byte-identical copy of the record. The non-wheel parts use the
// generic shapes whatever the bike is, and every shape must have spheres.
TEST_F(BikeCreate, CopiesTheRecordAndLoadsTheSevenShapes) {
  Bike* bike = bike_create("350sxf(2011)", 7, "42", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bike, nullptr);
  const BikeInfo* record = bike_info_find("350sxf(2011)");
  EXPECT_EQ(memcmp(&bike->info, record, sizeof *record), 0);
  EXPECT_STREQ(message_recent(0), "");
  EXPECT_EQ(bike->slot, 7);
  EXPECT_STREQ(bike_name(bike), "350sxf(2011)");
  EXPECT_STREQ(bike_engine_class(bike), "450f");
  EXPECT_STREQ(bike_number(bike), "42");
  // The bike's own inertia follows the 350sxf(2011) exception, not the 450f class value.
  EXPECT_FLOAT_EQ(bike->engine_inertia, 0.00683594f);

  const char* shapes[part_count] = {"@generic_frame.shp",      "@generic_fork_upper.shp",
                                    "@generic_fork_lower.shp", "@generic_swingarm.shp",
                                    "@generic_rider.shp",      "@front_wheel.shp",
                                    "@rear_wheel.shp"};
  for (int p = 0; p < part_count; p++) {
    ASSERT_NE(bike->shapes[p], nullptr) << shapes[p];
    EXPECT_EQ(bike->shapes[p]->name, shapes[p]);
    EXPECT_FALSE(bike->shapes[p]->spheres.empty());
  }

  // The copy is the bike's own.
  bike->info.frame_mass = 99;
  // The record keeps the 450f frame mass of 4.735 after the copy is changed.
  EXPECT_FLOAT_EQ(record->frame_mass, 4.735f);
  bike_destroy(bike);
}

// rm125(2099) is unknown and contains 125, so cr125 is used. The substitution is posted exactly
// once even though bike_create goes through the lookup.
TEST_F(BikeCreate, UnknownNameSubstitutesAndPostsOnce) {
  Bike* bike = bike_create("rm125(2099)", 0, "7", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bike, nullptr);
  EXPECT_STREQ(bike_name(bike), "cr125");
  EXPECT_STREQ(bike_engine_class(bike), "125");
  EXPECT_STREQ(message_recent(0), "bike info for 'rm125(2099)' not found using 'cr125' instead");
  EXPECT_STREQ(message_recent(1), "");
  bike_destroy(bike);
}

// Numbers longer than seven characters are cut to their first seven. Shorter ones, including the
// empty one, are kept as given.
TEST_F(BikeCreate, NumberIsCutToSevenCharacters) {
  const char* cases[][2] = {
      {"12345678", "1234567"}, {"1234567", "1234567"}, {"", ""}, {"ABCDEFGHIJ", "ABCDEFG"}};
  for (auto& c : cases) {
    Bike* bike = bike_create("yz125", 1, c[0], nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(bike_number(bike), c[1]);
    bike_destroy(bike);
  }
  // A null number gives the empty string.
  Bike* bike = bike_create("yz125", 1, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(bike_number(bike), "");
  bike_destroy(bike);
}

// With null bike and wheel textures and a null or empty gear and helmet texture, each falls back
// to the record's texture or the shared default. So null and "" are treated alike here.
TEST_F(BikeCreate, TexturesDefaultToTheRecordsWhenAbsent) {
  Bike* bike = bike_create("yz250f_se(2006)", 2, "1", nullptr, "", nullptr, nullptr);
  EXPECT_EQ(bike->bike_texture, "@yz250f_se.png");
  EXPECT_EQ(bike->wheel_texture, "@wheels.png");
  EXPECT_EQ(bike->gear_texture, "@rider_body.png");
  EXPECT_EQ(bike->helmet_texture, "@rider_head.png");
  EXPECT_EQ(bike_group_texture(bike, group_bike), "@yz250f_se.png");
  bike_destroy(bike);

  // The textures given are kept as given. The frame's candidates then come from the bike texture's
  // blue variant, first in the data and then in skins/.
  bike = bike_create("yz125", 2, "1", "@gear-red-1.png", "@helmet.png", "@skins/yz125-blue-x.png",
                     "@rims.png");
  EXPECT_EQ(bike->bike_texture, "@skins/yz125-blue-x.png");
  EXPECT_EQ(bike->wheel_texture, "@rims.png");
  EXPECT_EQ(bike->gear_texture, "@gear-red-1.png");
  EXPECT_EQ(bike->helmet_texture, "@helmet.png");
  EXPECT_EQ(bike_group_texture(bike, group_wheel), "@rims.png");
  EXPECT_EQ(bike_group_texture(bike, group_gear), "@gear-red-1.png");
  EXPECT_EQ(bike_group_texture(bike, group_helmet), "@helmet.png");
  ModelCandidates frame = model_candidates(bike_model_name(&bike->info, model_frame),
                                           bike_group_texture(bike, group_bike));
  EXPECT_EQ(frame.first, "@yz125_frame-blue.jm");
  EXPECT_EQ(frame.second, "@skins/yz125_frame-blue.jm");
  bike_destroy(bike);
  // The test calls bike_destroy with null, so it must accept null.
  bike_destroy(nullptr);
}

// ---- The generated collision shapes ----

class GeneratedShapes : public BikeCreate {};

// Uses record 0 alone, since every record shares the geometry. ground is the lower of 1.09 -
// 0.833333 - 0.333333 ≈ -0.0767 and 1.04 - 0.75 - 0.333333 ≈ -0.0433, so about -0.0767. Each part
// sphere's bottom must then lie above about 0.423.
TEST_F(GeneratedShapes, PartsClearTheGroundAndWheelsTraceTheTyres) {
  const BikeInfo& b = *bike_info_at(0);
  // The lowest point of either tyre at the design attitude, bike frame.
  float ground = std::min(b.front_wheel_pos[1] - b.front_ring_radius - b.front_ring_ball_radius,
                          b.rear_wheel_pos[1] - b.rear_ring_radius - b.rear_ring_ball_radius);
  struct Part {
    const char* name;
    const float* origin;
  };
  const Part parts[] = {{"@generic_frame.shp", b.frame_pos},
                        {"@generic_fork_upper.shp", b.fork_upper_pos},
                        {"@generic_fork_lower.shp", b.fork_lower_pos},
                        {"@generic_swingarm.shp", b.swingarm_pos},
                        {"@generic_rider.shp", b.rider_body_pos}};
  // Each part shape needs at least three spheres, each with a radius above 0.1 and friction,
  // stiffness and damping inside the stated bounds.
  for (const Part& p : parts) {
    SCOPED_TRACE(p.name);
    const CollisionShape* s = shape_load(p.name);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->spheres.size(), 3u);
    for (const ShapeSphere& sp : s->spheres) {
      // Half a foot of clearance: only a fall puts these on the ground.
      EXPECT_GT(p.origin[1] + sp.y - sp.radius, ground + 0.5f);
      EXPECT_GT(sp.radius, 0.1f);
      EXPECT_GE(sp.friction, 0.5f);
      EXPECT_LE(sp.friction, 1);
      EXPECT_GE(sp.stiffness, 2500);
      EXPECT_LE(sp.stiffness, 25000);
      EXPECT_GE(sp.damping, 250);
      EXPECT_LE(sp.damping, 2500);
      // Symmetric across the bike: every sphere has its mirror image.
      bool mirrored = false;
      // A sphere on x = 0 counts as its own mirror image. Only y and z must match exactly, while x
      // is compared within 1e-4.
      for (const ShapeSphere& m : s->spheres)
        mirrored = mirrored || (std::fabs(m.x + sp.x) < 1e-4f && m.y == sp.y && m.z == sp.z);
      EXPECT_TRUE(mirrored) << sp.x << " " << sp.y << " " << sp.z;
    }
  }
  // The rider's shape reaches higher than anything else.
  const CollisionShape* rider = shape_load("@generic_rider.shp");
  const CollisionShape* frame = shape_load("@generic_frame.shp");
  ASSERT_NE(rider, nullptr);
  ASSERT_NE(frame, nullptr);
  // Both tops start at 0. Each is the highest sphere top above its part's origin, and the rider's
  // must exceed the frame's by more than 1.5.
  float rider_top = 0, frame_top = 0;
  for (const ShapeSphere& s : rider->spheres)
    rider_top = std::max(rider_top, b.rider_body_pos[1] + s.y + s.radius);
  for (const ShapeSphere& s : frame->spheres)
    frame_top = std::max(frame_top, b.frame_pos[1] + s.y + s.radius);
  EXPECT_GT(rider_top, frame_top + 1.5f);

  struct Wheel {
    const char* name;
    float ring, ball;
  };
  // Each wheel shape is a ring of at least eight balls. They lie in the x = 0 plane, their centres
  // are the ring radius from the axle, and each ball has the record's ball radius. The bounding
  // radius is therefore ring plus ball, 1.166666 for the front wheel.
  const Wheel wheels[] = {{"@front_wheel.shp", b.front_ring_radius, b.front_ring_ball_radius},
                          {"@rear_wheel.shp", b.rear_ring_radius, b.rear_ring_ball_radius}};
  for (const Wheel& w : wheels) {
    SCOPED_TRACE(w.name);
    const CollisionShape* s = shape_load(w.name);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->spheres.size(), 8u);
    EXPECT_NEAR(s->bounding_radius, w.ring + w.ball, 1e-3f);
    for (const ShapeSphere& sp : s->spheres) {
      EXPECT_FLOAT_EQ(sp.x, 0);  // in the wheel's plane, round its axle (x)
      EXPECT_NEAR(std::hypot(sp.y, sp.z), w.ring, 1e-3f);
      EXPECT_NEAR(sp.radius, w.ball, 1e-3f);
    }
  }
}

}  // namespace
