#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// A change that a test makes to every reply of one request kind before it is sent: the
// command letter and the payload as the handler built them.
using ReplyEdit = std::function<void(uint8_t& command, std::vector<uint8_t>& payload)>;

// The flash memory and the firmware images of a simulated sensor. Tests set it up and read it
// back under the mutex.
struct FlashState {
  static constexpr uint32_t base = 0x20000000;
  static constexpr uint32_t size = 0x400000;
  static constexpr uint32_t sectorSize = 0x20000;
  static constexpr uint8_t erased = 0xFF;
  // Error codes of the '!' replies.
  static constexpr uint16_t outOfRange = 1;
  static constexpr uint16_t notErased = 2;
  static constexpr uint16_t notSectorStart = 3;

  std::mutex mutex;
  std::vector<uint8_t> memory = std::vector<uint8_t>(size, erased);
  // A write acknowledged with 'V' instead of 'W'.
  bool acknowledgeWritesWithV = false;
  int erases = 0;
  int writes = 0;
  int reads = 0;
  // The images by firmware type; an erase empties one.
  std::map<uint8_t, std::vector<uint8_t>> images;
  // The firmware types of the last switch.
  std::vector<uint8_t> bootTypes;
  // By request version and command, e.g. {0x20, 'w'}.
  std::map<std::pair<uint8_t, uint8_t>, ReplyEdit> edits;

  // The byte at an absolute address, which must lie in the memory.
  uint8_t& at(uint32_t address) { return memory[address - base]; }
};

// Enters the handlers of the memory requests ('M' 0x20: erase a sector, write, read) and of the
// firmware-image requests ('M' 0x30: read, write, erase, switch) into the sensor's table. The
// memory holds 0x20000000 to 0x203FFFFF in sectors of 0x20000 bytes, erased to 0xFF. An erase
// must name the start of a sector; a write outside the memory or over bytes that are not erased,
// and a read outside it, are refused with 'M' 0x20 '!' (sub-command, 16-bit error code, no
// details). Replies go out on the level of the request.
std::shared_ptr<FlashState> addFlashHandlers(SimulatedSensor& sensor);

// Scripted replies for FlashState::edits.
// Another command letter.
ReplyEdit replyWithCommand(uint8_t command);
// The payload cut to length bytes (or padded with zeros to it).
ReplyEdit replyWithPayloadLength(uint16_t length);
// The byte at offset increased by one, e.g. the message count at 0 or a type or offset behind it.
ReplyEdit replyWithChangedByte(uint16_t offset);
// Several edits, in order.
ReplyEdit replyEdits(std::vector<ReplyEdit> edits);

} // namespace zent::sensorsim
