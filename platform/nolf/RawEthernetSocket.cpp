/*
 * Sends and receives whole Ethernet frames of one EtherType through a packet socket bound to one
 * interface. The constructor looks up the interface and its address, which send then writes as the
 * source of each frame; receive strips the header again and filters out frames not meant for this
 * host.
 */
#include "platform/nolf/RawEthernetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zent::platform::nolf {

namespace {
// Takes the error as an argument because close may overwrite errno before the throw.
[[noreturn]] void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}
} // namespace

RawEthernetSocket::RawEthernetSocket(const std::string& interfaceName, uint16_t etherType)
    : name(interfaceName), etherType(etherType) {
  // IFNAMSIZ includes the terminating zero, so a longer name would not fit ifr_name.
  if (name.empty() || name.size() >= IFNAMSIZ) throwErrno(EINVAL, "an interface must be named");
  ifindex = static_cast<int>(if_nametoindex(name.c_str()));
  if (ifindex == 0) throwErrno(errno, "interface " + name);
  // Protocol 0 receives nothing until the bind below names the EtherType and the interface,
  // so no frame of another interface is ever seen.
  fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (fd < 0) throwErrno(errno, "packet socket");
  ifreq request{};
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) {
    const int error = errno;
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    close(fd);
    throwErrno(error, "address of " + name);
  }
  std::memcpy(ownMac.data(), request.ifr_hwaddr.sa_data, ownMac.size());
  sockaddr_ll local{};
  local.sll_family = AF_PACKET;
  local.sll_protocol = htons(etherType);
  local.sll_ifindex = ifindex;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    close(fd);
    throwErrno(error, "bind to " + name);
  }
}

RawEthernetSocket::~RawEthernetSocket() {
  if (fd >= 0) close(fd);
}

bool RawEthernetSocket::send(const MacAddress& destination, const uint8_t* payload, size_t size) {
  // A 10-byte payload makes 24 bytes with the header and is padded to 60; a 100-byte one goes out
  // as 114.
  std::vector<uint8_t> frame(std::max(headerSize + size, minimumFrameSize), 0);
  std::memcpy(frame.data(), destination.data(), 6);
  std::memcpy(frame.data() + 6, ownMac.data(), 6);
  // Network order, high byte first: 0x88B5 becomes 88 B5.
  frame[12] = static_cast<uint8_t>(etherType >> 8);
  frame[13] = static_cast<uint8_t>(etherType);
  if (size > 0) std::memcpy(frame.data() + headerSize, payload, size);
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(etherType);
  to.sll_ifindex = ifindex;
  to.sll_halen = 6;
  std::memcpy(to.sll_addr, destination.data(), 6);
  const ssize_t sent = sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return sent == static_cast<ssize_t>(frame.size());
}

ssize_t RawEthernetSocket::receive(MacAddress& destination, MacAddress& source, uint8_t* payload, size_t size,
                                   bool dontWait) {
  uint8_t frame[ETH_FRAME_LEN + 64];
  for (;;) {
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = recvfrom(fd, frame, sizeof frame, dontWait ? MSG_DONTWAIT : 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // A packet socket can also see outgoing frames and, in promiscuous mode, those addressed to
    // other hosts.
    if (from.sll_pkttype == PACKET_OUTGOING || from.sll_pkttype == PACKET_OTHERHOST) continue;
    if (static_cast<size_t>(got) < headerSize) continue;
    std::memcpy(destination.data(), frame, 6);
    std::memcpy(source.data(), frame + 6, 6);
    // Padding cannot be told from payload here: a minimum 60-byte frame yields 46 bytes, even if
    // the sender supplied 10. Whatever exceeds the caller's buffer is cut.
    const size_t length = std::min(static_cast<size_t>(got) - headerSize, size);
    std::memcpy(payload, frame + headerSize, length);
    return static_cast<ssize_t>(length);
  }
}

} // namespace zent::platform::nolf
