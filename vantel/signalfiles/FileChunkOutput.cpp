#include "vantel/signalfiles/FileChunkOutput.h"

#include <new>

#include <sys/types.h>

#include "vantel/runtime/FileHelpers.h"

namespace zent::legacy {

namespace {

// Recordings are written in many small chunks; a large stream buffer keeps system calls few.
constexpr size_t streamBufferSize = 1 << 20;

} // namespace

FileChunkOutput::FileChunkOutput(FILE* file) : file(file) {
  // The C library sizes a buffer it allocates itself by the block size, whatever is asked.
  streamBuffer.reset(new (std::nothrow) char[streamBufferSize]);
  if (file && streamBuffer) std::setvbuf(file, streamBuffer.get(), _IOFBF, streamBufferSize);
}

FileChunkOutput::~FileChunkOutput() {
  if (file) (void)filehelpers::closeFileHandle(file);
}

bool FileChunkOutput::seek(uint64_t position) {
  // Also the switch between reading and writing that an update stream requires.
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool FileChunkOutput::append(const void* data, size_t size) {
  if (!file || failed) return false;
  if (!atEnd && !seek(end)) {
    failed = true;
    return false;
  }
  atEnd = true;
  if (size > 0 && std::fwrite(data, 1, size, file) != size) {
    failed = true;
    return false;
  }
  end += size;
  return true;
}

bool FileChunkOutput::flush() {
  if (!file || failed) return false;
  if (std::fflush(file) != 0) {
    failed = true;
    return false;
  }
  return true;
}

bool FileChunkOutput::readAt(uint64_t position, void* data, size_t size) {
  if (!file || position > end || size > end - position) return false;
  atEnd = false;
  if (!seek(position)) return false;
  return size == 0 || std::fread(data, 1, size, file) == size;
}

bool FileChunkOutput::writeAt(uint64_t position, const void* data, size_t size) {
  if (!file || failed || position > end || size > end - position) return false;
  atEnd = false;
  if (!seek(position) || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
    failed = true;
    return false;
  }
  return true;
}

bool FileChunkOutput::close() {
  if (!file) return false;
  bool closed = filehelpers::closeFileHandle(file);
  file = nullptr;
  return closed && !failed;
}

} // namespace zent::legacy
