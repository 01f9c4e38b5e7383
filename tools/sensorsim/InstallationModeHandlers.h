#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sensorsim/SensorHost.h"
#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/utp/UtpDataSourceMessages.h"

namespace zent::sensorsim {

// One debug data source as the sensor lists it.
struct DebugSource {
  uint32_t id;
  uint32_t maxSize;
  std::string name;
};

// One record of a debug data stream: source id, status, data.
struct DebugRecord {
  uint32_t source;
  uint8_t status;
  std::vector<uint8_t> data;
};

// What a simulated sensor does in installation mode. Tests set it up and read it back under
// the mutex.
struct InstallationModeState {
  std::mutex mutex;
  bool streaming = false;
  uint8_t kind = 'F';            // the type code of the last enable
  uint32_t remaining = 0;        // pictures left in the run; 0 with unlimited set
  bool unlimited = false;
  std::vector<uint16_t> registers;
  uint32_t nextPicture = 1;
  bool secondHalfNext = false;   // a full 16-bit picture goes out in two halves
  uint32_t picturesSent = 0;
  uint32_t lastPicLimit = 0;
  uint32_t lastTimeLimit = 0;
  int enables = 0;
  int disables = 0;
  bool testride = false;
  std::vector<DebugSource> sources;
  std::vector<utp::_selector> selected;
};

// The value that a register has on a simulated sensor.
constexpr uint16_t simulatedRegisterValue(uint16_t number) { return static_cast<uint16_t>(number + 100); }
// Pixel i of picture p, before an 8-bit picture keeps its bits 5 to 11.
constexpr uint16_t simulatedPixel(uint32_t picture, uint16_t i) { return static_cast<uint16_t>((picture * 7 + i) & 0x0FFF); }
// The time stamp of picture p.
constexpr uint64_t simulatedTimestamp(uint32_t picture) { return uint64_t{picture} * 40; }

// Enters the installation-mode handlers into the sensor's table. 'Y' 0x20 'e' starts (or
// re-triggers) a stream of pictures of the requested kind, one message every messageIntervalMs
// from the host's thread: 'F' as two 'P' 0x30 halves, 'D' and 'A' as one 'P' 0x30 half, 'f' as
// one 'P' 0x32, 'd' and 'a' as one 'P' 0x31; the last part of a picture carries the requested
// registers. The picture limit ends the stream, 'd' stops it. Single shots, test-ride mode and
// the debug data sources' list and selection are answered too.
std::shared_ptr<InstallationModeState> addInstallationModeHandlers(SensorHost& host, SimulatedSensor& sensor,
                                                                   int messageIntervalMs);

// The pieces ('Y' 0x21 '*', numbered from 1) that carry the records of one picture's debug data.
std::vector<std::shared_ptr<Utp20Message>> makeDebugDataPieces(const SimulatedSensor& sensor, uint32_t pictureNumber,
                                                                uint64_t timestamp,
                                                                const std::vector<DebugRecord>& records);

} // namespace zent::sensorsim
