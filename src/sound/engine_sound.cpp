// Engine sound synthesis: each firing plays one recorded cycle per voice,
// stretched to the firing period and blended by rpm and load, through the
// exhaust-pipe resonator; then Doppler, distance attenuation and pan. Also
// the per-slot voices the main loop updates every frame.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "sound/sound.h"

namespace {

// The phase gains phase_increment(firing_hz) per output sample, and each time it passes this value
// a new firing begins.
constexpr int64_t firing_phase = int64_t{1} << 24;  // phase of one firing
// engine_sound_samples_due aims the write position this many samples past the play position.
constexpr int synthesis_lead = 4410;                // samples ahead of playback (0.1 s)
constexpr int synthesis_max = 8820;                 // samples made in one frame at most
constexpr float firing_hz_min = 5;
// At this cap the per-sample increment equals firing_phase, so no more than one firing can fall
// due in a sample, which is all the synthesis loop starts.
constexpr float firing_hz_max = sound_rate;  // keeps the phase and voice steps in range

int64_t phase_increment(float firing_hz) {
  // At 10 Hz this is 10 / 44100 × 16777216, about 3804 per sample, so a firing every 4410 samples.
  return std::llrint(firing_hz / sound_rate * static_cast<double>(firing_phase));
}

// Points the four voices at the table's first cell, silent.
void voices_reset(EngineSound* s) {
  // With no table or an empty one the voices get a null cell, which the synthesis loop skips, so
  // the engine is silent.
  const SoundCell* first =
      s->def.table && !s->def.table->cells.empty() ? &s->def.table->cells[0] : nullptr;
  for (EngineVoice& v : s->voice) v = EngineVoice{first, 0, 0, 0};
}

// The first index of keys (count entries, stride apart) greater than x.
int bracket_index(const SoundCell* cells, int count, int stride, bool rpm, float x) {
  // Reads rpm keys down the first column (stride cols) or load keys along the first row (stride
  // 1); with keys 1000, 3000, 6000 and x 2000 it returns 1, below every key 0, above every key
  // count.
  for (int i = 0; i < count; i++) {
    const SoundCell& c = cells[static_cast<size_t>(i) * stride];
    if ((rpm ? c.rpm_key : c.load_key) > x) return i;
  }
  return count;
}

// The fraction of x between keys a and b, clamped; 1 when they are the same entry.
float key_fraction(float x, float a, float b, bool same) {
  if (same) return 1;
  // With x 2000 between keys 1000 and 3000 the fraction is 0.5.
  float f = (x - a) / (b - a);
  if (!(f > 0)) return 0;  // also when the keys are equal
  return std::min(f, 1.0f);
}

// A new firing at sample k of n, rpm interpolated from the previous block.
void firing_start(EngineSound* s, int k, int n, float rpm, float load) {
  const EngineSoundDef& def = s->def;
  const int64_t count = s->firing_count;
  // Spreads the rpm change over the block: going from last_rpm 1000 to rpm 3000, a firing halfway
  // through (k = n/2) uses 2000.
  float r = s->last_rpm + (static_cast<float>(k) / n) * (rpm - s->last_rpm);
  // The bias and scale lists are cycled by firing count, so successive firings get different
  // offsets and factors.
  r = def.scale[count % def.scale_count] * (def.bias[count % def.bias_count] + r);
  float d = std::max(def.min_rpm, r);
  // A non-finite rpm falls back to min_rpm, or to 0 if that too is not finite.
  if (!std::isfinite(d)) d = std::isfinite(def.min_rpm) ? def.min_rpm : 0;
  s->firing_count = count + 1;
  // Example: 6000 rpm with firings_per_rev 0.5 gives 50 firings per second.
  float hz = d * def.firings_per_rev / 60;
  s->firing_hz = std::isfinite(hz) ? std::clamp(hz, firing_hz_min, firing_hz_max) : firing_hz_min;

  const SoundTable* t = def.table;
  if (!t || t->cells.empty()) return;
  const int rows = t->rows, cols = t->cols;
  const SoundCell* cells = t->cells.data();
  int i = bracket_index(cells, rows, cols, true, d);
  // The rows below and above d; outside the keys both clamp to the same end row, and key_fraction
  // then gives that row full weight.
  int row_f = std::clamp(i - 1, 0, rows - 1), row_g = std::clamp(i, 0, rows - 1);
  int j = bracket_index(cells, cols, 1, false, load);
  int col_i = std::clamp(j - 1, 0, cols - 1), col_j = std::clamp(j, 0, cols - 1);
  auto cell = [&](int row, int col) { return &cells[static_cast<size_t>(row) * cols + col]; };
  float u = key_fraction(d, cell(row_f, 0)->rpm_key, cell(row_g, 0)->rpm_key, row_f == row_g);
  float tl = key_fraction(load, cell(0, col_i)->load_key, cell(0, col_j)->load_key, col_i == col_j);
  // The four corners of the rpm and load cell, paired with bilinear weights that sum to 1.
  const SoundCell* picks[4] = {cell(row_f, col_i), cell(row_g, col_i), cell(row_f, col_j),
                               cell(row_g, col_j)};
  const float gains[4] = {(1 - u) * (1 - tl), u * (1 - tl), tl * (1 - u), u * tl};
  for (int v = 0; v < 4; v++) {
    const SoundCell* c = picks[v];
    // Picks the recorded cycle from the already incremented firing count, through the cell's remap
    // order when it has one.
    int64_t l = s->firing_count;
    if (!c->remap.empty()) l = c->remap[l % static_cast<int64_t>(c->remap.size())];
    double spc = static_cast<double>(c->sample_count) / c->cycles;  // samples per recorded cycle
    EngineVoice& voice = s->voice[v];
    voice.cell = c;
    voice.gain = gains[v];
    // Starts the voice at the first sample of that cycle, in samples × 1024: 44100 samples of 10
    // cycles give 4410 per cycle, so cycle 3 starts at 13230 × 1024.
    voice.position = static_cast<uint32_t>(std::trunc(spc * (l % c->cycles))) * 1024u;
    // Stretches one recorded cycle over one firing period: at 50 Hz with 4410 samples per cycle
    // the step is 5 samples (5120) per output sample.
    voice.step = static_cast<uint32_t>(std::trunc(s->firing_hz / sound_rate * spc * 1024));
  }
}

uint8_t sample_byte(float s) {
  // Maps -1..1 to 0..254 around 127; the history's wider ±16 range is clamped to the byte range.
  return static_cast<uint8_t>(std::clamp(std::lrint(s * 127 + 127), 0L, 255L));
}

float dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// ---- Per-slot voices ----

struct SlotVoice {
  EngineSound* sound = nullptr;
  const Bike* bike = nullptr;
  dBodyID frame = nullptr;  // with the bike pointer, tells a new bike at a reused address
};
// Indexed by bike slot; it grows to the largest count seen and is emptied only by
// engine_sounds_free.
std::vector<SlotVoice> slot_voices;

void slot_voice_free(SlotVoice* v) {
  // Stops the stream before deleting the sound, then clears the slot so it no longer names a bike.
  if (v->sound) engine_sound_stop(v->sound);
  delete v->sound;
  *v = SlotVoice{};
}

}  // namespace

