/*
 * Turns register accesses and the steps of a movie upload into single exchanges with the sensor,
 * each sent for one attempt. A missing reply gives SENSOR_NO_REPLY, and one of the wrong kind or
 * length gives SENSOR_UNEXPECTED_REPLY. Word registers are built from two byte exchanges. An
 * upload runs in a fixed order: prepareMovieUpload agrees on the picture count, the pictures
 * follow in two halves each, and activateMovie comes last; the first failure ends it.
 */
#include "vantel/lumo600/FpgaController.h"

#include <memory>

#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/FixedTimeouts.h"
#include "vantel/signalfiles/UffDecoder.h"
#include "vantel/utp/UtpFpgaRegisterMessages.h"
#include "vantel/utp/UtpMovieUploadMessages.h"

namespace zent::lumo600 {

using namespace utp;

namespace {

// A register reply holds its count and exactly one entry of number and value.
constexpr uint16_t registerReplyLength = 5;
// The reply holds one 32-bit picture count and nothing else.
constexpr uint16_t prepareReplyLength = 4;
constexpr uint8_t movieType = 's';
constexpr uint8_t movieVersion = 0x10;

template <typename Response>
bool isRegisterReply(const Utp20Message& reply) {
  // The length is checked besides the class, so a reply that is cut short or holds a second entry
  // is refused before its fields are read.
  if (!Response::isMatchingClass(&reply) || reply.getPayloadLen() != registerReplyLength) return false;
  uint8_t count = 0;
  return Response(&reply).getRegCount(count) && count != 0;
}

// Used for the upload and activation replies, which are judged by their codes and payload length
// alone.
bool hasCodes(const Utp20Message& reply, uint8_t type, uint8_t version, uint8_t command) {
  return reply.getType() == type && reply.getVersion() == version && reply.getCommand() == command;
}

} // namespace

FpgaController::FpgaController(drivers::Sensor& sensor) : Lumo600Base(sensor) {}

FpgaController::~FpgaController() = default;

// The callers do not free the request after handing it over, but the reply is theirs to delete.
// They report a null reply as SENSOR_NO_REPLY.
Utp20Message* FpgaController::registerExchange(Utp20Message* request) {
  // Both register requests are in the no-retry set: one attempt.
  return sendAndGetApplReply(request, fixedTimeout(FixedTimeouts::fpgaRegistersMs), 1, true);
}

SENSOR_RESULT FpgaController::getFpgaRegister(FpgaRegister fpgaRegister, unsigned char& value) {
  const uint16_t number = fpgaRegister;
  std::unique_ptr<Utp20Message> reply(
      registerExchange(new UtpGetRegistersRequestMessage(getUtpAddress(), 0, uint8_t{1}, &number)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!isRegisterReply<UtpGetRegistersResponseMessage>(*reply)) return SENSOR_UNEXPECTED_REPLY;
  _reg entry{};
  if (!UtpGetRegistersResponseMessage(reply.get()).getRegisters(0, entry)) return SENSOR_UNEXPECTED_REPLY;
  // The number in the reply is not compared: the sensor answers the one register asked for.
  value = static_cast<unsigned char>(entry.value & 0xFF);
  return SENSOR_OK;
}

SENSOR_RESULT FpgaController::setFpgaRegister(FpgaRegister fpgaRegister, unsigned char value) {
  const _reg entry{fpgaRegister, value};
  std::unique_ptr<Utp20Message> reply(
      registerExchange(new UtpSetRegistersRequestMessage(getUtpAddress(), 0, uint8_t{1}, &entry)));
  if (!reply) return SENSOR_NO_REPLY;
  if (!isRegisterReply<UtpSetRegistersResponseMessage>(*reply)) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

// The two bytes come from separate exchanges, so they are not a snapshot of one moment. Low 0x2C
// and high 0x01 give 0x012C, which is 300.
SENSOR_RESULT FpgaController::getWordRegister(FpgaRegister low, FpgaRegister high, unsigned short& value) {
  unsigned char lowByte = 0;
  unsigned char highByte = 0;
  if (const SENSOR_RESULT result = getFpgaRegister(low, lowByte); result != SENSOR_OK) return result;
  if (const SENSOR_RESULT result = getFpgaRegister(high, highByte); result != SENSOR_OK) return result;
  value = static_cast<unsigned short>(highByte << 8 | lowByte);
  return SENSOR_OK;
}

// The value 300 goes out as 0x2C, then 0x01. If only the second write fails, the sensor is left
// with the new low byte beside the old high byte.
SENSOR_RESULT FpgaController::setWordRegister(FpgaRegister low, FpgaRegister high, unsigned short value) {
  if (const SENSOR_RESULT result = setFpgaRegister(low, static_cast<unsigned char>(value & 0xFF)); result != SENSOR_OK) {
    return result;
  }
  return setFpgaRegister(high, static_cast<unsigned char>(value >> 8));
}

// pictureCount carries the request in and the answer out; it keeps the caller's value unless the
// reply passes every check.
SENSOR_RESULT FpgaController::prepareMovieUpload(int& pictureCount) {
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(
      new UtpPrepareUploadRequestMessage(getUtpAddress(), 0, static_cast<uint32_t>(pictureCount)), getUtpTimeout(), 1,
      true));
  if (!reply) return SENSOR_NO_REPLY;
  if (!UtpPrepareUploadResponseMessage::isMatchingClass(reply.get()) || reply->getPayloadLen() != prepareReplyLength) {
    return SENSOR_UNEXPECTED_REPLY;
  }
  uint32_t answered = 0;
  if (!UtpPrepareUploadResponseMessage(reply.get()).getPicCount(answered)) return SENSOR_UNEXPECTED_REPLY;
  pictureCount = static_cast<int>(answered);
  return SENSOR_OK;
}

SENSOR_RESULT FpgaController::uploadMoviePicture(unsigned char subPictureNumber, unsigned char subPictureTotal,
                                                 unsigned char subPictureType, uint32_t pictureNumber,
                                                 uint64_t timestamp, const unsigned short* pixels, char numberOfDoors,
                                                 const _door_status* doors, bool ledOn) {
  // A door list that does not fit would go out with a count that its payload does not hold.
  if (pixels == nullptr || numberOfDoors < 0 || numberOfDoors > maxUploadDoors ||
      (numberOfDoors > 0 && doors == nullptr)) {
    return SENSOR_ERROR;
  }
  auto* request = new UtpPictureUploadRequestMessage(
      getUtpAddress(), 0, subPictureNumber, subPictureTotal, TypedEnum<__sub_pic_type, unsigned char>(subPictureType),
      pictureNumber, timestamp, pixels, TypedEnum<__bool_flag, unsigned char>(ledOn ? 1 : 0),
      static_cast<uint8_t>(numberOfDoors), doors);
  std::unique_ptr<Utp20Message> reply(sendAndGetApplReply(request, getUtpTimeout(), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // The payload must be present, but its content is not examined.
  if (!hasCodes(*reply, movieType, movieVersion, 'U') || reply->getPayloadLen() == 0) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

SENSOR_RESULT FpgaController::uploadFullSingleUffMoviePicture(uint32_t pictureNumber, uint64_t timestamp,
                                                              const unsigned short* pixels, char numberOfDoors,
                                                              const _door_status* doors, bool ledOn) {
  if (pixels == nullptr) return SENSOR_ERROR;
  // Both halves carry the same picture number, timestamp and doors; only the part number, the type
  // and the pixels differ.
  const SENSOR_RESULT first =
      uploadMoviePicture(1, 2, 'D', pictureNumber, timestamp, pixels, numberOfDoors, doors, ledOn);
  if (first != SENSOR_OK) return first;
  return uploadMoviePicture(2, 2, 'A', pictureNumber, timestamp, pixels + pixelsPerSubPicture, numberOfDoors, doors,
                            ledOn);
}

SENSOR_RESULT FpgaController::activateMovie() {
  std::unique_ptr<Utp20Message> reply(
      sendAndGetApplReply(new UtpActiveteMovieRequestMessage(getUtpAddress(), 0), getUtpTimeout(), 1, true));
  if (!reply) return SENSOR_NO_REPLY;
  // Unlike an upload reply, this one must have an empty payload.
  if (!hasCodes(*reply, movieType, movieVersion, 'A') || reply->getPayloadLen() != 0) return SENSOR_UNEXPECTED_REPLY;
  return SENSOR_OK;
}

SENSOR_RESULT FpgaController::uploadUffMovie(const std::string& fileName, int& pictureCount) {
  auto decoder = std::make_unique<uff::UffDecoder>();
  if (!decoder->open(fileName)) return SENSOR_ERROR;
  // Closes the file on each return below, the early ones included. Being declared after decoder,
  // closer is destroyed first, while the decoder still exists.
  struct Closer {
    uff::UffDecoder& decoder;
    ~Closer() { decoder.close(); }
  } closer{*decoder};

  // The result of the read is ignored: a group that the configuration lacks leaves its field of
  // door at 0, and the upload goes on.
  configuration::Lumo600Configuration configuration;
  (void)decoder->readSensorConfiguration(1, configuration);
  // The leaf states are not the file's to give: they go out as 0.
  _door_status door{};
  if (const auto* areas = configuration.getFunctionAreaGroup()) door.functionArea = areas->getFunctionArea(0);
  if (const auto* doors = configuration.getDoorGroup()) door.door = doors->getDoorAddress(0);

  uint32_t basePictureNumber = 0;
  uint64_t baseTimestamp = 0;
  // Without bases the file's own numbers and times are used, as 0 is added to them. Both are reset
  // together, so a half-filled result is not used.
  if (!decoder->getPictureAndTimeBases(1, basePictureNumber, baseTimestamp)) {
    basePictureNumber = 0;
    baseTimestamp = 0;
  }

  pictureCount = static_cast<int>(decoder->getPictureCount());
  if (const SENSOR_RESULT result = prepareMovieUpload(pictureCount); result != SENSOR_OK) return result;

  // An answer beyond INT_MAX is a count, too large for the file like any other.
  const auto answered = static_cast<uint32_t>(pictureCount);
  Pic picture{};
  // The sensor's answer ends the loop, not the file's count: with 200 pictures in the file and an
  // answer of 150, the first 150 go out. An error on the way returns without activating the movie.
  for (uint32_t index = 0; index < answered; ++index) {
    uint32_t pictureNumber = 0;
    uint64_t time = 0;
    uint16_t integrationTime = 0;
    int16_t temperature = 0;
    uint8_t left = 0, right = 0;
    // The file's first sensor is index 0 here; the bases above number it 1.
    if (!decoder->readPictureAndData(0, index, pictureNumber, time, picture, integrationTime,
                                     temperature, left, right)) {
      return SENSOR_ERROR;
    }
    // The stored time is 1000 times the timestamp's unit.
    const SENSOR_RESULT result = uploadFullSingleUffMoviePicture(
        basePictureNumber + pictureNumber, baseTimestamp + time / 1000u, &picture.pixels[0][0], 1, &door, true);
    if (result != SENSOR_OK) return result;
  }
  // Reached once every announced picture was accepted; an answer of 0 gets here with no picture
  // sent.
  return activateMovie();
}

} // namespace zent::lumo600
