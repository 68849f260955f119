// The datagram socket layer: names with and without ports, sends and
// receives over loopback, the error names, and the lag and loss simulator.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/net.h"

namespace {

NetAddress loopback_any_port() {
  NetAddress a;
  EXPECT_TRUE(net_resolve(&a, "127.0.0.1:0", net_default_port));
  return a;
}

// The address a socket is bound to.
NetAddress bound_address(int sock) {
  NetAddress a;
  a.length = sizeof a.storage;
  EXPECT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&a.storage), &a.length), 0);
  return a;
}

// The address datagrams from a socket bound to the wildcard address carry
// when they travel over loopback.
NetAddress loopback_of(int sock) {
  NetAddress a = bound_address(sock);
  if (a.storage.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&a.storage)->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    reinterpret_cast<sockaddr_in6*>(&a.storage)->sin6_addr = in6addr_loopback;
  }
  return a;
}

bool wait_readable(int sock) {
  pollfd p{sock, POLLIN, 0};
  return poll(&p, 1, 2000) == 1;
}

// A bound receiver and an open sender on 127.0.0.1, closed at the end.
struct LoopbackPair {
  int receiver = -1;
  int sender = -1;
  NetAddress to;  // the receiver's address

  LoopbackPair() {
    receiver = net_open_bound(loopback_any_port());
    to = bound_address(receiver);
    sender = net_open(to);
  }
  ~LoopbackPair() {
    net_close(receiver);
    net_close(sender);
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(net_send(sender, bytes.data(), static_cast<int>(bytes.size()), to),
              static_cast<int>(bytes.size()));
    ASSERT_TRUE(wait_readable(receiver));
  }
};

}  // namespace

struct ResolveCase {
  const char* name;
  int default_port;
  bool resolves;
  const char* text;      // net_address_text of the result
  const char* text_alt;  // another acceptable one (a name with both families), or nullptr
};

TEST(NetResolve, HostPortTable) {
  const ResolveCase cases[] = {
      {"127.0.0.1:20000", 19800, true, "127.0.0.1:20000", nullptr},
      {"127.0.0.1", 19800, true, "127.0.0.1:19800", nullptr},
      {"127.0.0.1", 4000, true, "127.0.0.1:4000", nullptr},
      {"localhost:20000", 19800, true, "127.0.0.1:20000", "[::1]:20000"},
      {"localhost", 19800, true, "127.0.0.1:19800", "[::1]:19800"},
      // Not a decimal port: the whole name is the host, which does not exist.
      {"localhost:abc", 19800, false, nullptr, nullptr},
      {"127.0.0.1:abc", 19800, false, nullptr, nullptr},
      {"127.0.0.1:20000x", 19800, false, nullptr, nullptr},
      {"127.0.0.1:", 19800, false, nullptr, nullptr},
      {"127.0.0.1:70000", 19800, false, nullptr, nullptr},
      {"", 19800, false, nullptr, nullptr},
      // IPv6 literals, bare or in brackets.
      {"::1", 19800, true, "[::1]:19800", nullptr},
      {"[::1]:20000", 19800, true, "[::1]:20000", nullptr},
      {"[::1]", 19800, true, "[::1]:19800", nullptr},
      {"[::1]:abc", 19800, false, nullptr, nullptr},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    NetAddress a;
    ASSERT_EQ(net_resolve(&a, c.name, c.default_port), c.resolves);
    if (!c.resolves) continue;
    std::string text = net_address_text(a);
    if (c.text_alt && text == c.text_alt) continue;
    EXPECT_EQ(text, c.text);
  }
}

