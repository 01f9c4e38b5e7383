/*
 * Appends, reads and patches a file held wholly in the caller's byte vector, where a failed
 * allocation stops further appends and patches but not reads.
 */
#include "vantel/signalfiles/MemoryChunkOutput.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace zent::legacy {

bool MemoryChunkOutput::append(const void* data, size_t size) {
  if (failed) return false;
  try {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + size);
  } catch (const std::bad_alloc&) {
    // The flag stays set, so no later append can leave a gap where these bytes are missing.
    failed = true;
  } catch (const std::length_error&) {
    failed = true;
  }
  return !failed;
}

bool MemoryChunkOutput::readAt(uint64_t position, void* data, size_t size) {
  if (!inside(position, size)) return false;
  if (size > 0) std::memcpy(data, bytes.data() + position, size);
  return true;
}

bool MemoryChunkOutput::writeAt(uint64_t position, const void* data, size_t size) {
  if (failed || !inside(position, size)) return false;
  if (size > 0) std::memcpy(bytes.data() + position, data, size);
  return true;
}

} // namespace zent::legacy
