// Engine sound synthesis and placement: firing rates, recordings picked by
// rpm and load, the synthesis lead, Doppler, attenuation and pan, and the
// mixed output of the read-back driver for a bike riding past.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pitch.h"
#include "sound/sound.h"
#include "test_util.h"

namespace {

// Each test gets a new EngineSound and a default Listener, and its mixed output is read back
// through audio_read_back rather than played, at record_audio_rate in blocks of record_audio_block
// frames.
class EngineSynthesis : public TempDataDirs {
 protected:
  std::unique_ptr<EngineSound> sound = std::make_unique<EngineSound>();
  Listener listener;

  // The base SetUp runs first so the temporary data folders exist; the sound tables are cleared so
  // no table cached by another test is used, and the read-back device must open before ride() can
  // read a block.
  void SetUp() override {
    TempDataDirs::SetUp();
    sound_tables_clear();
    ASSERT_TRUE(audio_open_readback(record_audio_rate, record_audio_block));
  }
  // The sound is stopped before the engine sounds are freed and the device is closed, and the base
  // TearDown, which removes the temporary folder, runs last.
  void TearDown() override {
    engine_sound_stop(sound.get());
    engine_sounds_free();
    audio_close();
    sound_tables_clear();
    TempDataDirs::TearDown();
  }

  // Frames of 1/128 s: synthesise, then take the tick's mixed block.
  std::vector<uint8_t> ride(int frames, float master, EngineInput (*at)(int frame)) {
    std::vector<uint8_t> out;
    // One tick per iteration: synthesise, then copy the block just mixed, 2 * record_audio_block
    // bytes of interleaved left and right, so 512 frames give 512 blocks in order.
    for (int i = 0; i < frames; i++) {
      engine_sound_synthesise(sound.get(), at(i), master, listener);
      const uint8_t* block = audio_read_back();
      out.insert(out.end(), block, block + 2 * record_audio_block);
    }
    return out;
  }
};

// Fixed torque 2.5 and full throttle, so tests vary only rpm or position; only x and z of the
// position are set here.
EngineInput steady(float rpm, float x, float z) {
  EngineInput in;
  in.rpm = rpm;
  in.torque = 2.5f;
  in.throttle = 1;
  in.position[0] = x;
  in.position[2] = z;
  return in;
}

// Expected rate is rpm * firings per revolution / 60: the 450f at 6000 gives 50 Hz (half a firing
// per revolution), the 250 at 6000 gives 100 and the 50 at 12000 gives 200; rpm 500, 0 and NaN all
// expect 1000 * 0.5 / 60, about 8.33 Hz, as if raised to 1000.
TEST_F(EngineSynthesis, TheFiringRateFollowsRpmFromTheMinimumUp) {
  struct Case {
    const char* engine_class;
    float rpm, firing_hz;
  } cases[] = {
      {"450f", 6000, 50}, {"450f", 500, 1000 * 0.5f / 60}, {"250", 6000, 100},
      {"50", 12000, 200}, {"450f", 0, 1000 * 0.5f / 60},   {"450f", NAN, 1000 * 0.5f / 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.engine_class) + " " + std::to_string(c.rpm));
    // The same EngineSound is restarted for every case with a new engine class.
    engine_sound_start(sound.get(), c.engine_class, "@none.png", nullptr);
    ASSERT_NE(sound->stream, nullptr);
    EngineInput in = steady(c.rpm, 0, 0);
    for (int i = 0; i < 8; i++) engine_sound_synthesise(sound.get(), in, 1, listener);
    EXPECT_GT(sound->firing_count, 0);
    EXPECT_NEAR(sound->firing_hz, c.firing_hz, 1e-3);
  }
}