TEST(NetSocket, DatagramRoundTripNamesItsSender) {
  LoopbackPair p;
  ASSERT_GE(p.receiver, 0);
  ASSERT_GE(p.sender, 0);
  uint8_t buf[64];
  NetAddress from;
  // Nothing waiting is no error.
  EXPECT_EQ(net_receive(p.receiver, buf, sizeof buf, &from), -1);
  EXPECT_EQ(net_error, nullptr);

  p.send("hello");
  ASSERT_EQ(net_receive(p.receiver, buf, sizeof buf, &from), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
  EXPECT_TRUE(net_address_equal(from, loopback_of(p.sender)));
  EXPECT_FALSE(net_address_equal(from, p.to));
  EXPECT_EQ(net_error, nullptr);

  // A datagram longer than the buffer is cut to it.
  p.send(std::string(100, 'x'));
  EXPECT_EQ(net_receive(p.receiver, buf, 10, &from), 10);
}

TEST(NetSocket, Ipv6LoopbackRoundTrip) {
  NetAddress local;
  ASSERT_TRUE(net_resolve(&local, "[::1]:0", net_default_port));
  int receiver = net_open_bound(local);
  if (receiver < 0) GTEST_SKIP() << "no IPv6 loopback here (" << net_error << ")";
  NetAddress to = bound_address(receiver);
  int sender = net_open(to);
  ASSERT_GE(sender, 0);
  ASSERT_EQ(net_send(sender, "v6", 2, to), 2);
  ASSERT_TRUE(wait_readable(receiver));
  uint8_t buf[8];
  NetAddress from;
  EXPECT_EQ(net_receive(receiver, buf, sizeof buf, &from), 2);
  EXPECT_TRUE(net_address_equal(from, loopback_of(sender)));
  net_close(sender);
  net_close(receiver);
}

TEST(NetSocket, FullBufferSendFailsWithoutErrorText) {
  // A local datagram socket that is never read fills after a few hundred
  // datagrams, the way a full send buffer does.
  char dir[] = "/tmp/dunerig-net-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/sink";
  NetAddress sink;
  auto* un = reinterpret_cast<sockaddr_un*>(&sink.storage);
  un->sun_family = AF_UNIX;
  snprintf(un->sun_path, sizeof un->sun_path, "%s", path.c_str());
  sink.length = sizeof(sockaddr_un);
  int receiver = net_open_bound(sink);
  ASSERT_GE(receiver, 0) << net_error;
  int sender = net_open(sink);
  ASSERT_GE(sender, 0);

  char bytes[512] = {};
  int sent = 0, result = 0;
  for (int i = 0; i < 100000; i++) {
    result = net_send(sender, bytes, sizeof bytes, sink);
    if (result < 0) break;
    sent++;
  }
  EXPECT_GT(sent, 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(net_error, nullptr);
  net_close(sender);
  net_close(receiver);
  unlink(path.c_str());
  rmdir(dir);
}

TEST(NetSocket, FailuresNameTheError) {
  // Not a socket at all.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  NetAddress to = loopback_any_port();
  EXPECT_EQ(net_send(pipe_ends[1], "x", 1, to), -1);
  EXPECT_STREQ(net_error, "WSAENOTSOCK");
  uint8_t buf[4];
  EXPECT_EQ(net_receive(pipe_ends[0], buf, sizeof buf, nullptr), -1);
  EXPECT_STREQ(net_error, "WSAENOTSOCK");
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  // Larger than any UDP datagram.
  LoopbackPair p;
  std::vector<char> huge(70000);
  EXPECT_EQ(net_send(p.sender, huge.data(), static_cast<int>(huge.size()), p.to), -1);
  EXPECT_STREQ(net_error, "WSAEMSGSIZE");
  // The next operation clears it.
  EXPECT_EQ(net_send(p.sender, "x", 1, p.to), 1);
  EXPECT_EQ(net_error, nullptr);
}

TEST(NetSocket, ErrorNamesTable) {
  const struct {
    int err;
    const char* name;
  } cases[] = {
      {EINTR, nullptr},
      {EAGAIN, nullptr},
      {EWOULDBLOCK, nullptr},
      {EFAULT, "WSAEFAULT"},
      {EINVAL, "WSAEINVAL"},
      {EINPROGRESS, "WSAEINPROGRESS"},
      {ENOTSOCK, "WSAENOTSOCK"},
      {EMSGSIZE, "WSAEMSGSIZE"},
      {EOPNOTSUPP, "WSAEOPNOTSUPP"},
      {ENETDOWN, "WSAENETDOWN"},
      {ENETRESET, "WSAENETRESET"},
      {ECONNRESET, "WSAECONNRESET"},
      {ECONNREFUSED, "WSAECONNRESET"},
      {EISCONN, "WSAEISCONN"},
      {ESHUTDOWN, "WSAESHUTDOWN"},
      {ETIMEDOUT, "WSAETIMEDOUT"},
      {ENOENT, "Programmer too lazy error"},
      {EADDRINUSE, "Programmer too lazy error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    if (c.name) {
      EXPECT_STREQ(net_error_name(c.err), c.name);
    } else {
      EXPECT_EQ(net_error_name(c.err), nullptr);
    }
  }
}

// ---- Lag and loss ----

TEST(NetLag, DatagramWaitsTheLagAfterArrival) {
  LoopbackPair p;
  NetLagQueue q;
  uint8_t buf[net_datagram_max];
  NetAddress from;
  const double lag = 0.2;

  p.send("first");
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 100.0, lag, 0), -1);
  EXPECT_EQ(net_error, nullptr);
  EXPECT_EQ(q.entries.size(), 1u);
  p.send("second");
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 100.15, lag, 0), -1);
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 100.2, lag, 0), -1);

  // Just past its arrival plus the lag, the first comes out; the second
  // arrived later and still waits.
  ASSERT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 100.2001, lag, 0), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "first");
  EXPECT_TRUE(net_address_equal(from, loopback_of(p.sender)));
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 100.3, lag, 0), -1);
  ASSERT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 100.3501, lag, 0), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "second");
}

