/*
 * Turns a plain description of a container into a file on disk by driving the FileBuilder, so
 * tests read what the real writer produces. The fixture's container method calls writeContainer,
 * which has writeWhole emit the content info, files, nested containers, parameters and sensor
 * records in that order. To leave out the file-name chunk, it writes a complete file first and
 * then copies it through a filter. Failures travel back as false and become a test failure in the
 * fixture.
 */
#pragma once

// Firmware containers that the container-update tests build: loader and FPGA files, update
// parameters, sensor-information records and nested containers, with or without the
// file-name chunk that the writer puts into every file it opens.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "vantel/signalfiles/ChunkFormat.h"
#include "vantel/signalfiles/FileBuilder.h"
#include "vantel/signalfiles/FileDecoder.h"

namespace zent::testing {

struct ContainerFile {
  std::string name;
  std::vector<unsigned char> data;
};

struct UpdateParameter {
  uint16_t group;
  uint16_t id;
  std::vector<unsigned char> value;
};

// Tests fill this by position, as in {true, files}, so reordering the members changes what those
// lists mean. Trailing members may be left out and are then empty.
struct ContainerContents {
  bool fileNameChunk = true;
  std::vector<ContainerFile> files{};
  // Packed nested containers, as embedded compressed files.
  std::vector<std::vector<unsigned char>> nested{};
  std::vector<UpdateParameter> parameters{};
  // A key byte and its value per record. A vector keeps the given order and any duplicate keys,
  // which a map would not.
  std::vector<std::pair<uint8_t, uint32_t>> sensorInfo{};
};

// An FPGA file: headerSize bytes of header, the sync word, the hardware id and bodySize bytes.
inline std::vector<unsigned char> fpgaFile(uint32_t hardwareId, size_t headerSize = 16, size_t bodySize = 200,
                                           uint8_t seed = 1) {
  std::vector<unsigned char> bytes;
  // Header bytes run from 0x10 to 0x4F and body bytes stay below 251, so neither can contain the
  // 0xFF of the sync word.
  for (size_t i = 0; i < headerSize; ++i) bytes.push_back(static_cast<unsigned char>(0x10 + i % 0x40));
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  // Low byte first: 0x01005232 becomes 32 52 00 01.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(hardwareId >> (8 * i)));
  for (size_t i = 0; i < bodySize; ++i) bytes.push_back(static_cast<unsigned char>((i * 13 + seed) % 251));
  return bytes;
}

// The remainder of 253 keeps each byte at 252 or less, so this data can also serve as a file
// without a sync word.
inline std::vector<unsigned char> loaderFile(size_t size, uint8_t seed) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed) % 253);
  return bytes;
}

namespace detail {

// Uses the builder's own chunk builder, so one chunk has to be finished before the next is
// started. The chunk is added only when its bytes were accepted.
inline bool addRawChunk(legacy::FileBuilder& b, uint32_t type, const std::vector<unsigned char>& payload) {
  legacy::ChunkBuilder& c = *b.getChunkBuilder();
  c.reset(static_cast<int>(type));
  return c.addBytes(payload.data(), static_cast<int>(payload.size())) && b.addChunkFromInternalBuilder();
}

inline void put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

inline bool writeWhole(const std::string& path, const ContainerContents& contents) {
  legacy::FileBuilder b;
  b.disableAutomaticInfo();
  b.setCopyright("C", "C");
  if (!b.open(path.c_str(), 1, 0, true, "Sw", "1.0", "User", nullptr)) return false;
  // From here ok guards each write: after the first failure the remaining ones are skipped.
  bool ok = b.writeContentInfo("LUMO600 Firmware Update Container");
  for (const ContainerFile& f : contents.files) {
    ok = ok && b.writeEmbeddedFile(f.name.c_str(), "", "", 1600000000000LL, 0, 0, 0, static_cast<int>(f.data.size()),
                                   f.data.data());
  }
  for (const auto& packed : contents.nested) {
    ok = ok && b.writeEmbeddedCompressedFile("inner.l6fc", "", "", 0, 0, 0, 0, 0x5D, static_cast<int>(packed.size()),
                                             packed.data());
  }
  for (const UpdateParameter& p : contents.parameters) {
    // A zero byte, then group, id and value length as 16-bit numbers, then the value. Group 1, id
    // 2 and value {7} give 00 01 00 02 00 01 00 07. Values must stay under 65536 bytes for the
    // length to match.
    std::vector<unsigned char> payload{0};
    put16(payload, p.group);
    put16(payload, p.id);
    put16(payload, static_cast<uint16_t>(p.value.size()));
    payload.insert(payload.end(), p.value.begin(), p.value.end());
    ok = ok && addRawChunk(b, legacy::chunktypes::updateConfigurationParameter, payload);
  }
  for (const auto& [key, value] : contents.sensorInfo) {
    // The pair {3, 0xABCD} becomes 03 CD AB 00 00.
    std::vector<unsigned char> payload{key};
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<unsigned char>(value >> (8 * i)));
    ok = ok && addRawChunk(b, legacy::chunktypes::sensorInformation, payload);
  }
  // close stands first so that it also runs after a failed write.
  return b.close() && ok;
}

} // namespace detail

// Writes the container; false when it cannot be written.
inline bool writeContainer(const std::string& path, const ContainerContents& contents) {
  if (contents.fileNameChunk) return detail::writeWhole(path, contents);
  const std::string whole = path + ".whole";
  if (!detail::writeWhole(whole, contents)) return false;
  legacy::FileDecoder source;
  legacy::FileBuilder copy;
  // The source has to be open before the copy can draw on it, and the && chain stops at the first
  // step that fails.
  const bool ok = source.reset(whole.c_str()) &&
                  copy.openAsCopy(path.c_str(), &source,
                                  [](int type, int, const void*) {
                                    return static_cast<uint32_t>(type) != legacy::chunktypes::fileName;
                                  }) &&
                  copy.close();
  // Closed before the removal, because Windows does not normally delete a file that is still open.
  source.close();
  std::remove(whole.c_str());
  return ok;
}

// The bytes of a file.
inline std::vector<unsigned char> fileBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, not a char, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
  }
  return bytes;
}

// Tests that write containers into a folder of their own.
class ContainerFolderTest : public ::testing::Test {
protected:
  // Uses EXPECT because googletest's ASSERT macros need a void function. The path is returned even
  // when writing failed, so callers still check their own open.
  std::string container(const std::string& name, const ContainerContents& contents) {
    const std::string path = folder / name;
    EXPECT_TRUE(writeContainer(path, contents));
    return path;
  }
  std::vector<unsigned char> containerBytes(const std::string& name, const ContainerContents& contents) {
    return fileBytes(container(name, contents));
  }

  TempFolder folder{"container"};
};

} // namespace zent::testing
