// The built-in bike catalogue: 33 constant records in their fixed order, the
// lookup with its substitution rule for unknown names, and the older names.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "files/settings.h"
#include "platform/platform.h"

namespace {

// Sizes both bike_values and the built records, and is the count bike_info_count reports. Records
// are reached by position, so adding a bike means adding one bike_values entry and raising this
// number.
constexpr int catalogue_size = 33;

// ---- Torque curves (ft·lbf at 0, 500, 1000 … 24500 rpm) ----

using TorqueCurve = std::array<float, torque_points>;

// Closed throttle, four-stroke: engine braking grows by 1 ft·lbf every 1000 rpm.
TorqueCurve four_stroke_closed() {
  // Entries 0-3 (0 to 1500 rpm) are a small push, then zero.
  TorqueCurve c = {2, 2, 1, 0};
  // Integer division pairs the entries: i = 4 and 5 give -1 (2000 and 2500 rpm), i = 6 and 7 give
  // -2, and so on, so the curve's last entry is its most negative.
  for (int i = 4; i < torque_points; i++) c[i] = -static_cast<float>((i - 2) / 2);
  return c;
}

// Closed throttle, two-stroke: gentle braking at low speed, then 1 ft·lbf
// more every 1000 rpm from 11000 rpm.
TorqueCurve two_stroke_closed() {
  // The 22 written values cover entries 0-21, up to 10500 rpm. Aggregate initialisation zero-fills
  // the rest before the loop overwrites them.
  TorqueCurve c = {2,     2,      1,  0,      -1,     -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f,
                   -2.5f, -2.75f, -3, -3.33f, -3.67f, -4,    -5,    -6,    -7,    -8, -9};
  // From entry 22 (11000 rpm) the pairs continue the written table: i = 22 and 23 give -10, and i
  // = 24 and 25 give -11.
  for (int i = 22; i < torque_points; i++) c[i] = -static_cast<float>(10 + (i - 22) / 2);
  return c;
}

// Closed throttle, "50" class: the two-stroke curve's braking halved.
TorqueCurve fifty_closed() {
  TorqueCurve c = two_stroke_closed();
  // Entries 0-3 keep their full 2, 2, 1, 0, so only the braking part is halved: entry 21 goes from
  // -9 to -4.5 and entry 22 from -10 to -5.
  for (int i = 4; i < torque_points; i++) c[i] *= 0.5f;
  return c;
}

// Past the last zero entry an open-throttle curve falls steadily: first
// value, then step less every run entries.
struct TorqueTail {
  // The value of the first tail entry. Later entries subtract step once per run entries, using
  // integer division on the count of entries since the tail began.
  float first;
  float step;
  // This divides the entry count, so it must be at least 1.
  int run;
};

// A curve written out up to and including its zero entries.
struct ExactCurve {
  // Entries from 0 rpm in 500 rpm steps, zeros included. Its length decides where the tail starts,
  // and values past torque_points are ignored.
  std::vector<float> head;
  TorqueTail tail;
};

// The shape of a full-throttle curve: an idle plateau over entries 0-4
// (up to 2000 rpm), a rise to the peak, a quadratic fall to the last positive
// entry, one zero entry, then a steady negative tail. Polynomials only, so
// every machine computes the same floats.
struct TorqueShape {
  float idle;      // ft·lbf, entries 0-4
  float peak;      // ft·lbf
  float peak_rpm;  // rpm, above 2000
  float punch;     // 0..1: 0 rises in a straight line, 1 bends over early
  float last;      // ft·lbf at the entry before the zero
  // The fall divides by 500 × (zero_entry − 1) − peak_rpm, so the entry before the zero must lie
  // above the peak.
  int zero_entry;  // the entry at 0 ft·lbf
  TorqueTail tail;
};

TorqueCurve curve_from_exact(const ExactCurve& e) {
  TorqueCurve c = {};
  int n = static_cast<int>(e.head.size());
  // The head is copied exactly as written.
  for (int i = 0; i < n && i < torque_points; i++) c[i] = e.head[i];
  // For yz125 the head has 28 entries and the tail is {-1, 1, 2}, so entries 28 and 29 are -1 and
  // entries 30 and 31 are -2. For crf450_2011, with 25 entries and {-10, 1, 1}, entry 25 is -10
  // and entry 26 is -11.
  for (int i = n; i < torque_points; i++)
    c[i] = e.tail.first - e.tail.step * static_cast<float>((i - n) / e.tail.run);
  return c;
}

TorqueCurve curve_from_shape(const TorqueShape& s) {
  constexpr double idle_rpm = 2000;  // the end of the idle plateau (entry 4)
  TorqueCurve c = {};
  // The speed of the entry just before the zero, where the fall reaches last.
  double last_rpm = 500.0 * (s.zero_entry - 1);
  for (int i = 0; i < torque_points; i++) {
    double rpm = 500.0 * i;
    double v;
    // Entry 4 (2000 rpm) is still idle, so the rise below starts at u = 0 from exactly the idle
    // value.
    if (i < 5) {
      v = s.idle;
    } else if (i < s.zero_entry && rpm <= s.peak_rpm) {
      double u = (rpm - idle_rpm) / (s.peak_rpm - idle_rpm);
      // u runs from 0 at 2000 rpm to 1 at peak_rpm. The factor 1 + punch(1 − u) lifts the middle
      // of the rise and is 1 at u = 1, so the curve meets the peak exactly. For kx450f_2011 at
      // entry 10 (5000 rpm): u = 3000/5500 = 0.5455, the factor is 1.2727, and v = 5 + 29 × 0.6942
      // = 25.13.
      v = s.idle + (s.peak - s.idle) * u * (1 + s.punch * (1 - u));
    } else if (i < s.zero_entry) {
      double w = (rpm - s.peak_rpm) / (last_rpm - s.peak_rpm);
      // w runs from 0 at the peak to 1 at last_rpm, so the fall starts flat and steepens. For
      // kx450f_2011, last_rpm = 12000. At entry 20 (10000 rpm), w = 2500/4500 = 0.5556 and v = 34
      // − 15 × 0.3086 = 29.37. At entry 24, v = 19.
      v = s.peak - (s.peak - s.last) * w * w;
    } else if (i == s.zero_entry) {
      v = 0;
    } else {
      // The count starts at the entry after the zero. For kx450f_2011, entry 26 is -10 and entry
      // 27 is -11.
      v = s.tail.first - s.tail.step * ((i - s.zero_entry - 1) / s.tail.run);
    }
    // Rounding to hundredths before the float conversion turns a raw value such as 25.1322 into
    // 25.13.
    c[i] = static_cast<float>(std::round(v * 100) / 100);  // hundredths of a ft·lbf
  }
  return c;
}

// The five curves measured on the dyno.
const ExactCurve crf450_2011 = {
    {5,     5,  5,     5,     5,     8,     11,    14.1f, 22.2f, 22.5f, 28.1f, 32.7f, 33.5f,
     34.6f, 34, 33.2f, 32.2f, 31.1f, 29.3f, 27.3f, 26.2f, 24.7f, 22,    20,    0},
    {-10, 1, 1}};
const ExactCurve yz250f_2009 = {
    {5,      5,      5,      5,      5,      6.4f,   7.9f,   9.4f,   10.8f,  12.3f,
     13.83f, 15.13f, 16.52f, 18.15f, 19.3f,  19.83f, 20,     20.07f, 19.92f, 19.61f,
     19.2f,  18.72f, 18.06f, 17.17f, 16.99f, 16.31f, 15.48f, 14.44f, 0},
    {-13.5f, 0.5f, 1}};
const ExactCurve yz250_2012 = {
    {5,        5,        5,        5,        7.5f,     12.5f,    18.2073f, 19.6579f,
     21.1398f, 21.1252f, 24.2648f, 26.8335f, 27.2235f, 28.4422f, 29.4869f, 29.902f,
     29.0836f, 28.0525f, 25.3852f, 18.41f,   14.2332f, 0},
    {-10, 0.5f, 1}};
const ExactCurve yz125 = {{5,        5,        5,        5,        5,        6,        7.1f,
                           8.2f,     9.3f,     10.4f,    11.5546f, 10.7907f, 10.5042f, 12.1203f,
                           13.1303f, 13.6555f, 13.7868f, 14.2734f, 14.881f,  15.3693f, 15.8614f,
                           15.7063f, 15.6608f, 15.1626f, 13.6555f, 5.042f,   0,        0},
                          {-1, 1, 2}};
// A flat 1 ft·lbf through entry 9 (4500 rpm) and zero at entry 27. The tail {-0.5, 0.5, 2} then
// gives -0.5 at entries 28 and 29 and -1 at entry 30.
const ExactCurve rs50 = {
    {1,       1,       1,       1,       1,       1,       1,      1,       1,       1,
     1.1008f, 1.9099f, 1.7507f, 2.02f,   2.1008f, 2.3109f, 2.823f, 3.5838f, 4.1433f, 4.3123f,
     3.729f,  3.6014f, 3.772f,  3.5623f, 2.6698f, 1.6807f, 0.808f, 0},
    {-0.5f, 0.5f, 2}};

// The other 24 curves, from the shape above. The "450f" class zeroes one or
// two entries past 12000 rpm, "250" past 10500, "250f" past 13250, "125" past
// 12750 (13750 for the rm125).
//                                  idle peak   peak rpm punch last  zero tail
const TorqueShape kx450f_2011 = {5, 34.0f, 7500, 0.6f, 19.0f, 25, {-10, 1, 1}};
const TorqueShape rmz450_2011 = {5, 33.0f, 7500, 0.7f, 18.5f, 25, {-10, 1, 1}};
const TorqueShape yz450f_2011 = {5, 34.8f, 7000, 0.8f, 20.0f, 25, {-10, 1, 1}};
const TorqueShape sxf450_2011 = {5, 33.5f, 8000, 0.6f, 21.0f, 26, {-10, 1, 1}};
const TorqueShape sxf350_2011 = {5, 27.0f, 9000, 0.5f, 19.0f, 26, {-9, 1, 1}};
const TorqueShape sx250_2012 = {5, 29.5f, 7500, 0.2f, 15.0f, 22, {-10, 0.5f, 1}};
const TorqueShape cr250_2007 = {5, 29.0f, 7500, 0.3f, 14.0f, 22, {-10, 0.5f, 1}};
const TorqueShape kx250_2006 = {5, 28.5f, 7000, 0.3f, 14.5f, 22, {-10, 0.5f, 1}};
const TorqueShape rm250_2008 = {5, 28.0f, 7500, 0.2f, 13.5f, 23, {-10, 0.5f, 1}};
const TorqueShape crf250_2009 = {5, 20.5f, 10000, 0.5f, 15.0f, 28, {-13.5f, 0.5f, 1}};
const TorqueShape kx250f_2009 = {5, 20.8f, 10500, 0.4f, 15.5f, 28, {-13.5f, 0.5f, 1}};
const TorqueShape rmz250_2009 = {5, 20.2f, 10000, 0.5f, 14.8f, 28, {-13.5f, 0.5f, 1}};
const TorqueShape crf250_2008 = {5, 20.0f, 9500, 0.5f, 14.5f, 28, {-13.5f, 0.5f, 1}};
const TorqueShape kx250f_2008 = {5, 20.3f, 10000, 0.4f, 15.0f, 28, {-13.5f, 0.5f, 1}};
const TorqueShape rmz250_2008 = {5, 19.8f, 10000, 0.5f, 14.5f, 28, {-13.5f, 0.5f, 1}};
const TorqueShape yz250f_2008 = {5, 19.7f, 9000, 0.6f, 14.4f, 28, {-13.5f, 0.5f, 1}};
const TorqueShape crf250_2007 = {5, 19.5f, 9500, 0.5f, 14.2f, 27, {-13.5f, 0.5f, 1}};
const TorqueShape kx250f_2007 = {5, 19.8f, 10000, 0.4f, 14.6f, 27, {-13.5f, 0.5f, 1}};
const TorqueShape rmz250_2007 = {5, 19.3f, 9500, 0.5f, 14.0f, 27, {-13.5f, 0.5f, 1}};
const TorqueShape yz250f_2007 = {5, 19.2f, 9000, 0.6f, 14.0f, 27, {-13.5f, 0.5f, 1}};
// The 125 tails start at -1 and fall 0.5 per entry, so cr125 reads 0 at entry 26, -1 at entry 27
// and -1.5 at entry 28.
const TorqueShape cr125 = {5, 14.5f, 10500, 0.2f, 6.0f, 26, {-1, 0.5f, 1}};
const TorqueShape kx125 = {5, 14.0f, 10000, 0.3f, 6.5f, 26, {-1, 0.5f, 1}};
const TorqueShape rm125 = {5, 15.0f, 11000, 0.2f, 6.0f, 28, {-1, 0.5f, 1}};
const TorqueShape sx125 = {5, 14.8f, 10500, 0.3f, 6.5f, 27, {-1, 0.5f, 1}};

// ---- Records ----

struct ClassValues {
  // info_make copies these values into a record field by field. engine_class is the key class_find
  // matches.
  const char* engine_class;
  float frame_mass, fork_mass, swingarm_mass;
  float fork_spring_min, fork_spring_max, fork_rebound_damping;
  float shock_spring_min, shock_spring_max, shock_rebound_damping;
  float engine_inertia;
  float shift_down_rpm, shift_up_rpm, max_rpm;
  float rider_mass;
  float driveline_stiffness, driveline_damping;
  // Called once per record to build that record's closed-throttle curve.
  TorqueCurve (*closed)();
};

// Every engine_class used in bike_values must appear here, because info_make dereferences
// class_find's result without a check. Order does not matter, since lookup is by name.
const ClassValues class_values[] = {
    {"450f", 4.735f, 0.703125f, 0.5025f, 376.303f, 913.878f, 32, 2486.29f, 5174.16f, 650,
     0.0088501f, 6000, 10500, 12000, 5.46875f, 7500, 0.75f, four_stroke_closed},
    {"250", 4.36562f, 0.75375f, 0.589375f, 322.545f, 860.12f, 30, 2083.1f, 4770.98f, 600,
     0.00683594f, 6000, 9000, 10500, 5.46875f, 7500, 0.75f, two_stroke_closed},
    {"250f", 4.24f, 0.703125f, 0.504375f, 335.984f, 873.56f, 30, 2217.5f, 4905.37f, 600,
     0.00488281f, 8000, 12500, 13250, 4.6875f, 7500, 0.75f, four_stroke_closed},
    {"125", 3.65375f, 0.739688f, 0.541875f, 322.545f, 860.12f, 30, 1814.32f, 4502.19f, 600,
     0.00488281f, 9400, 12000, 12750, 4.6875f, 7500, 0.75f, two_stroke_closed},
    {"50", 3.34125f, 0.739688f, 0.541875f, 309.106f, 846.681f, 30, 1814.32f, 4502.19f, 600,
     0.00119358f, 9400, 12000, 12750, 4.6875f, 1200, 1, fifty_closed},
};

// One catalogue entry as written. info_make combines it with its class values and the shared
// geometry into a BikeInfo.
struct BikeValues {
  const char* name;
  const char* engine_class;
  // This feeds the per-bike model names. Several records share one, such as the three crf250
  // years, or rs50cr with cr125, so those records draw the same models.
  const char* part_base;
  const char* texture;
  float primary_ratio;
  float countershaft_teeth, rear_sprocket_teeth;
  float gear_ratio[gear_count];  // -1: no such gear
  // When exact is set it takes precedence and shape is not read. Otherwise shape must be set.
  const ExactCurve* exact;       // the open-throttle curve, written out
  const TorqueShape* shape;      // or from its shape
};

// This order is the index bike_info_at uses. Entry 0 is also bike_info_lookup's last resort, and
// info_containing returns the first matching name, so reordering entries changes which bike
// replaces an unknown name.
const BikeValues bike_values[catalogue_size] = {
    {"crf450(2011)",
     "450f",
     "crf450",
     "@crf450.png",
     2.73913f,
     13,
     48,
     {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1},
     &crf450_2011,
     nullptr},
    {"kx450f(2011)",
     "450f",
     "kx450f",
     "@kx450f.png",
     2.72727f,
     13,
     50,
     {1.75f, 1.41176f, 1.1875f, 1, 0.875f, -1},
     nullptr,
     &kx450f_2011},
    {"rmz450(2011)",
     "450f",
     "rmz450",
     "@rmz450.png",
     2.625f,
     13,
     50,
     {1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f, -1},
     nullptr,
     &rmz450_2011},
    {"yz450f(2011)",
     "450f",
     "yz450f",
     "@yz450f.png",
     2.65217f,
     13,
     48,
     {1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f, -1},
     nullptr,
     &yz450f_2011},
    {"450sxf(2011)",
     "450f",
     "450sxf",
     "@450sxf.png",
     2.55172f,
     14,
     52,
     {2.125f, 1.63158f, 1.3f, 1.08696f, 0.923077f, -1},
     nullptr,
     &sxf450_2011},
    {"350sxf(2011)",
     "450f",
     "350sxf",
     "@350sxf.png",
     3.04167f,
     14,
     50,
     {2, 1.625f, 1.33333f, 1.14286f, 0.954545f, -1},
     nullptr,
     &sxf350_2011},
    {"250sx(2012)",
     "250",
     "250sx",
     "@250sx.png",
     2.76923f,
     13,
     48,
     {2, 1.6f, 1.33333f, 1.14286f, 0.954545f, -1},
     nullptr,
     &sx250_2012},
    {"cr250(2007)",
     "250",
     "cr250",
     "@cr250.png",
     3,
     13,
     49,
     {1.8f, 1.47059f, 1.21053f, 1, 0.869565f, -1},
     nullptr,
     &cr250_2007},
    {"kx250(2006)",
     "250",
     "kx250",
     "@kx250.png",
     3,
     13,
     51,
     {1.8f, 1.4375f, 1.17647f, 1, 0.869565f, -1},
     nullptr,
     &kx250_2006},
    {"rm250(2008)",
     "250",
     "rm250",
     "@rm250.png",
     3,
     13,
     50,
     {1.8f, 1.47059f, 1.21053f, 1, 0.869565f, -1},
     nullptr,
     &rm250_2008},
    {"yz250(2012)",
     "250",
     "yz250",
     "@yz250.png",
     3,
     14,
     50,
     {1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f, -1},
     &yz250_2012,
     nullptr},
    {"crf250(2009)",
     "250f",
     "crf250",
     "@crf250.png",
     3.16667f,
     13,
     51,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1},
     nullptr,
     &crf250_2009},
    {"kx250f(2009)",
     "250f",
     "kx250f",
     "@kx250f.png",
     3.35f,
     13,
     48,
     {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1},
     nullptr,
     &kx250f_2009},
    {"rmz250(2009)",
     "250f",
     "rmz250",
     "@rmz250.png",
     3.21053f,
     13,
     48,
     {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1},
     nullptr,
     &rmz250_2009},
    {"yz250f(2009)",
     "250f",
     "yz250f",
     "@yz250f.png",
     3.35294f,
     13,
     48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1},
     &yz250f_2009,
     nullptr},
    {"crf250(2008)",
     "250f",
     "crf250",
     "@crf250.png",
     3.16667f,
     13,
     51,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1},
     nullptr,
     &crf250_2008},
    {"kx250f(2008)",
     "250f",
     "kx250f",
     "@kx250f.png",
     3.35f,
     13,
     48,
     {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1},
     nullptr,
     &kx250f_2008},
    {"rmz250(2008)",
     "250f",
     "rmz250",
     "@rmz250.png",
     3.21053f,
     13,
     48,
     {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1},
     nullptr,
     &rmz250_2008},
    {"yz250f(2008)",
     "250f",
     "yz250f",
     "@yz250f.png",
     3.35294f,
     13,
     48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1},
     nullptr,
     &yz250f_2008},
    {"cr125",
     "125",
     "cr125",
     "@cr125.png",
     3.15f,
     13,
     52,
     {2.35714f, 1.86667f, 1.57895f, 1.29412f, 1.13333f, -1},
     nullptr,
     &cr125},
    {"kx125",
     "125",
     "kx125",
     "@kx125.png",
     3.2f,
     13,
     51,
     {2.38462f, 1.85714f, 1.52941f, 1.29412f, 1.125f, 1},
     nullptr,
     &kx125},
    {"rm125",
     "125",
     "rm125",
     "@rm125.png",
     3.36842f,
     12,
     50,
     {2.07143f, 1.6875f, 1.44444f, 1.2f, 1.05263f, 0.95f},
     nullptr,
     &rm125},
    {"yz125",
     "125",
     "yz125",
     "@yz125.png",
     3.36842f,
     13,
     48,
     {2.38462f, 1.93333f, 1.58824f, 1.35294f, 1.2f, 1.09524f},
     &yz125,
     nullptr},
    {"125sx",
     "125",
     "125sx",
     "@125sx.png",
     3.04348f,
     13,
     50,
     {2.46154f, 2, 1.64706f, 1.4f, 1.21053f, 1.09091f},
     nullptr,
     &sx125},
    {"crf250(2007)",
     "250f",
     "crf250",
     "@crf250.png",
     3.16667f,
     13,
     51,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1},
     nullptr,
     &crf250_2007},
    {"kx250f(2007)",
     "250f",
     "kx250f",
     "@kx250f.png",
     3.35f,
     13,
     48,
     {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1},
     nullptr,
     &kx250f_2007},
    {"rmz250(2007)",
     "250f",
     "rmz250",
     "@rmz250.png",
     3.21053f,
     13,
     48,
     {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1},
     nullptr,
     &rmz250_2007},
    {"yz250f(2007)",
     "250f",
     "yz250f",
     "@yz250f.png",
     3.35294f,
     13,
     48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1},
     nullptr,
     &yz250f_2007},
    {"yz250f_se(2006)",
     "250f",
     "yz250f",
     "@yz250f_se.png",
     3.35294f,
     13,
     48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1},
     nullptr,
     &yz250f_2007},
    {"rs50cr",
     "50",
     "cr125",
     "@cr125.png",
     3.71429f,
     12,
     55,
     {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     &rs50,
     nullptr},
    {"rs50kx",
     "50",
     "kx125",
     "@kx125.png",
     3.71429f,
     12,
     55,
     {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     &rs50,
     nullptr},
    {"rs50rm",
     "50",
     "rm125",
     "@rm125.png",
     3.71429f,
     12,
     55,
     {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     &rs50,
     nullptr},
    {"rs50yz",
     "50",
     "yz125",
     "@yz125.png",
     3.71429f,
     12,
     55,
     {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     &rs50,
     nullptr},
};

void set3(float out[3], float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Left (x negative) and right point of a mirrored pair.
void set_pair(float out[2][3], float x, float y, float z) {
  set3(out[0], -x, y, z);
  set3(out[1], x, y, z);
}

// A linear search with exact strcmp that returns nullptr when no class has that name.
const ClassValues* class_find(const char* engine_class) {
  for (const ClassValues& c : class_values)
    if (strcmp(c.engine_class, engine_class) == 0) return &c;
  return nullptr;
}

BikeInfo info_make(const BikeValues& b) {
  // Precondition: the class must exist, since the pointer is dereferenced here.
  const ClassValues& c = *class_find(b.engine_class);
  // Value-initialised, so any field not assigned below starts at zero.
  BikeInfo r = {};
  r.name = b.name;
  r.engine_class = b.engine_class;

  // The geometry every bike shares: feet, bike frame, facing -z.
  set3(r.front_wheel_pos, 0, 1.09f, 1.11f);
  r.front_ring_radius = 0.833333f;
  r.front_ring_ball_radius = 0.333333f;
  r.front_ring_mass = 0.40625f;
  r.front_hub_radius = 0.5f;
  r.front_hub_mass = 0.15625f;
  set3(r.rear_wheel_pos, 0, 1.04f, 6);
  r.rear_ring_radius = 0.75f;
  r.rear_ring_ball_radius = 0.333333f;
  r.rear_ring_mass = 0.46875f;
  r.rear_hub_radius = 0.5f;
  r.rear_hub_mass = 0.3125f;
  set3(r.frame_pos, 0, 1.98f, 3.6f);
  set3(r.frame_size, 0.833333f, 1.666667f, 1.666667f);
  set3(r.fork_upper_pos, 0, 2.9f, 2.16f);
  set3(r.swingarm_pos, 0, 1.34f, 4.99f);
  set3(r.swingarm_pivot, 0, 1.58f, 4.17f);
  set3(r.fork_lower_pos, 0, 1.77f, 1.59f);
  r.fork_tube_spacing = 0.833333f;
  r.fork_length = 3;
  r.fork_preload_min = 0;
  r.fork_preload_max = 0.083333f;
  r.fork_air_gap_min_oil = 0.416667f;
  r.fork_air_gap_max_oil = 0.25f;
  r.fork_compression_damping = 60;
  r.fork_travel = 1;
  r.shock_preload_min = 0;
  r.shock_preload_max = 0.0275f;
  r.shock_compression_damping = 800;
  r.swingarm_travel = 0.55f;
  r.shock_ratio_top = 0.615385f;
  r.shock_ratio_bottom = 0.615385f;
  set3(r.rider_body_pos, 0, 4.5f, 4.12f);

  // The engine class.
  r.frame_mass = c.frame_mass;
  r.fork_mass = c.fork_mass;
  r.swingarm_mass = c.swingarm_mass;
  r.fork_spring_min = c.fork_spring_min;
  r.fork_spring_max = c.fork_spring_max;
  r.fork_rebound_damping = c.fork_rebound_damping;
  r.shock_spring_min = c.shock_spring_min;
  r.shock_spring_max = c.shock_spring_max;
  r.shock_rebound_damping = c.shock_rebound_damping;
  r.engine_inertia = c.engine_inertia;
  r.shift_down_rpm = c.shift_down_rpm;
  r.shift_up_rpm = c.shift_up_rpm;
  r.max_rpm = c.max_rpm;
  r.rider_mass = c.rider_mass;
  r.driveline_stiffness = c.driveline_stiffness;
  r.driveline_damping = c.driveline_damping;
  // The closed curve is built fresh for each record by calling the class's generator.
  TorqueCurve closed = c.closed();
  std::copy(closed.begin(), closed.end(), r.closed_torque);

  // The two bikes that differ from their class: the 350 spins a lighter
  // crank, and two engines rev further.
  if (strcmp(b.name, "350sxf(2011)") == 0) r.engine_inertia = 0.00683594f;
  if (strcmp(b.name, "rm125") == 0 || strcmp(b.name, "rs50rm") == 0) r.max_rpm = 13750;

  // The bike itself.
  r.primary_ratio = b.primary_ratio;
  r.countershaft_teeth = b.countershaft_teeth;
  r.rear_sprocket_teeth = b.rear_sprocket_teeth;
  std::copy(b.gear_ratio, b.gear_ratio + gear_count, r.gear_ratio);
  TorqueCurve open = b.exact ? curve_from_exact(*b.exact) : curve_from_shape(*b.shape);
  std::copy(open.begin(), open.end(), r.open_torque);
  // Both point at string literals with static storage, so the record and any copy of it can keep
  // them.
  r.part_base = b.part_base;
  r.texture = b.texture;

  // The rider, the same on every bike.
  set3(r.head, 0, 0.808383f, -0.943369f);
  set_pair(r.shoulder, 0.556f, 0.580375f, -0.654514f);
  set_pair(r.hip, 0.269f, -0.570887f, 0.670607f);
  set_pair(r.grip, 1.097f, 1.145f, 0.753f);
  set_pair(r.peg, 0.6f, -0.557f, 0.584f);
  r.upper_arm = 0.9f;
  r.forearm = 1.15f;
  r.thigh = 1.328f;
  r.shin = 1.701f;
  return r;
}

const std::array<BikeInfo, catalogue_size>& catalogue() {
  // A function-local static is built once, on the first call, and C++ runs that initialisation
  // only once even when callers are concurrent. Every later call returns the same array, so
  // pointers from bike_info_at, bike_info_find and bike_info_lookup stay valid for the rest of the
  // program.
  static const std::array<BikeInfo, catalogue_size> records = [] {
    std::array<BikeInfo, catalogue_size> r;
    for (int i = 0; i < catalogue_size; i++) r[i] = info_make(bike_values[i]);
    return r;
  }();
  return records;
}

// The first entry whose name contains part, or nullptr.
const BikeInfo* info_containing(const char* part) {
  for (const BikeInfo& b : catalogue())
    if (strstr(b.name, part)) return &b;
  return nullptr;
}

}  // namespace

int bike_info_count() {
  return catalogue_size;
}

const BikeInfo* bike_info_at(int i) {
  // An out-of-range index, negative ones included, gives nullptr and never touches the array.
  if (i < 0 || i >= catalogue_size) return nullptr;
  return &catalogue()[i];
}

const BikeInfo* bike_info_find(const char* name) {
  // Matching is exact and case-sensitive, and a null name finds nothing.
  if (!name) return nullptr;
  for (const BikeInfo& b : catalogue())
    if (strcmp(b.name, name) == 0) return &b;
  return nullptr;
}

// Unlike bike_info_find, this never returns nullptr: an unknown or null name is replaced by
// another record and a message is shown.
const BikeInfo* bike_info_lookup(const char* name) {
  if (const BikeInfo* found = bike_info_find(name)) return found;
  // A null name is treated as empty, which contains no "125" and so takes the 250f branch.
  if (!name) name = "";
  // In catalogue order, the first names containing "125" and "250f" are cr125 and kx250f(2009). So
  // an unknown "xr125" becomes cr125, and any other unknown name becomes kx250f(2009).
  const BikeInfo* substitute =
      strstr(name, "125") ? info_containing("125") : info_containing("250f");
  // Reached only when no name contains the searched text; entry 0, crf450(2011), is used then.
  if (!substitute) substitute = &catalogue()[0];
  // Both names are cut to at most 20 characters in the message.
  show_messagef("bike info for '%.20s' not found using '%.20s' instead", name, substitute->name);
  return substitute;
}

const char* bike_legacy_name(const char* name) {
  // A null name passes through as null; only non-null names reach bike_name_modernise.
  return name ? bike_name_modernise(name) : name;
}
