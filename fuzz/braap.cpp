// Fuzzes the ".braap" engine sound definition reader: the definition found
// for a bike keeps its lists and taps in range, and synthesis with it stays
// within the ring whatever the numbers.
#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "fuzz_util.h"
#include "sound/sound.h"

namespace {

void definition_check(const EngineSoundDef& def) {
  if (!def.table || def.table->cells.empty()) abort();
  if (def.bias_count < 1 || def.bias_count > sound_list_max) abort();
  if (def.scale_count < 1 || def.scale_count > sound_list_max) abort();
  for (int i = 0; i < sound_taps; i++)
    if (def.tap_delay[i] < 0 || def.tap_delay[i] > sound_ring) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_temp_root();
  // The read-back mix is not what is fuzzed: a short block still runs all of
  // it, where the capture's 690 frames would cost as much as the synthesis.
  static bool opened = audio_open_readback(record_audio_rate, 64);
  if (!opened) abort();
  fuzz_serve("@fz.braap", data, size);
  static const uint8_t cycle[8] = {0, 0, 0, 64, 0, 192, 0, 16};
  fuzz_serve("@a.raw", cycle, sizeof cycle);
  static const char table[] = "SOUNDTABLE 1 2\n0\n0 1\n-1 2 a.raw\n1 -1 1 a.raw\n";
  fuzz_serve("@a.table", table, sizeof table - 1);

  // One engine for the run: a fresh 130 KB record per input cost more than
  // the reading and synthesis together, and starting it resets every field.
  static EngineSound* const sound = new EngineSound;
  engine_sound_start(sound, "450f", "@fz.png", nullptr);
  definition_check(sound->def);
  Listener listener;
  EngineInput in;
  const float rpms[] = {0, 800, 6000, 15000};
  constexpr int64_t one_firing = int64_t{1} << 24;  // the synthesis phase of a firing
  for (float rpm : rpms) {
    in.rpm = rpm;
    in.torque = rpm / 3000 - 2;
    // A short stretch per speed that opens with a firing, so every stretch
    // picks cells, bias and scale from the definition. From cold the first
    // firing is 4,410 samples away, and a call would make that many.
    const int play = sound_position(sound->stream);
    sound->write_pos = play;
    const int lead = engine_sound_samples_due(sound, play);
    sound->write_pos = (play + lead - 64 + sound_ring) % sound_ring;
    sound->phase = one_firing - 1;
    const int64_t firings = sound->firing_count;
    engine_sound_synthesise(sound, in, 1, listener);
    if (sound->write_pos < 0 || sound->write_pos >= sound_ring) abort();
    if (sound->firing_count <= firings) abort();
  }
  audio_read_back();
  engine_sound_stop(sound);
  sound_tables_clear();
  return 0;
}
