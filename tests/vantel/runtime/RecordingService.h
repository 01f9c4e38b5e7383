#pragma once

// A service object for tests that run the service base inside the test process: it notes each
// call of its service functions, and a test may hook into start and pause to hold them.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vantel/runtime/QtServiceBase.h"

class RecordingService : public zent::service::QtServiceBase {
public:
  explicit RecordingService(const std::u16string& name = u"InProcess") : QtServiceBase({u"program"}, name) {}

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex);
    return noted;
  }
  void clear() {
    std::lock_guard lock(mutex);
    noted.clear();
  }

  std::function<void()> onStart, onPause;

protected:
  void start() override {
    note("start");
    if (onStart) onStart();
  }
  void stop() override { note("stop"); }
  void pause() override {
    note("pause");
    if (onPause) onPause();
  }
  void resume() override { note("resume"); }
  void processCommand(int code) override { note("command " + std::to_string(code)); }
  void makeApplication(const zent::service::StringList&) override {}
  int runApplication() override { return 0; }

private:
  void note(const std::string& call) {
    std::lock_guard lock(mutex);
    noted.push_back(call);
  }

  std::mutex mutex;
  std::vector<std::string> noted;
};
