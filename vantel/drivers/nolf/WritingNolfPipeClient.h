#pragma once

#include <string>

#include "vantel/drivers/nolf/NolfPipeMessage.h"
#include "vantel/drivers/nolf/PipeClient.h"

namespace zent::drivers::nolf {

// The client of "nolf_outbound", with the requests to the helper service. Each request is one
// message; bytes of the envelope that carry nothing are zero.
class WritingNolfPipeClient final : public WritingPipeClient {
public:
  static constexpr const char* pipe = pipemessage::outboundPipeName;

  WritingNolfPipeClient() : WritingPipeClient(pipe) {}
  explicit WritingNolfPipeClient(const std::string& host) : WritingPipeClient(host, pipe) {}

  // Fails when the helper takes no message within this time: a send holds the driver's
  // outbound lock, which a stop needs.
  static constexpr int frameSendTimeoutMs = 1000;

  bool forwardOutboundFrameToServer(const NolfFrame& record);
  bool requestAdapterList();
  // False without writing when the name does not fit the body with its terminator.
  bool requestAdapterSelection(const std::u16string& adapterName);
  bool requestAdapterMac();

private:
  bool writeKind(uint32_t kind);
};

} // namespace zent::drivers::nolf
