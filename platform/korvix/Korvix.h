#pragma once

// The signal-file builder: eight C functions that write one signal file per handle. Texts are
// NUL-terminated 8-bit strings, times are 64-bit, handles are opaque. The file format and the
// fields of the metadata record that the builder fills are described in README.md beside this
// header.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORVIX_API __attribute__((visibility("default")))

// Size of the recording metadata record.
#define KORVIX_METADATA_SIZE 41919
// Offsets of the record that the builder fills or reads.
#define KORVIX_MD_FA_ADDRESS 501
#define KORVIX_MD_SENSOR_COUNT 502
#define KORVIX_MD_ELEMENT_COUNT 503
#define KORVIX_MD_HEADER 504
#define KORVIX_MD_HEADER_SIZE 208
#define KORVIX_MD_DESCRIPTION 712
#define KORVIX_MD_DESCRIPTION_SIZE 100
#define KORVIX_MD_SENSOR_NAMES 812
#define KORVIX_MD_TEXT_SIZE 24
#define KORVIX_MD_CYCLE_TIME 3898
#define KORVIX_MD_ELEMENT_NAMES 4000
#define KORVIX_MD_ELEMENT_COLOURS 6200
#define KORVIX_MD_ELEMENT_VIEW 6552
#define KORVIX_MD_SENSOR_PRODUCTS 6640
#define KORVIX_MD_SENSOR_DEVICES 7408
#define KORVIX_MD_SENSOR_FIRMWARES 8176
#define KORVIX_MD_ELEMENT_TYPES 31039
// At most this many sensors and elements in a cycle.
#define KORVIX_MAX_SENSORS 8
#define KORVIX_MAX_ELEMENTS 88

// A new file at path (written under a temporary name until it is closed); null on failure.
KORVIX_API void* openSignalFileBuilder(const char* path, const char* programName, const char* programVersion,
                                       int32_t reserved, const char* location);
// Completes the file and gives it its name; false when that failed (the file is then gone).
KORVIX_API bool closeSignalFileBuilder(void* handle);
// Fills the metadata record from a version-5 signal header; false, with nothing filled, for a
// header that is not one or describes more than 8 sensors or 88 elements.
KORVIX_API bool createRecordingMetadataFromSig5Header(
    const uint8_t* header, uint8_t* metadata, const char* cycleTableDescription, const char* const* sensorNames,
    const char* const* elementNames, const int32_t* elementColours, const int32_t* elementTypeCodes,
    const uint8_t* elementViewIndexes, int32_t faAddress, int32_t reserved, const char* const* sensorProductNames,
    const char* const* sensorDeviceNumbers, const char* const* sensorFirmwareNames);
// Writes the metadata record; it fixes the number of values of every later cycle.
KORVIX_API bool writeSignalFileMetadata(void* handle, const uint8_t* metadata);
KORVIX_API bool writeElementCycleValues(void* handle, uint32_t cycleNo, int64_t time, const uint16_t* values);
KORVIX_API bool writeDoorStatusChange(void* handle, uint32_t cycleNo, int64_t time, uint8_t state1, uint8_t state2);
KORVIX_API bool writeTemperatureValue(void* handle, uint8_t sensorNo, uint32_t cycleNo, int64_t time, uint8_t value);
KORVIX_API bool writeDebugMessage(void* handle, int32_t reserved1, int32_t reserved2, int32_t reserved3,
                                  const char* name, uint16_t size, const void* block);

#ifdef __cplusplus
}
#endif
