// One IPv4 UDP socket, unicast or multicast, and the loop that hands its datagrams to a callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "vn_net_source/vn_net_statistics.h"

class vn_udp_source {
 public:
  // `pts` is in nanoseconds since work_thread began, as `Now` counts them.
  using Callback = std::function<void(uint64_t pts, const uint8_t* data, uint64_t size)>;
  // The time in nanoseconds on the owner's timeline; the steady clock when none is given.
  using Now = std::function<uint64_t()>;

  vn_udp_source(Callback on_datagram, vn_net_statistics& owner_statistics, Now owner_now = nullptr);
  virtual ~vn_udp_source();

  // `interface` is an IPv4 address or empty. A failure is printed and becomes the last error.
  bool open(const std::string& address, uint32_t port, const std::string& interface);
  // After a failed open: the call that failed, and the system's reason.
  const std::string& failed_call() const { return failure_call; }
  const std::string& failure_reason() const { return failure_text; }
  // Frees the port at once and makes work_thread return. It does not wait for a callback that is running.
  void close();
  // While paused, datagrams wait in the socket, and one that has been read waits to be stamped until resume.
  void pause();
  void resume();

  // Receives on the calling thread until the socket is closed.
  void work_thread();
  // When work_thread began, as `Now` counts. For the thread that runs it.
  uint64_t origin() const { return thread_start; }
  // The length of one datagram; 0 when none came within a second, -1 with errno on an error.
  int32_t read(uint8_t* buffer, size_t capacity);

  static bool isMulticast(const std::string& address);

 private:
  bool set_option(int level, int name, int value) const;
  // The reason is the system's unless one is given.
  bool fail_to_open(const char* call, const char* line_end, const char* reason = nullptr);
  // False when the socket was closed meanwhile.
  bool wait_while_paused();

  Callback callback;
  Now now;
  uint64_t thread_start = 0;
  std::string failure_call;
  std::string failure_text;
  vn_net_statistics& statistics;
  std::atomic<bool> is_open = false;
  std::mutex reading;  // Keeps close() from giving the descriptor's number away under a read.
  int socket = -1;
  std::mutex pausing;  // For `resumed`; a datagram checks `paused` alone.
  std::condition_variable resumed;
  std::atomic<bool> paused = false;
};
