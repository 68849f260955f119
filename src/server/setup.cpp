// The race server's set-up and its outer loop: the command line, the track
// from the game's data, the bound socket, receiving, the orderly stop, and
// the small helpers the other files share (log lines, random ids, buckets).
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "server/server_local.h"
#include "track/track.h"

namespace {

const char* const usage_text =
    "Usage: dunerig-server [options]\n"
    "Hosts one race at a time for the game's online riders.\n"
    "\n"
    "  --port N              UDP port to listen on (19800)\n"
    "  --bind ADDR           local address to listen on (0.0.0.0; \"::\" for IPv6)\n"
    "  --track DIR           installed track directory to race on (rabbithill)\n"
    "  --laps N              laps of a race; with --minutes, laps after the time (5)\n"
    "  --minutes M           race length in minutes, 0 for a lap race (0)\n"
    "  --max-riders N        riders at once, 1 to 64 (64)\n"
    "  --password TEXT       riders must give this password (none)\n"
    "  --no-arcade           riders race without the arcade physics aids\n"
    "  --off-course-bias S   seconds before a rider who fell behind is off course (10)\n"
    "  --off-course-scale F  how much slower than the rider ahead counts as off course (1.5)\n"
    "  --warmup S            seconds from a race's first rider to the gate drop (15)\n"
    "  --restart-after S     seconds from the final results to the next race (30)\n"
    "  --results FILE        results file; '@' names a file in the home directory\n"
    "                        (@server_results.txt)\n"
    "  --quiet               nothing on standard output (the log still has it all)\n"
    "  --help                this text\n"
    "  --version             print the version and exit\n";

// Accepts only when strtod consumed the whole text, raised no range error, gave a finite value and
// that value lies in [lo, hi] inclusive. Otherwise *out is left as it was. For example, "" fails
// the end == text test, "1.5x" fails on the trailing 'x', and "inf" fails isfinite.
bool number_parse(const char* text, double lo, double hi, double* out) {
  char* end = nullptr;
  // Cleared first so that an overflow errno from this strtod call is seen, not a value left by an
  // earlier call.
  errno = 0;
  double v = strtod(text, &end);
  if (end == text || *end || errno || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Parses base 10 only, so "0x10" stops at the 'x' and fails. The range is checked on the long
// before narrowing, so the cast to int is always in range; for example, "70000" for --port fails
// the hi test.
bool integer_parse(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (end == text || *end || errno || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Installed as s->send by server_init. It does nothing while the socket is -1, which covers before
// open, after a failed bind and after shutdown.
void send_on_socket(Server* s, const uint8_t* bytes, size_t n, const NetAddress& to) {
  if (s->socket >= 0) net_send(s->socket, bytes, static_cast<int>(n), to);
}

}  // namespace

const char* server_usage() {
  return usage_text;
}

// Returns 0 when --help or --version has printed and the program should exit, 2 after a usage
// error written to stderr, and -1 to go on running. Options overwrite whatever *o already holds,
// so the caller's values are the defaults, and a repeated option keeps its last value.
int server_options_parse(int argc, char** argv, ServerOptions* o) {
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    // Only arguments beginning with "--" are split, at the first '='. "--port=19800" gives arg
    // "--port" and value "19800", and "--password=a=b" gives value "a=b". An argument such as
    // "-h=x" is not split and falls through as an unknown option.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    // A boolean flag given an '=' value, such as "--quiet=1", is reported as a bad value instead
    // of being ignored.
    auto flag = [&](bool* target) {
      if (has_value) return false;
      *target = true;
      return true;
    };
    // Returns at once, so arguments after --help or --version are never checked, while errors
    // before them have already returned 2.
    if (arg == "--help" || arg == "-h") {
      fputs(usage_text, stdout);
      return 0;
    }
    if (arg == "--version") {
      version_print("dunerig-server");
      return 0;
    }
    bool ok = true;
    if (arg == "--no-arcade") {
      ok = flag(&o->no_arcade);
    } else if (arg == "--quiet") {
      ok = flag(&o->quiet);
    } else {
      static const char* const valued[] = {"--port",
                                           "--bind",
                                           "--track",
                                           "--laps",
                                           "--minutes",
                                           "--max-riders",
                                           "--password",
                                           "--off-course-bias",
                                           "--off-course-scale",
                                           "--warmup",
                                           "--restart-after",
                                           "--results"};
      // A name missing from this list is unknown. Every listed name must also have its own branch
      // below, because the final else treats any listed name it reaches as --results.
      if (std::find_if(std::begin(valued), std::end(valued),
                       [&](const char* name) { return arg == name; }) == std::end(valued)) {
        fprintf(stderr, "dunerig-server: unknown option '%s' (see --help)\n", argv[i]);
        return 2;
      }
      // Without '=' the next argument is always taken as the value, even when it starts with "--":
      // "--password --quiet" sets the password to "--quiet".
      if (!has_value) {
        if (i + 1 >= argc) {
          fprintf(stderr, "dunerig-server: %s needs a value (see --help)\n", arg.c_str());
          return 2;
        }
        value = argv[++i];
      }
      const char* v = value.c_str();
      if (arg == "--port") {
        ok = integer_parse(v, 1, 65535, &o->port);
      } else if (arg == "--bind") {
        o->bind = value;
        // An empty address or track directory is refused. An empty password is accepted, and
        // server_open then logs no password requirement.
        ok = !value.empty();
      } else if (arg == "--track") {
        o->track = value;
        ok = !value.empty();
      } else if (arg == "--laps") {
        ok = integer_parse(v, 0, 10000, &o->laps);
      } else if (arg == "--minutes") {
        ok = integer_parse(v, 0, 10000, &o->minutes);
      } else if (arg == "--max-riders") {
        ok = integer_parse(v, 1, net_rider_slots, &o->max_riders);
      } else if (arg == "--password") {
        o->password = value;
      } else if (arg == "--off-course-bias") {
        ok = number_parse(v, 0, 1e6, &o->off_course_bias);
      } else if (arg == "--off-course-scale") {
        ok = number_parse(v, 0, 1e6, &o->off_course_scale);
      } else if (arg == "--warmup") {
        ok = number_parse(v, 0, 3600, &o->warmup);
      } else if (arg == "--restart-after") {
        ok = number_parse(v, 0, 86400, &o->restart_after);
      } else {
        o->results = value;
        // A bare "@" is refused, since it names no file after the home-directory marker.
        ok = !value.empty() && value != "@";
      }
    }
    if (!ok) {
      fprintf(stderr, "dunerig-server: bad value for %s: '%s'\n", arg.c_str(), value.c_str());
      return 2;
    }
  }
  // Checked after the loop, so the order of --laps and --minutes does not matter. Either may be 0,
  // but not both.
  if (o->laps == 0 && o->minutes == 0) {
    fputs("dunerig-server: a race needs laps or minutes\n", stderr);
    return 2;
  }
  return -1;
}

// The formatted text is cut to 1023 bytes by vsnprintf, and a newline is added after it. Quiet
// silences standard output only; the log always gets the line.
void server_logf(Server* s, const char* fmt, ...) {
  char line[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  // Flushed on every line so that output reaches a pipe or file promptly.
  if (!s->options.quiet) {
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
  }
  log_printf("%s\n", line);
}

// Only bytes 0 to 31 and 127 become spaces. Bytes from 128 up are kept, so multibyte UTF-8 names
// pass through unchanged.
std::string server_text_clean(const std::string& text) {
  std::string out = text;
  for (char& ch : out)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
  return out;
}

// The slot index is not range-checked, so callers must pass 0 to net_rider_slots - 1. The name is
// cleaned so that a newline in a rider name cannot split a log line.
std::string server_slot_label(const Server* s, int slot) {
  return "slot " + std::to_string(slot) + " '" + server_text_clean(s->slots[slot].rider.name) + "'";
}

// Draws until the 32-bit value is non-zero: getrandom first, then /dev/urandom, then a per-process
// state. The cast to int32_t can give a negative id; only 0 is excluded.
int32_t server_random_id() {
  uint32_t v = 0;
  while (v == 0) {
    // On a full read, continue goes back to the while test, so a zero draw simply draws again.
    if (getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) continue;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool got = fd >= 0 && read(fd, &v, sizeof v) == static_cast<ssize_t>(sizeof v);
    if (fd >= 0) close(fd);
    if (!got) {
      // No random source at all: the ids are still unique, only guessable.
      static uint32_t fallback = static_cast<uint32_t>(time_precise() * 1e6);
      fallback = fallback * 1664525u + 1013904223u;
      v = fallback;
    }
  }
  return static_cast<int32_t>(v);
}

// A negative time marks a bucket not yet used, which starts full at burst. Refill is elapsed
// seconds times rate, capped at burst. Example: rate 2, burst 4, tokens 0.5, called 0.3 s later
// gives 1.1, so a token is taken and 0.1 is left.
bool token_take(TokenBucket* b, double now, double rate, double burst) {
  if (b->time < 0) {
    b->tokens = burst;
  } else if (now > b->time) {
    b->tokens = std::min(burst, b->tokens + (now - b->time) * rate);
  }
  // Keeps the later time when now goes backwards, so a clock step back neither refills nor later
  // counts the same span twice.
  b->time = std::max(b->time, now);
  if (b->tokens < 1) return false;
  b->tokens -= 1;
  return true;
}

// Resets every field server_open relies on. max_riders is clamped again here, because options can
// reach this function without server_options_parse.
void server_init(Server* s, const ServerOptions& o) {
  s->options = o;
  s->options.max_riders = std::clamp(o.max_riders, 1, net_rider_slots);
  s->socket = -1;
  s->error.clear();
  for (ServerSlot& c : s->slots) c = ServerSlot{};
  s->race = ServerRace{};
  s->next_serial = 1;
  for (TokenBucket& b : s->buckets) b = TokenBucket{};
  // Each id goes through uint32_t first, so a negative id does not sign-extend over the high half
  // of the 64-bit salt.
  s->bucket_salt = (static_cast<uint64_t>(static_cast<uint32_t>(server_random_id())) << 32) |
                   static_cast<uint32_t>(server_random_id());
  s->send = send_on_socket;
  s->results_written.clear();
  s->stats = ServerStats{};
}

// On failure s->error holds the reason and the function returns false. After success the server
// keeps only the directory, the digest and the two lap values, because the loaded track is freed.
bool server_load_track(Server* s) {
  if (!identify_data()) {
    s->error = "Can't find the game data";
    return false;
  }
  track_list_build();
  const std::string& dir = s->options.track;
  if (std::find(track_dirs.begin(), track_dirs.end(), dir) == track_dirs.end()) {
    s->error = "Can't find track '" + dir + "'";
    return false;
  }
  Track t;
  t.dir = dir;
  if (!track_load(&t)) {
    s->error = "Track '" + dir + "' did not load";
    return false;
  }
  s->track_dir = t.dir;
  memcpy(s->digest, t.hash, net_digest_bytes);
  // Lap timing counts only when the track has gates and a positive normal lap. Otherwise both
  // first_lap and normal_lap are 0.
  bool timed = !t.timing.gates.empty() && t.timing.normal_lap > 0;
  s->first_lap = timed ? t.timing.first_lap : 0;
  s->normal_lap = timed ? t.timing.normal_lap : 0;
  track_free(&t);
  return true;
}

// Calls server_init first, so each open starts from cleared slots, race, stats and error. It
// returns false with s->error set if the track, the address or the bind fails.
bool server_open(Server* s, const ServerOptions& o) {
  server_init(s, o);
  if (!server_load_track(s)) return false;
  const std::string& bind = s->options.bind;
  std::string name = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
  name += ":" + std::to_string(s->options.port);
  NetAddress local;
  if (!net_resolve(&local, name.c_str(), s->options.port)) {
    s->error = "Can't resolve address '" + bind + "'";
    return false;
  }
  s->socket = net_open_bound(local);
  if (s->socket < 0) {
    s->error = "Can't listen on " + net_address_text(local) + " (" +
               (net_error ? net_error : "unknown error") + ")";
    return false;
  }
  const ServerOptions& p = s->options;
  char length[64];
  // Produces, for example, "3 minutes + 5 laps", "1 lap" or "5 laps".
  if (p.minutes > 0) {
    snprintf(length, sizeof length, "%d minutes + %d laps", p.minutes, p.laps);
  } else {
    snprintf(length, sizeof length, "%d lap%s", p.laps, p.laps == 1 ? "" : "s");
  }
  server_logf(s, "listening on %s: track %s, %s, up to %d riders%s",
              net_address_text(local).c_str(), s->track_dir.c_str(), length, p.max_riders,
              p.password.empty() ? "" : ", password required");
  return true;
}

// Reads at most server_poll_max datagrams and stops at the first negative receive. Then it always
// runs one tick, so a steady flood of datagrams cannot keep the tick from running.
void server_poll(Server* s, double now) {
  uint8_t buf[net_datagram_max + 1];
  for (int i = 0; i < server_poll_max && s->socket >= 0; i++) {
    NetAddress from;
    int n = net_receive(s->socket, buf, sizeof buf, &from);
    if (n < 0) break;
    server_handle_datagram(s, buf, static_cast<size_t>(n), from, now);
  }
  server_tick(s, now);
}

// Order matters. Overflowed or silent slots are dropped first, so race_update never sees them.
// race_update may then start a race that raises the serial. Restarts are then resent to slots
// still on an older serial. The reliable queues are pumped last, so messages queued during this
// tick go out in it.
void server_tick(Server* s, double now) {
  for (int i = 0; i < net_rider_slots; i++) {
    ServerSlot& c = s->slots[i];
    if (c.state == SlotState::free) continue;
    // An overflowed slot is dropped as too far behind even when it was also silent.
    if (c.overflowed) {
      slot_drop(s, i, "dropped (too far behind)", true, now);
    } else if (now - c.last_heard > server_silence_limit) {
      slot_drop(s, i, "timeout", true, now);
    }
  }
  race_update(s, now);
  for (int i = 0; i < net_rider_slots; i++) {
    const ServerSlot& c = s->slots[i];
    if (c.state == SlotState::admitted && c.serial < s->race.serial &&
        now >= c.restart_sent + server_resend_interval)
      race_restart_send(s, i, now);
  }
  relay_tick(s, now);
  for (int i = 0; i < net_rider_slots; i++)
    if (!s->slots[i].out.empty()) reliable_pump(s, i, now);
}

// Sends each occupied slot one unreliable disconnect and waits for no reply. The socket is closed
// only after these sends, because send_on_socket does nothing once it is -1. Setting it to -1 also
// makes a second call close nothing.
void server_shutdown(Server* s) {
  for (int i = 0; i < net_rider_slots; i++) {
    if (s->slots[i].state == SlotState::free) continue;
    ServerDatagram d;
    d.type = server_disconnected;
    server_send_slot(s, i, d);
  }
  const ServerStats& st = s->stats;
  server_logf(
      s, "stopped: %llu datagrams received (%llu ignored, %llu over the rate limit), %llu sent",
      static_cast<unsigned long long>(st.received), static_cast<unsigned long long>(st.ignored),
      static_cast<unsigned long long>(st.rate_limited), static_cast<unsigned long long>(st.sent));
  if (s->socket >= 0) net_close(s->socket);
  s->socket = -1;
}

// Returns 0 with no race; otherwise 1 at the origin, rising by one every 1/server_tick_rate
// seconds. Elapsed 0 gives tick 1 and exactly one period gives tick 2. A time before the origin
// also gives tick 1.
int64_t server_race_tick(const Server* s, double now) {
  if (s->race.phase == RacePhase::none) return 0;
  double elapsed = std::max(0.0, now - s->race.origin);
  return 1 + static_cast<int64_t>(std::floor(elapsed * server_tick_rate));
}

// Returns the seconds to the next tick boundary counted from the race origin, in (0, period].
// Exactly on a boundary, or before the origin, it returns a full period. It does not check the
// race phase.
double server_tick_wait(const Server* s, double now) {
  double period = 1 / server_tick_rate;
  double since = std::max(0.0, now - s->race.origin);
  return period - std::fmod(since, period);
}

// Counts every occupied slot of all net_rider_slots, not only up to max_riders.
int server_client_count(const Server* s) {
  int n = 0;
  for (const ServerSlot& c : s->slots) n += c.state != SlotState::free ? 1 : 0;
  return n;
}
