#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vantel/lumo600/FlashController.h"
#include "vantel/lumo600/SensorInfo.h"
#include "vantel/lumo600/SensorInfoProvider.h"
#include "vantel/runtime/Export.h"

namespace zent::configuration {
class Lumo600Configuration;
}

namespace zent::lumo600 {

class SensorGroup;

// The icon that the sensor information names when the sensor cannot tell its kind (another
// application holds it, or its capture state cannot be read). Process-wide; set it before
// sensor objects are used.
VANTEL_API extern std::string fallbackIconName;
// Process-wide, false at load: when on, a sensor that cannot report its active firmware is
// asked through the older device-information request.
VANTEL_API extern bool enableSensorInfoLegacyFallback;

// The firmware side of a sensor object, and the sensor information that it reads from the
// sensor once and keeps until it is invalidated. Its members are not guarded: one thread at a
// time uses a sensor object.
class VANTEL_API FirmwareController : public FlashController, public SensorInfoProvider {
public:
  static constexpr const char* defaultFallbackIconName = "unknown";

  // Interface of the caller of the group configuration: it may change each sensor's
  // configuration before it is written.
  class VANTEL_API ConfigurationInterceptor {
  public:
    virtual ~ConfigurationInterceptor() = default;
    virtual void reviewConfiguration(unsigned char sensorIndex, unsigned char sensorCount,
                                     configuration::Lumo600Configuration& configuration) = 0;
  };

  explicit FirmwareController(drivers::Sensor& sensor);
  ~FirmwareController() override;

  // With refresh, the cached record is dropped first. Reads that fail give "???" texts or zero
  // numbers and mark the record; a record comes back in every case.
  SensorInfo getSensorInfo(bool refresh) override;
  void invalidateSensorInfo() override;
  bool hasSensorInfo() const override { return cachedSensorInfo != nullptr; }

  // Set by the owner of the sensor objects; the controller itself never reads them.
  SensorGroup* getSensorGroup() const { return sensorGroup; }
  void setSensorGroup(SensorGroup* group) { sensorGroup = group; }
  uint16_t getGroupIndex() const { return groupIndex; }
  void setGroupIndex(unsigned short index) { groupIndex = index; }

private:
  SensorInfo readSensorInfo();
  // One parameter on the stack channel into at most size bytes of buffer; the buffer is left
  // as it was when the read fails.
  bool readParameter(uint16_t groupId, uint16_t parameterId, void* buffer, size_t size);
  bool readWord(uint16_t groupId, uint16_t parameterId, uint16_t& value);

  std::unique_ptr<SensorInfo> cachedSensorInfo;
  SensorGroup* sensorGroup = nullptr;
  uint16_t groupIndex = 0;
};

} // namespace zent::lumo600
