// Datagram sockets over POSIX UDP (IPv4 and IPv6): name resolution with an
// optional port, non-blocking open, send and receive with one short error
// name per failure, and the lag and loss simulator in front of the client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/net.h"

const char* net_error = nullptr;
double net_fake_lag = 0;
int net_fake_loss = 0;

const char* net_error_name(int err) {
  switch (err) {
    case 0:
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return nullptr;
    case EFAULT:
      return "WSAEFAULT";
    case EINVAL:
      return "WSAEINVAL";
    case EINPROGRESS:
      return "WSAEINPROGRESS";
    case ENOTSOCK:
      return "WSAENOTSOCK";
    case EMSGSIZE:
      return "WSAEMSGSIZE";
    case EOPNOTSUPP:
      return "WSAEOPNOTSUPP";
    case ENETDOWN:
      return "WSAENETDOWN";
    case ENETRESET:
      return "WSAENETRESET";
    // A refused datagram is how this system reports what the other one
    // calls a reset connection.
    case ECONNRESET:
    case ECONNREFUSED:
      return "WSAECONNRESET";
    case EISCONN:
      return "WSAEISCONN";
    case ESHUTDOWN:
      return "WSAESHUTDOWN";
    case ETIMEDOUT:
      return "WSAETIMEDOUT";
    default:
      return "Programmer too lazy error";
  }
}

namespace {

// The port when text is a whole decimal number 0..65535, else -1.
int port_number(const char* text) {
  if (!*text) return -1;
  long port = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return -1;
    port = port * 10 + (*p - '0');
    if (port > 65535) return -1;
  }
  return static_cast<int>(port);
}

// Splits "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6 literal
// ("::1", which the last-colon rule would cut into host ":" and port 1).
void split_host_port(const char* name, int default_port, std::string* host, int* port) {
  *host = name;
  *port = default_port;
  if (name[0] == '[') {
    const char* close = strchr(name, ']');
    if (!close) return;
    if (close[1] == '\0') {
      host->assign(name + 1, close);
    } else if (close[1] == ':' && port_number(close + 2) >= 0) {
      host->assign(name + 1, close);
      *port = port_number(close + 2);
    }
    return;
  }
  in6_addr v6;
  if (inet_pton(AF_INET6, name, &v6) == 1) return;
  const char* colon = strrchr(name, ':');
  if (!colon || port_number(colon + 1) < 0) return;
  host->assign(name, colon);
  *port = port_number(colon + 1);
}

int set_error_from_errno() {
  net_error = net_error_name(errno);
  return -1;
}

}  // namespace

bool net_resolve(NetAddress* addr, const char* name, int default_port) {
  net_error = nullptr;
  *addr = NetAddress{};
  if (!name) return false;
  std::string host;
  int port = default_port;
  split_host_port(name, default_port, &host, &port);
  if (host.empty() || port < 0 || port > 65535) return false;
  // A colon belongs only in an IPv6 literal (with an optional "%zone"):
  // any other such name cannot exist, so it is not sent to a name server.
  if (host.find(':') != std::string::npos) {
    in6_addr v6;
    if (inet_pton(AF_INET6, host.substr(0, host.find('%')).c_str(), &v6) != 1) return false;
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    if (a->ai_addrlen > sizeof addr->storage) continue;
    memcpy(&addr->storage, a->ai_addr, a->ai_addrlen);
    addr->length = a->ai_addrlen;
    if (a->ai_family == AF_INET) {
      reinterpret_cast<sockaddr_in*>(&addr->storage)->sin_port = htons(port);
    } else {
      reinterpret_cast<sockaddr_in6*>(&addr->storage)->sin6_port = htons(port);
    }
    ok = true;
  }
  freeaddrinfo(found);
  return ok;
}

int net_open(const NetAddress& peer) {
  net_error = nullptr;
  int family = peer.storage.ss_family ? peer.storage.ss_family : AF_INET;
  int sock = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sock < 0) return set_error_from_errno();
  return sock;
}

