#pragma once

// A ride recorded through the recorder into a movie file, for the tests that read movies back
// or upload them. Picture i of sensor s has number firstNumber + i, timestamp start + 40 i,
// pixel j pixelOf(s, i, j) and the register values 300 + i and -i; the other data are
// recorded at the picture number of a position.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/vantel/signalfiles/RecorderTestSupport.h"

namespace zent::testing {

class RecordedRide {
public:
  static constexpr uint32_t firstNumber = 5000;
  static constexpr uint64_t start = 1'700'000'000'000ULL;

  static uint64_t timestampOf(uint32_t position) { return start + 40u * position; }
  static uint16_t pixelOf(int sensor, uint32_t position, int j) {
    return static_cast<uint16_t>((sensor * 7919u + position * 131u + static_cast<uint32_t>(j)) & 0x4FFF);
  }

  explicit RecordedRide(int sensors = 1) {
    for (int s = 0; s < sensors; ++s) infos.push_back(std::make_unique<FixedInfo>("SN-" + std::to_string(s + 1)));
    recorders.push_back(memoryRecorder(bytes, infos[0].get()));
    for (int s = 1; s < sensors; ++s) {
      recorders.push_back(std::make_unique<uff::UffRecorder>(recorders[0].get(), infos[s].get()));
    }
    for (auto& r : recorders) r->startRecording(0, 0);
  }

  uff::UffRecorder& recorder(int sensor) { return *recorders[sensor - 1]; }

  // Positions from..to-1 of the sensor: picture and register values.
  void pictures(int sensor, uint32_t to, uint32_t from = 0) {
    for (uint32_t i = from; i < to; ++i) {
      uint16_t pixels[1000];
      for (int j = 0; j < 1000; ++j) pixels[j] = pixelOf(sensor, i, j);
      lumo600::Picture picture(firstNumber + i, timestampOf(i), pixels, false);
      recorder(sensor).processNewPicture(&picture, 0, 0);
      const uint16_t numbers[2] = {9, 11};
      const uint16_t values[2] = {static_cast<uint16_t>(300 + i), static_cast<uint16_t>(-static_cast<int>(i))};
      lumo600::RegisterValues registers(firstNumber + i, timestampOf(i), 2, numbers, values);
      recorder(sensor).processNewRegisterValues(&registers, 0, 0);
    }
  }
  void door(uint32_t position, uint8_t left, uint8_t right) {
    lumo600::DoorState state(firstNumber + position, timestampOf(position), 1, 1, left, right);
    recorder(1).processNewDoorState(&state, 0, 0);
  }
  void event(uint32_t position, uint16_t category, uint16_t boarding, uint16_t alighting) {
    lumo600::CountResult result(firstNumber + position, timestampOf(position), category, boarding, alighting);
    result.markAsSingleEvent();
    recorder(1).processNewCountResult(&result, 0, 0);
  }
  void debug(uint32_t position, std::vector<uint8_t> data, int32_t source = 7) {
    lumo600::DebugData record(firstNumber + position, timestampOf(position), source, 1,
                              static_cast<int32_t>(data.size()), data.data());
    recorder(1).processNewDebugData(&record, 0, 0);
  }

  // Closes the recorders and writes the movie; its path.
  std::string save(const std::string& name = "ride.uff") {
    for (size_t s = recorders.size(); s-- > 0;) EXPECT_TRUE(recorders[s]->close());
    const std::string path = folder / name;
    writeBytes(path, bytes);
    return path;
  }

  TempFolder folder{"ride"};
  std::vector<unsigned char> bytes;
  std::vector<std::unique_ptr<FixedInfo>> infos;
  std::vector<std::unique_ptr<uff::UffRecorder>> recorders;
};

} // namespace zent::testing
