// Track benchmarks on the generated default track: ground height and normal queries against
// a plain bilinear lookup on the same grid, and loading the whole track against reading its
// files' bytes. Prints the time ratios measured in this run.
#include "track/track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "files/files.h"
#include "platform/platform.h"

#ifndef DUNERIG_GAME_DIR
#define DUNERIG_GAME_DIR "game"
#endif

namespace {

constexpr const char* kTrackDir = "rabbithill";
constexpr int kPoints = 1 << 16;          // query points per iteration
constexpr float kMargin = 0.05f;          // points reach this fraction of the side past each edge
constexpr size_t kBlockSize = 64u << 10;  // bytes per data_read, 64 KiB

struct Point {
  float x, z;  // feet
};

std::vector<Point> points;
std::vector<std::string> track_files;  // "@" data names the load benchmark's baseline reads
size_t track_bytes = 0;                // what reading them delivers

// Points spread over the field and a little beyond its edges, from a fixed-seed generator so
// every run and both lookups see the same ones.
void points_make(float extent) {
  uint32_t state = 20240611u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;  // 0..1
  };
  float lo = -kMargin * extent, span = (1 + 2 * kMargin) * extent;
  points.resize(kPoints);
  for (Point& p : points) {
    p.x = lo + span * next();
    p.z = lo + span * next();
  }
}

float grid_sample(const Terrain& t, int i, int j) {
  int last = t.grid_size - 1;
  i = i < 0 ? 0 : i > last ? last : i;
  j = j < 0 ? 0 : j > last ? last : j;
  return t.heights[i + static_cast<size_t>(j) * t.grid_size];
}

// The plain lookup the terrain queries are measured against: the four samples around
// (x, z) blended bilinearly, and a normal from the differences across the cell, scaled as
// terrain_normal's (y = spacing²).
float bilinear_height_normal(const Terrain& t, float x, float z, float normal[3]) {
  float s = t.spacing;
  float u = x / s, w = z / s;
  float fi = std::floor(u), fj = std::floor(w);
  int i = static_cast<int>(fi), j = static_cast<int>(fj);
  float fu = u - fi, fw = w - fj;
  float h00 = grid_sample(t, i, j), h10 = grid_sample(t, i + 1, j);
  float h01 = grid_sample(t, i, j + 1), h11 = grid_sample(t, i + 1, j + 1);
  float near = h00 + fu * (h10 - h00), far = h01 + fu * (h11 - h01);
  float du = 0.5f * ((h10 - h00) + (h11 - h01));  // per grid unit
  float dw = 0.5f * ((h01 - h00) + (h11 - h10));
  normal[0] = -s * du;
  normal[1] = s * s;
  normal[2] = -s * dw;
  return near + fw * (far - near);
}

// Sums of everything a pass over the points computed, so none of it can be dropped.
struct QuerySums {
  double height = 0, normal = 0;
};

QuerySums terrain_pass(const Terrain& t) {
  QuerySums sums;
  float normal[3];
  for (const Point& p : points) {
    sums.height += terrain_height(&t, p.x, p.z);
    terrain_normal(&t, p.x, p.z, normal);
    sums.normal += normal[0] + normal[1] + normal[2];
  }
  return sums;
}

QuerySums bilinear_pass(const Terrain& t) {
  QuerySums sums;
  float normal[3];
  for (const Point& p : points) {
    sums.height += bilinear_height_normal(t, p.x, p.z, normal);
    sums.normal += normal[0] + normal[1] + normal[2];
  }
  return sums;
}

