// The software mixer: sounds sorted into 32 levels per channel, the loudest
// mixed first and only the first sound_channels entries heard; level changes
// wait for the sound's next zero crossing so that they never click.
#include "sound/mixer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

// One sound's 8-bit data and play state; the mixing and the setters below read and write it under
// its mixer's mutex.
struct MixerSound {
  Mixer* mixer = nullptr;
  std::vector<uint8_t> data;
  int rate = 0;  // samples per second
  int volume = 32767;
  int pan = 0;
  bool loop = false;
  bool playing = false;
  bool restart = false;   // a play waiting for the next zero crossing
  // Fixed point: the sample index is position >> 31.
  uint64_t position = 0;  // samples, with a 31-bit fraction
  // Levels change only at zero crossings, so these can lag the targets that volume and pan call
  // for.
  int level[2] = {0, 0};  // the levels in effect, left and right
  // The left channel's outcome of the fragment being mixed.
  uint64_t next_position = 0;
  bool next_finished = false;
};

struct Mixer {
  int rate = 0;
  int channels = 0;
  int sound_channels = 0;
  std::mutex mutex;
  // Mixed in this order within a level, so earlier sounds win the audible entries on ties.
  std::vector<MixerSound*> sounds;  // in creation order
  std::vector<int32_t> accumulators[2];
  // Rebuilt each fragment: every playing sound goes into one list per channel, under the level its
  // volume and pan call for.
  std::vector<MixerSound*> lists[2][mixer_level_count];  // playing sounds by target level
};

namespace {

constexpr int fraction_bits = 31;

struct LevelTables {
  int16_t value[mixer_level_count][256];
};

// Built on first use (the first sound created), shared by every mixer.
const LevelTables& level_tables() {
  // Each entry is sign(s) × (|s| − 1) × level / 32 for s = u − 128: at level 31, u 255 gives 122,
  // u 0 gives −123, and u 127, 128 and 129 give 0; row 0 stays all zero.
  static const LevelTables tables = [] {
    LevelTables t{};
    for (int level = 1; level < mixer_level_count; level++) {
      for (int u = 0; u < 256; u++) {
        int s = u - 128;
        int magnitude = s < 0 ? -s : s;
        int v = magnitude == 0 ? 0 : (magnitude - 1) * level / 32;
        t.value[level][u] = static_cast<int16_t>(s < 0 ? -v : v);
      }
    }
    return t;
  }();
  return tables;
}

uint64_t sound_step(const MixerSound* s) {
  // Sample advance per output frame in 31-bit fixed point: at the device rate it is 2^31, one
  // sample per frame; rate 0 holds the position still.
  return (static_cast<uint64_t>(s->rate) << fraction_bits) / static_cast<uint64_t>(s->mixer->rate);
}

// Mixes one channel entry of a sound into the accumulator at target level
// target; a level change or restart waits for the other side of 128.
void channel_mix(MixerSound* s, int channel, int target, int32_t* acc, int frames) {
  const LevelTables& tables = level_tables();
  const uint64_t end = static_cast<uint64_t>(s->data.size()) << fraction_bits;
  const uint64_t step = sound_step(s);
  const uint8_t* data = s->data.data();
  uint64_t pos = s->position;
  int current = s->level[channel];
  bool restart = s->restart;
  // At level 0 nothing is heard, so the restart jumps to the start at once instead of waiting for
  // a crossing.
  if (restart && current == 0) {  // nothing audible to cut off
    pos = 0;
    restart = false;
  }
  bool pending = current != target || restart;
  bool finished = false;
  if (pos >= end) {
    if (s->loop)
      pos %= end;
    else
      finished = true;
  }
  // The sign bit of the starting sample; the pending change waits for a sample on the other side
  // of 128.
  const int side = finished ? 0 : data[pos >> fraction_bits] & 0x80;
  for (int f = 0; f < frames && !finished; f++) {
    if (pos >= end) {
      if (!s->loop) {
        finished = true;
        break;
      }
      pos %= end;
    }
    int u = data[pos >> fraction_bits];
    // At the crossing the level switches, and a restart jumps to data[0] and mixes that sample
    // instead.
    if (pending && (u & 0x80) != side) {
      current = target;
      pending = false;
      if (restart) {
        restart = false;
        pos = 0;
        u = data[0];
      }
    }
    acc[f] += tables.value[current][u];
    pos += step;
  }
  if (pending) {  // no crossing in this fragment: the change starts the next one
    current = target;
    if (restart) pos = 0;
  }
  if (s->loop && pos >= end) pos %= end;
  s->level[channel] = current;
  // Only the left entry records the outcome; the right entry mixes from the same unchanged
  // s->position, so both sides stay in step.
  if (channel == 0) {
    s->next_position = pos;
    s->next_finished = finished;
  }
}

// Mixes one fragment into the accumulators. The caller holds the mutex.
void fragment_mix(Mixer* m, int frames) {
  for (int c = 0; c < m->channels; c++) {
    m->accumulators[c].assign(static_cast<size_t>(frames), 0);
    for (auto& list : m->lists[c]) list.clear();
  }
  for (MixerSound* s : m->sounds) {
    if (!s->playing) continue;
    int left, right;
    // Mono passes pan −32768, so the whole volume goes to the left level: full volume gives level
    // 31.
    mixer_levels(s->volume, m->channels == 1 ? -32768 : s->pan, &left, &right);
    m->lists[0][left].push_back(s);
    if (m->channels == 2) m->lists[1][right].push_back(s);
  }
  int entries = 0;
  // Loudest level first; each channel entry counts separately, and entries past sound_channels mix
  // at target 0, fading out at their next crossing while their position still advances.
  for (int level = mixer_level_count - 1; level >= 0; level--) {
    size_t n = m->lists[0][level].size();
    if (m->channels == 2) n = std::max(n, m->lists[1][level].size());
    for (size_t i = 0; i < n; i++) {
      for (int c = 0; c < m->channels; c++) {
        if (i >= m->lists[c][level].size()) continue;
        bool audible = entries++ < m->sound_channels;
        channel_mix(m->lists[c][level][i], c, audible ? level : 0, m->accumulators[c].data(),
                    frames);
      }
    }
  }
  // The left entry's position is the sound's; the right one follows it.
  for (MixerSound* s : m->sounds) {
    if (!s->playing) continue;
    s->position = s->next_position;
    s->restart = false;
    // A finished sound stops and is reset to the start at silence.
    if (s->next_finished) {
      s->playing = false;
      s->position = 0;
      s->level[0] = s->level[1] = 0;
    }
  }
}

uint8_t sample_u8(int32_t v) {
  // Clamps the sum to −127..126 and recentres it on 128.
  if (v < -127) return 0;
  if (v > 126) return 255;
  return static_cast<uint8_t>(v + 128);
}

int16_t sample_s16(int32_t v) {
  // Scales by 256 within ±126; larger sums saturate at ±32512.
  if (v < -126) return -32512;
  if (v > 126) return 32512;
  return static_cast<int16_t>(v * 256);
}

}  // namespace

