/*
 * Carries UTP messages between the simulated sensors of a host and the peers on a raw Ethernet
 * interface. onReadable takes one frame from the port, decodes it into a request, remembers its
 * source as the last peer and passes it to the sensors addressed. Their replies return through
 * sendTo, which sendToLastPeer also uses for messages without a request.
 */
#include "tools/sensorsim/EthernetSensorHost.h"

#include <cstdio>
#include <cstring>

#include "platform/nolf/NolfWire.h"
#include "vantel/drivers/nolf/NolfFrame.h"
#include "vantel/utp/FrameCodec.h"

namespace zent::sensorsim {

using drivers::nolf::NolfFrame;
using platform::nolf::MacAddress;

namespace {
constexpr uint8_t utpBroadcast = 255;
}

EthernetSensorHost::EthernetSensorHost(const std::string& interfaceName)
    : port(interfaceName, platform::nolf::nolfEtherType) {}

// Stops while port and the peer fields still exist; the base destructor runs only after they are
// destroyed.
EthernetSensorHost::~EthernetSensorHost() { stop(); }

std::string EthernetSensorHost::getAddress() const {
  const MacAddress& m = port.mac();
  // Six pairs of hex digits, five colons and the terminating zero make 18.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

std::string EthernetSensorHost::sensorAddress(uint8_t utpAddress) const {
  return getAddress() + "#" + std::to_string(utpAddress);
}

// On the wire: the Nolf header and the UTP frame, as an outgoing record holds them.
void EthernetSensorHost::sendTo(const MacAddress& peer, const Utp20Message& message, int level) {
  const std::vector<uint8_t> frame = frameOf(message, level);
  NolfFrame record;
  uint8_t destination[6];
  std::memcpy(destination, peer.data(), 6);
  const uint8_t* payload = nullptr;
  size_t size = 0;
  // A message that either step refuses is dropped silently, so true from sendToLastPeer means only
  // that a peer was known.
  if (drivers::nolf::fillNolfFrame(record, destination, static_cast<uint16_t>(level), frame.data(),
                                   static_cast<uint16_t>(frame.size())) &&
      platform::nolf::wirePayloadOf(record, payload, size)) {
    port.send(peer, payload, size);
  }
}

bool EthernetSensorHost::sendToLastPeer(const Utp20Message& message, int level, int count) {
  MacAddress peer{};
  {
    // The peer is copied so that the lock is not held while count messages are sent.
    std::lock_guard<std::mutex> guard(peerMutex);
    if (!havePeer) return false;
    peer = lastPeer;
  }
  for (int i = 0; i < count; ++i) sendTo(peer, message, level);
  return true;
}

void EthernetSensorHost::onReadable(size_t) {
  uint8_t payload[platform::nolf::maxWirePayload + 64];
  MacAddress destination, source;
  const ssize_t size = port.receive(destination, source, payload, sizeof payload, true);
  if (size < 0) return;
  // Counted before decoding, so rejected frames are included: ten frames with three bad ones add
  // 10 here and 3 to rejected.
  ++received;
  NolfFrame record;
  platform::nolf::recordFromWire(record, destination, source, payload, static_cast<size_t>(size));
  const uint8_t* frame = nullptr;
  uint16_t frameLength = 0;
  uint8_t rx = 0, tx = 0, type = 0, version = 0, frameLevel = 0;
  int16_t n = 0;
  char body[NolfFrame::maxUtpFrameLength];
  // The decoded body needs at least one byte, the command letter. With n = 5, the request gets
  // body[0] as command and four payload bytes.
  if (!drivers::nolf::locateUtpFrame(record, frame, frameLength) ||
      !decodeFrame(frame, frameLength, &rx, &tx, &type, &version, body, &n, false, &frameLevel) || n < 1) {
    ++rejected;
    return;
  }
  // The level travels in the Nolf header, not in the frame.
  const int level = drivers::nolf::getLe16(record.level);
  Utp20Message request(rx, tx, type, version, static_cast<uint8_t>(body[0]), static_cast<uint16_t>(n - 1), body + 1);
  request.setLevel(static_cast<uint8_t>(level));
  {
    // Reached only by frames that decoded, so a rejected one leaves the last peer as it was. The
    // peer is kept even if no sensor here has the address asked for.
    std::lock_guard<std::mutex> guard(peerMutex);
    havePeer = true;
    lastPeer = source;
  }
  for (const auto& sensor : allSensors()) {
    if (rx != utpBroadcast && rx != sensor->getUtpAddress()) continue;
    // source is captured by value, so the callback does not depend on this call's locals.
    answer(*sensor, request, level,
           [this, source](const Utp20Message& reply, int replyLevel) { sendTo(source, reply, replyLevel); });
  }
}

} // namespace zent::sensorsim