// The numbers are tenths of a second at 44100 samples a second: the write position starts 11025
// ahead, the lead is 4410 and at most 8820 are due at once.
TEST_F(EngineSynthesis, SynthesisRunsATenthOfASecondAheadAndNeverMoreThan8820) {
  engine_sound_start(sound.get(), "450f", "@none.png", nullptr);
  EXPECT_EQ(sound->write_pos, 11025);
  EXPECT_EQ(engine_sound_samples_due(sound.get(), 0), 8820);  // a stall: the ring replays
  sound->write_pos = 1000;
  // Playback positions wrap modulo sound_ring: playback plus 4410 here equals write_pos modulo the
  // ring, so nothing is due.
  EXPECT_EQ(engine_sound_samples_due(sound.get(), 1000 - 4410 + sound_ring), 0);
  EXPECT_EQ(engine_sound_samples_due(sound.get(), 1000), 4410);
  // Due is playback + 4410 - write_pos: 1100 + 4410 - 1000 = 4510.
  EXPECT_EQ(engine_sound_samples_due(sound.get(), 1100), 4510);
  // The first frames catch up to playback plus 4410, then keep that lead.
  sound->write_pos = 11025;
  for (int i = 0; i < 6; i++) engine_sound_synthesise(sound.get(), steady(3000, 0, 0), 1, listener);
  // Adding sound_ring before the modulo keeps the lead non-negative when write_pos has wrapped
  // past the ring's end; the tolerance of 350 is about one tick, 44100 / 128 ≈ 345 samples.
  int lead = (sound->write_pos - sound_position(sound->stream) + sound_ring) % sound_ring;
  EXPECT_NEAR(lead, 4410, 350);
}

// 400 samples holding 4 cycles, 100 samples a cycle; the test expects the voice gains to sum to 1
// for rpm and torque far outside any key.
TEST_F(EngineSynthesis, ATableOfOneCellPlaysItAtFullGain) {
  std::vector<float> samples(400);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = std::sin(i * 0.3f) * 0.5f;
  SoundTable table;
  table.name = "one";
  table.rows = table.cols = 1;
  table.cells.resize(1);
  table.cells[0].samples = samples.data();
  table.cells[0].sample_count = 400;
  table.cells[0].cycles = 4;
  engine_sound_start(sound.get(), "450f", "@none.png", nullptr);
  // The stack table replaces the class's table, and every voice is pointed at its only cell first.
  sound->def.table = &table;
  for (EngineVoice& v : sound->voice) v.cell = &table.cells[0];
  for (float rpm : {500.0f, 3000.0f, 20000.0f}) {
    for (float torque : {-100.0f, 0.0f, 100.0f}) {
      EngineInput in = steady(rpm, 0, 0);
      in.torque = torque;
      engine_sound_synthesise(sound.get(), in, 1, listener);
      engine_sound_synthesise(sound.get(), in, 1, listener);
      float total = 0;
      for (const EngineVoice& v : sound->voice) {
        EXPECT_EQ(v.cell, &table.cells[0]);
        total += v.gain;
      }
      EXPECT_FLOAT_EQ(total, 1) << rpm << " " << torque;
    }
  }
  // Cleared before the stack table goes out of scope, so TearDown never reaches it through the
  // definition.
  sound->def.table = nullptr;
}

