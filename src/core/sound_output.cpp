// The game's sound output: opened at start-up (the device, or the read-back
// driver feeding a capture file under "--record-audio", or nothing with
// "--nosound"), the engines updated once a frame, each tick's captured block
// appended to the file, and everything closed at shutdown.
#include <cstdio>

#include "bike/bike.h"
#include "core/core.h"
#include "core/view.h"
#include "ui/menu.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "race/race.h"
#include "sound/sound.h"

namespace {

FILE* capture_file = nullptr;

}  // namespace

bool sound_output_open() {
  if (!record_audio_path.empty()) {
    capture_file = fopen(record_audio_path.c_str(), "wb");
    if (!capture_file || !audio_open_readback(record_audio_rate, record_audio_block)) {
      log_printf("Can't record audio to '%s'\n", record_audio_path.c_str());
      if (capture_file) fclose(capture_file);
      capture_file = nullptr;
      return false;
    }
    return true;
  }
  if (no_sound) return false;
  return audio_open();
}

void sound_output_frame(const MainLoop* loop) {
  if (!audio_is_open()) return;
  bool viewed_human = bikes[viewed_slot] && controller[viewed_slot] == human;
  float master = sound_master_level(setting_volume.value, loop->paused,
                                    loop->view_mode == editor_view, menu_screen != menu_none,
                                    viewed_human);
  // The engines are heard from where the picture is seen: the camera of the
  // latest frame; before any, from the viewed bike.
  Listener listener;
  if (!view_camera_motion(listener.position, listener.velocity, listener.right))
    listener = listener_at_bike(bikes[viewed_slot]);
  engine_sounds_update(bikes, max_riders, master, listener);
}

void sound_output_tick() {
  if (!capture_file) return;
  if (const uint8_t* block = audio_read_back()) fwrite(block, 2, record_audio_block, capture_file);
}

void sound_output_close() {
  engine_sounds_free();
  audio_close();
  if (capture_file) fclose(capture_file);
  capture_file = nullptr;
}
