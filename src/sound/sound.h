// Sound: the audio output drivers and their sounds, the engine sound
// definitions and sample tables, and the per-bike engine synthesis with its
// Doppler shift, distance attenuation and pan. Feet, seconds, samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Bike;
struct DataFile;

// ---- Audio output: a table of driver operations ----

struct AudioDevice;  // a driver's open device
struct AudioSound;   // a driver's sound: 8-bit unsigned samples, 128 is silence

struct AudioDriver {
  const char* name;
  AudioDevice* (*open)();                              // the system's default device, or none
  AudioDevice* (*open_readback)(int rate, int block);  // only the read-back driver
  void (*close)(AudioDevice* device);
  void (*update)(AudioDevice* device);               // once per frame
  const uint8_t* (*read_back)(AudioDevice* device);  // the next mixed block, read-back only
  AudioSound* (*sound_create)(AudioDevice* device, int size, const uint8_t* data, int rate);
  void (*sound_destroy)(AudioSound* sound);
  void (*play)(AudioSound* sound);
  void (*set_rate)(AudioSound* sound, int rate);
  void (*set_volume)(AudioSound* sound, int volume);
  void (*set_pan)(AudioSound* sound, int pan);
  void (*set_loop)(AudioSound* sound, bool loop);
  int (*position)(AudioSound* sound);
  void (*write)(AudioSound* sound, int length, const uint8_t* data, int offset);
};

// The backend's device driver (SDL in the game), or nullptr when it has none.
// Each platform backend provides it.
const AudioDriver* platform_audio_driver();
// The driver that mixes on demand without a device.
const AudioDriver* audio_readback_driver();

// Opens the backend's device driver as the current driver; nothing happens
// when a driver is already open. False when no device opened.
bool audio_open();
// Opens the read-back driver at rate frames per second, block frames per read.
bool audio_open_readback(int rate, int block);
// Closes the current driver and forgets it.
void audio_close();
bool audio_is_open();
// The per-frame update of the current driver.
void audio_update();
// The next block of the read-back driver (stereo pairs of unsigned bytes,
// left first), or nullptr with any other driver or none.
const uint8_t* audio_read_back();

// Sound operations on the current driver; sounds of none are nullptr and
// every operation accepts nullptr.
AudioSound* sound_create(int size, const uint8_t* data, int rate);
void sound_destroy(AudioSound* sound);
void sound_play(AudioSound* sound);
void sound_set_rate(AudioSound* sound, int rate);
void sound_set_volume(AudioSound* sound, int volume);  // 0..32767
void sound_set_pan(AudioSound* sound, int pan);        // -32768..32767
void sound_set_loop(AudioSound* sound, bool loop);
int sound_position(AudioSound* sound);  // samples; 0 when not playing
void sound_write(AudioSound* sound, int length, const uint8_t* data, int offset);

// Fragments queued ahead of the device for a mix-ahead in milliseconds (1..32).
int audio_fragments_ahead(int mixahead_ms);

// The capture of "--record-audio": 88320 stereo frames per second, 690 per tick.
constexpr int record_audio_rate = 88320;
constexpr int record_audio_block = 690;

// ---- Engine sound tables and definitions ----

constexpr int sound_rate = 44100;           // synthesis rate, samples per second
constexpr int sound_ring = 32768;           // history and stream ring, samples
constexpr int sound_taps = 16;              // resonator taps
constexpr int sound_list_max = 100;         // bias and scale entries
constexpr float speed_of_sound = 1140.63f;  // feet per second

struct SoundCell {
  const float* samples = nullptr;  // mono, -1..1
  int32_t sample_count = 0;
  int32_t cycles = 0;          // firing cycles in the recording
  std::vector<int32_t> remap;  // order of the cycles, each already modulo cycles
  float rpm_key = 0;
  float load_key = 0;
};

struct SoundTable {
  std::string name;
  int32_t rows = 0, cols = 0;
  std::vector<SoundCell> cells;  // row-major
};

struct EngineSoundDef {
  const SoundTable* table = nullptr;
  float firings_per_rev = 0.5f;
  float low_torque = -2.5f, high_torque = 2.5f;  // ft·lbf mapping to load 0 and 1
  float level_closed = 0.5f, level_open = 1;
  float min_rpm = 1000;
  int32_t tap_delay[sound_taps] = {};  // 32768 minus the delay in samples
  float tap_gain[sound_taps] = {};
  float bias[sound_list_max] = {};
  int bias_count = 0;
  float scale[sound_list_max] = {};
  int scale_count = 0;
};

