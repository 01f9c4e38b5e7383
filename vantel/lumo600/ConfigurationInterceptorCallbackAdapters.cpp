/*
 * Passes configuration reviews on to a plain function pointer, together with an opaque pointer
 * stored beside it. Both constructors check the function pointer before storing it, so the review
 * methods call it without a test of their own. One adapter simply forwards; the other first lets
 * its base class work on the configuration and then gives the callback the same object.
 */
#include "vantel/lumo600/ConfigurationInterceptorCallbackAdapters.h"

#include "vantel/runtime/Exception.h"

namespace zent::lumo600 {

namespace {

ConfigurationInterceptorCallback checkedCallback(ConfigurationInterceptorCallback callback) {
  // Called from the member initialisers, so a null pointer ends construction and no adapter
  // without a callback comes to exist.
  if (callback == nullptr) throw exceptions::Exception(0, "Callback must not be NULL");
  return callback;
}

} // namespace

ConfigurationInterceptorCallbackAdapter::ConfigurationInterceptorCallbackAdapter(
    ConfigurationInterceptorCallback callback, void* userData)
    : callback(checkedCallback(callback)), userData(userData) {}

ConfigurationInterceptorCallbackAdapter::~ConfigurationInterceptorCallbackAdapter() = default;

void ConfigurationInterceptorCallbackAdapter::reviewConfiguration(unsigned char sensorIndex,
                                                                  unsigned char sensorCount,
                                                                  configuration::Lumo600Configuration& configuration) {
  // userData is neither read nor freed here; its supplier must keep what it points to alive while
  // reviews can still come.
  callback(userData, sensorIndex, sensorCount, configuration);
}

// The base class is built before callback is checked, so a null callback destroys the finished
// base again as the exception leaves.
LegacyConfigurationInterceptorCallbackAdapter::LegacyConfigurationInterceptorCallbackAdapter(
    unsigned short functionArea, short doorAddress, unsigned short doorDelay,
    configuration::DoorGroup::DoorPolarity doorPolarity, short xSpacing, unsigned short mountingHeight,
    unsigned short minObjectHeight, short yCountCurtain, unsigned short thresholdChildAdult,
    ConfigurationInterceptorCallback callback, void* userData)
    : LegacyConfigurationInterceptor(functionArea, doorAddress, doorDelay, doorPolarity, xSpacing, mountingHeight,
                                     minObjectHeight, yCountCurtain, thresholdChildAdult),
      callback(checkedCallback(callback)), userData(userData) {}

LegacyConfigurationInterceptorCallbackAdapter::~LegacyConfigurationInterceptorCallbackAdapter() = default;

void LegacyConfigurationInterceptorCallbackAdapter::reviewConfiguration(
    unsigned char sensorIndex, unsigned char sensorCount, configuration::Lumo600Configuration& configuration) {
  LegacyConfigurationInterceptor::reviewConfiguration(sensorIndex, sensorCount, configuration);
  callback(userData, sensorIndex, sensorCount, configuration);
}

} // namespace zent::lumo600
