/*
 * Simulates the FPGA registers of a sensor and the upload of a movie to it. Register writes pass
 * through writeRegister, where the command register starts or stops the acquisition and so changes
 * what a read of the status register returns. An upload begins with a prepare, which empties the
 * movie, then adds one picture per request and ends with an activation. The handlers share one
 * FpgaState and use it under its mutex.
 */
#include "tools/sensorsim/FpgaHandlers.h"

#include "tools/sensorsim/HandlerSupport.h"
#include "vantel/utp/UtpFpgaRegisterMessages.h"
#include "vantel/utp/UtpMovieUploadMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

constexpr uint16_t commandRegister = 0;
constexpr uint16_t statusRegister = 1;
constexpr uint8_t startAcquisition = 4;
constexpr uint8_t stopAcquisition = 8;
// Bits 3 to 5, runningBit among them, so a stop also clears what a start has set: a status of 0x3B
// becomes 0x03.
constexpr uint8_t acquisitionBits = 0x38;
constexpr uint8_t runningBit = 0x08;

// A leading 1 and two 16-bit numbers, five bytes in all.
std::vector<uint8_t> registerPayload(uint16_t number, uint16_t value) {
  std::vector<uint8_t> payload{1};
  putLittleEndian(payload, number);
  putLittleEndian(payload, value);
  return payload;
}

// Under the state's mutex.
void writeRegister(FpgaState& state, uint16_t number, uint16_t value) {
  state.writes.emplace_back(number, value);
  // Only the low byte is kept: after a set to 0x1234 the reply repeats 0x1234, but a read returns
  // 0x34.
  state.registers[number] = static_cast<uint8_t>(value);
  if (number != commandRegister) return;
  // The full 16-bit value is compared, so 0x0104 starts nothing although it is stored as 4. Values
  // other than the two commands are stored without further effect.
  if (value == startAcquisition) {
    state.acquisition = true;
    state.registers[statusRegister] |= runningBit;
  } else if (value == stopAcquisition) {
    state.acquisition = false;
    state.registers[statusRegister] &= static_cast<uint8_t>(~acquisitionBits);
  }
}

// On false the picture may be partly filled, so the caller must discard it.
bool readPicture(const UtpPictureUploadRequestMessage& upload, MoviePicture& picture) {
  TypedEnum<__sub_pic_type, unsigned char> type;
  TypedEnum<__bool_flag, unsigned char> led;
  px_val pixels[pixelsPerSubPicture];
  uint8_t doorCount = 0;
  if (!upload.getSubPicNo(picture.subPictureNumber) || !upload.getSubPicTotal(picture.subPictureTotal) ||
      !upload.getSubPicType(type) || !upload.getPicNumber(picture.pictureNumber) ||
      !upload.getTimestamp(picture.timestamp) || !upload.getPixels(pixels) || !upload.getLedOn(led) ||
      !upload.getNumberOfDoors(doorCount)) {
    return false;
  }
  picture.subPictureType = type.getValue();
  picture.ledOn = led.getValue() != 0;
  picture.pixels.assign(pixels, pixels + pixelsPerSubPicture);
  // Makes room for the announced doors before the copy, then cuts to those copied: 3 announced and
  // 2 copied leave 2. Without doors the copy is skipped and the list stays empty.
  picture.doors.resize(doorCount);
  uint16_t copied = 0;
  if (doorCount > 0 && !upload.getDoorStatusVal(picture.doors.data(), doorCount, &copied)) return false;
  picture.doors.resize(copied);
  picture.payload = payloadOf(upload);
  return true;
}

} // namespace

std::shared_ptr<FpgaState> addFpgaHandlers(SimulatedSensor& sensor) {
  auto state = std::make_shared<FpgaState>();

  sensor.setHandler('F', 0x20, 'g', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpGetRegistersRequestMessage get(&request);
    uint16_t number = 0;
    // Only the first register of a request is read and answered; a set likewise takes only its
    // first entry.
    if (!get.getRegNos(0, number)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    ++state->registerReads;
    return singleReply(s, request, level, 'F', 0x20, 'G', registerPayload(number, state->registers[number]));
  });
  sensor.setHandler('F', 0x20, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSetRegistersRequestMessage set(&request);
    _reg entry{};
    if (!set.getRegisters(0, entry)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    writeRegister(*state, entry.regNo, entry.value);
    return singleReply(s, request, level, 'F', 0x20, 'S', registerPayload(entry.regNo, entry.value));
  });

  sensor.setHandler('s', 0x10, 'p', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    uint32_t count = 0;
    if (!UtpPrepareUploadRequestMessage(&request).getPicCount(count)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    ++state->prepares;
    state->announcedPictures = count;
    state->movie.clear();
    std::vector<uint8_t> payload;
    // A negative acceptedPictures accepts the number announced; otherwise it replaces it, so 10
    // announced with a limit of 4 answers 4, while announcedPictures stays 10. Both branches are
    // uint32_t, which fixes the field at four bytes.
    putLittleEndian(payload, state->acceptedPictures < 0 ? count : static_cast<uint32_t>(state->acceptedPictures));
    return singleReply(s, request, level, 's', 0x10, 'P', payload);
  });
  sensor.setHandler('s', 0x10, 'u', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    MoviePicture picture;
    if (!readPicture(UtpPictureUploadRequestMessage(&request), picture)) return std::vector<Reply>{};
    std::lock_guard<std::mutex> guard(state->mutex);
    state->movie.push_back(std::move(picture));
    // The answer is the number of pictures held after this one, cut to 8 bits: 1 for the first
    // after a prepare, 0 for the 256th.
    return singleReply(s, request, level, 's', 0x10, 'U', {static_cast<uint8_t>(state->movie.size())});
  });
  sensor.setHandler('s', 0x10, 'a', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    // Only counted; the answer does not depend on how many pictures were uploaded.
    ++state->activations;
    return singleReply(s, request, level, 's', 0x10, 'A');
  });
  return state;
}

} // namespace zent::sensorsim
