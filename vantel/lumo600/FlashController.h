#pragma once

#include <cstdint>

#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/runtime/Export.h"
#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpFirmwareImageMessages.h"

namespace zent::lumo600 {

// The sensor's flash memory by address and its firmware images by type: one request and its
// reply on the application channel per operation, answered with a SENSOR_RESULT. Firmware
// type, backup type and uid are the sensor's codes; they are passed through and compared with
// the reply, never interpreted. Throws nothing of its own; the reply is gone on every path.
class VANTEL_API FlashController : public virtual Lumo600Base {
public:
  using FirmwareType = utp::TypedEnum<utp::__firmware_type, unsigned char>;
  using BackupType = utp::TypedEnum<utp::__backup_type, unsigned char>;

  // Erasing a sector or an image, and switching images, take the sensor up to half a minute.
  static constexpr int eraseTimeoutMs = 35000;
  static constexpr int switchTimeoutMs = 35000;
  static constexpr int writeTimeoutMs = 1000;

  explicit FlashController(drivers::Sensor& sensor);
  ~FlashController() override;

  // Erases the sector that begins at the address.
  SENSOR_RESULT eraseMemory(uint32_t address);
  // The sensor acknowledges with 'V' or 'W'; verify says which of them this caller expects.
  // SENSOR_ERROR, with nothing sent, for data that does not fit into one request.
  SENSOR_RESULT writeMemory(uint32_t address, const unsigned char* data, uint16_t length, bool verify);
  // Copies at most length bytes of the reply into buffer; a reply without memory bytes copies
  // nothing and still succeeds.
  SENSOR_RESULT readMemory(uint32_t address, unsigned char* buffer, uint16_t length);

  SENSOR_RESULT readFirmware(uint16_t messageCount, FirmwareType firmwareType, BackupType backupType,
                             uint32_t byteOffset, unsigned char* buffer, uint16_t numberOfBytes);
  // SENSOR_ERROR, with nothing sent, for data that does not fit into one request.
  SENSOR_RESULT writeFirmware(uint16_t messageCount, FirmwareType firmwareType, uint32_t byteOffset,
                              const unsigned char* data, uint16_t numberOfBytes);
  SENSOR_RESULT eraseFirmware(FirmwareType firmwareType);
  SENSOR_RESULT switchFirmware(uint64_t uid, uint8_t count, const FirmwareType* types);
};

} // namespace zent::lumo600
