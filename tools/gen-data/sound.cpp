// The default engine sounds: sound tables of synthesised engine cycles for a
// four-stroke single, a two-stroke and a 50, and the class definitions that
// tune their exhaust pipes. Samples are raw 16-bit little-endian mono, 44100/s.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gen_data.h"

namespace {

constexpr double rate = 44100;
constexpr int cycles_per_cell = 6;

// The character of one kind of engine, per firing.
struct EngineVoiceSpec {
  const char* name;        // table base name under sounds/
  double firings_per_rev;  // 0.5 four-stroke, 1 two-stroke
  std::vector<double> rpm_keys;
  double pulse_width;   // the exhaust pulse's rise time, fraction of the firing period
  double ring_hz;       // the pipe's ringing, Hz
  double ring_decay;    // seconds
  double ring_amount;   // against the pulse
  double noise_amount;  // combustion roar
  double noise_decay;   // fraction of the period
  double brightness;    // 0 dark .. 1 bright: how little the roar is smoothed
  double rasp;          // second pulse half a period on (two-strokes' ring-ding), 0 none
  uint64_t seed;
};

// One-pole smoothing of white noise into a roar; brightness 1 is white.
struct Roar {
  Rng rng;
  double state = 0;
  double next(double brightness) {
    double white = rng_float(&rng) * 2 - 1;
    double k = 0.05 + 0.95 * brightness * brightness;
    state += k * (white - state);
    return state;
  }
};

// One firing of period samples at throttle load (0 closed .. 1 open).
void firing_add(const EngineVoiceSpec& e, double load, int period, Roar* roar, Rng* rng,
                std::vector<double>* out) {
  const double t_period = period / rate;
  // Cycle-to-cycle variation: real combustion is never twice the same.
  double strength = (0.35 + 0.65 * load) * (0.88 + 0.24 * rng_float(rng));
  bool pop = load < 0.25 && rng_float(rng) < 0.3;  // closed-throttle backfires
  double tau = e.pulse_width * t_period;
  double ring_phase = rng_float(rng) * 0.4;
  for (int i = 0; i < period; i++) {
    double t = i / rate;
    // A gamma-shaped pressure pulse: strong at the firing rate and its low harmonics.
    double pulse = (t / tau) * std::exp(1 - t / tau);
    if (e.rasp > 0) {
      double t2 = t - 0.45 * t_period;
      if (t2 > 0) pulse += e.rasp * (t2 / tau) * std::exp(1 - t2 / tau);
    }
    double ring = std::exp(-t / e.ring_decay) * std::sin(2 * M_PI * e.ring_hz * t + ring_phase) *
                  (t < tau ? t / tau : 1);
    double noise_env = std::exp(-t / (e.noise_decay * t_period));
    double noise = roar->next(e.brightness) * noise_env * (pop ? 2.5 : 1);
    double v = pulse + e.ring_amount * ring + e.noise_amount * (0.4 + 0.6 * load) * noise;
    (*out)[i] += strength * v;
  }
}

// The samples of one cell: cycles_per_cell firings recorded at rpm.
std::string cell_bytes(const EngineVoiceSpec& e, double rpm, double load, uint64_t seed) {
  int period = static_cast<int>(std::lround(rate * 60 / (rpm * e.firings_per_rev)));
  std::vector<double> samples(static_cast<size_t>(period) * cycles_per_cell, 0.0);
  Rng rng{seed};
  Roar roar{{seed ^ 0x9e3779b97f4a7c15ull}};
  for (int c = 0; c < cycles_per_cell; c++) {
    std::vector<double> one(static_cast<size_t>(period), 0.0);
    firing_add(e, load, period, &roar, &rng, &one);
    std::copy(one.begin(), one.end(), samples.begin() + static_cast<size_t>(c) * period);
  }
  // Remove the mean (the pulse is one-sided) and scale the loudest cell to 0.7.
  double mean = 0;
  for (double v : samples) mean += v;
  mean /= samples.size();
  double peak = 1e-9;
  for (double& v : samples) {
    v -= mean;
    peak = std::max(peak, std::fabs(v));
  }
  double gain = 0.7 / peak * (0.45 + 0.55 * load);
  std::string bytes;
  bytes.reserve(samples.size() * 2);
  for (double v : samples) {
    long s = std::clamp(std::lround(v * gain * 32767), -32768L, 32767L);
    bytes += static_cast<char>(s & 0xff);
    bytes += static_cast<char>((s >> 8) & 0xff);
  }
  return bytes;
}

bool table_write(const std::string& folder, const EngineVoiceSpec& e) {
  const double loads[] = {0, 0.5, 1};
  std::string table = "SOUNDTABLE " + std::to_string(e.rpm_keys.size()) + " 3\n";
  for (double r : e.rpm_keys) table += std::to_string(static_cast<int>(r)) + " ";
  table += "\n0 0.5 1\n";
  for (size_t r = 0; r < e.rpm_keys.size(); r++) {
    for (int l = 0; l < 3; l++) {
      char name[128];
      snprintf(name, sizeof name, "sounds/%s_%d_%d.raw", e.name, static_cast<int>(e.rpm_keys[r]),
               l);
      uint64_t seed = e.seed + r * 131 + l * 7;
      if (!content_write(folder, name, cell_bytes(e, e.rpm_keys[r], loads[l], seed))) return false;
      // The recorded cycles play in a shuffled order so that no pattern repeats each turn.
      table += "0 3 1 4 2 5 -1 " + std::to_string(cycles_per_cell) + " " + name + "\n";
    }
  }
  return content_write(folder, std::string("sounds/") + e.name + ".table", table);
}

const EngineVoiceSpec four_stroke = {"four_stroke", 0.5,  {1500, 3500, 5500, 7500, 9500, 11500},
                                     0.10,          140,  0.012,
                                     0.35,          0.25, 0.30,
                                     0.35,          0.0,  0x4f57a11ull};
const EngineVoiceSpec two_stroke = {
    "two_stroke", 1, {2000, 4500, 7000, 9500, 12000}, 0.06, 420, 0.006, 0.55, 0.40, 0.25, 0.65, 0.5,
    0x2057a11ull};
const EngineVoiceSpec fifty = {
    "fifty", 1,         {3000, 6000, 9000, 12000, 15000}, 0.05, 900, 0.004, 0.6, 0.55, 0.35, 0.9,
    0.35,    0x50a11ull};

struct ClassDefinition {
  const char* file;
  const char* text;
};

const ClassDefinition definitions[] = {
    {"default450f.braap",
     "# 450 four-stroke single: a deep thump through a long header\n"
     "soundtable sounds/four_stroke.table\n"
     "pipe 4.5 0.9 -0.45\n"
     "minrpm 1300\n"
     "lowtorque -3\n"
     "hightorque 3.5\n"
     "scale 1 1.004 0.997 1.002\n"},
    {"default250f.braap",
     "# 250 four-stroke single: the same beat, shorter pipe, revs higher\n"
     "soundtable sounds/four_stroke.table\n"
     "pipe 3.6 0.7 -0.4\n"
     "minrpm 1600\n"
     "lowtorque -2\n"
     "hightorque 2.5\n"
     "scale 1 1.003 0.998\n"},
    {"default250.braap",
     "# 250 two-stroke: expansion chamber ring\n"
     "soundtable sounds/two_stroke.table\n"
     "pipe 2.2 0.5 -0.5\n"
     "minrpm 1500\n"
     "lowtorque -3.5\n"
     "hightorque 3.5\n"},
    {"default125.braap",
     "# 125 two-stroke: a tighter chamber, a higher ring\n"
     "soundtable sounds/two_stroke.table\n"
     "pipe 1.7 0.35 -0.5\n"
     "minrpm 2000\n"
     "lowtorque -2.5\n"
     "hightorque 2.5\n"},
    {"default50.braap",
     "# 50 two-stroke: a small buzzing single\n"
     "soundtable sounds/fifty.table\n"
     "pipe 1.2 0.25 -0.4\n"
     "minrpm 2500\n"
     "lowtorque -1.5\n"
     "hightorque 1.5\n"},
};

}  // namespace

bool sounds_write(const std::string& folder) {
  for (const EngineVoiceSpec* e : {&four_stroke, &two_stroke, &fifty})
    if (!table_write(folder, *e)) return false;
  for (const ClassDefinition& d : definitions)
    if (!content_write(folder, d.file, d.text)) return false;
  return true;
}
