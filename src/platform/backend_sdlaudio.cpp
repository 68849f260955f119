// The SDL2 audio driver: the device pulls fragments of rate / 64 frames that
// the software mixer makes on SDL's audio thread under the mixer's mutex; the
// device buffer holds the mix-ahead's worth of fragments.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "sound/mixer.h"
#include "sound/sound.h"

namespace {

struct SdlAudioDevice {
  SDL_AudioDeviceID id = 0;
  Mixer* mixer = nullptr;
  int channels = 0;
  int fragment = 0;            // frames per fragment
  std::vector<uint8_t> carry;  // the fragment being handed out
  size_t carry_used = 0;       // bytes of it already given to the device
  bool began = false;
};

bool device_open = false;

// SDL's audio thread: whole fragments are mixed and handed out as the device asks.
void audio_callback(void* user, Uint8* stream, int len) {
  auto* d = static_cast<SdlAudioDevice*>(user);
  if (!d->began) {
    d->began = true;
    log_printf("Audio thread begin\n");
  }
  while (len > 0) {
    if (d->carry_used == d->carry.size()) {
      mixer_mix_u8(d->mixer, d->carry.data(), d->fragment);
      d->carry_used = 0;
    }
    size_t n = std::min(static_cast<size_t>(len), d->carry.size() - d->carry_used);
    memcpy(stream, d->carry.data() + d->carry_used, n);
    d->carry_used += n;
    stream += n;
    len -= static_cast<int>(n);
  }
}

AudioDevice* sdl_open() {
  if (device_open) {
    log_printf("Audio already open\n");
    return nullptr;
  }
  log_printf("Opening waveOut audio...\n");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_printf("No audio device\n");
    return nullptr;
  }
  const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
  log_printf("Found a %s\n", name ? name : SDL_GetCurrentAudioDriver());

  int sound_channels = option_int("sound-channels", 16);
  int rate = option_int("sound-rate", 22050);
  if (rate < 64) rate = 22050;
  int ahead = audio_fragments_ahead(option_int("sound-mixahead", 125));
  log_printf("Waveout rate: %d\n", rate);
  log_printf("Waveout channels: %d\n", sound_channels);
  log_printf("Waveout mixahead: %d\n", ahead * 1000 / 64);

  auto* d = new SdlAudioDevice;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_U8;
  want.channels = 2;
  want.samples = static_cast<Uint16>(std::min(rate / 64 * ahead, 32768));
  want.callback = audio_callback;
  want.userdata = d;
  // A mono device stays mono so that pan is ignored as the mixer rules say;
  // a device of more channels gets SDL's conversion from stereo.
  d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (d->id && have.channels != 1 && have.channels != 2) {
    SDL_CloseAudioDevice(d->id);
    d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (!d->id) {
    log_printf("Can't open waveOut\n");
    log_printf("No audio device\n");
    delete d;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  d->channels = have.channels == 1 ? 1 : 2;
  d->fragment = std::max(have.freq / 64, 1);
  d->mixer = mixer_create(have.freq, d->channels, sound_channels);
  d->carry.assign(static_cast<size_t>(d->fragment) * d->channels, 128);
  d->carry_used = d->carry.size();
  device_open = true;
  log_printf("Audio opened!\n");
  SDL_PauseAudioDevice(d->id, 0);
  return reinterpret_cast<AudioDevice*>(d);
}

AudioDevice* sdl_open_readback(int, int) {
  return nullptr;
}

void sdl_close(AudioDevice* device) {
  auto* d = reinterpret_cast<SdlAudioDevice*>(device);
  if (!device_open || !d) {
    log_printf("Can't close audio, not open\n");
    return;
  }
  log_printf("Closing audio\n");
  SDL_CloseAudioDevice(d->id);  // returns once the callback has finished
  log_printf("Audio thread end\n");
  mixer_destroy(d->mixer);
  delete d;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_open = false;
}

void sdl_update(AudioDevice*) {}

AudioSound* sdl_sound_create(AudioDevice* device, int size, const uint8_t* data, int rate) {
  auto* d = reinterpret_cast<SdlAudioDevice*>(device);
  return reinterpret_cast<AudioSound*>(mixer_sound_create(d->mixer, size, data, rate));
}

}  // namespace

const AudioDriver* platform_audio_driver() {
  static const AudioDriver driver = [] {
    AudioDriver d = mixer_driver_make("sdl");
    d.open = sdl_open;
    d.open_readback = sdl_open_readback;
    d.close = sdl_close;
    d.update = sdl_update;
    d.sound_create = sdl_sound_create;
    return d;
  }();
  return &driver;
}
