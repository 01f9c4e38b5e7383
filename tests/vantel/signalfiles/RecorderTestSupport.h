/*
 * Lets a test record a movie without a sensor and read it back through the movie decoder.
 * memoryRecorder builds a recorder that fills the caller's byte vector and takes its sensor
 * information from a provider such as FixedInfo. Once the recorder is closed, RecordedMovie writes
 * that vector to a temporary file and opens it, so its opened flag has to be checked before
 * anything is read from it.
 */
#pragma once

// What the recorder tests share: a recorder on memory, a provider of fixed sensor
// information, records of each kind, and the recorded movie read back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/signalfiles/ChunkWalk.h"
#include "tests/vantel/signalfiles/SignalFileFixtures.h"
#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/lumo600/SensorInfoProvider.h"
#include "vantel/signalfiles/Lumo600MovieDecoder.h"
#include "vantel/signalfiles/MemoryChunkOutput.h"
#include "vantel/signalfiles/UffRecorder.h"

namespace zent::testing {

class FixedInfo : public lumo600::SensorInfoProvider {
public:
  explicit FixedInfo(const std::string& serial)
      : info(serial, "Lumo600", "udp://x", "udp", "1", "FW-" + serial, "2", "3", "t", "here", "", "", 1, 1, 0,
             nullptr) {}
  // Ignores the flag and gives the same information on each call; asked counts the calls.
  lumo600::SensorInfo getSensorInfo(bool) override {
    ++asked;
    return info;
  }
  void invalidateSensorInfo() override {}
  bool hasSensorInfo() const override { return true; }

  lumo600::SensorInfo info;
  int asked = 0;
};

// The movie ends up in bytes, so the vector must outlive the recorder.
inline std::unique_ptr<uff::UffRecorder> memoryRecorder(std::vector<unsigned char>& bytes,
                                                        lumo600::SensorInfoProvider* provider,
                                                        size_t capacity = uff::UffRecorder::defaultQueueCapacity) {
  return std::make_unique<uff::UffRecorder>(std::make_unique<legacy::MemoryChunkOutput>(bytes), "ride.uff", "Pendlor",
                                            "1.0", "Tester", "Depot", provider, capacity);
}

// A picture whose pixel i is seed + i.
struct TestPicture {
  TestPicture(uint32_t number, uint64_t timestamp, uint16_t seed) {
    for (int i = 0; i < 1000; ++i) pixels[i] = static_cast<uint16_t>((seed + i) & 0x4FFF);
    picture = std::make_unique<lumo600::Picture>(number, timestamp, pixels, false);
  }
  uint16_t pixels[1000];
  std::unique_ptr<lumo600::Picture> picture;
};

// The recorded bytes as a file, opened by the movie decoder.
class RecordedMovie {
public:
  explicit RecordedMovie(const std::vector<unsigned char>& bytes) {
    const std::string path = folder / "movie.uff";
    writeBytes(path, bytes);
    opened = decoder.open(path.c_str());
  }
  explicit RecordedMovie(const std::string& path) { opened = decoder.open(path.c_str()); }

  // Picture number and time of every cycle of the group.
  std::vector<std::pair<int32_t, int64_t>> cycles(int group) {
    std::vector<std::pair<int32_t, int64_t>> found;
    int16_t values[1000];
    for (int i = 0; i < decoder.getImageCount(group); ++i) {
      int32_t number = 0;
      int64_t time = 0;
      // A failed read fails the test but still adds a pair, so the result has one entry per cycle.
      EXPECT_TRUE(decoder.getGivenImage2(group, values, i, number, time));
      found.emplace_back(number, time);
    }
    return found;
  }
  int16_t valueOf(int group, int index, int at = 0) {
    // Zeroed, so that a read that fails without writing gives 0 and not stack contents; at must be
    // below 1000.
    int16_t values[1000] = {};
    int64_t time = 0;
    EXPECT_TRUE(decoder.getGivenImage(group, values, index, time));
    return values[at];
  }

  // Declared before the decoder and so destroyed after it: the folder is still there while the
  // decoder holds the file.
  TempFolder folder{"recorded"};
  legacy::Lumo600MovieDecoder decoder;
  bool opened = false;
};

} // namespace zent::testing
