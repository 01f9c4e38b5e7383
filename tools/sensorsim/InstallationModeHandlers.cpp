/*
 * Plays the installation mode of a simulated sensor: it streams computed pictures, answers the
 * requests that steer the stream, and cuts debug records into messages. One state object is shared
 * by the request handlers and the host's periodic callback: the enable handler sets kind, limit
 * and registers, and the callback turns them into at most one message per call. Handlers and
 * callback take the state's mutex before they touch it. Pixels, register values and time stamps
 * follow from their numbers alone, so a test can work out what must arrive. The debug pieces do
 * not use the state and go back to the caller.
 */
#include "tools/sensorsim/InstallationModeHandlers.h"

#include <algorithm>
#include <climits>

#include "vantel/utp/UtpInstallationModeMessages.h"
#include "vantel/utp/UtpPictureTransferMessages.h"

namespace zent::sensorsim {

using namespace utp;

namespace {

// Receiver of the stream and the debug pieces. They answer no request, so there is no sender to
// address them to.
constexpr uint8_t pcAddress = 252;
constexpr int spontaneousLevel = 2;
using SubType = TypedEnum<__sub_pic_type, unsigned char>;

// The payload's length is narrowed to 16 bits, so a payload must stay below 65536 bytes.
std::vector<Reply> one(SimulatedSensor& sensor, const Utp20Message& request, int level, uint8_t type, uint8_t version,
                       uint8_t command, const std::vector<uint8_t>& payload = {}) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0,
                          sensor.makeReply(request, type, version, command, payload.data(),
                                           static_cast<uint16_t>(payload.size()))});
  return replies;
}

// first picks the half: 0 for 'D', pixelsPerSubPicture for 'A', whose pixels continue the
// numbering of the first half. Picture 3 from 0 starts with 21, 22, 23.
std::vector<px_val> halfOf(uint32_t picture, uint16_t first) {
  std::vector<px_val> pixels(pixelsPerSubPicture);
  for (uint16_t i = 0; i < pixelsPerSubPicture; ++i) pixels[i] = simulatedPixel(picture, static_cast<uint16_t>(first + i));
  return pixels;
}

std::vector<uint8_t> shortHalfOf(uint32_t picture, uint16_t first) {
  std::vector<uint8_t> pixels(pixelsPerSubPicture);
  for (uint16_t i = 0; i < pixelsPerSubPicture; ++i) {
    // The 12-bit pixel loses its low 5 bits, so the result stays within 0 to 127: 4095 gives 127,
    // and 21 gives 0.
    pixels[i] = static_cast<uint8_t>(simulatedPixel(picture, static_cast<uint16_t>(first + i)) >> 5);
  }
  return pixels;
}

// The next message of the stream, or null while none is due; under the state's mutex.
std::unique_ptr<Utp20Message> nextPictureMessage(InstallationModeState& state, uint8_t sensor) {
  if (!state.streaming) return nullptr;
  const uint32_t picture = state.nextPicture;
  const uint64_t time = simulatedTimestamp(picture);
  std::vector<_reg> pairs;
  // Register 5, for example, goes out with the value 105.
  for (uint16_t number : state.registers) pairs.push_back(_reg{number, simulatedRegisterValue(number)});
  // Fits a byte because the enable request's register count is itself a single byte.
  const auto count = static_cast<uint8_t>(pairs.size());
  std::unique_ptr<Utp20Message> message;
  // Stays true unless this message is the first of two halves; only a finished picture advances
  // the number and the limit.
  bool pictureDone = true;
  switch (state.kind) {
  case 'D':
  case 'A': {
    const uint16_t first = state.kind == 'A' ? pixelsPerSubPicture : 0;
    // The temporary vector from halfOf lives until the end of this statement, so its pointer is
    // valid while the constructor runs. The same holds for the other messages here.
    message = std::make_unique<UtpSingleSubPictureTransferMessage>(pcAddress, sensor, 1, 1, SubType(state.kind),
                                                                   picture, time, halfOf(picture, first).data(), count,
                                                                   pairs.data());
    break;
  }
  case 'd':
  case 'a': {
    // The lower-case kind asks for 8-bit pixels; the message itself names the half by its
    // upper-case letter.
    const uint8_t half = state.kind == 'a' ? 'A' : 'D';
    const uint16_t first = half == 'A' ? pixelsPerSubPicture : 0;
    message = std::make_unique<UtpShortSingleSubPictureTransferMessage>(
        pcAddress, sensor, 1, 1, SubType(half), picture, time, shortHalfOf(picture, first).data(), count, pairs.data());
    break;
  }
  case 'f':
    message = std::make_unique<UtpShortDoubleSubPictureTransferMessage>(
        pcAddress, sensor, 1, 1, SubType('B'), picture, time, shortHalfOf(picture, 0).data(),
        shortHalfOf(picture, pixelsPerSubPicture).data(), count, pairs.data());
    break;
  // 'F' lands here, and so does any kind without a case of its own, since the enable handler does
  // not check the code.
  default:
    if (!state.secondHalfNext) {
      message = std::make_unique<UtpSingleSubPictureTransferMessage>(pcAddress, sensor, 1, 2, SubType('D'), picture,
                                                                     time, halfOf(picture, 0).data(), 0, nullptr);
      // The picture number stays as it is, so the second half repeats the number and time stamp of
      // the first. The registers wait for that second half.
      pictureDone = false;
    } else {
      message = std::make_unique<UtpSingleSubPictureTransferMessage>(
          pcAddress, sensor, 2, 2, SubType('A'), picture, time, halfOf(picture, pixelsPerSubPicture).data(), count,
          pairs.data());
    }
    state.secondHalfNext = !pictureDone;
    break;
  }
  // The limit counts pictures, not messages: a limit of 3 ends after three messages for 'D' but
  // after six for 'F'.
  if (pictureDone) {
    ++state.nextPicture;
    ++state.picturesSent;
    // The test of unlimited must come first: remaining is 0 in an unlimited run, and counting it
    // down would wrap it to 4294967295.
    if (!state.unlimited && --state.remaining == 0) state.streaming = false;
  }
  return message;
}

} // namespace