int mixer_level_sample(int level, int u) {
  // Out-of-range arguments give 0 rather than indexing outside the table.
  if (level < 0 || level >= mixer_level_count || u < 0 || u > 255) return 0;
  return level_tables().value[level][u];
}

void mixer_levels(int volume, int pan, int* left, int* right) {
  volume = std::clamp(volume, 0, 32767);
  // Each side scales volume by its distance from the opposite pan end and shifts by 26 bits into
  // 0..31: full volume at pan 0 gives 15 on each side, full left gives 31 and 0.
  pan = std::clamp(pan, -32768, 32767);
  *left = static_cast<int>((static_cast<int64_t>(32767 - pan) * volume) >> 26);
  *right = static_cast<int>((static_cast<int64_t>(volume) * (pan + 32768)) >> 26);
}

Mixer* mixer_create(int rate, int channels, int sound_channels) {
  // Only positive rates and mono or stereo are accepted; otherwise nullptr.
  if (rate <= 0 || (channels != 1 && channels != 2)) return nullptr;
  Mixer* m = new Mixer;
  m->rate = rate;
  m->channels = channels;
  m->sound_channels = std::max(sound_channels, 0);
  return m;
}

void mixer_destroy(Mixer* mixer) {
  if (!mixer) return;
  // Every sound still listed is deleted with it, so their handles must not be used afterwards.
  for (MixerSound* s : mixer->sounds) delete s;
  delete mixer;
}

int mixer_rate(const Mixer* mixer) {
  return mixer->rate;
}

int mixer_channels(const Mixer* mixer) {
  return mixer->channels;
}

void mixer_mix_u8(Mixer* mixer, uint8_t* out, int frames) {
  // The mutex is held through mixing and conversion, so setters on other threads wait for the
  // whole fragment.
  std::lock_guard<std::mutex> lock(mixer->mutex);
  fragment_mix(mixer, frames);
  for (int f = 0; f < frames; f++) {
    // Interleaved frames: left then right when stereo.
    for (int c = 0; c < mixer->channels; c++)
      out[f * mixer->channels + c] = sample_u8(mixer->accumulators[c][f]);
  }
}

