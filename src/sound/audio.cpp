// The current audio driver and the sound operations that go to it, and the
// read-back driver that mixes on demand for the audio capture.
#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "sound/mixer.h"
#include "sound/sound.h"

namespace {

// The driver and device are set together and cleared together. A non-null driver is what makes
// audio open, and every sound call below checks it first.
const AudioDriver* current_driver = nullptr;
AudioDevice* current_device = nullptr;

// ---- The read-back driver: the software mixer without a device ----

struct ReadbackDevice {
  Mixer* mixer = nullptr;
  int block = 0;
  std::vector<uint8_t> out;  // block stereo frames
};

// Always fails, so this driver can only be opened through open_readback.
AudioDevice* readback_open() {
  return nullptr;
}

// Rate and block must be positive. The mixer outputs 2 channels and mixes up to the
// "sound-channels" option, 16 if unset.
AudioDevice* readback_open_readback(int rate, int block) {
  log_printf("Opening readback audio...\n");
  if (rate <= 0 || block <= 0) return nullptr;
  int channels = option_int("sound-channels", 16);
  auto* d = new ReadbackDevice;
  d->mixer = mixer_create(rate, 2, channels);
  d->block = block;
  // Two bytes per stereo frame, filled with 128, the unsigned 8-bit midpoint (silence), until the
  // first mix.
  d->out.assign(static_cast<size_t>(block) * 2, 128);
  log_printf("Audio opened!\n");
  // The AudioDevice pointer is opaque. The other readback functions cast it back, so they hold
  // only for pointers made here.
  return reinterpret_cast<AudioDevice*>(d);
}

void readback_close(AudioDevice* device) {
  auto* d = reinterpret_cast<ReadbackDevice*>(device);
  mixer_destroy(d->mixer);
  delete d;
}

// Nothing to do on update: mixing happens only when a block is read back.
void readback_update(AudioDevice*) {}

// Each call mixes a fresh block of `block` frames into the same buffer and returns it. The data is
// overwritten by the next call and freed by close, so callers must use or copy it before then.
const uint8_t* readback_read_back(AudioDevice* device) {
  auto* d = reinterpret_cast<ReadbackDevice*>(device);
  mixer_mix_u8(d->mixer, d->out.data(), d->block);
  return d->out.data();
}

AudioSound* readback_sound_create(AudioDevice* device, int size, const uint8_t* data, int rate) {
  auto* d = reinterpret_cast<ReadbackDevice*>(device);
  return reinterpret_cast<AudioSound*>(mixer_sound_create(d->mixer, size, data, rate));
}

// AudioSound handles given to the mixer_driver_* functions must come from a mixer, as
// readback_sound_create makes them.
MixerSound* as_mixer(AudioSound* s) {
  return reinterpret_cast<MixerSound*>(s);
}

void mixer_driver_sound_destroy(AudioSound* s) {
  mixer_sound_destroy(as_mixer(s));
}
void mixer_driver_play(AudioSound* s) {
  mixer_sound_play(as_mixer(s));
}
void mixer_driver_set_rate(AudioSound* s, int rate) {
  mixer_sound_set_rate(as_mixer(s), rate);
}
void mixer_driver_set_volume(AudioSound* s, int volume) {
  mixer_sound_set_volume(as_mixer(s), volume);
}
void mixer_driver_set_pan(AudioSound* s, int pan) {
  mixer_sound_set_pan(as_mixer(s), pan);
}
void mixer_driver_set_loop(AudioSound* s, bool loop) {
  mixer_sound_set_loop(as_mixer(s), loop);
}
int mixer_driver_position(AudioSound* s) {
  return mixer_sound_position(as_mixer(s));
}
void mixer_driver_write(AudioSound* s, int length, const uint8_t* data, int offset) {
  mixer_sound_write(as_mixer(s), length, data, offset);
}

}  // namespace

