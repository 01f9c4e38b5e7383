/*
 * Simulates a sensor's flash memory and its firmware images, both held in one FlashState that the
 * handlers share under its mutex. Memory requests work on absolute addresses and are refused with
 * an error code when they break the flash rules; image requests work on byte vectors that grow as
 * they are written. Each handler returns no reply when it cannot read the request, and otherwise
 * builds a payload and passes it to reply. There a test's edit for that request can change the
 * command letter and payload before the message is made.
 */
#include "tools/sensorsim/FlashHandlers.h"

#include <algorithm>

#include "tools/sensorsim/HandlerSupport.h"

#include "vantel/utp/UtpFirmwareImageMessages.h"
#include "vantel/utp/UtpMemoryMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

constexpr uint8_t memoryType = 'M';
constexpr uint8_t addressVersion = 0x20;
constexpr uint8_t imageVersion = 0x30;

// The end is computed in 64 bits: address 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32
// bits and pass. Length 0 is accepted even at the end address 0x20400000, where there is no byte
// to refer to, so callers must not call at() for an empty range.
bool inMemory(uint32_t address, uint32_t length) {
  return address >= FlashState::base && uint64_t{address} + length <= uint64_t{FlashState::base} + FlashState::size;
}

// The reply, with the test's edit of this request kind applied. Called under the state's mutex.
std::vector<Reply> reply(FlashState& state, SimulatedSensor& sensor, const Utp20Message& request, int level,
                         uint8_t command, std::vector<uint8_t> payload) {
  // The key is the command of the request, not of the reply, so an edit for 'w' also changes the
  // '!' that refuses a write. The edit runs with the mutex held and must not lock it again.
  auto edit = state.edits.find({request.getVersion(), request.getCommand()});
  if (edit != state.edits.end() && edit->second) edit->second(command, payload);
  return singleReply(sensor, request, level, memoryType, request.getVersion(), command, payload);
}

// Goes through reply, so refusals can be edited too. A write over bytes not erased gives 'w', then
// 2 and 0 as 16-bit numbers; the 0 stands for no details.
std::vector<Reply> refuse(FlashState& state, SimulatedSensor& sensor, const Utp20Message& request, int level,
                          uint16_t code) {
  std::vector<uint8_t> payload{request.getCommand()};
  putLittleEndian<uint16_t>(payload, code);
  putLittleEndian<uint16_t>(payload, 0);
  return reply(state, sensor, request, level, '!', payload);
}

