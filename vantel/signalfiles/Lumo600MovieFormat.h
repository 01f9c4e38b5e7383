#pragma once

// What a Lumo600 movie adds to the chunk format: its content text, the chunk types of its own
// records, the picture layout of its image cycles and the numbering of a sensor's
// declarations. Sensor n (from 1) has source n, channels 5n-4 to 5n and groups 4n-3 (image),
// 4n-2 (integration time), 4n-1 (temperature) and 4n (door state).

#include <cstdint>

#include "vantel/signalfiles/ChunkFormat.h"

namespace zent::legacy {

namespace movie {

constexpr char contentText[] = "LUMO600 Movie";

namespace chunks {
constexpr uint32_t dataSourceInfo = 0x20008;
constexpr uint32_t singleApcCountResult = 0x30005;
constexpr uint32_t totalApcCountResult = 0x30006;
constexpr uint32_t totalManualCountResult = 0x30007;
constexpr uint32_t configurationParameter = 0x30008;
constexpr uint32_t configurationParameterDefinition = 0x30009;
constexpr uint32_t configurationGroupDefinition = 0x3000A;
constexpr uint32_t pictureAndTimeBases = 0x3000B;
// In a movie only; firmware containers give the number another meaning.
constexpr uint32_t debugData = 0x3000D;
} // namespace chunks

constexpr int pictureValues = 1000;
constexpr int pictureBytes = 2 * pictureValues;
// The largest value or array default of a configuration parameter.
constexpr int parameterValueCapacity = 256;
constexpr int groupsPerSensor = 4;
constexpr int channelsPerSensor = 5;

// The sensor whose declaration holds the group.
constexpr int sensorOfGroup(int group) { return (group + 3) / groupsPerSensor; }

// Bytes of a cycle chunk, full or delta, of a group with this cycle size at most.
constexpr uint32_t cycleChunkBytes(uint32_t cycleSize) { return chunkHeaderSize + cycleFixedSize + cycleSize; }

} // namespace movie

} // namespace zent::legacy
