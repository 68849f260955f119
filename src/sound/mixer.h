// The software mixer shared by the device and read-back audio drivers: 8-bit
// sounds resampled into 32-bit accumulators by level tables, under one mutex.
#pragma once

#include <cstdint>

struct Mixer;
struct MixerSound;

constexpr int mixer_level_count = 32;  // level 0 is silence, 31 the loudest

// A mixer for a device of rate frames per second and 1 or 2 channels, of
// whose sounds only the first sound_channels list entries are audible.
Mixer* mixer_create(int rate, int channels, int sound_channels);
// Destroys the mixer and every sound still in it.
void mixer_destroy(Mixer* mixer);
int mixer_rate(const Mixer* mixer);
int mixer_channels(const Mixer* mixer);

// Mixes one fragment of frames into 8-bit unsigned samples (interleaved
// when stereo), taking the mixer's mutex for the whole fragment.
void mixer_mix_u8(Mixer* mixer, uint8_t* out, int frames);
// The same into 16-bit signed samples.
void mixer_mix_s16(Mixer* mixer, int16_t* out, int frames);

// A sound holding its own copy of size bytes of 8-bit data (128 is silence);
// data may be nullptr for silence. A data rate other than 0 is resampled
// once to the device rate. Starts stopped, at volume 32767, pan 0, no loop.
MixerSound* mixer_sound_create(Mixer* mixer, int size, const uint8_t* data, int rate);
void mixer_sound_destroy(MixerSound* sound);
// (Re)starts the sound from the beginning of its data.
void mixer_sound_play(MixerSound* sound);
// Samples per second; the sound steps through its data at rate / device rate.
void mixer_sound_set_rate(MixerSound* sound, int rate);
// 0..32767.
void mixer_sound_set_volume(MixerSound* sound, int volume);
// -32768 (left) .. 32767 (right).
void mixer_sound_set_pan(MixerSound* sound, int pan);
void mixer_sound_set_loop(MixerSound* sound, bool loop);
// The play position in samples, 0 when the sound is not playing.
int mixer_sound_position(MixerSound* sound);
// Copies length bytes into the sound's ring at offset, wrapping at its end;
// of more than the sound's size only the last size bytes are written.
void mixer_sound_write(MixerSound* sound, int length, const uint8_t* data, int offset);
// The byte at index of the sound's data (its size is the created size, or
// the resampled one), for inspection; 128 outside it.
int mixer_sound_sample(MixerSound* sound, int index);
// The number of bytes the sound holds.
int mixer_sound_size(MixerSound* sound);

// The value sample u (0..255) adds to an accumulator at level 0..31.
int mixer_level_sample(int level, int u);
// A sound's left and right levels for a volume and pan (each 0..31).
void mixer_levels(int volume, int pan, int* left, int* right);

// A driver table whose sound operations are the mixer's (its sounds are
// mixer sounds); the caller fills in the device operations.
struct AudioDriver;
AudioDriver mixer_driver_make(const char* name);