void addMemoryHandlers(SimulatedSensor& sensor, const std::shared_ptr<FlashState>& state) {
  sensor.setHandler(memoryType, addressVersion, 'e', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpEraseMemoryRequestMessage erase(&request);
    uint32_t address = 0;
    if (!erase.getStartAddress(address)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    // The whole sector must fit, and this is checked before the alignment: 0x203F0000 is
    // outOfRange because it would end at 0x20410000, while 0x20010000 fits and is notSectorStart.
    if (!inMemory(address, FlashState::sectorSize)) return refuse(*state, s, request, level, FlashState::outOfRange);
    if ((address - FlashState::base) % FlashState::sectorSize != 0) {
      return refuse(*state, s, request, level, FlashState::notSectorStart);
    }
    std::fill_n(&state->at(address), FlashState::sectorSize, FlashState::erased);
    // Refused requests return earlier, so erases, like writes and reads, counts only what was
    // carried out.
    ++state->erases;
    std::vector<uint8_t> payload;
    putLittleEndian<uint32_t>(payload, address);
    return reply(*state, s, request, level, 'E', payload);
  });
  sensor.setHandler(memoryType, addressVersion, 'w', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpWriteMemoryRequestMessage write(&request);
    uint32_t address = 0;
    uint16_t length = 0;
    if (!write.getStartAddress(address) || !write.getNumberOfBytes(length)) return std::vector<Reply>{};
    std::vector<uint8_t> data(length);
    uint16_t copied = 0;
    // A message that holds fewer bytes than it announces is dropped before the memory is touched.
    if (!write.getMemoryBytes(data.data(), length, &copied) || copied != length) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    if (!inMemory(address, length)) return refuse(*state, s, request, level, FlashState::outOfRange);
    // An empty write has no byte to point to. The null range passes the check below and copies
    // nothing, so the write is acknowledged with length 0.
    uint8_t* target = length == 0 ? nullptr : &state->at(address);
    // All the bytes are checked before the first is copied, so a refused write changes nothing. A
    // second write to the same place is refused unless the first left every byte there at 0xFF.
    if (!std::all_of(target, target + length, [](uint8_t b) { return b == FlashState::erased; })) {
      return refuse(*state, s, request, level, FlashState::notErased);
    }
    std::copy(data.begin(), data.end(), target);
    ++state->writes;
    std::vector<uint8_t> payload;
    putLittleEndian<uint32_t>(payload, address);
    putLittleEndian<uint16_t>(payload, length);
    return reply(*state, s, request, level, state->acknowledgeWritesWithV ? 'V' : 'W', payload);
  });
  sensor.setHandler(memoryType, addressVersion, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpReadMemoryRequestMessage read(&request);
    uint32_t address = 0;
    uint16_t length = 0;
    if (!read.getStartAddress(address) || !read.getNumberOfBytes(length)) return std::vector<Reply>{};
    // The reply spends 6 bytes on address and length, and the data must fit in the rest. The
    // shortened length is the one checked against the memory and sent back, so a reader has to go
    // by the length in the reply.
    length = std::min<uint16_t>(length, Utp20Message::capacity - 6);
    std::lock_guard<std::mutex> guard(state->mutex);
    if (!inMemory(address, length)) return refuse(*state, s, request, level, FlashState::outOfRange);
    ++state->reads;
    std::vector<uint8_t> payload;
    putLittleEndian<uint32_t>(payload, address);
    putLittleEndian<uint16_t>(payload, length);
    const uint8_t* source = length == 0 ? nullptr : &state->at(address);
    payload.insert(payload.end(), source, source + length);
    return reply(*state, s, request, level, 'R', payload);
  });
}

