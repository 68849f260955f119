// Spectrum helpers for the sound tests: the power of a frequency in a block
// of samples (Goertzel) and the strongest frequency of a range.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Power of frequency hz in samples taken at rate per second.
inline double tone_power(const std::vector<float>& samples, double rate, double hz) {
  double w = 2 * M_PI * hz / rate;
  double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The frequency of lo..hi (in steps of step hz) with the most power.
inline double dominant_frequency(const std::vector<float>& samples, double rate, double lo,
                                 double hi, double step) {
  double best = lo, best_power = -1;
  for (double f = lo; f <= hi; f += step) {
    double p = tone_power(samples, rate, f);
    if (p > best_power) {
      best_power = p;
      best = f;
    }
  }
  return best;
}

// One channel (0 left, 1 right) of interleaved unsigned stereo bytes
// [first, first + count) frames, centred on 0 and averaged over groups of
// decimate frames (a crude low-pass that makes the scans cheap).
inline std::vector<float> channel_samples(const std::vector<uint8_t>& stereo, int channel,
                                          size_t first, size_t count, int decimate) {
  std::vector<float> out;
  for (size_t f = first; f + decimate <= first + count && 2 * (f + decimate) <= stereo.size();
       f += decimate) {
    float sum = 0;
    for (int k = 0; k < decimate; k++) sum += stereo[2 * (f + k) + channel] - 128.0f;
    out.push_back(sum / decimate);
  }
  return out;
}

// Mean square of a channel's samples.
inline double channel_energy(const std::vector<float>& samples) {
  double e = 0;
  for (float x : samples) e += x * x;
  return samples.empty() ? 0 : e / samples.size();
}
