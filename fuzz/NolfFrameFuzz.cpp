// Feeds arbitrary bytes as an incoming Nolf record, as the driver's mailbox thread takes each
// record that the helper service delivers: short inputs are zero-filled, long ones cut.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vantel/drivers/nolf/NolfFrame.h"

using namespace zent::drivers::nolf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
  (void)quiet;
  NolfFrame record{};
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);

  const uint8_t* frame = nullptr;
  uint16_t length = 0;
  if (locateUtpFrame(record, frame, length)) {
    const auto* begin = reinterpret_cast<const uint8_t*>(&record);
    if (frame < begin || frame + length > begin + sizeof record) __builtin_trap();
  }
  std::string address;
  int level = 0;
  auto message = decodeNolfFrame(record, address, level);
  if (message) {
    if (message->getPayloadLen() + 1u > length) __builtin_trap();
    if (address.size() != 19 && address.size() != 20 && address.size() != 21) __builtin_trap();
  }

  // What goes out again must fit the record or be refused.
  NolfFrame outgoing;
  const uint8_t mac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto n = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
  if (fillNolfFrame(outgoing, mac, 0, data, n) != (n <= NolfFrame::maxUtpFrameLength)) __builtin_trap();
  return 0;
}
