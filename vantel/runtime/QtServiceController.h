#pragma once

#include <memory>
#include <string>

#include "vantel/runtime/Export.h"
#include "vantel/runtime/ServiceApi.h"

namespace zent::service {

struct QtServiceControllerPrivate;

// Controls one installed service by name through the service manager. Every call opens and
// closes its own handles, so a controller may be kept for as long as its user likes.
class VANTEL_API QtServiceController {
public:
  enum StartupType { StartAutomatic = 0, StartOnDemand = 1 };

  explicit QtServiceController(const std::u16string& name);
  QtServiceController(const QtServiceController&) = delete;
  QtServiceController& operator=(const QtServiceController&) = delete;
  virtual ~QtServiceController();

  std::u16string serviceName() const;
  bool isInstalled() const;
  // Pending and paused states count as running.
  bool isRunning() const;
  std::u16string serviceFilePath() const;
  std::u16string serviceDescription() const;
  StartupType startupType() const;

  // Runs programPath with "-i", account and an empty password element, without waiting for it.
  // A non-empty password reaches the program on its standard input (see the .cpp), never on its
  // command line. True when the program could be started.
  static bool install(const std::u16string& programPath, const std::u16string& account = std::u16string(),
                      const std::u16string& password = std::u16string());
  bool uninstall();
  bool start();
  // At most 99 arguments; a longer list is refused.
  bool start(const StringList& arguments);
  // Asks the service to stop and waits up to about 2 seconds for the stopped state.
  bool stop();
  bool pause();
  bool resume();
  // Sends user control code + 128 to a running service; codes outside 0 to 127 give false.
  bool sendCommand(int code);

private:
  std::unique_ptr<QtServiceControllerPrivate> d_ptr;
};

} // namespace zent::service
