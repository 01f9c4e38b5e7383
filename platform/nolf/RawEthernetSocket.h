#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace zent::platform::nolf {

using MacAddress = std::array<uint8_t, 6>;

// Where Ethernet frames of one EtherType come and go: an interface, or a fake in tests.
class EthernetPort {
public:
  virtual ~EthernetPort() = default;
  // Readable when a frame is waiting.
  virtual int descriptor() const = 0;
  virtual const MacAddress& mac() const = 0;
  virtual const std::string& interfaceName() const = 0;
  // Sends one frame from our address.
  virtual bool send(const MacAddress& destination, const uint8_t* payload, size_t size) = 0;
  // Receives one frame that reached us. Returns the payload length, or -1 when none was
  // waiting (dontWait) or on a fault.
  virtual ssize_t receive(MacAddress& destination, MacAddress& source, uint8_t* payload, size_t size,
                          bool dontWait) = 0;
};

// An AF_PACKET socket for one EtherType on one interface, named by the caller: it never
// picks an adapter by itself. Needs CAP_NET_RAW.
class RawEthernetSocket final : public EthernetPort {
public:
  static constexpr size_t headerSize = 14;
  static constexpr size_t minimumFrameSize = 60;  // without the frame check sequence

  // Throws std::system_error when the name is empty, unknown or the socket cannot be bound.
  RawEthernetSocket(const std::string& interfaceName, uint16_t etherType);
  RawEthernetSocket(const RawEthernetSocket&) = delete;
  RawEthernetSocket& operator=(const RawEthernetSocket&) = delete;
  ~RawEthernetSocket() override;

  int descriptor() const override { return fd; }
  const MacAddress& mac() const override { return ownMac; }
  const std::string& interfaceName() const override { return name; }

  // Short payloads are padded with zeros to the Ethernet minimum.
  bool send(const MacAddress& destination, const uint8_t* payload, size_t size) override;
  // Own unicast, broadcast and multicast frames; frames that we sent are skipped.
  ssize_t receive(MacAddress& destination, MacAddress& source, uint8_t* payload, size_t size,
                  bool dontWait) override;

private:
  std::string name;
  uint16_t etherType;
  int fd = -1;
  int ifindex = 0;
  MacAddress ownMac{};
};

} // namespace zent::platform::nolf
