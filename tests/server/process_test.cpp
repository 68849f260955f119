// dunerig-server as a program: its command line, and the real binary over
// loopback answering a contact and saying goodbye on SIGTERM.
#include "online/process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fake_client.h"
#include "platform/platform.h"
#include "server/server.h"
#include "test_util.h"

namespace {

// Puts the program name in front as argv[0] and hands the parser pointers into args, which
// outlives the call. From the tests below, the parser returns -1 when the server should run, 0
// after --help and 2 for a refused command line.
int options_run(std::vector<std::string> args, ServerOptions* o) {
  args.insert(args.begin(), "dunerig-server");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return server_options_parse(static_cast<int>(argv.size()), argv.data(), o);
}

TEST(ServerOptionsTest, DefaultsAndValues) {
  ServerOptions o;
  // With no arguments every field keeps its default value, and the parser returns -1.
  EXPECT_EQ(options_run({}, &o), -1);
  EXPECT_EQ(o.port, 19800);
  EXPECT_EQ(o.bind, "0.0.0.0");
  EXPECT_EQ(o.track, "rabbithill");
  EXPECT_EQ(o.laps, 5);
  EXPECT_EQ(o.minutes, 0);
  EXPECT_EQ(o.max_riders, 64);
  EXPECT_EQ(o.warmup, 15);
  EXPECT_EQ(o.restart_after, 30);
  EXPECT_EQ(o.off_course_bias, 10);
  EXPECT_EQ(o.off_course_scale, 1.5);
  EXPECT_EQ(o.results, "@server_results.txt");
  EXPECT_FALSE(o.no_arcade);

  // Splits on whitespace and mixes the "--opt value" and "--opt=value" forms, so both are
  // exercised.
  std::istringstream words(
      "--port 20000 --bind=:: --track other --laps 2 --minutes 10 --max-riders 8 --password pw "
      "--no-arcade --off-course-bias 4.5 --off-course-scale=2 --warmup 3 --restart-after 0 "
      "--results /tmp/r.txt --quiet");
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  ServerOptions p;
  EXPECT_EQ(options_run(args, &p), -1);
  EXPECT_EQ(p.port, 20000);
  EXPECT_EQ(p.bind, "::");
  EXPECT_EQ(p.track, "other");
  EXPECT_EQ(p.laps, 2);
  EXPECT_EQ(p.minutes, 10);
  EXPECT_EQ(p.max_riders, 8);
  EXPECT_EQ(p.password, "pw");
  EXPECT_TRUE(p.no_arcade);
  EXPECT_EQ(p.off_course_bias, 4.5);
  EXPECT_EQ(p.off_course_scale, 2);
  EXPECT_EQ(p.warmup, 3);
  EXPECT_EQ(p.restart_after, 0);
  EXPECT_EQ(p.results, "/tmp/r.txt");
  EXPECT_TRUE(p.quiet);
}

TEST(ServerOptionsTest, BadCommandLinesAreRefused) {
  // Each line fails on one point: a port or rider count out of range, a lap count below 1, a
  // negative warm-up, a NaN scale, an unknown option, a missing value, a value given to a flag, or
  // an empty results name after @.
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "0"},
      {"--port", "65536"},
      {"--port", "x"},
      {"--max-riders", "0"},
      {"--max-riders", "65"},
      {"--laps", "-1"},
      {"--laps", "0"},
      {"--warmup", "-1"},
      {"--off-course-scale", "nan"},
      {"--bogus"},
      {"--laps"},
      {"--no-arcade=yes"},
      {"--results", "@"},
  };
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    ServerOptions o;
    EXPECT_EQ(options_run(args, &o), 2);
  }
  ServerOptions o;
  // Zero laps is refused alone but accepted when a time limit is set.
  EXPECT_EQ(options_run({"--laps", "0", "--minutes", "5"}, &o), -1);  // a timed race alone
  EXPECT_EQ(options_run({"--help"}, &o), 0);
}

