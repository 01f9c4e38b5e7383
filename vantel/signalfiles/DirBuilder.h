#pragma once

// The position and type of every chunk of a file, in writing order, and the directory chunk
// made from them.

#include <cstdint>
#include <new>
#include <vector>

namespace zent::legacy {

class FileBuilder;

class DirBuilder {
public:
  DirBuilder() { reset(); }

  // Empty, with room for 512 entries.
  void reset();
  // position: the low half of the chunk's 64-bit position. False when no memory is left.
  [[nodiscard]] bool addEntry(int position, int type) {
    try {
      entries.push_back({static_cast<uint32_t>(position), static_cast<uint32_t>(type)});
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  int getTotalEntryCount() const { return static_cast<int>(entries.size()); }
  // Builds the directory in the builder's own chunk builder and adds it to its file.
  [[nodiscard]] bool writeDirectoryChunk(FileBuilder* builder);

private:
  struct Entry {
    uint32_t position;
    uint32_t type;
  };
  std::vector<Entry> entries;
};

} // namespace zent::legacy
