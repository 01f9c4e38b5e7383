/*
 * Groups the chunk positions by type and writes them as one chunk: the number of types, then for
 * each type its code, its count and its positions in writing order. The grouping is finished
 * before the chunk is begun, so running out of memory there writes nothing.
 */
#include "vantel/signalfiles/DirBuilder.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "vantel/signalfiles/ChunkFormat.h"
#include "vantel/signalfiles/FileBuilder.h"

namespace zent::legacy {

void DirBuilder::reset() { entries.clear(); }

bool DirBuilder::writeDirectoryChunk(FileBuilder* builder) {
  if (!builder) return false;
  struct TypeList {
    uint32_t type;
    std::vector<uint32_t> positions;
  };
  std::vector<TypeList> lists;  // in order of first appearance
  try {
    std::unordered_map<uint32_t, size_t> listOf;
    for (const Entry& e : entries) {
      // A new type gets the next list number and a known one keeps its own: types 5, 7, 5 go to
      // lists 0, 1, 0.
      auto [it, added] = listOf.try_emplace(e.type, lists.size());
      if (added) lists.push_back({e.type, {}});
      lists[it->second].positions.push_back(e.position);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  ChunkBuilder& chunk = *builder->getChunkBuilder();
  chunk.reset(static_cast<int>(chunktypes::directory));
  bool ok = chunk.addInt(static_cast<int>(lists.size()));
  for (const TypeList& list : lists) {
    ok = ok && chunk.addInt(static_cast<int>(list.type)) && chunk.addInt(static_cast<int>(list.positions.size()));
    for (uint32_t position : list.positions) ok = ok && chunk.addInt(static_cast<int>(position));
  }
  return ok && builder->addChunkFromExternalBuilder(&chunk);
}

} // namespace zent::legacy
