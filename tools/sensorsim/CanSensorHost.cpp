#include "tools/sensorsim/CanSensorHost.h"

#include <cstdio>
#include <cstring>

#include "vantel/drivers/can/CanTavoIdentifier.h"
#include "vantel/drivers/can/UtpCanSegmenter.h"

namespace zent::sensorsim {

using drivers::can::CanFrame;
using drivers::can::CanTavoIdentifier;
using drivers::can::Recombiner;
using drivers::can::UtpCanSegmenter;
using platform::softing::BusFrame;

CanSensorHost::CanSensorHost(const std::string& busName, uint32_t bitRate) : node(busName, bitRate) {}

CanSensorHost::~CanSensorHost() { stop(); }

SimulatedSensor& CanSensorHost::addSensor(uint32_t deviceAddress, std::string serialNumber) {
  SimulatedSensor& sensor = SensorHost::addSensor(1, std::move(serialNumber));
  byDevice[deviceAddress] = &sensor;
  for (bool broadcast : {false, true}) {
    recombiners[{deviceAddress, broadcast}] = std::make_unique<Recombiner>(static_cast<Recombiner::Owner&>(*this), static_cast<int>(deviceAddress));
  }
  return sensor;
}

SimulatedSensor* CanSensorHost::findSensor(uint32_t deviceAddress) {
  auto found = byDevice.find(deviceAddress);
  return found == byDevice.end() ? nullptr : found->second;
}

std::string CanSensorHost::sensorAddress(uint32_t deviceAddress) {
  char text[16];
  std::snprintf(text, sizeof text, "%5.5x#1", deviceAddress);
  return text;
}

void CanSensorHost::send(uint32_t deviceAddress, bool servicePc, const Utp20Message& message, int level) {
  for (const CanFrame& frame :
       UtpCanSegmenter::split(level, message, CanTavoIdentifier::fromSensor(servicePc, deviceAddress))) {
    BusFrame out;
    out.identifier = frame.identifier;
    out.extended = true;
    out.dataLength = frame.dataLength;
    std::memcpy(out.data, frame.data, sizeof out.data);
    node.send(out);
  }
}

void CanSensorHost::sendToPc(uint32_t deviceAddress, const Utp20Message& message, int level, int count) {
  bool mode;
  {
    std::lock_guard<std::mutex> guard(mutex);
    mode = lastMode;
  }
  for (int i = 0; i < count; ++i) send(deviceAddress, mode, message, level);
}

void CanSensorHost::take(const BusFrame& frame) {
  if (!frame.extended || frame.remote) return;
  const auto mode = CanTavoIdentifier::modeOfPcFrame(frame.identifier);
  if (!mode) return;
  CanFrame can;
  can.extended = true;
  can.identifier = frame.identifier;
  can.dataLength = frame.dataLength;
  std::memcpy(can.data, frame.data, sizeof can.data);
  currentMode = *mode;
  {
    std::lock_guard<std::mutex> guard(mutex);
    lastMode = *mode;
  }
  if (CanTavoIdentifier::isBroadcast(frame.identifier)) {
    for (auto& [key, recombiner] : recombiners) {
      if (key.second) recombiner->processPartialFrame(can);
    }
  } else if (CanTavoIdentifier::recClass(frame.identifier) == CanTavoIdentifier::unicastClass) {
    auto found = recombiners.find({CanTavoIdentifier::devAddr(frame.identifier), false});
    if (found != recombiners.end()) found->second->processPartialFrame(can);
  }
}

void CanSensorHost::utpReceptionCallback(int level, int deviceAddress, Utp20Message* message) {
  std::unique_ptr<Utp20Message> owned(message);
  SimulatedSensor* sensor = findSensor(static_cast<uint32_t>(deviceAddress));
  if (sensor == nullptr) return;
  // Seen from the sensor: from the PC (252) to its own UTP address.
  Utp20Message request(sensor->getUtpAddress(), 252, message->getType(), message->getVersion(),
                       message->getCommand(), message->getPayloadLen(), message->getPayload());
  request.setLevel(static_cast<uint8_t>(level));
  request.setReceivedViaCan(true);
  answer(*sensor, request, level,
         [this, device = static_cast<uint32_t>(deviceAddress), mode = currentMode](const Utp20Message& reply,
                                                                                  int replyLevel) {
           send(device, mode, reply, replyLevel);
         });
}

void CanSensorHost::onReadable(size_t) {
  auto got = node.receive(0);
  if (!got) return;
  ++received;
  if (got->bitRateError) {
    ++errors;
  } else {
    take(got->frame);
  }
}

} // namespace zent::sensorsim
