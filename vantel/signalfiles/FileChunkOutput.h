#pragma once

#include <cstdio>
#include <memory>
#include <string>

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

// A file output that creates its file on first use, on the thread that first writes: behind a
// queue that is its writer thread, so that the one who starts a recording never waits for the
// file system. A file that cannot be created fails every write and the close.
class DeferredFileChunkOutput : public ChunkOutput {
public:
  explicit DeferredFileChunkOutput(std::string path) : path(std::move(path)) {}
  bool append(const void* data, size_t size) override { return opened() && file->append(data, size); }
  bool readAt(uint64_t position, void* data, size_t size) override {
    return opened() && file->readAt(position, data, size);
  }
  bool writeAt(uint64_t position, const void* data, size_t size) override {
    return opened() && file->writeAt(position, data, size);
  }
  bool flush() override { return opened() && file->flush(); }
  uint64_t size() const override { return file ? file->size() : 0; }
  bool close() override { return opened() && file->close(); }

private:
  bool opened();

  std::string path;
  std::unique_ptr<FileChunkOutput> file;
  bool tried = false;
};

} // namespace zent::legacy