void engine_sound_start(EngineSound* sound, const char* engine_class, const char* texture,
                        const char* file_name) {
  // Starting again over a running sound frees its old stream first.
  engine_sound_stop(sound);
  if (audio_is_open()) {
    // The stream is a looping ring of sound_ring silent samples, at volume 0 until the first
    // synthesis call places it.
    sound->stream = sound_create(sound_ring, nullptr, 0);
    sound_set_loop(sound->stream, true);
    sound_set_volume(sound->stream, 0);
    sound_play(sound->stream);
  }
  sound->def = engine_sound_choose(engine_class, file_name ? file_name : texture);
  std::fill(std::begin(sound->history), std::end(sound->history), 0.0f);
  sound->firing_hz = 10;
  sound->volume = 1;
  sound->last_rpm = 1000;
  // Writing starts 11025 samples (a quarter second) ahead of play position 0.
  sound->write_pos = 11025;
  sound->phase = 0;
  sound->firing_count = 0;
  voices_reset(sound);
}

void engine_sound_stop(EngineSound* sound) {
  sound_destroy(sound->stream);
  sound->stream = nullptr;
}

int engine_sound_samples_due(const EngineSound* sound, int play_position) {
  // The samples from write_pos up to play_position + synthesis_lead, around the ring: play 100
  // with write_pos 4000 gives 510; a write position already past that target wraps to a large
  // count capped at synthesis_max.
  int n = (play_position - sound->write_pos + sound_ring + synthesis_lead) % sound_ring;
  // C++ % keeps the sign of a negative sum, which only out-of-range play positions produce.
  if (n < 0) n += sound_ring;
  return std::min(n, synthesis_max);
}

