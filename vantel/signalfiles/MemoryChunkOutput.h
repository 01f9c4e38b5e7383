#pragma once

#include <vector>

#include "vantel/signalfiles/ChunkOutput.h"

namespace zent::legacy {

// Writes into a byte vector that the caller keeps (and reads) beyond the builder's life. The
// vector is the whole file: it must be empty at the start.
class MemoryChunkOutput : public ChunkOutput {
public:
  explicit MemoryChunkOutput(std::vector<unsigned char>& target) : bytes(target) {}

  bool append(const void* data, size_t size) override;
  bool readAt(uint64_t position, void* data, size_t size) override;
  bool writeAt(uint64_t position, const void* data, size_t size) override;
  uint64_t size() const override { return bytes.size(); }
  bool close() override { return !failed; }

private:
  bool inside(uint64_t position, size_t size) const { return position <= bytes.size() && size <= bytes.size() - position; }

  std::vector<unsigned char>& bytes;
  bool failed = false;
};

} // namespace zent::legacy