// Both lookups must agree where they must: on every grid sample, heights are the samples
// themselves; between samples both stay within the heights of the cell's corners.
void queries_verify(const Terrain& t) {
  for (int j = 0; j < t.grid_size; j += 7) {
    for (int i = 0; i < t.grid_size; i += 5) {
      float x = i * t.spacing, z = j * t.spacing, n[3];
      float want = grid_sample(t, i, j);
      float a = terrain_height(&t, x, z), b = bilinear_height_normal(t, x, z, n);
      if (std::fabs(a - want) > 1e-3f || std::fabs(b - want) > 1e-3f) {
        bench_fail("height at sample (" + std::to_string(i) + ", " + std::to_string(j) +
                   "): terrain " + std::to_string(a) + ", bilinear " + std::to_string(b) +
                   ", sample " + std::to_string(want));
      }
    }
  }
  for (const Point& p : points) {
    float n[3];
    float a = terrain_height(&t, p.x, p.z), b = bilinear_height_normal(t, p.x, p.z, n);
    int i = static_cast<int>(std::floor(p.x / t.spacing));
    int j = static_cast<int>(std::floor(p.z / t.spacing));
    float lo = grid_sample(t, i, j), hi = lo;
    for (float h :
         {grid_sample(t, i + 1, j), grid_sample(t, i, j + 1), grid_sample(t, i + 1, j + 1)}) {
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    if (!(a >= lo - 1e-3f && a <= hi + 1e-3f && b >= lo - 1e-3f && b <= hi + 1e-3f)) {
      bench_fail("height at (" + std::to_string(p.x) + ", " + std::to_string(p.z) +
                 ") outside its cell: terrain " + std::to_string(a) + ", bilinear " +
                 std::to_string(b));
    }
  }
}

void track_load_or_fail() {
  track.dir = kTrackDir;
  if (!track_load(&track)) {
    const char* why = message_recent(0);
    bench_fail(std::string("track_load(\"") + kTrackDir + "\") failed: " + (why ? why : "?"));
  }
}

void name_add(const std::string& name) {
  for (const std::string& listed : track_files) {
    if (listed == name) return;
  }
  track_files.push_back(name);
}

// The data names of every file in the track directory (".gz" dropped, so the layer inflates
// them as the loader sees them) and of the collision shapes its statues use.
void track_files_list() {
  const std::string prefix = std::string(kTrackDir) + "/";
  for (const char* const* p = data_file_names(); *p; p++) {
    std::string name = *p;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
      name.resize(name.size() - 3);
    name_add("@" + name);
  }
  for (const Statue& s : track.objects.statues) {
    if (!s.shape_name.empty()) name_add(s.shape_name);
  }
}

// Reads every listed file through the file layer; returns the bytes delivered.
size_t track_files_read() {
  static std::vector<unsigned char> buf(kBlockSize);
  size_t total = 0;
  for (const std::string& name : track_files) {
    DataFile* f = data_open(name.c_str(), "rb");
    if (!f) bench_fail("can't open " + name);
    size_t got;
    while ((got = data_read(f, buf.data(), kBlockSize)) > 0) total += got;
    data_close(f);
  }
  return total;
}

void BM_TerrainQueries(benchmark::State& state) {
  for (auto _ : state) {
    QuerySums sums = terrain_pass(track.terrain);
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_BilinearQueries(benchmark::State& state) {
  for (auto _ : state) {
    QuerySums sums = bilinear_pass(track.terrain);
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// The queries' track stays loaded; this one loads and frees a second record.
void BM_TrackLoad(benchmark::State& state) {
  Track t;
  for (auto _ : state) {
    t.dir = kTrackDir;
    if (!track_load(&t)) bench_fail("a timed track_load failed");
    benchmark::DoNotOptimize(t.hash);
    track_free(&t);
  }
}

void BM_TrackFilesRead(benchmark::State& state) {
  for (auto _ : state) {
    size_t got = track_files_read();
    if (got != track_bytes) bench_fail("a timed read delivered a different byte count");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(track_bytes));
}

BENCHMARK(BM_TerrainQueries)->Apply(best_of_repetitions)->Iterations(200);
BENCHMARK(BM_BilinearQueries)->Apply(best_of_repetitions)->Iterations(200);
BENCHMARK(BM_TrackLoad)->Apply(best_of_repetitions)->Iterations(20);
BENCHMARK(BM_TrackFilesRead)->Apply(best_of_repetitions)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;

  // The generated game folder is the data directory; the home is an empty temporary one.
  const char* game = getenv("DUNERIG_GAME_DIR");
  std::string data = std::string(game && *game ? game : DUNERIG_GAME_DIR) + "/";
  std::string root = bench_temp_make();
  data_make_dirs((root + "/xdg/Dunerig/").c_str());
  setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
  setenv("QV_HOME", data.c_str(), 1);
  data_reset();

  track_load_or_fail();
  const Terrain& t = track.terrain;
  points_make(t.extent);
  queries_verify(t);
  track_files_list();
  track_bytes = track_files_read();
  printf("%s: %d x %d samples, %.0f ft side, %d query points; %zu files, %.1f MiB read\n",
         kTrackDir, t.grid_size, t.grid_size, t.extent, kPoints, track_files.size(),
         track_bytes / 1048576.0);

  BestTimeReporter reporter;
  benchmarks_run(&reporter);
  ratio_print(reporter, "terrain_height+normal / bilinear", "BM_TerrainQueries",
              "BM_BilinearQueries");
  ratio_print(reporter, "track_load / read bytes", "BM_TrackLoad", "BM_TrackFilesRead");
  track_free(&track);
  return 0;
}