// Port 0 lets the kernel choose the local port when the socket is bound.
sockaddr_in loopback_in(int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Waits up to ms for one datagram of the given type; its bytes, or empty.
std::vector<uint8_t> receive_type(int sock, uint8_t type, int ms) {
  double end = time_precise() + ms / 1000.0;
  while (true) {
    // The time left is worked out again on each pass, so datagrams of other types never stretch
    // the wait past the deadline.
    int left = static_cast<int>((end - time_precise()) * 1000);
    if (left <= 0) return {};
    pollfd p = {sock, POLLIN, 0};
    // A timeout or failed poll goes back round, and the deadline check ends the loop.
    if (poll(&p, 1, left) <= 0) continue;
    uint8_t buf[2048];
    ssize_t n = recv(sock, buf, sizeof buf, 0);
    // Datagrams of any other type are dropped and the wait goes on.
    if (n > 0 && buf[0] == type) return std::vector<uint8_t>(buf, buf + n);
  }
}

TEST(ServerProcessTest, TheBinaryAnswersAContactAndSaysGoodbyeOnSigterm) {
  char tmpl[] = "/tmp/dunerig-server-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  int port = free_udp_port();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // In the child, data files go under the temporary root and stdout goes to a file, which the
  // parent reads after the server exits.
  if (pid == 0) {
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    unsetenv("QV_HOME");
    unsetenv("KWIL_LOGFILE");
    FILE* out = freopen((root + "/stdout.txt").c_str(), "w", stdout);
    (void)out;
    // Runs the real binary on loopback with a 2-second warm-up.
    program_exec(DUNERIG_SERVER_BINARY,
                 {"--bind", "127.0.0.1", "--port", std::to_string(port), "--warmup", "2"});
  }
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in local = loopback_in(0);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  sockaddr_in server = loopback_in(port);
  // Connecting the socket lets send go without an address and makes recv take only the server's
  // datagrams.
  ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);

  auto send_datagram = [&](const ClientDatagram& d) {
    uint8_t buf[net_datagram_max];
    size_t n = client_datagram_write(d, buf, sizeof buf);
    return send(sock, buf, n, 0) == static_cast<ssize_t>(n);
  };
  // The server may still be starting: contact every 100 ms for up to 10 s.
  std::vector<uint8_t> accept;
  ClientDatagram contact;
  contact.type = client_contact;
  contact.protocol = net_client_protocol;
  for (int i = 0; i < 100 && accept.empty(); i++) {
    send_datagram(contact);
    accept = receive_type(sock, server_accept, 100);
  }
  ASSERT_EQ(accept.size(), 13u);
  ServerDatagram a;
  ASSERT_TRUE(server_datagram_read(accept.data(), accept.size(), &a));
  EXPECT_EQ(a.protocol, net_server_protocol);

  ClientDatagram info;
  info.type = client_info;
  info.slot = a.slot;
  info.connection_id = a.connection_id;
  // The log line checked at the end expects this name, number and bike.
  std::string text = "crf450||||\n9\nTester";
  info.payload = reinterpret_cast<const uint8_t*>(text.data());
  info.payload_size = text.size();
  ASSERT_TRUE(send_datagram(info));
  std::vector<uint8_t> track = receive_type(sock, server_track, 3000);
  ASSERT_FALSE(track.empty());
  ServerDatagram t;
  ASSERT_TRUE(server_datagram_read(track.data(), track.size(), &t));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.payload), t.payload_size), "rabbithill");

  // On SIGTERM the server is expected to send every client a one-byte disconnect and then exit
  // with status 0.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  std::vector<uint8_t> bye = receive_type(sock, server_disconnected, 5000);
  EXPECT_EQ(bye.size(), 1u);
  int status = -1;
  // Polls for up to 500 × 10 ms = 5 s; if the server has not exited by then, it is killed so the
  // test cannot hang.
  for (int i = 0; i < 500; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    usleep(10000);
    if (i == 499) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the server did not stop on SIGTERM";
    }
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(sock);
  std::string out = read_file(root + "/stdout.txt");
  EXPECT_NE(out.find("join: slot 0 'Tester' #9 crf450 from 127.0.0.1:"), std::string::npos) << out;
  EXPECT_NE(out.find("stopped"), std::string::npos) << out;
  EXPECT_NE(read_file(root + "/Dunerig/serverlog-" + std::to_string(port) + ".txt"), "<none>");
  // Removes the temporary root with everything the server wrote into it.
  std::string cmd = "rm -rf '" + root + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
