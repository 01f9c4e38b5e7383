#pragma once

#include "vantel/configuration/DoorGroup.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// Turns each configuration of a group into that of a single-door sensor: one door, one
// function area assigned to it, the sensor's x position by its index and a picture frequency
// that differs between neighbours.
class VANTEL_API LegacyConfigurationInterceptor : public FirmwareController::ConfigurationInterceptor {
public:
  LegacyConfigurationInterceptor(unsigned short functionArea, short doorAddress, unsigned short doorDelay,
                                 configuration::DoorGroup::DoorPolarity doorPolarity, short xSpacing,
                                 unsigned short mountingHeight, unsigned short minObjectHeight, short yCountCurtain,
                                 unsigned short thresholdChildAdult);
  ~LegacyConfigurationInterceptor() override;

  // The sensor count is not used.
  void reviewConfiguration(unsigned char sensorIndex, unsigned char sensorCount,
                           configuration::Lumo600Configuration& configuration) override;

private:
  unsigned short functionArea;
  short doorAddress;
  unsigned short doorDelay;
  configuration::DoorGroup::DoorPolarity doorPolarity;
  short xSpacing;
  unsigned short mountingHeight;
  unsigned short minObjectHeight;
  unsigned short thresholdChildAdult;
  short yCountCurtain;
};

} // namespace zent::lumo600
