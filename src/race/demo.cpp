// Demo files: the header, recording one state record per rider per tick,
// posing the ghosts from them, seeking, and blending two records.
#include "race/demo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "files/files.h"
#include "files/write_beside.h"
#include "platform/platform.h"
#include "race/race.h"
#include "track/track.h"

void (*game_tick_hook)() = nullptr;
DemoStateSource demo_state_source = nullptr;

namespace {

constexpr int64_t received_state_delay = 127;  // ticks a connected recording lags the race

struct Recording {
  DataFile* file = nullptr;  // writes beside name until the recording finishes
  std::string name;
  std::vector<int> slots;  // recorded riders, in header order
};

struct Playback {
  DataFile* file = nullptr;
  DemoHeader header;
  long header_length = 0;
  int record_size = demo_record_size;
  bool fresh = true;  // the next pose has no previous one to take velocities from
};

Recording recording;
Playback playback;
std::string pending_name;

// One header line ending in a line feed, at most demo_line_max bytes with it;
// the line feed is dropped and its bytes are added to *length.
bool line_read(DataFile* f, std::string* line, long* length) {
  line->clear();
  for (;;) {
    int c = data_getc(f);
    if (c < 0) return false;
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
    if (static_cast<int>(line->size()) >= demo_line_max) return false;
  }
  *length += static_cast<long>(line->size());
  line->pop_back();
  return true;
}

// Up to max decimal integers in a row, separated by optional white space;
// returns how many were read. Values beyond an int end the row.
int numbers_read(const char* s, long long* out, int max) {
  int n = 0;
  while (n < max) {
    char* end;
    errno = 0;
    long long v = strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) break;
    out[n++] = v;
    s = end;
  }
  return n;
}

// "model|gear|bike|wheel|helmet": fields past the last bar are empty.
void identity_parse(const std::string& line, DemoRider* rider) {
  std::string* fields[5] = {&rider->model, &rider->gear_texture, &rider->bike_texture,
                            &rider->wheel_texture, &rider->helmet_texture};
  size_t start = 0;
  for (int k = 0; k < 5; k++) {
    size_t bar = line.find('|', start);
    if (k == 4 || bar == std::string::npos) {
      *fields[k] = line.substr(start);
      return;
    }
    *fields[k] = line.substr(start, bar - start);
    start = bar + 1;
  }
}

// The bike's texture name, or empty when it is the default the bike would get anyway.
std::string texture_or_empty(const std::string& name, const char* fallback) {
  return fallback && name == fallback ? std::string() : name;
}

DemoRider rider_of_bike(const Bike* bike) {
  DemoRider r;
  r.model = bike_name(bike);
  r.gear_texture = texture_or_empty(bike->gear_texture, gear_texture_default);
  r.bike_texture = texture_or_empty(bike->bike_texture, bike->info.texture);
  r.wheel_texture = texture_or_empty(bike->wheel_texture, wheel_texture_default);
  r.helmet_texture = texture_or_empty(bike->helmet_texture, helmet_texture_default);
  // The whole number text: a reader takes what it needs of the line, and
  // the file keeps what the rider wore.
  r.number = bike_number(bike);
  return r;
}

// Reads one frame: each replay slot in slot order takes the next record
// while the frame has one. Velocities come from the previous pose over ticks.
void frame_apply(int ticks) {
  const int n = static_cast<int>(playback.header.riders.size());
  const int size = playback.record_size;
  int used = 0;
  uint8_t record[demo_record_size];
  for (int i = 0; i < max_riders && used < n; i++) {
    if (controller[i] != replay || !bikes[i]) continue;
    used++;
    size_t got = data_read(playback.file, record, static_cast<size_t>(size));
    if (got == static_cast<size_t>(size)) {
      bike_apply_state(bikes[i], record, ticks);
      ghost_visible[i] = true;
    } else {
      ghost_visible[i] = false;
    }
  }
  // The records no ghost took.
  uint8_t skip[demo_record_size];
  for (; used < n; used++) {
    if (data_read(playback.file, skip, static_cast<size_t>(size)) != static_cast<size_t>(size)) {
      break;
    }
  }
}

// ---- Blending ----

uint32_t field_get(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int k = 0; k < bytes; k++) v |= static_cast<uint32_t>(p[k]) << (8 * k);
  return v;
}

void field_put(uint8_t* p, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; k++) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

double field_scale(int bytes) {
  return static_cast<double>((uint64_t{1} << (8 * bytes)) - 1);
}

double unit_clamp(double v) {
  return v >= 0 ? (v <= 1 ? v : 1) : 0;
}

void linear_blend(uint8_t* out, const uint8_t* a, const uint8_t* b, int bytes, double t) {
  double full = field_scale(bytes);
  double va = field_get(a, bytes) / full, vb = field_get(b, bytes) / full;
  double v = unit_clamp(va + (vb - va) * t);
  field_put(out, static_cast<uint32_t>(std::floor(v * full)), bytes);
}

