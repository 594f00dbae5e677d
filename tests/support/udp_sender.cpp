/*
 * Opens one IPv4 UDP socket per object, fixes its destination at construction and sends datagrams
 * there until the destructor closes the descriptor.
 */
#include "support/udp_sender.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace test {

UdpSender::UdpSender(uint16_t port, const char* address) : socket_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  destination_.sin_family = AF_INET;
  destination_.sin_port = htons(port);
  // inet_addr already gives network byte order, so only the port goes through htons.
  destination_.sin_addr.s_addr = inet_addr(address);
}

UdpSender::~UdpSender() { close(socket_); }

void UdpSender::send(std::span<const uint8_t> datagram) const {
  const auto* destination = reinterpret_cast<const sockaddr*>(&destination_);
  if (sendto(socket_, datagram.data(), datagram.size(), 0, destination, sizeof destination_) < 0) {
    throw std::system_error(errno, std::generic_category(), "sendto");
  }
}

}  // namespace test
