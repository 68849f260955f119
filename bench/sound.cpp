// Engine sound benchmark: one second of game frames (128) in which 1, 10 and
// 40 bikes each synthesise their sound and the read-back driver mixes them,
// reported as a fraction of one second of real time.
#include "sound/sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "files/files.h"

namespace {

constexpr int kFramesPerSecond = 128;
constexpr int kDeviceRate = 22050;  // the device driver's default rate
constexpr int kBikeCounts[] = {1, 10, 40};

// One second of sound for n bikes revving in their own rhythms around the listener.
void BM_SoundSecond(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<EngineSound>> sounds;
  const char* classes[] = {"450f", "250", "50", "250f", "125"};
  for (int i = 0; i < n; i++) {
    sounds.push_back(std::make_unique<EngineSound>());
    engine_sound_start(sounds.back().get(), classes[i % 5], "@none.png", nullptr);
  }
  Listener listener;
  int64_t frame = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; f++, frame++) {
      for (int i = 0; i < n; i++) {
        EngineInput in;
        double t = frame / 128.0 + i;
        in.rpm = static_cast<float>(6000 + 4000 * std::sin(t * 0.7));
        in.torque = static_cast<float>(2 * std::sin(t * 1.3));
        in.position[0] = static_cast<float>(40 * std::cos(t * 0.2 + i));
        in.position[2] = static_cast<float>(40 * std::sin(t * 0.2 + i));
        in.velocity[0] = static_cast<float>(-8 * std::sin(t * 0.2 + i));
        in.velocity[2] = static_cast<float>(8 * std::cos(t * 0.2 + i));
        engine_sound_synthesise(sounds[i].get(), in, 1, listener);
      }
      benchmark::DoNotOptimize(audio_read_back());
    }
  }
  for (auto& s : sounds) engine_sound_stop(s.get());
}
BENCHMARK(BM_SoundSecond)->Arg(1)->Arg(10)->Arg(40)->Apply(best_of_repetitions);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;
  std::string root = bench_temp_make();
  setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
  setenv("QV_HOME", (root + "/data").c_str(), 1);
  data_make_dirs((root + "/xdg/Dunerig/").c_str());
  data_make_dirs((root + "/data/").c_str());
  data_reset();
  if (!audio_open_readback(kDeviceRate, kDeviceRate / kFramesPerSecond))
    bench_fail("the read-back driver did not open");
  BestTimeReporter reporter;
  benchmarks_run(&reporter);
  // Each iteration is one second of sound, so its time in seconds is the fraction of real time.
  for (int n : kBikeCounts) {
    auto it = reporter.best.find("BM_SoundSecond/" + std::to_string(n));
    if (it == reporter.best.end()) continue;
    printf("sound for %d bikes: %.4f of real time\n", n, it->second / 1000.0);
  }
  audio_close();
  return 0;
}
