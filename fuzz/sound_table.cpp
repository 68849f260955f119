// Fuzzes the sound table reader: a table it keeps has every cell filled with
// a recording, its cycles and remap entries in range, and plays without
// reading outside its recordings.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "files/files.h"
#include "fuzz_util.h"
#include "sound/sound.h"

namespace {

void table_check(const SoundTable* t) {
  if (t->rows < 1 || t->cols < 1) abort();
  if (t->cells.size() != static_cast<size_t>(t->rows) * t->cols) abort();
  for (const SoundCell& c : t->cells) {
    if (!c.samples || c.sample_count < 1 || c.cycles < 1) abort();
    for (int32_t e : c.remap)
      if (e < 0 || e >= c.cycles) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_temp_root();
  static bool opened = audio_open_readback(record_audio_rate, record_audio_block);
  if (!opened) abort();
  // The input is the table and also a recording it may name ("fz.raw").
  fuzz_serve("@fz.table", data, size);
  fuzz_serve("@fz.raw", data, size);
  static const uint8_t cycle[8] = {0, 0, 0, 64, 0, 192, 0, 16};
  fuzz_serve("@a.raw", cycle, sizeof cycle);

  const SoundTable* t = sound_table_load("fz.table");
  if (t) {
    table_check(t);
    if (sound_table_load("fz.table") != t) abort();  // kept and shared
    auto sound = std::make_unique<EngineSound>();
    engine_sound_start(sound.get(), "250", "@none.png", nullptr);
    sound->def.table = t;
    Listener listener;
    EngineInput in;
    const float rpms[] = {0, 2500, 9000};
    for (float rpm : rpms) {
      in.rpm = rpm;
      in.torque = rpm / 3000 - 1;
      engine_sound_synthesise(sound.get(), in, 1, listener);
    }
    audio_read_back();
    engine_sound_stop(sound.get());
  }
  sound_tables_clear();
  return 0;
}