TEST(NetLag, DeliversAtMostTheLargestDatagram) {
  LoopbackPair p;
  NetLagQueue q;
  uint8_t buf[2000];
  NetAddress from;
  p.send(std::string(1024, 'y'));
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 1.0, 0, 0), -1);
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 1.01, 0, 0),
            net_datagram_max);
}

namespace {

// A generator state whose next draw is at least (or below) the threshold.
uint32_t state_with_draw(int threshold, bool at_least) {
  NetLagQueue probe;
  for (int i = 0; i < 1000000; i++) {
    uint32_t before = probe.random_state;
    int draw = net_loss_random(&probe);
    if ((draw >= threshold) == at_least) return before;
  }
  ADD_FAILURE() << "no draw on that side of " << threshold;
  return 1;
}

}  // namespace

TEST(NetLag, LossDrawDecidesEachDatagram) {
  // A datagram is lost when its draw (0..32767) is below loss × 327.
  for (int loss : {1, 20, 50, 100}) {
    for (bool high : {false, true}) {
      SCOPED_TRACE(testing::Message() << "loss " << loss << (high ? " high" : " low"));
      int threshold = loss * 327;
      LoopbackPair p;
      NetLagQueue q;
      q.random_state = state_with_draw(threshold, high);
      NetLagQueue probe = q;
      int draw = net_loss_random(&probe);
      EXPECT_EQ(draw >= threshold, high);

      uint8_t buf[64];
      NetAddress from;
      p.send("x");
      EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 1.0, 0, loss), -1);
      int got = net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 2.0, 0, loss);
      EXPECT_EQ(got, high ? 1 : -1);
      // The draw was taken from the queue's own generator.
      EXPECT_EQ(q.random_state, probe.random_state);
    }
  }
  // Loss 100: only draws of 32700 and above survive, about 0.2 %.
  NetLagQueue q;
  int survived = 0;
  for (int i = 0; i < 100000; i++) survived += net_loss_random(&q) >= 32700;
  EXPECT_GT(survived, 100);
  EXPECT_LT(survived, 400);
}

TEST(NetLag, NoLossTakesNoDraws) {
  LoopbackPair p;
  NetLagQueue q;
  uint32_t before = q.random_state;
  uint8_t buf[8];
  NetAddress from;
  p.send("x");
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 1.0, 0.05, 0), -1);
  EXPECT_EQ(net_receive_simulated(&q, p.receiver, buf, sizeof buf, &from, 1.06, 0.05, 0), 1);
  EXPECT_EQ(q.random_state, before);
}

TEST(NetLag, ReceiveFailureIsReported) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  NetLagQueue q;
  uint8_t buf[8];
  NetAddress from;
  EXPECT_EQ(net_receive_simulated(&q, pipe_ends[0], buf, sizeof buf, &from, 1.0, 0.1, 0), -1);
  EXPECT_STREQ(net_error, "WSAENOTSOCK");
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}
