#include "vn_net_source/vn_udp_source.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vnsdk/VNText.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxDatagramBytes = 64000;
constexpr timeval kReadTimeout{.tv_sec = 1, .tv_usec = 0};
constexpr auto kBitRateWindow = 2s;
// Bridges a stall of some 150 ms at 1 Gbit/s. The kernel takes the memory only as datagrams queue up.
constexpr int kReceiveBufferBytes = 16 << 20;

// The texts printed for a failed bind and join, which also fail on an interface that is no IPv4 address.
constexpr const char* kUnicastBindCall = "2: 0 > ::bind(m_hSocket, (struct sockaddr *) &addr, sizeof(addr))";
constexpr const char* kJoinCall =
    "::setsockopt(m_hSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, (char *)&mcast, sizeof(mcast)) < 0";

in_addr address_or_any(const std::string& text) { return {text.empty() ? htonl(INADDR_ANY) : inet_addr(text.c_str())}; }

}  // namespace

vn_udp_source::vn_udp_source(Callback on_datagram, vn_net_statistics& owner_statistics, Now owner_now)
    : callback(std::move(on_datagram)), now(std::move(owner_now)), statistics(owner_statistics) {
  if (!now) now = [] { return static_cast<uint64_t>(Clock::now().time_since_epoch() / 1ns); };
}

vn_udp_source::~vn_udp_source() { close(); }

bool vn_udp_source::isMulticast(const std::string& address) { return IN_MULTICAST(ntohl(inet_addr(address.c_str()))); }

bool vn_udp_source::open(const std::string& address, uint32_t port, const std::string& interface) {
  close();

  socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (socket < 0) return fail_to_open("VNReceiverUDP::open 0 > m_hSocket", "\n");
  if (!set_option(SOL_SOCKET, SO_REUSEADDR, 1)) {
    return fail_to_open("::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, (char *)&nReuseAddr, sizeof(int)) < 0",
                        "\n");
  }
  if (!set_option(SOL_SOCKET, SO_REUSEPORT, 1)) {
    return fail_to_open("::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEPORT, (char *)&nReusePort, sizeof(int)) < 0",
                        "\n");
  }
  // Without CAP_NET_ADMIN the size is capped by net.core.rmem_max.
  if (!set_option(SOL_SOCKET, SO_RCVBUFFORCE, kReceiveBufferBytes))
    set_option(SOL_SOCKET, SO_RCVBUF, kReceiveBufferBytes);
  // recv does the waiting itself: a poll before each datagram costs a quarter more CPU.
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &kReadTimeout, sizeof kReadTimeout);
  // Or Linux also delivers the groups that other sockets on this port have joined.
  set_option(IPPROTO_IP, IP_MULTICAST_ALL, 0);

  const bool multicast = isMulticast(address);
  // Or the bind or join would take the broadcast address that inet_addr gives for it, and receive nothing.
  if (in_addr parsed{}; !interface.empty() && inet_aton(interface.c_str(), &parsed) == 0) {
    const std::string reason = "the interface \"" + interface + "\" is not an IPv4 address";
    return fail_to_open(multicast ? kJoinCall : kUnicastBindCall, "", reason.c_str());
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  local.sin_addr = address_or_any(multicast && !interface.empty() ? address : interface);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
    return multicast ? fail_to_open("1: 0 > ::bind(m_hSocket, (struct sockaddr *) &addr, sizeof(addr))", "\n")
                     : fail_to_open(kUnicastBindCall, "");
  }

  if (multicast) {
    const ip_mreq membership{address_or_any(address), address_or_any(interface)};
    if (::setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) < 0) {
      return fail_to_open(kJoinCall, "");
    }
  }
  is_open = true;
  return true;
}

bool vn_udp_source::set_option(int level, int name, int value) const {
  return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
}

bool vn_udp_source::fail_to_open(const char* call, const char* line_end, const char* reason) {
  failure_call = call;
  failure_text = reason ? reason : g_strerror(errno);
  statistics.set_last_error(failure_call + ": " + failure_text);
  VNSDK::print_text("%s%s", call, line_end);
  // A bound socket that nobody reads would take datagrams from others on its port.
  close();
  return false;
}

void vn_udp_source::close() {
  if (socket < 0) return;
  {
    const std::lock_guard lock{pausing};
    is_open = false;
  }
  resumed.notify_all();
  // Wakes a waiting recv. Linux does that for an unconnected socket too, although it answers ENOTCONN.
  ::shutdown(socket, SHUT_RD);
  const std::lock_guard lock{reading};
  ::close(socket);
  socket = -1;
}

void vn_udp_source::pause() {
  const std::lock_guard lock{pausing};
  paused = true;
}

void vn_udp_source::resume() {
  {
    const std::lock_guard lock{pausing};
    paused = false;
  }
  resumed.notify_all();
}

bool vn_udp_source::wait_while_paused() {
  if (!paused) return is_open;
  std::unique_lock lock{pausing};
  resumed.wait(lock, [this] { return !paused || !is_open; });
  return is_open;
}

int32_t vn_udp_source::read(uint8_t* buffer, size_t capacity) {
  const std::lock_guard lock{reading};
  if (socket < 0) return 0;
  const ssize_t size = ::recv(socket, buffer, capacity, 0);
  return size < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : static_cast<int32_t>(size);
}

void vn_udp_source::work_thread() {
  std::vector<uint8_t> buffer(kMaxDatagramBytes);
  thread_start = now();
  auto window_start = Clock::now();
  uint64_t window_bytes = 0;

  while (is_open) {
    const int32_t size = read(buffer.data(), buffer.size());
    if (size < 0) statistics.set_last_error(g_strerror(errno));
    if (size <= 0 || !wait_while_paused()) continue;

    // The bit rate is per second of real time, whatever clock the stamps follow.
    const auto arrival = Clock::now();
    if (const auto window = arrival - window_start; window >= kBitRateWindow) {
      statistics.bit_rate.store(window_bytes * 8 / (window / 1s), std::memory_order_relaxed);
      window_start = arrival;
      window_bytes = 0;
    }
    const uint64_t stamp = now();
    callback(stamp > thread_start ? stamp - thread_start : 0, buffer.data(), size);
    window_bytes += size;
  }
}