void mixer_mix_s16(Mixer* mixer, int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(mixer->mutex);
  fragment_mix(mixer, frames);
  for (int f = 0; f < frames; f++) {
    for (int c = 0; c < mixer->channels; c++)
      out[f * mixer->channels + c] = sample_s16(mixer->accumulators[c][f]);
  }
}

MixerSound* mixer_sound_create(Mixer* mixer, int size, const uint8_t* data, int rate) {
  if (!mixer || size <= 0 || rate < 0) return nullptr;
  // Builds the shared tables here so the first mix does not.
  level_tables();
  MixerSound* s = new MixerSound;
  s->mixer = mixer;
  // Rate 0 or the device rate keeps the data as it is.
  if (rate == 0 || rate == mixer->rate) {
    if (data)
      s->data.assign(data, data + size);
    else
      s->data.assign(static_cast<size_t>(size), 128);
  } else {
    // Resampled once to the device rate, taking the nearest sample.
    int64_t n = std::max<int64_t>(1, static_cast<int64_t>(size) * mixer->rate / rate);
    // Example: 11025 bytes at 22050 for a 44100 device become 22050 bytes.
    s->data.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) {
      // Nearest source sample, rounded: at half rate output 3 takes (66150 + 22050) / 44100 = 2;
      // the min keeps j inside the data.
      int64_t j = (i * rate + mixer->rate / 2) / mixer->rate;
      s->data[i] = data ? data[std::min<int64_t>(j, size - 1)] : 128;
    }
  }
  // The data is now at the device rate, so the default step is one sample per frame.
  s->rate = mixer->rate;
  // Only the list insert needs the lock; nothing else can see the sound yet.
  std::lock_guard<std::mutex> lock(mixer->mutex);
  mixer->sounds.push_back(s);
  return s;
}

void mixer_sound_destroy(MixerSound* sound) {
  if (!sound) return;
  Mixer* m = sound->mixer;
  {
    std::lock_guard<std::mutex> lock(m->mutex);
    m->sounds.erase(std::remove(m->sounds.begin(), m->sounds.end(), sound), m->sounds.end());
  }
  // Deleted after leaving the lock; once off the list no mix can reach it.
  delete sound;
}

void mixer_sound_play(MixerSound* sound) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  // From stopped it starts at 0 with levels 0, so the restart happens on the first mix; while
  // playing, the jump back waits for a zero crossing.
  if (!sound->playing) {
    sound->playing = true;
    sound->position = 0;
  }
  sound->restart = true;
}

void mixer_sound_set_rate(MixerSound* sound, int rate) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  // Negative rates become 0, which freezes the position.
  sound->rate = std::max(rate, 0);
}

void mixer_sound_set_volume(MixerSound* sound, int volume) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  sound->volume = std::clamp(volume, 0, 32767);
}

void mixer_sound_set_pan(MixerSound* sound, int pan) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  sound->pan = std::clamp(pan, -32768, 32767);
}

void mixer_sound_set_loop(MixerSound* sound, bool loop) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  sound->loop = loop;
}

int mixer_sound_position(MixerSound* sound) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  if (!sound->playing) return 0;
  return static_cast<int>(sound->position >> fraction_bits);
}

int mixer_sound_sample(MixerSound* sound, int index) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  // Out-of-range indexes read as silence (128).
  if (index < 0 || index >= static_cast<int>(sound->data.size())) return 128;
  return sound->data[index];
}

int mixer_sound_size(MixerSound* sound) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  return static_cast<int>(sound->data.size());
}

void mixer_sound_write(MixerSound* sound, int length, const uint8_t* data, int offset) {
  std::lock_guard<std::mutex> lock(sound->mixer->mutex);
  const int size = static_cast<int>(sound->data.size());
  if (length <= 0 || !data) return;
  if (length > size) {  // only the last size bytes: the ring as if all were written in turn
    int skip = length - size;
    data += skip;
    // The skipped bytes advance the offset too: size 8, length 10, offset 3 writes the last 8
    // bytes from offset 5.
    offset = static_cast<int>((static_cast<int64_t>(offset) + skip) % size);
    length = size;
  }
  // Normalises offsets, negative ones included, into 0..size−1.
  offset = ((offset % size) + size) % size;
  // The part up to the ring's end, then the rest from its start.
  int first = std::min(length, size - offset);
  memcpy(sound->data.data() + offset, data, static_cast<size_t>(first));
  memcpy(sound->data.data(), data + first, static_cast<size_t>(length - first));
}
