#include "tools/sensorsim/SimulatedSensor.h"

#include <utility>

#include "vantel/utp/UtpConfigMessages.h"

namespace zent::sensorsim {

SimulatedSensor::SimulatedSensor(uint8_t utpAddress, std::string serialNumber)
    : utpAddress(utpAddress), serialNumber(std::move(serialNumber)) {
  // Discovery: a broadcast request is answered on the stack level with 'c' 0x10 'B'.
  setHandler('c', 0x10, 'b', [](SimulatedSensor& sensor, const Utp20Message& request, int) {
    std::vector<Reply> replies;
    replies.push_back(Reply{0, 0, sensor.makeReply(request, 'c', 0x10, 'B', nullptr, 0)});
    return replies;
  });
  // Ping: the payload comes back unchanged on the level it came in on.
  setHandler('p', 0x10, 'p', [](SimulatedSensor& sensor, const Utp20Message& request, int level) {
    std::vector<Reply> replies;
    replies.push_back(
        Reply{level, 0, sensor.makeReply(request, 'p', 0x10, 'P', request.getPayload(), request.getPayloadLen())});
    return replies;
  });
  // Configuration read of "sensorserial" (component group 0x0100, parameter 0x0002): the serial
  // number as text, on the level the request came in on. Other parameters get no answer.
  setHandler('K', 0x10, 'g', [](SimulatedSensor& sensor, const Utp20Message& request, int level) {
    constexpr uint16_t componentGroup = 0x0100;
    constexpr uint16_t serialParameter = 0x0002;
    std::vector<Reply> replies;
    const utp::UtpGetConfigFromRamRequestMessage read(&request);
    uint16_t group = 0, parameter = 0;
    if (!read.getGroupId(group) || !read.getParamId(parameter) || group != componentGroup ||
        parameter != serialParameter) {
      return replies;
    }
    const std::string& serial = sensor.getSerialNumber();
    auto reply = std::make_unique<utp::UtpGetConfigFromRamResponseMessage>(
        request.getSender(), sensor.getUtpAddress(), group, parameter, static_cast<uint16_t>(serial.size()),
        reinterpret_cast<const uint8_t*>(serial.data()));
    replies.push_back(Reply{level, 0, std::move(reply)});
    return replies;
  });
}

void SimulatedSensor::setHandler(uint8_t type, uint8_t version, uint8_t command, Handler handler) {
  std::lock_guard<std::mutex> guard(mutex);
  handlers[key(type, version, command)] = std::move(handler);
}

void SimulatedSensor::removeHandler(uint8_t type, uint8_t version, uint8_t command) {
  std::lock_guard<std::mutex> guard(mutex);
  handlers.erase(key(type, version, command));
}

SimulatedSensor::Handler SimulatedSensor::getHandler(uint8_t type, uint8_t version, uint8_t command) const {
  std::lock_guard<std::mutex> guard(mutex);
  auto found = handlers.find(key(type, version, command));
  return found != handlers.end() ? found->second : Handler{};
}

void SimulatedSensor::setFault(uint8_t type, uint8_t version, uint8_t command, Fault fault) {
  std::lock_guard<std::mutex> guard(mutex);
  attempts.erase(key(type, version, command));
  if (fault.kind == Fault::Kind::None) {
    faults.erase(key(type, version, command));
  } else {
    faults[key(type, version, command)] = fault;
  }
}

void SimulatedSensor::setFault(Fault fault) {
  std::lock_guard<std::mutex> guard(mutex);
  attempts.clear();
  if (fault.kind == Fault::Kind::None) {
    globalFault.reset();
  } else {
    globalFault = fault;
  }
}

std::vector<Reply> SimulatedSensor::handle(const Utp20Message& request, int level) {
  Handler handler;
  std::optional<Fault> fault;
  int attempt = 0;
  const uint32_t k = key(request.getType(), request.getVersion(), request.getCommand());
  {
    std::lock_guard<std::mutex> guard(mutex);
    seen.push_back(Seen{k, level, std::chrono::steady_clock::now()});
    attempt = ++attempts[k];
    auto found = handlers.find(k);
    if (found == handlers.end()) return {};
    handler = found->second;
    auto specific = faults.find(k);
    if (specific != faults.end()) {
      fault = specific->second;
    } else {
      fault = globalFault;
    }
  }
  if (fault && fault->kind == Fault::Kind::NoReply) return {};
  if (fault && fault->kind == Fault::Kind::AnswerOnlyAttempt && attempt != fault->number) return {};
  std::vector<Reply> replies = handler(*this, request, level);
  if (!fault) return replies;
  if (fault->kind == Fault::Kind::DropPart && fault->number >= 1 && static_cast<size_t>(fault->number) <= replies.size()) {
    replies.erase(replies.begin() + (fault->number - 1));
  }
  for (Reply& reply : replies) {
    if (fault->kind == Fault::Kind::Late) reply.delayMs += fault->delayMs;
    if (fault->kind == Fault::Kind::WrongSender && reply.message) {
      const Utp20Message& m = *reply.message;
      auto changed = std::make_unique<Utp20Message>(m.getReceiver(), fault->sender, m.getType(), m.getVersion(),
                                                    m.getCommand(), m.getPayloadLen(), m.getPayload());
      reply.message = std::move(changed);
    }
  }
  return replies;
}

std::unique_ptr<Utp20Message> SimulatedSensor::makeReply(const Utp20Message& request, uint8_t type, uint8_t version,
                                                         uint8_t command, const void* payload,
                                                         uint16_t length) const {
  return std::make_unique<Utp20Message>(request.getSender(), utpAddress, type, version, command, length,
                                        static_cast<const char*>(payload));
}

std::vector<SimulatedSensor::Seen> SimulatedSensor::seenRequests() const {
  std::lock_guard<std::mutex> guard(mutex);
  return seen;
}

} // namespace zent::sensorsim
