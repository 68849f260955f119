// What the race server's own files share: sending, the reliable channel,
// slot bookkeeping, the race's phases and the results file.
#pragma once

#include <string>

#include "server/server.h"

// ---- Output (setup.cpp) ----

// One line to standard output (unless quiet, flushed) and to the log.
void server_logf(Server* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Text fit for a log line or a file field: control bytes and '|' become spaces.
std::string server_text_clean(const std::string& text);
// "slot 3 'Name'" for a slot's rider.
std::string server_slot_label(const Server* s, int slot);
// A connection id from the OS random source, never 0.
int32_t server_random_id();
// Refills the bucket at rate up to burst; takes one token when there is one.
bool token_take(TokenBucket* b, double now, double rate, double burst);

// ---- Datagrams and the reliable channel (connections.cpp) ----

void server_send(Server* s, const ServerDatagram& d, const NetAddress& to);
void server_send_slot(Server* s, int slot, const ServerDatagram& d);
// Appends a reliable message for the slot and sends what the window allows.
void reliable_queue(Server* s, int slot, uint8_t kind, const void* payload, size_t n, double now);
// Sends (or resends) the messages in the window that are due.
void reliable_pump(Server* s, int slot, double now);
// Every reliable text line to every client past the accept.
void server_broadcast_text(Server* s, const std::string& text, double now);
// Frees a slot: tells the client (type 15) when tell is set, logs why, and
// takes the rider out of the race.
void slot_drop(Server* s, int slot, const char* why, bool tell, double now);
// Sends the track message for the slot's serial.
void handshake_send_track(Server* s, int slot, double now);

// ---- The race (race.cpp) ----

// Starts a new race: a higher serial, the clock at tick 1 now, a restart due
// to every client admitted to an older race.
void race_new(Server* s, double now);
// Whether a handshake on serial shows the rider in slot `other`.
bool race_shows(const Server* s, int32_t serial, int other);
// The admitted datagram's race-running value for the slot, making it a racer
// when the gate of its race has not dropped.
int32_t race_admit(Server* s, int slot, double now);
// A client's timing record (already checked to come from the slot).
void race_timing(Server* s, int slot, int32_t serial, const TimingRecord& r, double now);
// Queues every record of the race so far for a client that just got in sync.
void race_catch_up(Server* s, int slot, double now);
// The slot's rider left; its racer record stays (did not finish).
void race_rider_left(Server* s, int slot);
// Gate drop, finishing, final results and restarts.
void race_update(Server* s, double now);
// A rider asked for a new race.
void race_restart_request(Server* s, int slot, double now);
// Sends the slot its restart now and every resend interval.
void race_restart_send(Server* s, int slot, double now);
// Laps a racer has completed at gate index k (finish lines crossed, counted
// when the next gate is reached).
int race_laps_at(const Server* s, int k);
// The standings order: more gates first, then the earlier key tick, then slot.
bool racer_before(const ServerRacer& a, const ServerRacer& b);
// The tick at gate k, or -1.
int64_t racer_gate_tick(const ServerRacer& r, int64_t k);
// The standings key: the tick at the gate before the current one (0 at gate 0).
int64_t racer_key_tick(const ServerRacer& r);

// ---- Relaying (relay.cpp) ----

// States datagrams every few ticks and the clock once a second.
void relay_tick(Server* s, double now);
// A clock datagram to the slot now.
void clock_send(Server* s, int slot, double now);

// ---- Results (results.cpp) ----

// Writes the race's results file beside its place and renames it there.
bool results_write(Server* s);
// The final order on one line: "1 'Alice' 95.234, 2 'Bob' 97.001, DNF 'Carol' -".
std::string results_summary(const Server* s);