// Images are keyed by firmware type alone; the backup value of a read is only sent back.
// operator[] creates an empty image for a type not seen before, so no type is refused.
void addImageHandlers(SimulatedSensor& sensor, const std::shared_ptr<FlashState>& state) {
  sensor.setHandler(memoryType, imageVersion, 'r', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpReadFirmwareRequestMessage read(&request);
    uint16_t count = 0, n = 0;
    TypedEnum<__firmware_type, unsigned char> type;
    TypedEnum<__backup_type, unsigned char> backup;
    uint32_t offset = 0;
    if (!read.getMessageCount(count) || !read.getFirmwareType(type) || !read.getBackup(backup) ||
        !read.getByteOffset(offset) || !read.getNumberOfBytes(n)) {
      return std::vector<Reply>{};
    }
    std::lock_guard<std::mutex> guard(state->mutex);
    const std::vector<uint8_t>& image = state->images[type.getValue()];
    // Limiting the start to the image size keeps the subtraction below from wrapping. With a
    // 100-byte image, offset 90 and n = 50, from is 90 and held is 10; offset 200 gives from 100
    // and held 0.
    const size_t from = std::min<size_t>(offset, image.size());
    // The 10 bytes taken off the capacity are the fields before the data: count 2, type 1, backup
    // 1, offset 4 and length 2.
    const auto held = static_cast<uint16_t>(std::min<size_t>({n, image.size() - from, Utp20Message::capacity - 10u}));
    std::vector<uint8_t> payload;
    putLittleEndian<uint16_t>(payload, count);
    payload.push_back(type.getValue());
    payload.push_back(backup.getValue());
    // The offset as asked for, even when it lies behind the end of the image.
    putLittleEndian<uint32_t>(payload, offset);
    putLittleEndian<uint16_t>(payload, held);
    payload.insert(payload.end(), image.begin() + from, image.begin() + from + held);
    return reply(*state, s, request, level, 'R', payload);
  });
  sensor.setHandler(memoryType, imageVersion, 'w', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpWriteFirmwareRequestMessage write(&request);
    uint16_t count = 0, n = 0;
    TypedEnum<__firmware_type, unsigned char> type;
    uint32_t offset = 0;
    if (!write.getMessageCount(count) || !write.getFirmwareType(type) || !write.getByteOffset(offset) ||
        !write.getNumberOfBytes(n)) {
      return std::vector<Reply>{};
    }
    std::vector<uint8_t> data(n);
    uint16_t copied = 0;
    if (!write.getBytes(data.data(), n, &copied) || copied != n) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    std::vector<uint8_t>& image = state->images[type.getValue()];
    // Grows the image but never shortens it, and fills a gap as erased: 2 bytes at offset 4 of an
    // empty image give 6 bytes, the first four 0xFF. Unlike a memory write, this may overwrite
    // bytes already written.
    if (image.size() < size_t{offset} + n) image.resize(size_t{offset} + n, FlashState::erased);
    std::copy(data.begin(), data.end(), image.begin() + offset);
    std::vector<uint8_t> payload;
    putLittleEndian<uint16_t>(payload, count);
    payload.push_back(type.getValue());
    putLittleEndian<uint32_t>(payload, offset);
    putLittleEndian<uint16_t>(payload, n);
    return reply(*state, s, request, level, 'W', payload);
  });
  sensor.setHandler(memoryType, imageVersion, 'e', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpEraseFirmwareRequestMessage erase(&request);
    TypedEnum<__firmware_type, unsigned char> type;
    if (!erase.getFirmwareType(type)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    state->images[type.getValue()].clear();
    return reply(*state, s, request, level, 'E', {type.getValue()});
  });
  sensor.setHandler(memoryType, imageVersion, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSwitchFirmwareRequestMessage change(&request);
    if (!change.checkPayloadLength()) return std::vector<Reply>{};
    std::vector<uint8_t> payload = payloadOf(request);
    std::lock_guard<std::mutex> guard(state->mutex);
    // The firmware types are the payload from byte 9 on. The iterator needs at least 9 bytes, so
    // the length check above has to come first.
    state->bootTypes.assign(payload.begin() + 9, payload.end());
    return reply(*state, s, request, level, 'S', payload);
  });
}

} // namespace

std::shared_ptr<FlashState> addFlashHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<FlashState>();
  addMemoryHandlers(sensor, state);
  addImageHandlers(sensor, state);
  return state;
}

ReplyEdit replyWithCommand(uint8_t command) {
  return [command](uint8_t& replyCommand, std::vector<uint8_t>&) { replyCommand = command; };
}

ReplyEdit replyWithPayloadLength(uint16_t length) {
  // Only the payload vector is resized; length fields inside it keep their values and may then
  // disagree with the real size.
  return [length](uint8_t&, std::vector<uint8_t>& payload) { payload.resize(length, 0); };
}

ReplyEdit replyWithChangedByte(uint16_t offset) {
  return [offset](uint8_t&, std::vector<uint8_t>& payload) {
    // An offset behind the end changes nothing, and a byte of 255 becomes 0.
    if (offset < payload.size()) ++payload[offset];
  };
}

// Each edit sees the result of the one before. On a 6-byte payload, padding to 8 and then changing
// byte 7 makes it 1; in the other order it stays 0. An empty function must not be in the list, as
// calling one throws std::bad_function_call.
ReplyEdit replyEdits(std::vector<ReplyEdit> edits) {
  return [edits = std::move(edits)](uint8_t& command, std::vector<uint8_t>& payload) {
    for (const ReplyEdit& edit : edits) edit(command, payload);
  };
}

} // namespace zent::sensorsim
