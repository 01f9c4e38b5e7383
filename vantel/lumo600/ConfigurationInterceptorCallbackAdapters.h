#pragma once

// Interceptors that hand each sensor's configuration of a group configuration to a C function
// of the program, with the program's user data. The callback runs on the thread that
// configures the group; what it changes is written to the sensor.

#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/LegacyConfigurationInterceptor.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

using ConfigurationInterceptorCallback = void (*)(void* userData, unsigned char sensorIndex,
                                                  unsigned char sensorCount,
                                                  configuration::Lumo600Configuration& configuration);

class VANTEL_API ConfigurationInterceptorCallbackAdapter : public FirmwareController::ConfigurationInterceptor {
public:
  // A null callback throws code 0.
  ConfigurationInterceptorCallbackAdapter(ConfigurationInterceptorCallback callback, void* userData);
  ~ConfigurationInterceptorCallbackAdapter() override;

  void reviewConfiguration(unsigned char sensorIndex, unsigned char sensorCount,
                           configuration::Lumo600Configuration& configuration) override;

private:
  ConfigurationInterceptorCallback callback;
  void* userData;
};

// The legacy rewrite first, so that the callback sees it and may change it further.
class VANTEL_API LegacyConfigurationInterceptorCallbackAdapter : public LegacyConfigurationInterceptor {
public:
  // A null callback throws code 0.
  LegacyConfigurationInterceptorCallbackAdapter(unsigned short functionArea, short doorAddress,
                                                unsigned short doorDelay,
                                                configuration::DoorGroup::DoorPolarity doorPolarity, short xSpacing,
                                                unsigned short mountingHeight, unsigned short minObjectHeight,
                                                short yCountCurtain, unsigned short thresholdChildAdult,
                                                ConfigurationInterceptorCallback callback, void* userData);
  ~LegacyConfigurationInterceptorCallbackAdapter() override;

  void reviewConfiguration(unsigned char sensorIndex, unsigned char sensorCount,
                           configuration::Lumo600Configuration& configuration) override;

private:
  ConfigurationInterceptorCallback callback;
  void* userData;
};

} // namespace zent::lumo600