// A 2 by 2 grid stored row by row as r * 2 + c: rows keyed by rpm 2000 and 6000, columns by load 0
// and 1, every cell 100 samples of 2 cycles.
TEST_F(EngineSynthesis, VoicesBlendTheBracketingRecordingsByRpmAndLoad) {
  std::vector<float> samples(100, 0.1f);
  SoundTable table;
  table.rows = 2;
  table.cols = 2;
  table.cells.resize(4);
  const float rpm_keys[2] = {2000, 6000}, load_keys[2] = {0, 1};
  for (int r = 0; r < 2; r++) {
    for (int c = 0; c < 2; c++) {
      SoundCell& cell = table.cells[r * 2 + c];
      cell.samples = samples.data();
      cell.sample_count = 100;
      cell.cycles = 2;
      cell.rpm_key = rpm_keys[r];
      cell.load_key = load_keys[c];
    }
  }
  engine_sound_start(sound.get(), "450f", "@none.png", nullptr);
  sound->def.table = &table;
  // 5000 rpm is three quarters from 2000 to 6000; torque 1.25 is load 0.75.
  EngineInput in = steady(5000, 0, 0);
  in.torque = 1.25f;
  for (int i = 0; i < 4; i++) engine_sound_synthesise(sound.get(), in, 1, listener);
  // Rpm weight 0.75 and load weight 0.75: voice 0 is low rpm and low load, 0.25 * 0.25 = 0.0625;
  // voice 3 is high rpm and high load, 0.5625; the four gains sum to 1.
  const float expected[4] = {0.25f * 0.25f, 0.75f * 0.25f, 0.75f * 0.25f, 0.75f * 0.75f};
  const SoundCell* cells[4] = {&table.cells[0], &table.cells[2], &table.cells[1], &table.cells[3]};
  for (int v = 0; v < 4; v++) {
    EXPECT_EQ(sound->voice[v].cell, cells[v]) << v;
    EXPECT_NEAR(sound->voice[v].gain, expected[v], 1e-4) << v;
    // One recorded cycle (50 samples) per firing period, in 1/1024 samples.
    EXPECT_NEAR(sound->voice[v].step, sound->firing_hz / sound_rate * 50 * 1024, 1) << v;
  }
  sound->def.table = nullptr;
}

// The expected volumes fit 32767 * 48 / (distance + 47), held at 32767: 1 ft gives 48/48, 49 ft
// gives 16383, 97 ft 10922, 30 ft 48/77; any offset along x pans fully to that side.
TEST_F(EngineSynthesis, PlacementAttenuatesByDistanceAndPansToTheSide) {
  const float still[3] = {0, 0, 0};
  struct Case {
    float x, z;
    int volume, pan;
  } cases[] = {
      {0, 0, 32767, 0},
      {0.5f, 0, 32767, 32767},
      {0, -1, 32767, 0},
      {0, -49, 16383, 0},
      {0, -97, 10922, 0},
      {30, 0, 32767 * 48 / 77, 32767},
      {-30, 0, 32767 * 48 / 77, -32767},
  };
  for (const Case& c : cases) {
    const float at[3] = {c.x, 0, c.z};
    SoundPlacement p = sound_place(at, still, 1, listener);
    EXPECT_NEAR(p.volume, c.volume, 1) << c.x << " " << c.z;
    EXPECT_NEAR(p.pan, c.pan, 1) << c.x << " " << c.z;
    EXPECT_EQ(p.rate, 44100);
  }
  const float at[3] = {0, 0, -49};
  // Master level scales the volume: at 49 ft, 32767 * 0.5 * 0.5 truncates to 8191.
  EXPECT_EQ(sound_place(at, still, 0.5f, listener).volume, 8191);
  EXPECT_EQ(sound_place(at, still, 0, listener).volume, 0);
}

// A source at z = -100 moving at +100 comes towards the listener: ratio 1 / (1 - v/c); moving
// away, 1 / (1 + v/c).
TEST_F(EngineSynthesis, DopplerRaisesAnApproachingSoundAndLowersAReceding) {
  const float still[3] = {0, 0, 0};
  const float at[3] = {0, 0, -100};
  const float towards[3] = {0, 0, 100}, away[3] = {0, 0, -100};
  double c = speed_of_sound;
  EXPECT_NEAR(sound_place(at, towards, 1, listener).ratio, 1 / (1 - 100 / c), 1e-4);
  EXPECT_NEAR(sound_place(at, away, 1, listener).ratio, 1 / (1 + 100 / c), 1e-4);
  EXPECT_NEAR(sound_place(at, still, 1, listener).ratio, 1, 1e-9);
  // A listener moving towards the source hears it higher too.
  Listener moving = listener;
  moving.velocity[2] = -100;
  EXPECT_NEAR(sound_place(at, still, 1, moving).ratio, 1 + 100 / c, 1e-4);
  // Faster than sound towards the listener: the ratio is held at 1/8, the rate clamped.
  const float supersonic[3] = {0, 0, 2000};
  SoundPlacement p = sound_place(at, supersonic, 1, listener);
  EXPECT_EQ(p.ratio, 0.125);
  // 44100 * 0.125 = 5512.5, truncated to 5512.
  EXPECT_EQ(p.rate, 5512);
  // At the listener itself there is no direction: ratio 1, centred.
  p = sound_place(still, supersonic, 1, listener);
  EXPECT_EQ(p.ratio, 1);
  EXPECT_EQ(p.pan, 0);
}

