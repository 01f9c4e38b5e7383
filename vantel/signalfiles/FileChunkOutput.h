#pragma once

#include <cstdio>
#include <memory>

#include "vantel/signalfiles/ChunkOutput.h"

namespace zent::legacy {

// Writes into an open stream that it owns and closes; the stream must allow reading and
// writing ("w+b").
class FileChunkOutput : public ChunkOutput {
public:
  explicit FileChunkOutput(FILE* file);
  FileChunkOutput(const FileChunkOutput&) = delete;
  FileChunkOutput& operator=(const FileChunkOutput&) = delete;
  ~FileChunkOutput() override;

  bool append(const void* data, size_t size) override;
  bool readAt(uint64_t position, void* data, size_t size) override;
  bool writeAt(uint64_t position, const void* data, size_t size) override;
  bool flush() override;
  uint64_t size() const override { return end; }
  bool close() override;

private:
  bool seek(uint64_t position);

  std::unique_ptr<char[]> streamBuffer;  // outlives the stream, which is closed first
  FILE* file;
  uint64_t end = 0;
  bool atEnd = true;  // the stream's position is the end, ready for appending
  bool failed = false;
};

} // namespace zent::legacy
