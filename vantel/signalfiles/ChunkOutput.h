#pragma once

// Where a file builder puts its bytes: appended chunk by chunk, read back and patched in place
// when the file is closed. The same builder code writes to memory and to files.

#include <cstddef>
#include <cstdint>

namespace zent::legacy {

class ChunkOutput {
public:
  virtual ~ChunkOutput() = default;

  // Appends the bytes at the end. Once a write has failed the output stays failed: every
  // later write and close reports false, since the bytes behind the failure are unknown.
  [[nodiscard]] virtual bool append(const void* data, size_t size) = 0;
  // Reads or overwrites bytes that are already there.
  [[nodiscard]] virtual bool readAt(uint64_t position, void* data, size_t size) = 0;
  [[nodiscard]] virtual bool writeAt(uint64_t position, const void* data, size_t size) = 0;
  // Hands what is buffered to the system, so that it outlives the process.
  [[nodiscard]] virtual bool flush() { return true; }
  // Bytes written so far.
  virtual uint64_t size() const = 0;
  // Finishes the output; false when a write failed at any time or the bytes cannot be kept.
  [[nodiscard]] virtual bool close() = 0;
};

} // namespace zent::legacy