// The callback and the handlers each hold the returned state through a shared pointer, so it lives
// on even if the caller drops its own.
std::shared_ptr<InstallationModeState> addInstallationModeHandlers(SensorHost& host, SimulatedSensor& sensor,
                                                                   int messageIntervalMs) {
  auto state = std::make_shared<InstallationModeState>();
  const uint8_t address = sensor.getUtpAddress();
  // One stream for the sensor's lifetime; it sends only while a run is on.
  host.scheduleSpontaneous(
      [state, address](int) {
        // The callback runs on the host's thread, while handlers and tests may use the state at
        // the same time.
        std::lock_guard<std::mutex> guard(state->mutex);
        return nextPictureMessage(*state, address);
      },
      spontaneousLevel, messageIntervalMs, messageIntervalMs, INT_MAX);

  sensor.setHandler('Y', 0x20, 'e', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpEnableInstallationModeRequestMessage enable(&request);
    TypedEnum<__inst_mode, unsigned char> kind;
    uint32_t limit = 0, time = 0;
    uint8_t count = 0;
    // A request with a field that cannot be read gets an empty reply list and leaves the state
    // unchanged.
    if (!enable.getType(kind) || !enable.getPicLimit(limit) || !enable.getTimeLimit(time) ||
        !enable.getRegCount(count)) {
      return std::vector<Reply>{};
    }
    std::vector<uint16_t> numbers(count);
    uint16_t copied = 0;
    if (count > 0 && !enable.getRegNos(numbers.data(), count, &copied)) copied = 0;
    // Keeps just the numbers really copied, which may be fewer than the announced count, or none.
    numbers.resize(copied);
    std::lock_guard<std::mutex> guard(state->mutex);
    // Enabling the same kind again during a run keeps the half that is due, so a begun 'F' picture
    // is completed. A fresh start or another kind begins with a first half.
    if (!state->streaming || state->kind != kind.getValue()) state->secondHalfNext = false;
    state->streaming = true;
    state->kind = kind.getValue();
    state->remaining = limit;
    // A limit of 0 means a run without end, which only a disable or a new enable with a limit can
    // finish. The picture numbers are not reset here and go on from run to run.
    state->unlimited = limit == 0;
    state->registers = numbers;
    state->lastPicLimit = limit;
    // Kept for tests to read; the stream does not end by it.
    state->lastTimeLimit = time;
    ++state->enables;
    return one(s, request, level, 'Y', 0x20, 'E');
  });
  sensor.setHandler('Y', 0x20, 'd', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->streaming = false;
    // A stop between two halves drops the second one. The number was not advanced, so the next run
    // uses it again.
    state->secondHalfNext = false;
    ++state->disables;
    return one(s, request, level, 'Y', 0x20, 'D');
  });
  sensor.setHandler('Y', 0x20, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    uint32_t picture = 0;
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      // Single shots draw from the same counter as the stream but leave picturesSent and the limit
      // alone.
      picture = state->nextPicture++;
    }
    std::vector<Reply> replies;
    // Both parts carry the same number and time stamp, part 1 with the first half and part 2 with
    // the second.
    for (uint8_t part = 1; part <= 2; ++part) {
      const uint8_t half = part == 1 ? 'D' : 'A';
      replies.push_back(Reply{level, 0,
                              std::make_unique<UtpSinglePictureResponseMessage>(
                                  request.getSender(), s.getUtpAddress(), part, 2, SubType(half), picture,
                                  simulatedTimestamp(picture),
                                  halfOf(picture, part == 1 ? 0 : pixelsPerSubPicture).data())});
    }
    return replies;
  });
  // Builds the handlers for both test-ride requests, which differ only in the flag and the
  // answer's command. The inner lambda captures by value, as it outlives this call.
  const auto testride = [state](bool on, uint8_t answer) {
    return [state, on, answer](SimulatedSensor& s, const Utp20Message& request, int level) {
      {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->testride = on;
      }
      return one(s, request, level, 'Y', 0x20, answer);
    };
  };
  sensor.setHandler('Y', 0x20, 'l', testride(true, 'L'));
  sensor.setHandler('Y', 0x20, 'm', testride(false, 'M'));

  sensor.setHandler('Y', 0x21, 'l', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    std::lock_guard<std::mutex> guard(state->mutex);
    std::vector<Reply> replies;
    // Total, part number and name length are single bytes, so at most 255 sources and names of at
    // most 255 bytes fit. An empty list gives no reply message at all.
    const auto total = static_cast<uint8_t>(state->sources.size());
    for (uint8_t i = 0; i < total; ++i) {
      const DebugSource& source = state->sources[i];
      replies.push_back(Reply{level, 0,
                              std::make_unique<UtpDataSourceListResponseMessage>(
                                  request.getSender(), s.getUtpAddress(), static_cast<uint8_t>(i + 1), total, source.id,
                                  source.maxSize, static_cast<uint8_t>(source.name.size()),
                                  reinterpret_cast<const uint8_t*>(source.name.data()))});
    }
    return replies;
  });
  // The selection is kept and echoed.
  sensor.setHandler('Y', 0x21, 's', [state](SimulatedSensor& s, const Utp20Message& request, int level) {
    const UtpSelectDataSourcesRequestMessage select(&request);
    uint8_t count = 0;
    if (!select.getSelectorCount(count)) return std::vector<Reply>{};
    std::vector<_selector> selectors(count);
    uint16_t copied = 0;
    if (count > 0 && !select.getSelectors(selectors.data(), count, &copied)) copied = 0;
    // The echo below is built from this shortened list, so it shows what was stored, not the count
    // that was announced.
    selectors.resize(copied);
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->selected = selectors;
    }
    std::vector<Reply> replies;
    replies.push_back(Reply{level, 0,
                            std::make_unique<UtpSelectDataSourcesResponseMessage>(
                                request.getSender(), s.getUtpAddress(), static_cast<uint8_t>(selectors.size()),
                                selectors.data())});
    return replies;
  });
  return state;
}

