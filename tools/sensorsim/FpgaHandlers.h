#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/utp/UtpDoorStatusMessages.h"

namespace zent::sensorsim {

// One sub-picture of a movie as the sensor received it.
struct MoviePicture {
  uint8_t subPictureNumber = 0;
  uint8_t subPictureTotal = 0;
  uint8_t subPictureType = 0;
  uint32_t pictureNumber = 0;
  uint64_t timestamp = 0;
  std::vector<uint16_t> pixels;
  bool ledOn = false;
  std::vector<utp::_door_status> doors;
  // The request's payload byte for byte.
  std::vector<uint8_t> payload;
};

// The FPGA of a simulated sensor and the movie it was given. Tests set it up and read it back
// under the mutex.
struct FpgaState {
  std::mutex mutex;
  // Registers that were never written read as 0.
  std::map<uint16_t, uint8_t> registers;
  // Every register write in order, as number and value.
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  int registerReads = 0;
  // The prepare request's count, and the count the sensor answers (the announced one when
  // negative).
  uint32_t announcedPictures = 0;
  int64_t acceptedPictures = -1;
  int prepares = 0;
  std::vector<MoviePicture> movie;
  int activations = 0;
  // Writing 4 to the command register starts the acquisition (status bits 0x38), 8 stops it.
  bool acquisition = false;
};

// Enters the FPGA register and movie handlers into the sensor's table: register reads and
// writes answered with 5-byte replies (count 1 and the entry), the movie prepared (which
// empties the stored pictures), its sub-pictures stored and counted, and its activation.
std::shared_ptr<FpgaState> addFpgaHandlers(SimulatedSensor& sensor);

} // namespace zent::sensorsim
