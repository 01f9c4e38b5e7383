/*
 * Answers requests from a table of handlers and spoils the replies according to the fault that is
 * set. A request passes through handle: the watcher sees it first, then it is recorded and
 * counted, the fault for its codes or else the global one is picked, the handler builds the
 * replies, and the fault changes them. Messages the sensor sends unasked do not go through handle;
 * their sender asks fateOf for the number of copies and the delay, and pictureOf for the picture
 * number. One mutex guards the tables, counters and restart state. It is not recursive, so
 * watchers and handlers are called with it released and may call back into the sensor.
 */
#include "tools/sensorsim/SimulatedSensor.h"

#include <algorithm>
#include <utility>

#include "vantel/utp/UtpConfigMessages.h"

namespace zent::sensorsim {

// The default handlers are entered like any others, so setHandler can replace them and
// removeHandler can take them out. They use the sensor passed to them and capture nothing.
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
    // The group and parameter are compared only after both could be read; an unreadable request
    // ends the same way as one for another parameter, with no reply.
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

// Returns a copy, so a wrapping handler can keep calling the old one after setHandler has replaced
// the table entry.
SimulatedSensor::Handler SimulatedSensor::getHandler(uint8_t type, uint8_t version, uint8_t command) const {
  std::lock_guard<std::mutex> guard(mutex);
  auto found = handlers.find(key(type, version, command));
  return found != handlers.end() ? found->second : Handler{};
}

void SimulatedSensor::setWatcher(uint8_t type, uint8_t version, uint8_t command, Watcher watcher) {
  std::lock_guard<std::mutex> guard(mutex);
  watchers[key(type, version, command)] = std::move(watcher);
}

void SimulatedSensor::setFault(uint8_t type, uint8_t version, uint8_t command, Fault fault) {
  std::lock_guard<std::mutex> guard(mutex);
  // Both counters start again with every call, also when the same fault is set once more, so that
  // "the n-th since the fault was set" counts from 1.
  attempts.erase(key(type, version, command));
  spontaneousMade.erase(key(type, version, command));
  if (fault.kind == Fault::Kind::None) {
    faults.erase(key(type, version, command));
  } else {
    faults[key(type, version, command)] = fault;
  }
}

void SimulatedSensor::setFault(Fault fault) {
  std::lock_guard<std::mutex> guard(mutex);
  // Starts the silence now, with a negative delay taken as 0. The new picture base cannot be fixed
  // here, as the clock's picture at the end of the silence is not known yet; restartPending leaves
  // that to pictureOf.
  if (fault.kind == Fault::Kind::Restart) {
    // An event, not a lasting fault: the others stay as they are.
    silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(fault.delayMs, 0));
    restartPending = true;
    return;
  }
  // Clears the counts of all kinds, so faults set for single kinds stay in force but count from 1
  // again.
  attempts.clear();
  spontaneousMade.clear();
  if (fault.kind == Fault::Kind::None) {
    globalFault.reset();
  } else {
    globalFault = fault;
  }
}

void SimulatedSensor::clearFaults() {
  std::lock_guard<std::mutex> guard(mutex);
  attempts.clear();
  spontaneousMade.clear();
  faults.clear();
  globalFault.reset();
}

// Each call counts as one message made, so it must be called exactly once per spontaneous message;
// a second call would shift which one Lose hits.
SimulatedSensor::Fate SimulatedSensor::fateOf(const Utp20Message& message) {
  std::lock_guard<std::mutex> guard(mutex);
  // A message that falls into the restart silence is lost and is not counted.
  if (silent()) return Fate{0, 0};
  const uint32_t k = key(message.getType(), message.getVersion(), message.getCommand());
  const int made = ++spontaneousMade[k];
  const auto specific = faults.find(k);
  // A fault for the message's own codes hides the global one; the two are never combined.
  const Fault* fault = specific != faults.end() ? &specific->second : globalFault ? &*globalFault : nullptr;
  if (fault == nullptr) return Fate{};
  switch (fault->kind) {
  case Fault::Kind::Repeat: return Fate{1 + std::max(fault->number, 0), 0};
  case Fault::Kind::Late: return Fate{1, std::max(fault->delayMs, 0)};
  // The echo comes at least 1 ms later, since an echoMs of 0 means that there is none.
  case Fault::Kind::Echo: return Fate{1, 0, std::max(fault->delayMs, 1)};
  case Fault::Kind::Lose:
    // With number 3 and count 2, messages 3 and 4 get 0 copies while 1, 2 and 5 onwards get one.
    // Comparing the difference with count avoids the sum number + count, which could overflow.
    return Fate{fault->number == 0 || (made >= fault->number && made - fault->number < std::max(fault->count, 1)) ? 0 : 1, 0};
  default: return Fate{};
  }
}

uint32_t SimulatedSensor::pictureOf(uint32_t clockPicture) const {
  std::lock_guard<std::mutex> guard(mutex);
  // The first call after the silence sets the base to one less than the clock's picture: at clock
  // picture 500 the base becomes 499, so this message gets 1 and the one at 501 gets 2. A picture
  // from before the base is numbered 1. The restart fields are mutable because this const method
  // settles them.
  if (restartPending && !silent()) {
    restartPending = false;
    pictureBase = clockPicture > 0 ? clockPicture - 1 : 0;
  }
  return clockPicture >= pictureBase ? clockPicture - pictureBase : 1;
}