int net_open_bound(const NetAddress& local) {
  int sock = net_open(local);
  if (sock < 0) return -1;
  if (bind(sock, reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0) {
    set_error_from_errno();
    if (!net_error) net_error = net_error_name(EINVAL);  // a bind never "would block"
    close(sock);
    return -1;
  }
  return sock;
}

int net_send(int sock, const void* bytes, int n, const NetAddress& to) {
  net_error = nullptr;
  if (n < 0) {
    net_error = net_error_name(EINVAL);
    return -1;
  }
  ssize_t sent = sendto(sock, bytes, static_cast<size_t>(n), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to.storage), to.length);
  if (sent < 0) {
    // A full output queue is a full buffer here: the timers resend.
    if (errno == ENOBUFS) return -1;
    return set_error_from_errno();
  }
  return static_cast<int>(sent);
}

int net_receive(int sock, void* buf, int size, NetAddress* from) {
  net_error = nullptr;
  if (size < 0) {
    net_error = net_error_name(EINVAL);
    return -1;
  }
  NetAddress sender;
  sender.length = sizeof sender.storage;
  // A datagram longer than the buffer is cut to it.
  ssize_t got = recvfrom(sock, buf, static_cast<size_t>(size), 0,
                         reinterpret_cast<sockaddr*>(&sender.storage), &sender.length);
  if (got < 0) return set_error_from_errno();
  if (from) *from = sender;
  return static_cast<int>(got);
}

void net_close(int sock) {
  if (sock >= 0) close(sock);
}

// POSIX sockets need no library start-up, so there is nothing to release.
void net_shutdown() {}

bool net_address_equal(const NetAddress& a, const NetAddress& b) {
  int family = a.storage.ss_family;
  if (family != b.storage.ss_family) return false;
  if (family == AF_INET) {
    const auto* x = reinterpret_cast<const sockaddr_in*>(&a.storage);
    const auto* y = reinterpret_cast<const sockaddr_in*>(&b.storage);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  if (family == AF_INET6) {
    const auto* x = reinterpret_cast<const sockaddr_in6*>(&a.storage);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(&b.storage);
    return x->sin6_port == y->sin6_port &&
           memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0 &&
           x->sin6_scope_id == y->sin6_scope_id;
  }
  return a.length == b.length && memcmp(&a.storage, &b.storage, a.length) == 0;
}

std::string net_address_text(const NetAddress& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.storage.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a.storage);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  if (a.storage.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a.storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  return "?";
}

// ---- Lag and loss simulator ----

// The C library's classic linear congruence, 15 bits a draw: the loss draws
// stay reproducible from the queue's own seed and leave the race's
// generator untouched.
int net_loss_random(NetLagQueue* q) {
  q->random_state = q->random_state * 1103515245u + 12345u;
  return static_cast<int>((q->random_state >> 16) & 0x7fffu);
}

int net_receive_simulated(NetLagQueue* q, int sock, void* buf, int size, NetAddress* from,
                          double now, double lag, int loss_percent) {
  net_error = nullptr;
  const char* receive_error = nullptr;
  while (static_cast<int>(q->entries.size()) < net_lag_queue_max) {
    NetLagQueue::Entry& e = q->entries.emplace_back();
    int n = net_receive(sock, e.data, sizeof e.data, &e.from);
    if (n < 0) {
      receive_error = net_error;
      q->entries.pop_back();
      break;
    }
    e.size = n;
    e.arrival = now;
    if (loss_percent > 0 && net_loss_random(q) < loss_percent * 327) q->entries.pop_back();
  }
  net_error = receive_error;
  if (q->entries.empty() || !(q->entries.front().arrival + lag < now)) return -1;
  const NetLagQueue::Entry& e = q->entries.front();
  int n = e.size;
  if (n > net_datagram_max) n = net_datagram_max;
  if (n > size) n = size;
  if (n > 0) memcpy(buf, e.data, static_cast<size_t>(n));
  if (from) *from = e.from;
  q->entries.pop_front();
  return n;
}
