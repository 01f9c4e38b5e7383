#pragma once

#include <string>

#include "vantel/runtime/QtServiceBase.h"
#include "vantel/runtime/QtServiceController.h"

namespace zent::service {

class QtServiceSysPrivate;

// The state of a QtServiceBase and its ways of running: installed by the service manager,
// run under it, or run directly as a program.
class QtServiceBasePrivate {
public:
  QtServiceBasePrivate(QtServiceBase* owner, const std::u16string& name, const StringList& args);
  QtServiceBasePrivate(const QtServiceBasePrivate&) = delete;
  QtServiceBasePrivate& operator=(const QtServiceBasePrivate&) = delete;
  ~QtServiceBasePrivate();

  void startService();
  // The running program's own path.
  std::u16string filePath() const;
  // Creates the service for this program; the password is handed on and kept nowhere.
  bool install(const std::u16string& account, const std::u16string& password);
  // Runs the application directly; -1 when makeApplication made none.
  int run(bool asService, const StringList& args);
  // Runs the service under the service manager, or has the manager start it when this process
  // was not started by it.
  bool start();
  bool sysInit();
  void sysCleanup();
  void sysSetPath();

  QtServiceBase* q_ptr;
  std::u16string serviceDescription;
  QtServiceController::StartupType startupType = QtServiceController::StartOnDemand;
  QtServiceBase::ServiceFlags serviceFlags;
  StringList args;
  QtServiceController controller;
  QtServiceSysPrivate* sysd = nullptr;

  static QtServiceBase* instance;
};

} // namespace zent::service
