// Fuzzes demo files: any bytes as a header and frames. Reading must reject or
// bound the header (at most 160 riders, 1023-byte lines), pose the ghosts from
// whatever frames follow, seek within the file and blend the records read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bike/bike.h"
#include "files/files.h"
#include "fuzz_util.h"
#include "race/race.h"

namespace {

constexpr int ghosts = 3;  // replay slots the frames are read into
constexpr int frames_read = 40;

void setup() {
  physics_world_create();
  bike_track = nullptr;
  for (int i = 0; i < ghosts; i++) {
    bikes[i] = bike_create("kx125", i, "1", nullptr, nullptr, nullptr, nullptr);
    controller[i] = replay;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_temp_root() + "/xdg/Dunerig/fuzz.qvdemo";
  static bool ready = (setup(), true);
  (void)ready;
  fuzz_serve(path, data, size);

  DataFile* f = data_open(path.c_str(), "rb");
  if (!f) abort();
  DemoHeader header;
  long length = 0;
  bool ok = demo_header_read(f, &header, &length);
  data_close(f);
  if (ok) {
    if (header.riders.size() > static_cast<size_t>(demo_rider_max)) abort();
    if (length < 0 || static_cast<size_t>(length) > size) abort();
  }

  tick_count = 0;
  if (!open_playback(path.c_str())) return 0;
  for (int t = 0; t < frames_read; t++) {
    tick_count++;
    read_frame();
  }
  seek(-0.1, false);
  seek(0.05, false);
  read_frame();

  // Blend consecutive 39-byte pieces of the input at a few points.
  uint8_t out[39];
  for (size_t at = 0; at + 78 <= size && at < 78 * 8; at += 39) {
    for (double t : {0.0, 0.3, 0.5, 1.0}) interpolate_state(out, data + at, data + at + 39, t);
  }
  close_playback();
  return 0;
}
