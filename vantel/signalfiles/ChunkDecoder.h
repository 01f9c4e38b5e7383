#pragma once

// Reader of one chunk of a chunk file: its header, and its payload through a 64 KiB window
// with typed reads. Every read stays inside the payload; a failed read reports false and
// leaves the read position where it was.

#include <cstdint>
#include <memory>

#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/signalfiles/ChunkFormat.h"

namespace zent::legacy {

class FileDecoder;

class ChunkDecoder {
public:
  static constexpr uint32_t windowSize = 65536;

  ChunkDecoder();
  ChunkDecoder(const ChunkDecoder&) = delete;
  ChunkDecoder& operator=(const ChunkDecoder&) = delete;
  virtual ~ChunkDecoder();

  // The chunk at the reader's file position, or at position; with a limit the window is
  // filled with at most limit payload bytes first.
  [[nodiscard]] bool reset(FileDecoder* decoder);
  [[nodiscard]] bool reset(FileDecoder* decoder, long long position);
  [[nodiscard]] bool reset(FileDecoder* decoder, long long position, int limit);

  [[nodiscard]] bool readBytes(void* target, int n);
  [[nodiscard]] bool readByteArray(char* target, int n) { return readBytes(target, n); }
  [[nodiscard]] bool readByte(char* value);
  [[nodiscard]] bool readShort(short* value);
  [[nodiscard]] bool readInt(int* value);
  [[nodiscard]] bool readLong(long long* value);
  [[nodiscard]] bool readFloat(float* value);
  [[nodiscard]] bool readDouble(double* value);
  // At most capacity - 1 units and a 0 unit; the units beyond are passed over, so that the
  // fields after the string are read in their place. A negative count, or one beyond the
  // payload, is a failure (target then empty).
  [[nodiscard]] bool readUnicodeString(char16_t* target, short capacity);
  // The string as narrow text of at most capacity bytes with terminator (UTF-8 with the
  // switch on, else Latin-1 with "?" for other units); a text that cannot be converted is
  // empty. On failure the target is empty.
  [[nodiscard]] bool readAsciiString(char* target, short capacity);
  // Advances the read position, which must stay strictly inside the payload.
  [[nodiscard]] bool skipBytes(int n);

  int getType() const { return static_cast<int>(header.type); }
  int getSize() const { return static_cast<int>(header.payloadSize); }
  int getBacklink() const { return static_cast<int>(header.backlink); }
  int getRemainingSize() const { return static_cast<int>(header.payloadSize - readPosition); }

  static bool utf8Active() noexcept { return ChunkBuilder::utf8Active(); }
  static void enableUtf8() noexcept { ChunkBuilder::enableUtf8(); }
  static void disableUtf8() noexcept { ChunkBuilder::disableUtf8(); }
  bool ensureSize(int, void*&) { return true; }

private:
  template <typename T>
  bool readLittleEndian(T* value, int width);
  // Reads the window that starts at the read position.
  bool refill();
  bool readCount(int16_t& count);

  CHUNK_HEADER header{};
  std::unique_ptr<unsigned char[]> window;
  uint32_t windowStart = 0;   // payload offset of window[0]
  uint32_t windowLength = 0;  // payload bytes the window holds
  uint32_t readPosition = 0;
  uint64_t payloadPosition = 0;  // file offset of the payload
  FileDecoder* decoder = nullptr;
};

} // namespace zent::legacy
