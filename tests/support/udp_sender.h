// A UDP socket that sends to one address of this machine.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <span>

namespace test {

// Tests that use it run in a private network (see vn_add_test), so any port is free and multicast stays inside.
class UdpSender {
 public:
  explicit UdpSender(uint16_t port, const char* address = "127.0.0.1");
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;
  ~UdpSender();

  void send(std::span<const uint8_t> datagram) const;  // Throws when the system refuses it.

 private:
  int socket_;
  sockaddr_in destination_{};
};

}  // namespace test
