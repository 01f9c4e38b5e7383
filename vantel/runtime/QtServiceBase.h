#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vantel/runtime/Export.h"
#include "vantel/runtime/QFlags.h"
#include "vantel/runtime/QtServiceController.h"
#include "vantel/runtime/ServiceApi.h"

namespace zent::service {

class QtServiceBasePrivate;

// Base of a program that runs as a service. The program derives from it, constructs it with its
// command line and the service name and calls exec, which installs, uninstalls, controls or
// starts the service as the command line says. One service object exists per process.
class VANTEL_API QtServiceBase {
public:
  enum MessageType { Success = 0, Error, Warning, Information };
  enum ServiceFlag { Default = 0, FlagPauseResume = 1, FlagNoStop = 2, FlagStopAtShutdown = 4 };
  using ServiceFlags = QFlags<ServiceFlag>;

  // args: the command line, element 0 being the program. A name is cut to 255 characters and
  // ends, for the service manager, before its first backslash.
  QtServiceBase(const StringList& args, const std::u16string& name);
  QtServiceBase(const QtServiceBase&) = delete;
  QtServiceBase& operator=(const QtServiceBase&) = delete;
  virtual ~QtServiceBase();

  // 0; -1 when installing or uninstalling failed, -4 when the service could not start; the
  // application's result for "-e".
  int exec();

  static QtServiceBase* instance();

  std::u16string serviceName() const;
  std::u16string serviceDescription() const;
  void setServiceDescription(const std::u16string& description);
  QtServiceController::StartupType startupType() const;
  void setStartupType(QtServiceController::StartupType type);
  ServiceFlags serviceFlags() const;
  // New flags change the controls that a running service accepts.
  void setServiceFlags(ServiceFlags flags);

  void logMessage(const std::u16string& message, MessageType type = Success, int id = 0, uint32_t category = 0);

protected:
  virtual void start() = 0;
  virtual void stop() {}
  virtual void pause() {}
  virtual void resume() {}
  // A user command 0 to 127 sent with the controller's sendCommand.
  virtual void processCommand(int code) {}
  // Must make the application object and set CoreZentApplication::inst.
  virtual void makeApplication(const StringList& args) = 0;
  // Runs the application and returns its exit code.
  virtual int runApplication() = 0;

private:
  friend class QtServiceBasePrivate;
  friend class QtServiceSysPrivate;

  std::unique_ptr<QtServiceBasePrivate> d_ptr;
};

} // namespace zent::service