// A four-stroke at 6000 rpm (50 firings a second) riding along x at 150 ft/s,
// 20 ft in front of the listener, from x = -300 to 300 in four seconds.
EngineInput pass_by(int frame) {
  // x moves 150 ft per second of 128 frames, so frame 512 reaches x = 300 and frame 256 passes x =
  // 0.
  EngineInput in = steady(6000, -300 + 150 * frame / 128.0f, -20);
  in.velocity[0] = 150;
  return in;
}

TEST_F(EngineSynthesis, APassingBikeIsHeardHigherApproachingThanRecedingAndPannedToItsSide) {
  engine_sound_start(sound.get(), "450f", "@none.png", nullptr);
  std::vector<uint8_t> out = ride(512, 1, pass_by);
  const int decimate = 8;
  // The rate of the samples channel_samples returns after averaging groups of 8.
  const double rate = record_audio_rate / decimate;
  auto window = [&](double seconds, int channel) {
    return channel_samples(out, channel, static_cast<size_t>(seconds * record_audio_rate),
                           record_audio_rate / 2, decimate);
  };
  // Approaching around x = -175, receding around x = 175 (the listener's left and right).
  std::vector<float> near_left = window(0.6, 0), near_right = window(0.6, 1);
  std::vector<float> far_left = window(2.9, 0), far_right = window(2.9, 1);
  // 30 to 80 Hz brackets the 50 Hz firing rate and both shifted pitches.
  double approach = dominant_frequency(near_left, rate, 30, 80, 0.25);
  double recede = dominant_frequency(far_right, rate, 30, 80, 0.25);
  // At x = 172.5 and 20 ft out the line of sight is 172.5 / 173.66 of the 150 ft/s path, about 149
  // ft/s.
  double shift = 149.0 / speed_of_sound;  // the speed along the line of sight there
  EXPECT_NEAR(approach, 50 / (1 - shift), 2.5);
  EXPECT_NEAR(recede, 50 / (1 + shift), 2.5);
  EXPECT_GT(channel_energy(near_left), 4 * channel_energy(near_right));
  EXPECT_GT(channel_energy(far_right), 4 * channel_energy(far_left));
  // Loudest when passing, 20 ft away, than at 175 ft.
  double passing = channel_energy(window(1.75, 0)) + channel_energy(window(1.75, 1));
  EXPECT_GT(passing, 2 * (channel_energy(near_left) + channel_energy(near_right)));
}

TEST_F(EngineSynthesis, TheOutputIsSilentAtMasterLevelZero) {
  engine_sound_start(sound.get(), "450f", "@none.png", nullptr);
  std::vector<uint8_t> out = ride(128, 0, pass_by);
  EXPECT_GT(sound->firing_count, 0);  // still synthesising, only not heard
  // 128 is the unsigned centre value that channel_samples subtracts, so every byte is silence.
  for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 128) << i;
}

// The cases show the level as volume / 10, zero when paused, while editing, or in a menu with a
// human rider, and a quarter in a menu without one.
TEST(SoundMasterLevel, PauseEditorAndMenusSetTheLevel) {
  struct Case {
    double volume;
    bool paused, editing, menu, human;
    float level;
  } cases[] = {
      {10, false, false, false, true, 1}, {5, false, false, false, true, 0.5f},
      {10, true, false, false, true, 0},  {10, false, true, false, false, 0},
      {10, false, false, true, true, 0},  {10, false, false, true, false, 0.25f},
      {0, false, false, false, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(sound_master_level(c.volume, c.paused, c.editing, c.menu, c.human), c.level);
}

}  // namespace
