// The software mixer: level tables and levels, zero-crossing level changes,
// the audible entry limit, mono devices, looping and finishing, resampling,
// ring writes, and the read-back driver.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/sound.h"

namespace {

struct MixerDeleter {
  void operator()(Mixer* m) const { mixer_destroy(m); }
};
using MixerPtr = std::unique_ptr<Mixer, MixerDeleter>;

std::vector<uint8_t> mix(Mixer* m, int frames) {
  std::vector<uint8_t> out(static_cast<size_t>(frames) * mixer_channels(m));
  mixer_mix_u8(m, out.data(), frames);
  return out;
}

// A looping sound at the device rate: 40 samples of 200, then 60 of 60.
MixerSound* two_sided_sound(Mixer* m) {
  std::vector<uint8_t> data(100, 60);
  std::fill(data.begin(), data.begin() + 40, 200);
  MixerSound* s = mixer_sound_create(m, 100, data.data(), 0);
  mixer_sound_set_loop(s, true);
  return s;
}

TEST(MixerLevels, TablesScaleTheSampleAboutTheMiddle) {
  struct Case {
    int level, u, value;
  } cases[] = {
      {31, 255, 122}, {31, 0, -123}, {31, 128, 0}, {31, 129, 0}, {31, 127, 0},
      {16, 255, 63},  {16, 0, -63},  {1, 255, 3},  {0, 255, 0},  {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mixer_level_sample(c.level, c.u), c.value) << c.level << " " << c.u;
}

TEST(MixerLevels, VolumeAndPanGiveTheChannelLevels) {
  struct Case {
    int volume, pan, left, right;
  } cases[] = {
      {32767, 0, 15, 15}, {32767, -32768, 31, 0}, {32767, 32767, 0, 31},
      {0, 0, 0, 0},       {16384, -32768, 15, 0}, {32767, 16384, 7, 23},
  };
  for (const Case& c : cases) {
    int l, r;
    mixer_levels(c.volume, c.pan, &l, &r);
    EXPECT_EQ(l, c.left) << c.volume << " " << c.pan;
    EXPECT_EQ(r, c.right) << c.volume << " " << c.pan;
  }
}

TEST(Mixer, ALevelChangeWaitsForTheOtherSideOfTheMiddle) {
  MixerPtr m(mixer_create(1000, 1, 16));
  MixerSound* s = two_sided_sound(m.get());
  mixer_sound_play(s);
  // Starting from level 0 the sound comes in at the first sample past 128,
  // which this fragment never reaches; the next fragment starts at full level.
  for (uint8_t v : mix(m.get(), 20)) EXPECT_EQ(v, 128);
  for (uint8_t v : mix(m.get(), 10)) EXPECT_EQ(v, 128 + 68);  // 200 at level 31
  // Halving the volume mid-way: the old level holds until sample 40 turns the side.
  mixer_sound_set_volume(s, 16384);
  std::vector<uint8_t> out = mix(m.get(), 20);
  for (int i = 0; i < 10; i++) EXPECT_EQ(out[i], 128 + 68) << i;
  for (int i = 10; i < 20; i++) EXPECT_EQ(out[i], 128 - 31) << i;  // 60 at level 15
}

TEST(Mixer, OnlyTheLoudestEntriesUpToTheChannelCountAreHeard) {
  MixerPtr m(mixer_create(1000, 1, 1));
  std::vector<uint8_t> loud(50, 200), quiet(50, 20);
  MixerSound* a = mixer_sound_create(m.get(), 50, quiet.data(), 0);
  MixerSound* b = mixer_sound_create(m.get(), 50, loud.data(), 0);
  for (MixerSound* s : {a, b}) {
    mixer_sound_set_loop(s, true);
    mixer_sound_play(s);
  }
  mixer_sound_set_volume(a, 16384);
  mix(m.get(), 10);  // the levels settle at the fragment's end
  for (uint8_t v : mix(m.get(), 10)) EXPECT_EQ(v, 128 + 68);  // only the louder sound
  EXPECT_EQ(mixer_sound_position(a), 20);                     // the silent one moved on too
  EXPECT_EQ(mixer_sound_position(b), 20);
}

TEST(Mixer, AMonoDeviceIgnoresPan) {
  std::vector<uint8_t> data(50, 200);
  for (int pan : {-32768, 0, 32767}) {
    MixerPtr m(mixer_create(1000, 1, 16));
    MixerSound* s = mixer_sound_create(m.get(), 50, data.data(), 0);
    mixer_sound_set_pan(s, pan);
    mixer_sound_set_loop(s, true);
    mixer_sound_play(s);
    mix(m.get(), 10);
    for (uint8_t v : mix(m.get(), 10)) EXPECT_EQ(v, 128 + 68) << pan;
  }
}

TEST(Mixer, StereoPanSendsTheSoundToOneSide) {
  MixerPtr m(mixer_create(1000, 2, 16));
  std::vector<uint8_t> data(50, 200);
  MixerSound* s = mixer_sound_create(m.get(), 50, data.data(), 0);
  mixer_sound_set_pan(s, -32768);
  mixer_sound_set_loop(s, true);
  mixer_sound_play(s);
  mix(m.get(), 10);
  std::vector<uint8_t> out = mix(m.get(), 10);
  for (int f = 0; f < 10; f++) {
    EXPECT_EQ(out[2 * f], 128 + 68);
    EXPECT_EQ(out[2 * f + 1], 128);
  }
}

TEST(Mixer, ASoundStoppedOrNeverStartedIsAtPositionZero) {
  MixerPtr m(mixer_create(1000, 2, 16));
  std::vector<uint8_t> data(30, 200);
  MixerSound* s = mixer_sound_create(m.get(), 30, data.data(), 0);
  EXPECT_EQ(mixer_sound_position(s), 0);
  mixer_sound_play(s);
  mix(m.get(), 20);
  EXPECT_EQ(mixer_sound_position(s), 20);
  mix(m.get(), 20);  // runs off the end without looping
  EXPECT_EQ(mixer_sound_position(s), 0);
  for (uint8_t v : mix(m.get(), 10)) EXPECT_EQ(v, 128);
}

TEST(Mixer, ALoopingSoundWrapsAndTheRateStepsThroughIt) {
  MixerPtr m(mixer_create(1000, 1, 16));
  MixerSound* s = two_sided_sound(m.get());
  mixer_sound_play(s);
  mix(m.get(), 90);
  EXPECT_EQ(mixer_sound_position(s), 90);
  mix(m.get(), 30);
  EXPECT_EQ(mixer_sound_position(s), 20);
  mixer_sound_set_rate(s, 2500);  // two and a half samples per device frame
  mix(m.get(), 4);
  EXPECT_EQ(mixer_sound_position(s), 30);
}

TEST(Mixer, PlayRestartsFromTheBeginning) {
  MixerPtr m(mixer_create(1000, 1, 16));
  MixerSound* s = two_sided_sound(m.get());
  mixer_sound_set_volume(s, 0);
  mixer_sound_play(s);
  mix(m.get(), 30);
  mixer_sound_play(s);  // silent, so the restart is immediate
  mix(m.get(), 5);
  EXPECT_EQ(mixer_sound_position(s), 5);
}

TEST(Mixer, DataAtAnotherRateIsResampledOnceToTheDeviceRate) {
  MixerPtr m(mixer_create(1000, 1, 16));
  uint8_t data[5] = {10, 20, 30, 40, 50};
  MixerSound* s = mixer_sound_create(m.get(), 5, data, 500);
  ASSERT_EQ(mixer_sound_size(s), 10);
  const int expected[10] = {10, 20, 20, 30, 30, 40, 40, 50, 50, 50};  // nearest sample
  for (int i = 0; i < 10; i++) EXPECT_EQ(mixer_sound_sample(s, i), expected[i]) << i;
}

TEST(Mixer, WritesWrapAndKeepOnlyTheLastSizeBytes) {
  MixerPtr m(mixer_create(22050, 2, 16));
  MixerSound* s = mixer_sound_create(m.get(), 32768, nullptr, 0);
  EXPECT_EQ(mixer_sound_sample(s, 100), 128);
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
  mixer_sound_write(s, 40000, data.data(), 0);
  // As if written in turn: the first 7232 bytes were overwritten by the last ones.
  for (int i : {0, 1, 7231, 7232, 20000, 32767}) {
    int source = i < 40000 - 32768 ? i + 32768 : i;
    EXPECT_EQ(mixer_sound_sample(s, i), data[source]) << i;
  }
  uint8_t small[4] = {1, 2, 3, 4};
  mixer_sound_write(s, 4, small, 32766);
  EXPECT_EQ(mixer_sound_sample(s, 32766), 1);
  EXPECT_EQ(mixer_sound_sample(s, 32767), 2);
  EXPECT_EQ(mixer_sound_sample(s, 0), 3);
  EXPECT_EQ(mixer_sound_sample(s, 1), 4);
}

TEST(AudioOutput, MixAheadGivesTheFragmentsQueued) {
  struct Case {
    int ms, fragments;
  } cases[] = {{125, 8}, {1000, 32}, {0, 1}, {-5, 1}, {500, 32}, {20, 1}, {50, 3}};
  for (const Case& c : cases) EXPECT_EQ(audio_fragments_ahead(c.ms), c.fragments) << c.ms;
}

TEST(AudioOutput, TheReadBackDriverMixesBlocksOnDemand) {
  ASSERT_TRUE(audio_open_readback(record_audio_rate, record_audio_block));
  audio_open();  // a driver is open already: nothing changes
  const uint8_t* block = audio_read_back();
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 2 * record_audio_block; i++) ASSERT_EQ(block[i], 128) << i;

  std::vector<uint8_t> data(1000, 220);
  AudioSound* s = sound_create(1000, data.data(), 0);
  sound_set_loop(s, true);
  sound_set_pan(s, 32767);
  sound_play(s);
  audio_read_back();
  block = audio_read_back();
  EXPECT_EQ(block[0], 128);       // left: nothing
  EXPECT_EQ(block[1], 128 + 88);  // right: (91 × 31) / 32
  EXPECT_EQ(sound_position(s), (2 * record_audio_block) % 1000);
  sound_destroy(s);
  audio_close();
  EXPECT_FALSE(audio_is_open());
  EXPECT_EQ(audio_read_back(), nullptr);
  EXPECT_EQ(sound_create(10, nullptr, 0), nullptr);  // no driver, no sound
}

}  // namespace
