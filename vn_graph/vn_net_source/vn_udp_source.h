// One IPv4 UDP socket, unicast or multicast, and the loop that hands its datagrams to a callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "vn_net_source/vn_net_statistics.h"

class vn_udp_source {
 public:
  // `pts` is in nanoseconds since work_thread began.
  using Callback = std::function<void(uint64_t pts, const uint8_t* data, uint64_t size)>;

  vn_udp_source(Callback on_datagram, vn_net_statistics& owner_statistics);
  virtual ~vn_udp_source();

  // `interface` is an IPv4 address or empty. A failure is printed and becomes the last error.
  bool open(const std::string& address, uint32_t port, const std::string& interface);
  // Frees the port at once and makes work_thread return. It does not wait for a callback that is running.
  void close();

  // Receives on the calling thread until the socket is closed.
  void work_thread();
  // The length of one datagram; 0 when none came within a second, -1 with errno on an error.
  int32_t read(uint8_t* buffer, size_t capacity);

  static bool isMulticast(const std::string& address);

 private:
  bool set_option(int level, int name, int value) const;
  bool fail_to_open(const char* call, const char* line_end);

  Callback callback;
  vn_net_statistics& statistics;
  std::atomic<bool> is_open = false;
  std::mutex reading;  // Keeps close() from giving the descriptor's number away under a read.
  int socket = -1;
};
