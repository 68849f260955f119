// Fuzzes the object readers. The first byte chooses the file (statues,
// billboards, flaggers or decals) and the gate count; the rest is the file.
// Everything read is entered into the grids, written back and the flaggers run.
#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "fuzz_util.h"
#include "track/track.h"

namespace {

// A small fixed terrain of 25 heights for a 5 by 5 grid, each (i * 7) % 5, so every height lies
// from 0 to 4 (i = 1 gives 2).
void ground_make(Terrain* g) {
  g->grid_shift = 1;
  g->grid_size = 5;
  g->spacing = 64;
  g->tile_size = 128;
  g->extent = 256;
  g->heights.assign(25, 0.0f);
  for (int i = 0; i < 25; ++i) g->heights[i] = static_cast<float>((i * 7) % 5);
  g->dir = "@fuzz";
}

void grids_check(const Track& t) {
  for (int cx = 0; cx < object_grid_cells; ++cx)
    for (int cz = 0; cz < object_grid_cells; ++cz) {
      // Each statue entry must index a statue that exists.
      for (int i : t.objects.statue_grid[cx][cz])
        if (i < 0 || i >= static_cast<int>(t.objects.statues.size())) abort();
      const std::vector<int>& cell = t.terrain.decal_grid[cx][cz];
      // Decal indices must be in range and strictly increasing within a cell, so a decal cannot
      // appear twice in one cell.
      for (size_t k = 0; k < cell.size(); ++k)
        if (cell[k] < 0 || cell[k] >= static_cast<int>(t.terrain.decals.size()) ||
            (k > 0 && cell[k - 1] >= cell[k]))
          abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  // Byte 0 is the set-up; without it, n - 1 would wrap around.
  if (n == 0) return 0;
  const std::string& root = fuzz_temp_root();
  std::string input = root + "/objects";
  fuzz_serve(input, bytes + 1, n - 1);

  Track t;
  t.dir = "fuzz";
  ground_make(&t.terrain);
  // The high four bits give 0 to 15 gates: 0x35 gives 3 gates, and its low bits, 1, pick
  // billboards.
  t.timing.gates.resize(bytes[0] >> 4);
  if (!t.timing.gates.empty()) {
    t.timing.sequence = {0, 0};
    t.timing.first_lap = t.timing.normal_lap = 1;
  }
  DataFile* f = data_open(input.c_str(), "rb");
  if (!f) abort();
  // The low two bits pick the reader; 3 goes to decals.
  switch (bytes[0] & 3) {
    case 0:
      statues_read(&t, f);
      break;
    case 1:
      billboards_read(&t, f);
      break;
    case 2:
      flaggers_read(&t, f);
      break;
    default:
      decals_read(&t.terrain, f);
      break;
  }
  data_close(f);

  statue_grid_build(&t);
  grids_check(t);
  int gates = static_cast<int>(t.timing.gates.size());
  // Flagger gates may be -1 or a real gate, so with no gates only -1 passes.
  for (const Flagger& flagger : t.objects.flaggers)
    for (int g : flagger.gates)
      if (g < -1 || g >= gates) abort();
  if (t.objects.billboards.size() != t.objects.draw_order.size()) abort();

  FlaggerRace race;
  // Race values come from the input size: n = 23 gives clock 23, board 2 and crashed {0, 3}.
  race.clock = static_cast<float>(n % 40);
  race.start_time = 10;
  race.laps = 3;
  race.board_index = static_cast<int>(n % 7);
  race.crashed_indices = {0, static_cast<int>(n % 5)};
  flaggers_update(&t, race);

  // Writing back must succeed whatever the read kept, even nothing.
  if (!billboards_write(&t) || !statues_write(&t) || !decals_write(&t.terrain)) abort();
  for (Statue& s : t.objects.statues) shape_free(s.shape);
  shape_cache_clear();
  return 0;
}
