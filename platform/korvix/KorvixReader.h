#pragma once

// Reads a signal file back into its parts; used by tests and tools to check what was written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zent::platform::korvix {

struct DebugBlock {
  std::string name;
  std::vector<uint8_t> data;
};

struct CycleRecord {
  uint32_t cycleNo;
  int64_t time;
  std::vector<uint16_t> values;
};

struct DoorChangeRecord {
  uint32_t cycleNo;
  int64_t time;
  uint8_t state1;
  uint8_t state2;
};

struct TemperatureRecord {
  uint8_t sensorNo;
  uint32_t cycleNo;
  int64_t time;
  uint8_t value;
};

// One entry per chunk in file order, to check how cycles and door changes interleave.
struct ChunkEntry {
  uint8_t kind;
  size_t index; // into the list of that kind
};

struct SignalFile {
  std::string programName;
  std::string programVersion;
  std::string location;
  std::vector<uint8_t> metadata;
  std::vector<DebugBlock> debugBlocks;
  std::vector<CycleRecord> cycles;
  std::vector<DoorChangeRecord> doorChanges;
  std::vector<TemperatureRecord> temperatures;
  std::vector<ChunkEntry> order;
};

// Nothing for bytes that are not a complete signal file.
std::optional<SignalFile> ParseSignalFile(const std::vector<uint8_t>& bytes);
std::optional<SignalFile> ReadSignalFile(const std::string& path);

} // namespace zent::platform::korvix
