#pragma once

// What the updater tests share: clocks that stand still unless a sleep moves them, a sleeper
// that records every wait (and may really wait a fraction of it), recorders of the updater's
// plain-function callbacks, and drivers registered as the shepherd needs them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/platform/softing/PrivateBus.h"
#include "tests/vantel/drivers/udp/UdpTestSupport.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/can/CanDriver.h"
#include "vantel/lumo600/FirmwareUpdateTypes.h"
#include "vantel/firmware/FirmwareSleep.h"
#include "vantel/lumo600/SensorUpdater.h"

namespace zent::testing {

// 2026-12-17 00:00:00 UTC, in milliseconds.
inline constexpr int64_t fakeEpochMs = 1797465600000;

// Fixed clocks that only the recording sleeper moves; and the waits it was asked for.
class TestTime {
public:
  // Real waits are the asked ones divided by this; 0 waits not at all.
  explicit TestTime(int divisor = 0) : divisor(divisor) {
    lumo600::SensorUpdater::setClockSources([this] { return elapsedMs.load() * 1000000; },
                                            [this] { return (fakeEpochMs + elapsedMs.load()) * 1000; });
    firmware::setSleeper([this](int ms) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        sleeps.push_back(ms);
      }
      elapsedMs += ms;
      if (this->divisor > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms / this->divisor));
    });
  }
  TestTime(const TestTime&) = delete;
  TestTime& operator=(const TestTime&) = delete;
  ~TestTime() {
    firmware::setSleeper(nullptr);
    lumo600::SensorUpdater::setClockSources(nullptr, nullptr);
  }

  std::vector<int> waits() {
    std::lock_guard<std::mutex> guard(mutex);
    return sleeps;
  }
  int64_t totalWaitMs() {
    int64_t total = 0;
    for (int ms : waits()) total += ms;
    return total;
  }

private:
  const int divisor;
  std::atomic<int64_t> elapsedMs{0};
  std::mutex mutex;
  std::vector<int> sleeps;
};

// The updater's callbacks are plain functions: they report into one recorder per process.
struct CallbackRecord {
  std::mutex mutex;
  std::string statusText;
  std::vector<std::pair<lumo600::DOWNLOADING_UPDATE_STATE, float>> progress;

  static CallbackRecord& instance() {
    static CallbackRecord record;
    return record;
  }
  static void status(const std::string& text) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().statusText += text;
  }
  static void progressOf(lumo600::DOWNLOADING_UPDATE_STATE state, float value) {
    std::lock_guard<std::mutex> guard(instance().mutex);
    instance().progress.emplace_back(state, value);
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex);
    statusText.clear();
    progress.clear();
  }
};

// A started UDP driver that reaches the given loopback hosts, registered as "udp", and a CAN
// driver on a bus of the test's own, registered as "can" without a start: the shepherd of a
// restart asks for both.
class RegisteredDrivers {
public:
  explicit RegisteredDrivers(const std::string& hosts) : udp(hosts) {
    registry.registerDriver(udp, true);
    registry.registerDriver(can, false);
  }
  RegisteredDrivers(const RegisteredDrivers&) = delete;
  RegisteredDrivers& operator=(const RegisteredDrivers&) = delete;
  ~RegisteredDrivers() {
    for (auto* driver : registry.getKnownDrivers()) registry.unregisterDriver(*driver, true);
  }

  PrivateBus bus;
  TestUdpDriver udp;
  drivers::can::CanDriver can;
  drivers::DriverManager& registry = *drivers::DriverManager::getInstance();
};

} // namespace zent::testing
