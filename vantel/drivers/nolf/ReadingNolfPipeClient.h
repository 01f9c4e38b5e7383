#pragma once

#include <string>

#include "vantel/drivers/nolf/NolfPipeMessage.h"
#include "vantel/drivers/nolf/PipeClient.h"

namespace zent::drivers::nolf {

// The client of "nolf_inbound", from which the helper service's messages are read.
class ReadingNolfPipeClient final : public ReadingPipeClient {
public:
  static constexpr const char* pipe = pipemessage::inboundPipeName;

  ReadingNolfPipeClient() : ReadingPipeClient(pipe) {}
  explicit ReadingNolfPipeClient(const std::string& host) : ReadingPipeClient(host, pipe) {}
};

} // namespace zent::drivers::nolf
