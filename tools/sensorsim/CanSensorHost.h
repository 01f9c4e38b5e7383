#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/softing/VirtualCanNode.h"
#include "tools/sensorsim/DelayedReplies.h"
#include "tools/sensorsim/SimulatedSensor.h"
#include "vantel/drivers/can/Recombiner.h"

namespace zent::sensorsim {

// Simulated sensors on a virtual CAN bus, speaking UTP over CAN-TAVO frames as a Lumo600 does:
// each sensor has a device address, takes the PC's broadcasts and the unicasts to its address,
// and answers with the sensor-to-PC identifier of the mode (service PC or not) in which the
// request came. The UTP address of every CAN sensor is 1.
class CanSensorHost : private drivers::can::Recombiner::Owner {
public:
  // Joins the bus at once (bit rate in bit/s); throws std::runtime_error when it cannot.
  CanSensorHost(const std::string& busName, uint32_t bitRate);
  CanSensorHost(const CanSensorHost&) = delete;
  CanSensorHost& operator=(const CanSensorHost&) = delete;
  ~CanSensorHost();

  // Sensors are added before start; the host owns them.
  SimulatedSensor& addSensor(uint32_t deviceAddress, std::string serialNumber);
  SimulatedSensor* findSensor(uint32_t deviceAddress);

  void start();
  void stop();

  // The sensor address as the CAN driver writes it: five hexadecimal digits, "#1".
  static std::string sensorAddress(uint32_t deviceAddress);

  // Sends a message from a sensor to the PC count times, in the mode of the last request
  // (service PC when none came yet).
  void sendToPc(uint32_t deviceAddress, const Utp20Message& message, int level, int count = 1);

  uint64_t framesReceived() const { return received.load(); }
  uint64_t errorsSeen() const { return errors.load(); }

private:
  void run();
  void take(const platform::softing::BusFrame& frame);
  void send(uint32_t deviceAddress, bool servicePc, const Utp20Message& message, int level);
  void recombinerStatus(const drivers::can::CanFrame&, drivers::can::UtpCanTavoRecombinerStatus) override {}
  void utpReceptionCallback(int level, int deviceAddress, Utp20Message* message) override;

  platform::softing::VirtualCanNode node;
  std::map<uint32_t, std::unique_ptr<SimulatedSensor>> sensors;
  // Per sensor, one for its unicasts and one for the broadcasts, which may interleave.
  std::map<std::pair<uint32_t, bool>, std::unique_ptr<drivers::can::Recombiner>> recombiners;
  bool currentMode = true;  // of the frame being taken; the receive thread's own
  std::thread thread;
  std::atomic<bool> stopping{false};
  DelayedReplies delayed;
  std::mutex mutex;  // guards lastMode
  bool lastMode = true;
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> errors{0};
};

} // namespace zent::sensorsim
