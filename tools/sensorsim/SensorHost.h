#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// What every transport's host of simulated sensors shares: the sensors it owns, one thread that
// waits on the transport's descriptors, and replies that go out at once or after their delay.
// A transport supplies the descriptors, reads when one is readable, and sends the replies.
class SensorHost {
public:
  SensorHost(const SensorHost&) = delete;
  SensorHost& operator=(const SensorHost&) = delete;
  virtual ~SensorHost();

  // Sensors are added before start; the host owns them.
  SimulatedSensor& addSensor(uint8_t utpAddress, std::string serialNumber);
  SimulatedSensor* findSensor(uint8_t utpAddress);

  void start();
  // A transport's destructor calls stop before its own members go.
  void stop();

  uint64_t framesReceived() const { return received.load(); }
  uint64_t framesRejected() const { return rejected.load(); }

protected:
  // Sends one reply message on a level to the peer that the transport bound into the sender.
  using Sender = std::function<void(const Utp20Message& message, int level)>;

  SensorHost();

  virtual std::vector<int> descriptors() const = 0;
  virtual void onReadable(size_t index) = 0;

  // The UTP frame of a message; the frame's level byte holds level + 1.
  static std::vector<uint8_t> frameOf(const Utp20Message& message, int level);
  // Hands a request to the sensor and sends its replies through send, each after its delay.
  void answer(SimulatedSensor& sensor, const Utp20Message& request, int level, const Sender& send);

  const std::vector<std::unique_ptr<SimulatedSensor>>& allSensors() const { return sensors; }

  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> rejected{0};

private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::function<void()> send;
  };

  void run();
  void wake();

  int wakeFd = -1;
  std::vector<std::unique_ptr<SimulatedSensor>> sensors;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::mutex mutex;  // guards pending
  std::vector<Pending> pending;
};

} // namespace zent::sensorsim