// Fills only the per-sound operations. open, open_readback, close, update, read_back and
// sound_create stay null from the value-initialization, for the caller to set.
AudioDriver mixer_driver_make(const char* name) {
  AudioDriver d{};
  d.name = name;
  d.sound_destroy = mixer_driver_sound_destroy;
  d.play = mixer_driver_play;
  d.set_rate = mixer_driver_set_rate;
  d.set_volume = mixer_driver_set_volume;
  d.set_pan = mixer_driver_set_pan;
  d.set_loop = mixer_driver_set_loop;
  d.position = mixer_driver_position;
  d.write = mixer_driver_write;
  return d;
}

// Built once on the first call; the returned pointer stays valid for the whole program.
const AudioDriver* audio_readback_driver() {
  static const AudioDriver driver = [] {
    AudioDriver d = mixer_driver_make("readback");
    d.open = readback_open;
    d.open_readback = readback_open_readback;
    d.close = readback_close;
    d.update = readback_update;
    d.read_back = readback_read_back;
    d.sound_create = readback_sound_create;
    return d;
  }();
  return &driver;
}

// Computes mixahead_ms × 64 / 1000 in 64 bits so that large values cannot overflow, then clamps to
// 1..32. 100 ms gives 6, 10 ms gives 0 and so 1, and 1000 ms gives 64 and so 32.
int audio_fragments_ahead(int mixahead_ms) {
  return std::clamp(static_cast<int>(static_cast<int64_t>(mixahead_ms) * 64 / 1000), 1, 32);
}

// Returns true without change when any driver is already open, including the read-back one. A
// missing platform driver or a failed open leaves nothing set.
bool audio_open() {
  if (current_driver) return true;
  const AudioDriver* driver = platform_audio_driver();
  if (!driver) return false;
  AudioDevice* device = driver->open();
  if (!device) return false;
  current_driver = driver;
  current_device = device;
  return true;
}

// Unlike audio_open, this returns false when a driver is already open.
bool audio_open_readback(int rate, int block) {
  if (current_driver) return false;
  const AudioDriver* driver = audio_readback_driver();
  AudioDevice* device = driver->open_readback(rate, block);
  if (!device) return false;
  current_driver = driver;
  current_device = device;
  return true;
}

// Does nothing when nothing is open. Afterwards every sound call is ignored until audio opens
// again.
void audio_close() {
  if (!current_driver) return;
  current_driver->close(current_device);
  current_driver = nullptr;
  current_device = nullptr;
}

bool audio_is_open() {
  return current_driver != nullptr;
}

void audio_update() {
  if (current_driver) current_driver->update(current_device);
}

// Returns nullptr when audio is closed or the open driver has no read_back.
const uint8_t* audio_read_back() {
  if (!current_driver || !current_driver->read_back) return nullptr;
  return current_driver->read_back(current_device);
}

AudioSound* sound_create(int size, const uint8_t* data, int rate) {
  if (!current_driver) return nullptr;
  return current_driver->sound_create(current_device, size, data, rate);
}

// Like the other sound calls, this ignores a null sound and does nothing while audio is closed.
void sound_destroy(AudioSound* sound) {
  if (current_driver && sound) current_driver->sound_destroy(sound);
}

void sound_play(AudioSound* sound) {
  if (current_driver && sound) current_driver->play(sound);
}

void sound_set_rate(AudioSound* sound, int rate) {
  if (current_driver && sound) current_driver->set_rate(sound, rate);
}

void sound_set_volume(AudioSound* sound, int volume) {
  if (current_driver && sound) current_driver->set_volume(sound, volume);
}

void sound_set_pan(AudioSound* sound, int pan) {
  if (current_driver && sound) current_driver->set_pan(sound, pan);
}

void sound_set_loop(AudioSound* sound, bool loop) {
  if (current_driver && sound) current_driver->set_loop(sound, loop);
}

// Returns 0 for a null sound or closed audio, the same as a sound at its start.
int sound_position(AudioSound* sound) {
  if (!current_driver || !sound) return 0;
  return current_driver->position(sound);
}

void sound_write(AudioSound* sound, int length, const uint8_t* data, int offset) {
  if (current_driver && sound) current_driver->write(sound, length, data, offset);
}
