#pragma once

// The position and type of every chunk of a file, in writing order, and the directory chunk
// made from them.

#include <cstdint>
#include <new>

#include "vantel/signalfiles/ArrayList.h"

namespace zent::legacy {

class FileBuilder;

class DirBuilder {
public:
  DirBuilder() { reset(); }

  void reset();
  // position: the low half of the chunk's 64-bit position. False when no memory is left.
  [[nodiscard]] bool addEntry(int position, int type) {
    try {
      entries.addEntry({static_cast<uint32_t>(position), static_cast<uint32_t>(type)});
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
  ArrayList<Entry> entries{512};
};

} // namespace zent::legacy
