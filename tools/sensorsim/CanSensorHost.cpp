/*
 * Puts simulated sensors on a CAN bus, with one receive thread doing the work. run() takes a frame
 * from the node, take() sorts it by identifier into the matching recombiners, and a complete
 * message comes back through utpReceptionCallback(), which asks the sensor for its replies.
 * Replies go out at once or wait in a queue that the same loop empties. The mode of a PC frame
 * decides the identifier of the answer: currentMode belongs to the receive thread, lastMode is its
 * locked copy for sendToPc().
 */
#include "tools/sensorsim/CanSensorHost.h"

#include <algorithm>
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

// The thread uses the members, so it has to be joined before they are destroyed.
CanSensorHost::~CanSensorHost() { stop(); }

SimulatedSensor& CanSensorHost::addSensor(uint32_t deviceAddress, std::string serialNumber) {
  // Adding an address again replaces the sensor, which ends the life of references returned for it
  // earlier.
  auto& sensor = sensors[deviceAddress];
  sensor = std::make_unique<SimulatedSensor>(1, std::move(serialNumber));
  for (bool broadcast : {false, true}) {
    // Owner is a private base, so the conversion has to be made here, inside the class;
    // make_unique could not do it.
    recombiners[{deviceAddress, broadcast}] = std::make_unique<Recombiner>(static_cast<Recombiner::Owner&>(*this), static_cast<int>(deviceAddress));
  }
  return *sensor;
}

SimulatedSensor* CanSensorHost::findSensor(uint32_t deviceAddress) {
  auto found = sensors.find(deviceAddress);
  return found == sensors.end() ? nullptr : found->second.get();
}

std::string CanSensorHost::sensorAddress(uint32_t deviceAddress) {
  char text[16];
  // Short addresses are padded with zeros: 0x1a2 becomes "001a2#1".
  std::snprintf(text, sizeof text, "%5.5x#1", deviceAddress);
  return text;
}

void CanSensorHost::start() {
  if (thread.joinable()) return;
  stopping = false;
  thread = std::thread([this] { run(); });
}

void CanSensorHost::stop() {
  if (!thread.joinable()) return;
  // Set before wake(), so that the loop finds the flag when its wait ends.
  stopping = true;
  node.wake();
  thread.join();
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
    // Held just for the copy, not while frames are sent.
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
  // Set before a recombiner gets the frame, since utpReceptionCallback() reads it for the reply.
  currentMode = *mode;
  {
    std::lock_guard<std::mutex> guard(mutex);
    lastMode = *mode;
  }
  if (CanTavoIdentifier::isBroadcast(frame.identifier)) {
    // Every sensor gets the broadcast through its own recombiner and answers for itself.
    for (auto& [key, recombiner] : recombiners) {
      if (key.second) recombiner->processPartialFrame(can);
    }
  } else if (CanTavoIdentifier::recClass(frame.identifier) == CanTavoIdentifier::unicastClass) {
    auto found = recombiners.find({CanTavoIdentifier::devAddr(frame.identifier), false});
    if (found != recombiners.end()) found->second->processPartialFrame(can);
  }
}

void CanSensorHost::utpReceptionCallback(int level, int deviceAddress, Utp20Message* message) {
  // Takes ownership first, so the message is also freed when the sensor is unknown.
  std::unique_ptr<Utp20Message> owned(message);
  SimulatedSensor* sensor = findSensor(static_cast<uint32_t>(deviceAddress));
  if (sensor == nullptr) return;
  // Seen from the sensor: from the PC (252) to its own UTP address.
  Utp20Message request(sensor->getUtpAddress(), 252, message->getType(), message->getVersion(),
                       message->getCommand(), message->getPayloadLen(), message->getPayload());
  request.setLevel(static_cast<uint8_t>(level));
  request.setReceivedViaCan(true);
  // One starting time for all replies: delays of 20 and 50 ms both count from here and do not add
  // up.
  const auto now = std::chrono::steady_clock::now();
  for (Reply& reply : sensor->handle(request, level)) {
    if (!reply.message) continue;
    if (reply.delayMs <= 0) {
      send(static_cast<uint32_t>(deviceAddress), currentMode, *reply.message, reply.level);
    } else {
      // Shared, because a lambda holding a unique_ptr could not be copied. The mode is captured by
      // value, as later frames may change currentMode before the reply is due.
      std::shared_ptr<Utp20Message> later(std::move(reply.message));
      delayed.add(now + std::chrono::milliseconds(reply.delayMs),
                  [this, device = static_cast<uint32_t>(deviceAddress), mode = currentMode, level = reply.level, later] {
                    send(device, mode, *later, level);
                  });
    }
  }
}

void CanSensorHost::run() {
  while (!stopping) {
    if (auto got = node.receive(delayed.msUntilNext(200))) {
      ++received;
      // Such a frame counts as received and as an error, but its content is not used.
      if (got->bitRateError) {
        ++errors;
      } else {
        take(got->frame);
      }
    }
    delayed.sendDue();
  }
}

} // namespace zent::sensorsim