std::vector<Reply> SimulatedSensor::handle(const Utp20Message& request, int level) {
  Handler handler;
  std::optional<Fault> fault;
  int attempt = 0;
  const uint32_t k = key(request.getType(), request.getVersion(), request.getCommand());
  Watcher watcher;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (const auto found = watchers.find(k); found != watchers.end()) watcher = found->second;
  }
  // The watcher runs on a copy and before the silence is checked, so it also sees requests that
  // are neither recorded nor counted below.
  if (watcher) watcher(*this, request);
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (silent()) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(request.getPayload());
    seen.push_back(Seen{k, level, std::chrono::steady_clock::now(),
                        std::vector<uint8_t>(bytes, bytes + request.getPayloadLen())});
    // Requests without a handler are counted too. Fault and handler are copied out under the same
    // lock, so a change made by another thread, or by the handler itself, takes effect from the
    // next request on.
    attempt = ++attempts[k];
    auto specific = faults.find(k);
    if (specific != faults.end()) {
      fault = specific->second;
    } else {
      fault = globalFault;
    }
    auto found = handlers.find(k);
    if (found != handlers.end()) handler = found->second;
  }
  // Comes before the handler check so that a request without a handler can be given a reply, and
  // before the handler call so that a replaced request does not change any state.
  if (fault && fault->kind == Fault::Kind::Replace) {
    std::vector<Reply> replies;
    replies.push_back(Reply{level, 0,
                            makeReply(request, fault->type, fault->version, fault->command, fault->payload.data(),
                                      static_cast<uint16_t>(fault->payload.size()))});
    return replies;
  }
  if (!handler) return {};
  // Here and for AnswerOnlyAttempt the handler is not called at all, so an unanswered set request
  // changes nothing. With number 2 the first request and those from the third on stay unanswered.
  if (fault && fault->kind == Fault::Kind::NoReply) return {};
  if (fault && fault->kind == Fault::Kind::AnswerOnlyAttempt && attempt != fault->number) return {};
  std::vector<Reply> replies = handler(*this, request, level);
  if (!fault) return replies;
  // Part numbers start at 1: number 2 of three replies removes index 1. A number outside the list
  // removes nothing.
  if (fault->kind == Fault::Kind::DropPart && fault->number >= 1 && static_cast<size_t>(fault->number) <= replies.size()) {
    replies.erase(replies.begin() + (fault->number - 1));
  }
  for (Reply& reply : replies) {
    if (fault->kind == Fault::Kind::Late) reply.delayMs += fault->delayMs;
    if (fault->kind == Fault::Kind::WrongLevel) reply.level = fault->number;
    // Delay and level are already applied at this point, so they also hold for a reply without a
    // message.
    if (!reply.message) continue;
    const Utp20Message& m = *reply.message;
    uint8_t sender = m.getSender();
    const auto* bytes = reinterpret_cast<const uint8_t*>(m.getPayload());
    std::vector<uint8_t> payload(bytes, bytes + m.getPayloadLen());
    const auto size = static_cast<int>(payload.size());
    if (fault->kind == Fault::Kind::WrongSender) {
      sender = fault->sender;
    } else if (fault->kind == Fault::Kind::Cut) {
      // A payload of 10 bytes with number -3 keeps 7; with -12 the result is -2 and is raised to
      // 0, which empties the payload. A length that is not shorter than the payload leaves the
      // message alone.
      const int kept = fault->number >= 0 ? fault->number : size + fault->number;
      if (kept >= size) continue;
      payload.resize(static_cast<size_t>(std::max(kept, 0)));
    } else if (fault->kind == Fault::Kind::Garble) {
      // With 10 bytes, number -1 gives index 9. An index outside the payload, as with any number
      // on an empty one, changes nothing.
      const int at = fault->number >= 0 ? fault->number : size + fault->number;
      if (at < 0 || at >= size) continue;
      payload[static_cast<size_t>(at)] ^= 0xFF;
    } else {
      continue;
    }
    // The message is built anew with the changed payload or sender and its other codes kept. The
    // reference m stays valid meanwhile, because the old message is freed only once the new one is
    // complete.
    reply.message = std::make_unique<Utp20Message>(m.getReceiver(), sender, m.getType(), m.getVersion(), m.getCommand(),
                                                   static_cast<uint16_t>(payload.size()),
                                                   reinterpret_cast<const char*>(payload.data()));
  }
  return replies;
}

std::unique_ptr<Utp20Message> SimulatedSensor::makeReply(const Utp20Message& request, uint8_t type, uint8_t version,
                                                         uint8_t command, const void* payload,
                                                         uint16_t length) const {
  return std::make_unique<Utp20Message>(request.getSender(), utpAddress, type, version, command, length,
                                        static_cast<const char*>(payload));
}

std::vector<uint32_t> SimulatedSensor::handledRequests() const {
  std::lock_guard<std::mutex> guard(mutex);
  std::vector<uint32_t> codes;
  for (const auto& [code, handler] : handlers) codes.push_back(code);
  return codes;
}

std::vector<SimulatedSensor::Seen> SimulatedSensor::seenRequests() const {
  std::lock_guard<std::mutex> guard(mutex);
  return seen;
}

} // namespace zent::sensorsim
