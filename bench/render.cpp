// Drawing benchmark, run under a display (xvfb-run at 1024 x 768): a race of
// 20 robots drawn from the chase camera with the level-of-detail ground and
// with the full-resolution ground, and with and without a full pool of roost.
// Prints the frame-time and ground-triangle ratios, the roost's share, the
// billboard binds with and without batching, the billboard pass's stages as
// shares of the frame, and the share of the frame spent preparing work
// outside GL calls.
// CPU times are the drawing thread's. Mesa's software rasteriser fills
// triangles on threads of its own, so that work shows only in wall time;
// with LP_NUM_THREADS=0 it fills on the drawing thread and counts as CPU.
#include "render/render.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "bike/bike.h"
#include "bike/pose.h"
#include "core/core.h"
#include "core/view.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/roost.h"
#include "render/billboards.h"
#include "render/frame.h"
#include "render/scene.h"
#include "track/track.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kRobots = 20;
constexpr int kRaceTicks = 128 * 20;  // the pack is out of the gate and strung out

FrameSize frame_size = {kWidth, kHeight};
int ground_triangles[2] = {};  // per frame: level of detail, full resolution

Camera bench_camera() {
  return chase_camera(bikes[viewed_slot], true, false, &track.terrain);
}

void ground_detail_set(bool full) {
  // No height error allowed splits every node down to the samples.
  lod_init(&track.terrain, full ? 1e-9f : 0.125f / 50);
  lod_recompute(&track.terrain, -1);
}

void frame_draw(bool full) {
  FrameOptions options;
  options.ground = view_ground();
  render_frame(bench_camera(), frame_size.width, frame_size.height, options);
  glFinish();
  ground_triangles[full] = frame_counters.ground_polygons.count;
}

void BM_Frame(benchmark::State& state) {
  bool full = state.range(0) == 1;
  ground_detail_set(full);
  frame_draw(full);  // compose the ground textures first
  for (auto _ : state) frame_draw(full);
  state.counters["ground_triangles"] = ground_triangles[full];
}

// The work a frame does outside GL calls: choosing and building the ground
// mesh, ordering the billboards and posing every rider.
void BM_FramePreparation(benchmark::State& state) {
  ground_detail_set(false);
  Camera camera = bench_camera();
  const float forward[3] = {-camera.rotation[2][0], -camera.rotation[2][1], -camera.rotation[2][2]};
  LodMesh mesh;
  std::vector<int> order;
  for (auto _ : state) {
    lod_refine(&track.terrain, camera.position);
    lod_mesh_build(&track.terrain, camera.position, forward, &mesh);
    billboards_order(track.objects.billboards, roost_billboard_count, camera,
                     billboard_batch_reach(), &order);
    for (Bike* b : bikes)
      if (b) benchmark::DoNotOptimize(rider_pose(b));
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
}

// The chase frame with no roost (0) and with the whole pool of roost
// particles in the air around the viewed bike (1), each thrown with the
// roost of the ground under it.
int batch_binds[2] = {};  // billboard texture binds per frame: reach 0, reach 8

void roost_fill(bool full) {
  roost_reset();
  if (!full) return;
  const dReal* p = dBodyGetPosition(bikes[viewed_slot]->bodies[body_frame]);
  const Terrain& t = track.terrain;
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < roost_pool_size; i++) {
    float at[3] = {static_cast<float>(p[0]) + (next() % 2000) / 100.0f - 10,
                   static_cast<float>(p[1]) + (next() % 400) / 100.0f,
                   static_cast<float>(p[2]) + (next() % 2000) / 100.0f - 10};
    const SurfaceType& s = t.surfaces[surface_at(&t, at[0], at[2]) % t.surfaces.size()];
    const RoostType* type = s.roost[0].kind ? &s.roost[0] : &t.surfaces[0].roost[0];
    const float v[3] = {0, 5, 0};
    roost_spawn(at, v, 0, type);
  }
}

void BM_FrameRoost(benchmark::State& state) {
  ground_detail_set(false);
  roost_fill(state.range(0) == 1);
  frame_draw(false);
  for (auto _ : state) frame_draw(false);
  state.counters["roost"] = roost_live_count();
  roost_reset();
}

