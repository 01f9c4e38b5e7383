/*
 * Relays Ethernet frames between two local pipes and one port, all from a single poll loop in run.
 * A message on the outbound pipe is tried first as a frame to send and then as an adapter request,
 * whose answer goes out on the inbound pipe. Frames from the port are wrapped as messages for that
 * same pipe, so toInbound is the one place where messages to its client are sent or dropped.
 */
#include "platform/nolf/NolfHelper.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>

#include "platform/nolf/NolfWire.h"
#include "vantel/drivers/nolf/NolfPipeMessage.h"

namespace zent::platform::nolf {

namespace msg = drivers::nolf::pipemessage;
using drivers::nolf::getLe16;
using drivers::nolf::getLe32;
using drivers::nolf::NolfFrame;
using drivers::nolf::putLe16;
using drivers::nolf::putLe32;

NolfHelper::NolfHelper(EthernetPort& port)
    : port(port),
      outboundServer(msg::outboundPipeName),
      inboundServer(msg::inboundPipeName) {}

bool NolfHelper::frameToSend(const uint8_t* message, size_t size, Outgoing& frame) {
  if (size < static_cast<size_t>(msg::recordMessageSize) || getLe32(message) != msg::outboundFrame) return false;
  NolfFrame record;
  // The copy gives the record proper alignment, which the raw message bytes need not have.
  std::memcpy(&record, message + msg::recordOffset, sizeof record);
  size_t payloadSize = 0;
  const uint8_t* payload = nullptr;
  if (!wirePayloadOf(record, payload, payloadSize)) return false;
  std::memcpy(frame.destination.data(), record.destinationMac, 6);
  // wirePayloadOf points into the local copy, so its offset is carried over to the message; the
  // result stays valid as long as the caller's buffer.
  frame.payload = message + msg::recordOffset + (payload - reinterpret_cast<const uint8_t*>(&record));
  frame.size = payloadSize;
  return true;
}

std::vector<uint8_t> NolfHelper::inboundMessage(const MacAddress& destination, const MacAddress& source,
                                                const uint8_t* payload, size_t size) {
  std::vector<uint8_t> message(msg::recordMessageSize, 0);
  putLe32(message.data(), msg::inboundFrame);
  NolfFrame record;
  recordFromWire(record, destination, source, payload, size);
  std::memcpy(message.data() + msg::recordOffset, &record, sizeof record);
  return message;
}

std::vector<uint8_t> NolfHelper::answerTo(const uint8_t* message, size_t size, const EthernetPort& port) {
  if (size < static_cast<size_t>(msg::kindSize)) return {};
  std::vector<uint8_t> answer(msg::kindSize, 0);
  const std::string& name = port.interfaceName();
  switch (getLe32(message)) {
  case msg::adapterListRequest:
    putLe32(answer.data(), msg::adapterList);
    // The name goes out as 16-bit units, low byte first, with a zero unit at the end: "eth0"
    // becomes 65 00 74 00 68 00 30 00 00 00.
    for (unsigned char c : name) answer.insert(answer.end(), {c, 0});
    answer.insert(answer.end(), {0, 0});
    return answer;
  case msg::adapterSelection: {
    // Only the port's own interface can be selected.
    std::u16string asked;
    // Stops at a zero unit or at the end of the message; testing at + 1 keeps an odd last byte
    // from being read as half a unit.
    for (size_t at = msg::kindSize; at + 1 < size && getLe16(message + at) != 0; at += 2) {
      asked.push_back(static_cast<char16_t>(getLe16(message + at)));
    }
    const bool same = asked == std::u16string(name.begin(), name.end());
    putLe32(answer.data(), msg::adapterSelected);
    answer.resize(msg::kindSize + 4, 0);
    putLe32(answer.data() + msg::kindSize, same ? 1 : 0);
    return answer;
  }
  case msg::adapterMacRequest:
    putLe32(answer.data(), msg::adapterMac);
    answer.insert(answer.end(), port.mac().begin(), port.mac().end());
    return answer;
  default:
    return {};
  }
}

void NolfHelper::toInbound(const std::vector<uint8_t>& message) {
  // A reader that does not keep up loses messages; the helper never blocks on it.
  if (!inboundClient.isOpen() || !inboundClient.send(message.data(), message.size(), true)) ++count.messagesDropped;
}

void NolfHelper::serveOutbound() {
  uint8_t message[msg::readSize];
  const ssize_t size = outboundClient.receive(message, sizeof message);
  // Zero and negative results both end this client's session.
  if (size <= 0) {
    outboundClient.close();
    outboundServer.release();
    return;
  }
  Outgoing frame;
  if (frameToSend(message, static_cast<size_t>(size), frame)) {
    if (port.send(frame.destination, frame.payload, frame.size)) {
      ++count.framesSent;
    } else {
      ++count.messagesDropped;
    }
    return;
  }
  // A frame message with a bad length also arrives here, gets an empty answer and is counted as
  // dropped.
  const auto answer = answerTo(message, static_cast<size_t>(size), port);
  if (answer.empty()) {
    ++count.messagesDropped;
  } else {
    toInbound(answer);
  }
}

void NolfHelper::serveEthernet() {
  uint8_t payload[maxWirePayload + 64];
  MacAddress destination, source;
  // Must not wait: poll can wake for a frame that receive then skips, and blocking here would
  // stall both pipes.
  const ssize_t size = port.receive(destination, source, payload, sizeof payload, true);
  if (size < 0) return;
  // Counted before delivery, so a frame that the client misses adds to both counters.
  ++count.framesReceived;
  toInbound(inboundMessage(destination, source, payload, static_cast<size_t>(size)));
}

void NolfHelper::run(int stopDescriptor) {
  for (;;) {
    pollfd fds[6] = {
        {stopDescriptor, POLLIN, 0},
        {port.descriptor(), POLLIN, 0},
        {outboundServer.listenDescriptor(), POLLIN, 0},
        {inboundServer.listenDescriptor(), POLLIN, 0},
        {outboundClient.descriptor(), POLLIN, 0},
        {inboundClient.descriptor(), POLLIN, 0},
    };
    if (poll(fds, 6, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) serveEthernet();
    if (fds[2].revents & POLLIN) outboundServer.accept(outboundClient);
    if (fds[3].revents & POLLIN) inboundServer.accept(inboundClient);
    // Any event counts, not just POLLIN, since a hang-up may be reported alone and receive must
    // then see it.
    if (fds[4].revents) serveOutbound();
    if (fds[5].revents) {
      // The reader sends nothing; readiness means it has gone.
      uint8_t ignored[16];
      if (inboundClient.receive(ignored, sizeof ignored) <= 0) {
        inboundClient.close();
        inboundServer.release();
      }
    }
  }
}

} // namespace zent::platform::nolf