void quaternion_blend(uint8_t* out, const uint8_t* a, const uint8_t* b, double t) {
  const double full = field_scale(2);
  double qa[4], qb[4], dot = 0;
  for (int k = 0; k < 4; k++) {
    qa[k] = 2 * (field_get(a + 2 * k, 2) / full) - 1;
    qb[k] = 2 * (field_get(b + 2 * k, 2) / full) - 1;
    dot += qa[k] * qb[k];
  }
  if (dot < 0) {
    for (double& c : qa) c = -c;
  }
  double q[4], length = 0;
  for (int k = 0; k < 4; k++) {
    q[k] = qa[k] + (qb[k] - qa[k]) * t;
    length += q[k] * q[k];
  }
  length = std::sqrt(length);
  if (!(length > 0) || !std::isfinite(length)) {
    memcpy(out, a, 8);
    return;
  }
  for (int k = 0; k < 4; k++) {
    double c = std::clamp(q[k] / length, -1.0, 1.0);
    field_put(out + 2 * k, static_cast<uint32_t>(std::floor((c + 1) * 0.5 * full)), 2);
  }
}

// Wheel angles as fractions of a turn; a wheel turns back at most 1/8 turn.
uint8_t wheel_blend(uint8_t a, uint8_t b, double t) {
  double va = a / 255.0, vb = b / 255.0;
  if (vb < va - 0.125) {
    va -= 1;
  } else if (vb > va + 1 - 0.125) {
    vb -= 1;
  }
  double v = va + (vb - va) * t;
  if (v < 0) v += 1;
  return static_cast<uint8_t>(std::floor(unit_clamp(v) * 255));
}

}  // namespace

std::string time_trial_demo_name(const std::string& track_dir, const char* which) {
  return "@" + track_dir + "/" + which + ".qvdemo";
}

int demo_record_bytes(int version) {
  return version == 5 ? demo_record_size : version == 4 ? demo_record_size_v4 : 0;
}

// ---- The header ----

bool demo_header_write(DataFile* f, const DemoHeader& header) {
  bool ok = data_printf(f, "QV05 %d %d %d %d\n", static_cast<int>(header.riders.size()),
                        static_cast<int>(header.time_limit), header.laps,
                        static_cast<int>(header.start_tick)) > 0;
  ok = data_printf(f, "%s\n", header.track.c_str()) > 0 && ok;
  for (const DemoRider& r : header.riders) {
    ok = data_printf(f, "%s|%s|%s|%s|%s\n%s\n", r.model.c_str(), r.gear_texture.c_str(),
                     r.bike_texture.c_str(), r.wheel_texture.c_str(), r.helmet_texture.c_str(),
                     r.number.c_str()) > 0 &&
         ok;
  }
  return ok;
}

bool demo_header_read(DataFile* f, DemoHeader* header, long* length) {
  *header = DemoHeader();
  *length = 0;
  std::string line;
  if (!line_read(f, &line, length)) return false;
  if (line.compare(0, 2, "QV") != 0) return false;
  long long v[5];
  int n = numbers_read(line.c_str() + 2, v, 5);
  if (n < 3 || (v[0] != 4 && v[0] != 5)) return false;
  if (v[1] < 0 || v[1] > demo_rider_max) return false;
  header->version = static_cast<int>(v[0]);
  header->time_limit = v[2];
  header->laps = n > 3 ? static_cast<int>(v[3]) : 0;
  header->start_tick = n > 4 ? v[4] : demo_default_start;

  if (!line_read(f, &header->track, length)) return false;
  header->riders.resize(static_cast<size_t>(v[1]));
  for (DemoRider& rider : header->riders) {
    if (!line_read(f, &line, length)) return false;
    identity_parse(line, &rider);
    if (!line_read(f, &line, length)) return false;
    rider.number = line.substr(0, 3);
  }
  return true;
}

// ---- Recording ----

bool start_recording() {
  finish_recording();
  std::string name = time_trial ? time_trial_demo_name(track.dir, "lastlap") : default_demo_name;
  // A race ended early leaves the demo before it whole: the new one takes
  // the name only when it finishes.
  DataFile* f = data_create_beside(name.c_str());
  if (!f) {
    log_printf("Can't record demo to '%s'\n", name.c_str());
    return false;
  }
  DemoHeader header;
  header.time_limit = race_time_limit;
  header.laps = race_extra_laps;
  header.start_tick = start_tick;
  header.track = track.dir;
  recording.slots.clear();
  for (int i = 0; i < max_riders; i++) {
    // Connected, every bike: a spectator has no bike of its own, which leaves
    // the network riders' and the robots'.
    if (!bikes[i] || (!demo_state_source && controller[i] != human && controller[i] != robot)) {
      continue;
    }
    recording.slots.push_back(i);
    header.riders.push_back(rider_of_bike(bikes[i]));
  }
  recording.file = f;
  recording.name = name;
  demo_header_write(f, header);  // a failed write leaves the file as far as it got
  data_flush(f);
  return true;
}

void finish_recording() {
  if (recording.file && !data_finish_beside(recording.file, recording.name.c_str()))
    log_printf("Can't record demo to '%s'\n", recording.name.c_str());
  recording.file = nullptr;
  recording.slots.clear();
  if (pending_name.empty()) return;
  std::string to = "@demos/" + pending_name;
  data_rename(default_demo_name, to.c_str());
  pending_name.clear();
}