// The billboard pass alone with the whole roost pool, drawn over the frame
// as the frame draws it: the order (0), the order and the vertex arrays (1),
// and the whole pass with its drawing finished (2). Against BM_FrameRoost/0
// these give the pass's stages as shares of a frame without roost.
void BM_BillboardPass(benchmark::State& state) {
  int stage = static_cast<int>(state.range(0));
  ground_detail_set(false);
  roost_fill(true);
  Camera camera = bench_camera();
  frame_draw(false);
  set_projection(frame_size.width, frame_size.height);
  camera_rotation_load(camera);
  glTranslatef(-camera.position[0], -camera.position[1], -camera.position[2]);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  fog_setup();
  std::vector<int> order;
  BillboardQuads quads;
  for (auto _ : state) {
    if (stage == 2) {
      billboards_draw(track.objects.billboards, camera);
      glFinish();
      continue;
    }
    billboards_order(track.objects.billboards, roost_billboard_count, camera,
                     billboard_batch_reach(), &order);
    if (stage == 1) billboards_quads(track.objects.billboards, order, camera, &quads);
    benchmark::DoNotOptimize(order.data());
    benchmark::DoNotOptimize(quads.positions.data());
  }
  glDisable(GL_FOG);
  roost_reset();
}

// Texture binds of the billboard pass with the full roost, without batching
// and with the default reach.
void billboard_binds_count() {
  ground_detail_set(false);
  roost_fill(true);
  for (int k = 0; k < 2; k++) {
    setting_billboard_optimize_lookahead.value = k ? 8 : 0;
    frame_counters_reset();
    billboards_draw(track.objects.billboards, bench_camera());
    batch_binds[k] = frame_counters.texture_changes.count;
  }
  setting_billboard_optimize_lookahead.value = setting_billboard_optimize_lookahead.default_value;
  roost_reset();
}

BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Apply(best_of_repetitions);
BENCHMARK(BM_FrameRoost)->Arg(0)->Arg(1)->Apply(best_of_repetitions);
BENCHMARK(BM_FramePreparation)->Apply(best_of_repetitions);
BENCHMARK(BM_BillboardPass)->DenseRange(0, 2)->Apply(best_of_repetitions);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;
  bench_game_data_use();
  startup_defaults();
  if (!game_data_load()) bench_fail("can't find the game data");
  game_window = gl_window_open("Dunerig", kWidth, kHeight, 0, 0, 16, 0, 0);
  if (!game_window) bench_fail("can't open a window (run it under xvfb-run)");
  // Wait until the window gives a frame; it is handed back at once, as the
  // race's loading draws frames of its own.
  for (int tries = 0; tries < 160; tries++) {
    if (frame_begin(game_window, &frame_size)) {
      frame_end(game_window);
      break;
    }
    window_messages_handle(game_window);
    sleep_for(0, 62500);
  }
  if (!render_gl_attach()) bench_fail("can't set up OpenGL");
  physics_world_create();
  chosen_track = "rabbithill";
  int lineup[max_riders] = {};
  for (int i = 0; i < kRobots; i++) lineup[i] = lineup_robot;
  if (!load_race(lineup, false, false, 0, 5, 2)) bench_fail("can't load the race");
  for (int k = 0; k < kRaceTicks; k++) game_tick();
  // Every benchmarked frame is drawn into this one frame of the window.
  if (!frame_begin(game_window, &frame_size)) bench_fail("the window gives no frame");

  BestTimeReporter reporter;
  benchmarks_run(&reporter);
  ratio_print(reporter, "Full-resolution ground / level of detail frame", "BM_Frame/1",
              "BM_Frame/0");
  if (ground_triangles[0] > 0)
    printf("Full-resolution ground / level of detail triangle ratio: %.2f (%d / %d)\n",
           static_cast<double>(ground_triangles[1]) / ground_triangles[0], ground_triangles[1],
           ground_triangles[0]);
  ratio_print(reporter, "Frame with the whole roost pool / without roost", "BM_FrameRoost/1",
              "BM_FrameRoost/0");
  const char* stages[3] = {"order", "order and vertex arrays", "whole pass, drawn"};
  auto no_roost = reporter.best.find("BM_FrameRoost/0");
  for (int k = 0; k < 3; k++) {
    auto pass = reporter.best.find("BM_BillboardPass/" + std::to_string(k));
    if (pass != reporter.best.end() && no_roost != reporter.best.end() && no_roost->second > 0)
      printf("Billboard pass with the whole roost pool, %s: %.1f%% of a frame without roost\n",
             stages[k], 100 * pass->second / no_roost->second);
  }
  billboard_binds_count();
  printf("Billboard texture binds with the full roost: %d without batching, %d with reach 8\n",
         batch_binds[0], batch_binds[1]);
  auto frame = reporter.best.find("BM_Frame/0");
  auto preparation = reporter.best.find("BM_FramePreparation");
  if (frame != reporter.best.end() && preparation != reporter.best.end() && frame->second > 0)
    printf("Share of the frame outside GL calls (mesh, billboard order, poses): %.1f%%\n",
           100 * preparation->second / frame->second);
  frame_end(game_window);
  race_free();
  physics_world_destroy();
  render_gl_detach();
  gl_window_close(game_window);
  return 0;
}