SoundPlacement sound_place(const float position[3], const float velocity[3], float volume,
                           const Listener& listener) {
  SoundPlacement p;
  float to_listener[3];
  for (int i = 0; i < 3; i++) to_listener[i] = listener.position[i] - position[i];
  double d2 = dot(to_listener, to_listener);
  double d = std::sqrt(d2);
  double pan = 0;
  // Closer than this there is no usable direction, so ratio stays 1 and pan 0.
  if (d2 >= 1.0 / 1024) {
    float n[3];
    for (int i = 0; i < 3; i++) n[i] = static_cast<float>(to_listener[i] / d);
    // n points from source to listener, so a source moving along n lowers den and raises the pitch
    // ratio; a listener moving along n lowers num.
    double num = 1 - dot(listener.velocity, n) / speed_of_sound;
    double den = 1 - dot(velocity, n) / speed_of_sound;
    // When 8·den is below num, as when den is 0 or negative and num positive, the ratio is 0.125.
    p.ratio = 8 * den >= num ? num / den : 0.125;
    // A listener lying along its right axis from the source has the source on its left, which
    // gives negative pan.
    pan = -dot(n, listener.right) * 32767;
  }
  double rate = sound_rate * p.ratio;
  // Clamps the stream rate to 100..1000000 samples per second.
  p.rate = rate >= 100 ? static_cast<int>(std::min(rate, 1000000.0)) : 100;  // NaN: 100
  // Full volume within 1 ft, then falling as 1/a: at 49 ft a is 2, half volume.
  double a = std::max(1.0, (d - 1) / 48 + 1);
  double v = volume * 32767.0 / a;
  p.volume = v > 0 ? static_cast<int>(std::min(v, 32767.0)) : 0;
  p.pan = pan == pan ? static_cast<int>(std::clamp(pan, -32768.0, 32767.0)) : 0;
  return p;
}

void engine_sound_synthesise(EngineSound* s, const EngineInput& in, float master,
                             const Listener& listener) {
  // Without a stream nothing is synthesised or placed.
  if (!s->stream) return;
  const int n = engine_sound_samples_due(s, sound_position(s->stream));
  if (n > 0) {
    const EngineSoundDef& def = s->def;
    const float rpm = std::isfinite(in.rpm) ? in.rpm : 0;
    // Maps torque linearly between low_torque and high_torque: with the defaults -2.5 and 2.5, a
    // torque of 0 is load 0.5.
    float load = (in.torque - def.low_torque) / (def.high_torque - def.low_torque);
    load = load > 0 ? std::min(load, 1.0f) : 0;  // NaN: 0
    // The increment follows the firing rate set at the last firing and is recomputed after each
    // new one.
    int64_t a = phase_increment(s->firing_hz);
    uint8_t bytes[synthesis_max];
    for (int k = 0; k < n; k++) {
      const int w = s->write_pos;
      float v = 0;
      // The exhaust resonator: tap_delay is 32768 minus the delay, so with the mask (sound_ring is
      // a power of two) each tap reads an earlier output sample.
      for (int i = 0; i < sound_taps; i++)
        v += def.tap_gain[i] * s->history[(w + def.tap_delay[i]) & (sound_ring - 1)];
      for (EngineVoice& voice : s->voice) {
        // A voice past the end of its cell stays silent until the next firing repositions it.
        uint32_t index = voice.position >> 10;
        if (voice.cell && index < static_cast<uint32_t>(voice.cell->sample_count))
          v += voice.gain * voice.cell->samples[index];
        voice.position += voice.step;
      }
      v = v > 16 ? 16 : (v >= -16 ? v : -16);  // NaN becomes -16
      // The clamped value, not the byte, feeds back through the resonator.
      s->history[w] = v;
      s->phase += a;
      if (s->phase > firing_phase - 1) {
        firing_start(s, k, n, rpm, load);
        // Subtracting rather than zeroing keeps the overshoot, so firing times stay exact between
        // samples.
        s->phase -= firing_phase;
        a = phase_increment(s->firing_hz);
      }
      bytes[k] = sample_byte(v);
      s->write_pos = (w + 1) & (sound_ring - 1);
    }
    // The next block interpolates from this rpm.
    s->last_rpm = rpm;
    // The block's bytes go to the ring starting where write_pos stood before it.
    sound_write(s->stream, n, bytes, (s->write_pos - n + sound_ring) & (sound_ring - 1));
  }
  // Placement is refreshed each call, even when no samples were due.
  SoundPlacement p = sound_place(in.position, in.velocity, master * s->volume, listener);
  sound_set_rate(s->stream, p.rate);
  sound_set_volume(s->stream, p.volume);
  sound_set_pan(s->stream, p.pan);
}