// Writes all records into one byte stream first and then cuts it without regard to record borders,
// so a record may span pieces and a receiver has to join them before reading.
std::vector<std::shared_ptr<Utp20Message>> makeDebugDataPieces(const SimulatedSensor& sensor, uint32_t pictureNumber,
                                                                uint64_t timestamp,
                                                                const std::vector<DebugRecord>& records) {
  std::vector<uint8_t> stream;
  for (const DebugRecord& record : records) {
    // A record takes 9 bytes plus its data: source, status, size, with both numbers little-endian.
    // Source 0x0102 with 3 data bytes begins 02 01 00 00, then the status, then 03 00 00 00, 12
    // bytes in all.
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<uint8_t>(record.source >> (8 * i)));
    stream.push_back(record.status);
    const auto size = static_cast<uint32_t>(record.data.size());
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<uint8_t>(size >> (8 * i)));
    stream.insert(stream.end(), record.data.begin(), record.data.end());
  }
  constexpr size_t piece = UtpSensorDataTransferMessage::maxPartLength;
  // Rounded up: if a piece held 1000 bytes, 2500 bytes would make 3 pieces. No records still make
  // one piece, of length 0. Piece number and total are sent as single bytes, so the stream must
  // fit 255 pieces.
  const size_t total = std::max<size_t>(1, (stream.size() + piece - 1) / piece);
  std::vector<std::shared_ptr<Utp20Message>> pieces;
  for (size_t k = 0; k < total; ++k) {
    const size_t at = k * piece;
    // Full pieces except for the last, which takes the rest, 500 bytes in that example.
    const auto length = static_cast<uint16_t>(std::min(piece, stream.size() - std::min(at, stream.size())));
    pieces.push_back(std::make_shared<UtpSensorDataTransferMessage>(
        pcAddress, sensor.getUtpAddress(), static_cast<uint8_t>(k + 1), static_cast<uint8_t>(total), pictureNumber,
        timestamp, length, stream.data() + std::min(at, stream.size())));
  }
  return pieces;
}

} // namespace zent::sensorsim