// The built-in definition of an engine class: "50", a class ending in "f"
// (or none) the four-stroke, anything else the two-stroke.
EngineSoundDef engine_sound_builtin(const char* engine_class);
// The exhaust-pipe resonator: length and spread in feet, gain, taps first..last.
void engine_sound_pipe(EngineSoundDef* def, float length, float spread, float gain, int first_tap,
                       int last_tap);
// Reads a ".braap" definition into def (over what it holds).
void engine_sound_def_read(DataFile* f, EngineSoundDef* def);
// The definition of a bike of an engine class whose graphics texture is
// texture: the file named after the texture, less "-" parts in turn, then the
// class default, then the built-in definition alone.
EngineSoundDef engine_sound_choose(const char* engine_class, const char* texture);
// A sound table from the shared list, or read and added; nullptr after a
// message when it cannot be read.
const SoundTable* sound_table_load(const char* name);
// Forgets every table and recording read from files (tests; tables live for
// the run). The built-in tables stay.
void sound_tables_clear();

// ---- Engine sound state and synthesis ----

struct EngineVoice {
  const SoundCell* cell = nullptr;
  float gain = 0;
  uint32_t position = 0;  // samples × 1024
  uint32_t step = 0;      // samples × 1024 per output sample
};

struct EngineSound {
  AudioSound* stream = nullptr;  // none without a sound output
  EngineSoundDef def;
  float history[sound_ring] = {};
  float firing_hz = 10;
  float volume = 1;
  float last_rpm = 1000;
  int32_t write_pos = 11025;
  int64_t phase = 0;  // 2^24 is one firing
  int64_t firing_count = 0;
  EngineVoice voice[4];
};

// What the synthesis reads from a bike each frame.
struct EngineInput {
  float rpm = 0;
  float throttle = 0;
  float torque = 0;        // ft·lbf
  float position[3] = {};  // feet
  float velocity[3] = {};  // feet per second
};

// The listener (the camera): position, velocity and a unit vector to its right.
struct Listener {
  float position[3] = {};
  float velocity[3] = {};
  float right[3] = {1, 0, 0};
};

// Sets up a sound for a bike of an engine class with a texture; file_name
// (may be nullptr) replaces the texture for the definition search. Creates a
// silent looping stream at volume 0 when a sound output is open.
void engine_sound_start(EngineSound* sound, const char* engine_class, const char* texture,
                        const char* file_name);
// Destroys the stream.
void engine_sound_stop(EngineSound* sound);
// Synthesises up to the stream's play position plus a tenth of a second and
// places the sound: Doppler, attenuation and pan. Skips without a stream.
void engine_sound_synthesise(EngineSound* sound, const EngineInput& in, float master,
                             const Listener& listener);
// The synthesis input of a bike.
EngineInput engine_input(const Bike* bike);
// engine_sound_synthesise with the bike's input.
void engine_sound_update(EngineSound* sound, const Bike* bike, float master,
                         const Listener& listener);
// The samples to make now for a play position (at most 8820).
int engine_sound_samples_due(const EngineSound* sound, int play_position);

// The stream settings of a sound source seen by a listener.
struct SoundPlacement {
  double ratio = 1;  // Doppler pitch ratio
  int rate = sound_rate;
  int volume = 0;
  int pan = 0;
};
SoundPlacement sound_place(const float position[3], const float velocity[3], float volume,
                           const Listener& listener);

// A listener riding with a bike: its frame's position and velocity, its right
// (the frame's +x): what the game hears from before it has drawn a camera.
Listener listener_at_bike(const Bike* bike);

// ---- Per-slot engine voices ----

// The master level of a frame: volume setting (0..10) / 10, silent when
// paused or editing, and with a menu open 0 for the player, 0.25 otherwise.
float sound_master_level(double volume_setting, bool paused, bool editing, bool menu_open,
                         bool viewed_human);
// Updates every slot's voice from its bike (starting voices for new bikes and
// stopping those whose bike went), then the output driver.
void engine_sounds_update(Bike* const* bikes, int count, float master, const Listener& listener);
// Stops and frees every slot's voice.
void engine_sounds_free();
// The voice of a slot, or nullptr.
EngineSound* engine_sound_of(int slot);
