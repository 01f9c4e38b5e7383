#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/nolf/RawEthernetSocket.h"
#include "platform/pipes/PipeServer.h"

namespace zent::platform::nolf {

// The helper service's work: serves "nolf_outbound" and "nolf_inbound", one client each, sends
// every frame that arrives on the outbound pipe through the port and passes every frame that
// the port receives to the inbound pipe's client. Requests for the adapter list, the adapter
// selection and the MAC address are answered on the inbound pipe; the only adapter is the
// port's own.
class NolfHelper {
public:
  struct Counters {
    uint64_t framesSent = 0;
    uint64_t framesReceived = 0;
    uint64_t messagesDropped = 0;  // malformed outbound messages, failed sends, inbound overflow
  };

  // Makes both pipes; throws std::system_error.
  explicit NolfHelper(EthernetPort& port);

  // Serves until stopDescriptor becomes readable.
  void run(int stopDescriptor);
  const Counters& counters() const { return count; }

  // The Ethernet frame that an outbound message asks for; false for a message of another kind,
  // shorter than a record, or whose used length reaches past the record.
  struct Outgoing {
    MacAddress destination{};
    const uint8_t* payload = nullptr;
    size_t size = 0;
  };
  [[nodiscard]] static bool frameToSend(const uint8_t* message, size_t size, Outgoing& frame);
  // The inbound message (kind 3) for a received frame.
  static std::vector<uint8_t> inboundMessage(const MacAddress& destination, const MacAddress& source,
                                             const uint8_t* payload, size_t size);
  // The answer to a request of kind 0, 5 or 7; empty for any other message.
  static std::vector<uint8_t> answerTo(const uint8_t* message, size_t size, const EthernetPort& port);

private:
  void serveOutbound();
  void serveEthernet();
  void toInbound(const std::vector<uint8_t>& message);

  EthernetPort& port;
  pipes::PipeServer outboundServer;
  pipes::PipeServer inboundServer;
  pipes::PipeSocket outboundClient;
  pipes::PipeSocket inboundClient;
  Counters count;
};

} // namespace zent::platform::nolf