void write_frame() {
  if (!recording.file) return;
  if (demo_state_source && tick_count < received_state_delay) return;
  uint8_t record[demo_record_size];
  for (int slot : recording.slots) {
    // A rider whose bike has gone keeps its place in the frame with an empty record.
    if (!bikes[slot]) {
      memset(record, 0, sizeof record);
    } else if (!demo_state_source) {
      encode_state(bikes[slot], record);
    } else if (!demo_state_source(slot, tick_count - received_state_delay, record)) {
      // Where a silent rider is is not known: no position, no engine.
      memset(record, 0, 9);
      memset(record + 37, 0, 2);
    }
    data_write(recording.file, record, sizeof record);
  }
  data_flush(recording.file);
}

bool recording_active() {
  return recording.file != nullptr;
}

void demo_name_set(const char* name) {
  pending_name = name ? name : "";
}

const std::string& demo_name_pending() {
  return pending_name;
}

// ---- Playback ----

bool open_playback(const char* name) {
  close_playback();
  DataFile* f = data_open(name, "rb");
  if (!f) {
    log_printf("Can't open demo '%s'\n", name);
    return false;
  }
  DemoHeader header;
  long length = 0;
  if (!demo_header_read(f, &header, &length)) {
    log_printf("Demo '%s' has no readable header\n", name);
    data_close(f);
    return false;
  }
  if (header.version != demo_version) {
    log_printf("Demo '%s' is format version %d; only version %d demos are played\n", name,
               header.version, demo_version);
    data_close(f);
    return false;
  }
  playback.file = f;
  playback.header = std::move(header);
  playback.header_length = length;
  playback.record_size = demo_record_bytes(playback.header.version);
  playback.fresh = true;
  return true;
}

void close_playback() {
  if (playback.file) data_close(playback.file);
  playback = Playback();
}

bool playback_active() {
  return playback.file != nullptr;
}

const DemoHeader* playback_header() {
  return playback.file ? &playback.header : nullptr;
}

void read_frame() {
  if (!playback.file) return;
  frame_apply(playback.fresh ? 0 : 1);
  playback.fresh = false;
}

void seek(double seconds, bool accurate) {
  if (!playback.file || recording.file || !std::isfinite(seconds)) return;
  bool any = false;
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i]) continue;
    if (controller[i] != replay) return;
    any = true;
  }
  if (!any) return;
  const int64_t ticks = static_cast<int64_t>(std::llround(seconds * 128));

  if (accurate && seconds > 0 && game_tick_hook) {
    const int64_t target = tick_count + ticks;
    const int saved = bike_roost_frequency;
    bike_roost_frequency = 0;
    while (tick_count < target) {
      int64_t before = tick_count;
      game_tick_hook();
      if (tick_count <= before) break;  // a tick that does not advance the clock
    }
    bike_roost_frequency = saved;
    return;
  }

  const int64_t r = std::max<int64_t>(0, tick_count + ticks - 2);
  const int64_t frame_bytes =
      static_cast<int64_t>(playback.header.riders.size()) * playback.record_size;
  const int64_t offset = playback.header_length + r * frame_bytes;
  if (offset > LONG_MAX || !data_seek(playback.file, static_cast<long>(offset))) return;

  if (r + 2 < tick_count) {
    for (int i = 0; i < max_riders; i++) {
      Bike* bike = bikes[i];
      if (!bike) continue;
      while (bike->gate_index > 0) {
        int t = gate_tick(bike, bike->gate_index - 1);
        if (t != -1 && t <= r + 2) break;
        set_gate_index(bike, bike->gate_index - 1);
        results_final = false;
      }
    }
    refresh_results();
  }
  tick_count = r + 2;
  playback.fresh = true;
  read_frame();
  read_frame();
}

// ---- Blending ----

void interpolate_state(uint8_t out[39], const uint8_t a[39], const uint8_t b[39], double t) {
  if (!(t > 0)) {
    memcpy(out, a, demo_record_size);
    return;
  }
  if (t > 1) t = 1;
  // (offset, bytes) of the fields blended on a straight line.
  static const int linear[][2] = {{0, 3},  {3, 3},  {6, 3},  {17, 1}, {18, 1},
                                  {19, 1}, {20, 2}, {22, 2}, {24, 2}, {37, 2}};
  for (const auto& field : linear) {
    linear_blend(out + field[0], a + field[0], b + field[0], field[1], t);
  }
  quaternion_blend(out + 9, a + 9, b + 9, t);
  quaternion_blend(out + 26, a + 26, b + 26, t);
  out[34] = wheel_blend(a[34], b[34], t);
  out[35] = wheel_blend(a[35], b[35], t);
  int la = a[36] & 15, lb = b[36] & 15;
  // Rounds to nearest, ties to even (the default rounding mode).
  int low = static_cast<int>(std::nearbyint(la + (lb - la) * t));
  out[36] = static_cast<uint8_t>((a[36] & 0xf0) | std::clamp(low, 0, 15));
  out[18] &= 0xfe;
}
