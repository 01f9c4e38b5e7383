#pragma once

// A firmware container as the downloading update serves it: an application image and, to give
// it weight, an FPGA image of any size.

#include <cstdint>
#include <string>
#include <vector>

#include "vantel/signalfiles/FileBuilder.h"

namespace zent::testing {

// Bytes that tell every offset of an image apart from its neighbours.
inline std::vector<char> imageBytes(size_t size, uint8_t seed) {
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 253);
  return bytes;
}

// False when the file cannot be written.
inline bool writeUpdateContainer(const std::string& path, const std::string& applicationName,
                                 const std::vector<char>& application, size_t fpgaSize = 0,
                                 const char* content = "LUMO600 Firmware Update Container") {
  legacy::FileBuilder b;
  b.disableAutomaticInfo();
  b.setCopyright("C", "C");
  if (!b.open(path.c_str(), 1, 0, true, "Sw", "1.0", "User", nullptr) || !b.writeContentInfo(content)) return false;
  bool written = b.writeEmbeddedFile(applicationName.c_str(), "", "", 1600000000000LL, 0, 0, 0,
                                     static_cast<int32_t>(application.size()), application.data());
  if (fpgaSize > 0) {
    const std::vector<char> fpga = imageBytes(fpgaSize, 3);
    written = written && b.writeEmbeddedFile("Lumo600_fpga_02.bit", "", "", 0, 0, 0, 0, static_cast<int32_t>(fpga.size()),
                                             fpga.data());
  }
  return b.close() && written;
}

} // namespace zent::testing
