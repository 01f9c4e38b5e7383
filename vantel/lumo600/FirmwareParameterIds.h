#pragma once

// The sensor's configuration groups and parameters that the firmware controller reads and
// writes by id, and the working mode that holds a sensor during an update. Internal to the
// controller's sources.

#include <cstdint>

namespace zent::lumo600::firmwareparameters {

inline constexpr uint16_t componentGroup = 0x0100;
inline constexpr uint16_t sensorNameLongParameter = 0x0000;
inline constexpr uint16_t sensorSerialParameter = 0x0002;

inline constexpr uint16_t firmwareGroup = 0x0300;
inline constexpr uint16_t communicationHexFileParameter = 0x0003;
inline constexpr uint16_t activeDspFirmwareParameter = 0x0500;
inline constexpr uint16_t activeDspFirmwareVersionParameter = 0x0501;
inline constexpr uint16_t activeFpgaFirmwareVersionParameter = 0x0502;

inline constexpr uint16_t communicationGroup = 0x0500;
inline constexpr uint16_t macAddrParameter = 0x0000;
inline constexpr uint16_t sensorCountParameter = 0x0300;
inline constexpr uint16_t sensorMac1Parameter = 0x0301;
inline constexpr uint16_t ownUtpAddrParameter = 0x0400;

inline constexpr uint16_t functionAreaGroup = 0x0700;
inline constexpr uint16_t doorGroup = 0x0800;
inline constexpr uint16_t functionAreaDoorGroup = 0x0900;
inline constexpr uint16_t assignment1FaIndexParameter = 0x0100;
inline constexpr uint16_t assignment1DoorIndexParameter = 0x0101;

// The working mode a sensor is put into for a firmware update, container or downloading.
inline constexpr unsigned char updateWorkingMode = 67;

} // namespace zent::lumo600::firmwareparameters