EngineInput engine_input(const Bike* bike) {
  EngineInput in;
  in.rpm = engine_rpm(bike);
  in.throttle = bike->throttle;
  in.torque = engine_torque(bike);
  dBodyID frame = bike_frame_body(bike);
  // A bike with no frame body leaves position and velocity at zero.
  if (frame) {
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    for (int i = 0; i < 3; i++) {
      in.position[i] = static_cast<float>(p[i]);
      in.velocity[i] = static_cast<float>(v[i]);
    }
  }
  return in;
}

void engine_sound_update(EngineSound* sound, const Bike* bike, float master,
                         const Listener& listener) {
  engine_sound_synthesise(sound, engine_input(bike), master, listener);
}

Listener listener_at_bike(const Bike* bike) {
  Listener l;
  dBodyID frame = bike ? bike_frame_body(bike) : nullptr;
  if (!frame) return l;
  const dReal* p = dBodyGetPosition(frame);
  const dReal* v = dBodyGetLinearVel(frame);
  const dReal* r = dBodyGetRotation(frame);  // 3 × 4, row-major
  for (int i = 0; i < 3; i++) {
    l.position[i] = static_cast<float>(p[i]);
    l.velocity[i] = static_cast<float>(v[i]);
    // Element 4i is the first column of row i: the frame's x axis in world coordinates.
    l.right[i] = static_cast<float>(r[4 * i]);
  }
  return l;
}

float sound_master_level(double volume_setting, bool paused, bool editing, bool menu_open,
                         bool viewed_human) {
  double factor = 1;
  if (paused || editing)
    factor = 0;
  else if (menu_open)
    factor = viewed_human ? 0 : 0.25;
  // With setting 10 and a menu open while not viewing the player: 0.25 × 10 × 0.1 = 0.25.
  return static_cast<float>(factor * volume_setting * 0.1);
}

void engine_sounds_update(Bike* const* bikes, int count, float master, const Listener& listener) {
  if (static_cast<int>(slot_voices.size()) < count) slot_voices.resize(count);
  for (int i = 0; i < static_cast<int>(slot_voices.size()); i++) {
    SlotVoice& v = slot_voices[i];
    // Slots past count are treated as empty, which frees any voice they still hold.
    const Bike* b = i < count ? bikes[i] : nullptr;
    dBodyID frame = b ? bike_frame_body(b) : nullptr;
    // A changed bike pointer or frame body means a different bike, so the old voice is replaced.
    if (b != v.bike || frame != v.frame) {
      slot_voice_free(&v);
      if (b) {
        v.sound = new EngineSound;
        v.bike = b;
        v.frame = frame;
        engine_sound_start(v.sound, bike_engine_class(b), b->bike_texture.c_str(), nullptr);
      }
    }
    if (v.sound && b) engine_sound_update(v.sound, b, master, listener);
  }
  // The driver update comes after every slot has written its samples.
  audio_update();
}

void engine_sounds_free() {
  for (SlotVoice& v : slot_voices) slot_voice_free(&v);
  slot_voices.clear();
}

EngineSound* engine_sound_of(int slot) {
  if (slot < 0 || slot >= static_cast<int>(slot_voices.size())) return nullptr;
  // Null for slots outside the list and for slots without a bike.
  return slot_voices[slot].sound;
}
