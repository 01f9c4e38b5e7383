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

  // Sensors are added before start; the host owns them. A host that finds its sensors by
  // another address (a CAN device address) keeps its own index beside this list.
  SimulatedSensor& addSensor(uint8_t utpAddress, std::string serialNumber);
  SimulatedSensor* findSensor(uint8_t utpAddress);

  void start();
  // A transport's destructor calls stop before its own members go.
  void stop();

  // Makes message i for i = 0 to count - 1 and sends it from the host's thread to the
  // transport's peer for unsolicited messages: the first after firstDelayMs, then one every
  // intervalMs. For spontaneous messages (counts, door changes) while requests are answered.
  using MessageMaker = std::function<std::unique_ptr<Utp20Message>(int index)>;
  void scheduleSpontaneous(MessageMaker make, int level, int firstDelayMs, int intervalMs, int count);
  // How many scheduled messages have gone out.
  uint64_t spontaneousSent() const { return spontaneous.load(); }

  uint64_t framesReceived() const { return received.load(); }
  uint64_t framesRejected() const { return rejected.load(); }

protected:
  // Sends one reply message on a level to the peer that the transport bound into the sender.
  using Sender = std::function<void(const Utp20Message& message, int level)>;

  SensorHost();

  virtual std::vector<int> descriptors() const = 0;
  virtual void onReadable(size_t index) = 0;
  // Sends a message that answers no request; false when the transport knows no peer yet.
  virtual bool sendUnsolicited(const Utp20Message& message, int level);

  // The UTP frame of a message; the frame's level byte holds level + 1.
  static std::vector<uint8_t> frameOf(const Utp20Message& message, int level);
  // Hands a request to the sensor and sends its replies through send, each after its delay.
  void answer(SimulatedSensor& sensor, const Utp20Message& request, int level, const Sender& send);

  const std::vector<std::unique_ptr<SimulatedSensor>>& allSensors() const { return sensors; }

  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> rejected{0};

private:
  void scheduleNext(std::shared_ptr<MessageMaker> make, int level, std::chrono::steady_clock::time_point due,
                    int intervalMs, int index, int count);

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
  std::atomic<uint64_t> spontaneous{0};
};

} // namespace zent::sensorsim
