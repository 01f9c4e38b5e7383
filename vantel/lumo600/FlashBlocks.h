#pragma once

// What the firmware image operations share: their progress reports and the flash written or
// compared in blocks of at most 1024 bytes, each block followed by a report of the bytes done.

#include <algorithm>
#include <array>
#include <cstdint>

#include "vantel/lumo600/FirmwareController.h"

namespace zent::lumo600::flashblocks {

constexpr uint32_t blockSize = 1024;

inline void report(FirmwareController::PartProgressCallback callback, void* context, unsigned int step,
                   unsigned int steps, double part, double total) {
  if (callback != nullptr) callback(context, step, steps, part, total);
}

// The first failed write's result, else 0.
template <typename Progress>
SENSOR_RESULT write(FlashController& flash, uint32_t address, const unsigned char* data, uint32_t length,
                    Progress progress) {
  for (uint32_t done = 0; done < length;) {
    const auto block = static_cast<uint16_t>(std::min(blockSize, length - done));
    if (SENSOR_RESULT written = flash.writeMemory(address + done, data + done, block, false); written != SENSOR_OK) {
      return written;
    }
    done += block;
    progress(done);
  }
  return SENSOR_OK;
}

// The first failed read's result, 1 at the first difference, else 0.
template <typename Progress>
SENSOR_RESULT compare(FlashController& flash, uint32_t address, const unsigned char* expected, uint32_t length,
                      Progress progress) {
  std::array<unsigned char, blockSize> read{};
  for (uint32_t done = 0; done < length;) {
    const auto block = static_cast<uint16_t>(std::min(blockSize, length - done));
    const unsigned char* wanted = expected + done;
    // A reply short of bytes must not pass for the image.
    std::transform(wanted, wanted + block, read.begin(), [](unsigned char b) { return static_cast<unsigned char>(~b); });
    if (SENSOR_RESULT result = flash.readMemory(address + done, read.data(), block); result != SENSOR_OK) return result;
    if (!std::equal(wanted, wanted + block, read.begin())) return SENSOR_ERROR;
    done += block;
    progress(done);
  }
  return SENSOR_OK;
}

} // namespace zent::lumo600::flashblocks
