#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vantel/utp/Utp20Message.h"

namespace zent::sensorsim {

// A reply that a simulated sensor sends: the message, the level it travels on, and how long
// the sensor waits before sending it.
struct Reply {
  int level = 2;
  int delayMs = 0;
  std::unique_ptr<Utp20Message> message;
};

// What a sensor does wrong on purpose, for one request kind or for all.
struct Fault {
  enum class Kind { None, NoReply, Late, WrongSender, AnswerOnlyAttempt, DropPart, Cut, Garble, WrongLevel, Replace, Repeat,
                    Lose, Restart, Echo };
  Kind kind = Kind::None;
  int delayMs = 0;       // Late: added to every reply's delay, and every spontaneous message of the codes goes
                         // out this much later than it was made, with the picture and stamp it was made with;
                         // Restart (of all only): for this long from now the sensor answers nothing and
                         // sends nothing, then its picture numbers start over from 1; Echo: every
                         // spontaneous message of the codes goes out at once and once more this much later
  uint8_t sender = 0;    // WrongSender: written as the replies' sender
  int number = 0;        // AnswerOnlyAttempt: the k-th request (from 1) since the fault was set
                         // is answered, the others are not; DropPart: reply part n (from 1) is left out;
                         // Cut: every reply's payload is cut to n bytes, or loses its last -n bytes when
                         // n is negative; Garble: the payload byte at n (from the end when negative, -1
                         // the last) is inverted; WrongLevel: every reply goes out on level n;
                         // Repeat: every spontaneous message of the codes goes out n times more;
                         // Lose: the n-th spontaneous message of the codes (from 1) since the fault was set
                         // and the count - 1 after it are not sent, every one with 0
  // Replace: the request gets one reply with these codes and payload, on its own level, instead
  // of its answers; also a request that the sensor has no handler for.
  uint8_t type = 0;
  uint8_t version = 0;
  uint8_t command = 0;
  std::vector<uint8_t> payload = {};
  int count = 1;         // Lose: how many in a row from the n-th

  static Fault replacing(uint8_t type, uint8_t version, uint8_t command, std::vector<uint8_t> payload = {}) {
    return Fault{Kind::Replace, 0, 0, 0, type, version, command, std::move(payload)};
  }
};

// One simulated Lumo600 sensor, independent of the transport that carries its messages.
// Requests are answered by a table of handlers keyed by type, version and command, so a test
// (or a later transport) adds behaviour without touching this core. By default the sensor
// answers the discovery broadcast and the ping.
class SimulatedSensor {
public:
  // Builds the replies to one request; the sensor fills in receiver and sender afterwards
  // through makeReply, or the handler builds messages itself.
  using Handler = std::function<std::vector<Reply>(SimulatedSensor& sensor, const Utp20Message& request, int level)>;

  SimulatedSensor(uint8_t utpAddress, std::string serialNumber);

  uint8_t getUtpAddress() const { return utpAddress; }
  const std::string& getSerialNumber() const { return serialNumber; }

  void setHandler(uint8_t type, uint8_t version, uint8_t command, Handler handler);
  void removeHandler(uint8_t type, uint8_t version, uint8_t command);
  // The handler entered for the codes, empty when there is none; a handler set later can
  // wrap it.
  Handler getHandler(uint8_t type, uint8_t version, uint8_t command) const;
  // Sees each request of the kind that reaches the sensor, before its faults: also one that a
  // silent sensor leaves unanswered.
  using Watcher = std::function<void(const SimulatedSensor& sensor, const Utp20Message& request)>;
  void setWatcher(uint8_t type, uint8_t version, uint8_t command, Watcher watcher);
  // A fault for one request kind; the same codes with Kind::None clears it.
  void setFault(uint8_t type, uint8_t version, uint8_t command, Fault fault);
  // A fault for every request.
  void setFault(Fault fault);
  // Takes back every fault, for all requests and for each kind.
  void clearFaults();

  // What becomes of a spontaneous message of this sensor that is due now: how many copies go
  // out (0: it is lost) and how much later than now.
  struct Fate {
    int copies = 1;
    int delayMs = 0;
    // When above 0, one more copy goes out this much later than the others.
    int echoMs = 0;
  };
  Fate fateOf(const Utp20Message& message);
  // The picture number the sensor gives a message made at the clock's picture: the clock's
  // own, or counted from 1 again since the sensor's last restart.
  uint32_t pictureOf(uint32_t clockPicture) const;

  // The replies to a request addressed to this sensor, faults applied. Requests without a
  // handler get no reply.
  std::vector<Reply> handle(const Utp20Message& request, int level);

  // A reply message from this sensor to the request's sender, with the given codes and payload.
  std::unique_ptr<Utp20Message> makeReply(const Utp20Message& request, uint8_t type, uint8_t version,
                                          uint8_t command, const void* payload, uint16_t length) const;

  // The codes of every request kind the sensor has a handler for, as type hashes in ascending order.
  std::vector<uint32_t> handledRequests() const;

  // The requests this sensor has seen, as type hashes with their levels, arrival times and
  // payloads, in order.
  struct Seen {
    uint32_t typeHash;
    int level;
    std::chrono::steady_clock::time_point at;
    std::vector<uint8_t> payload;
  };
  std::vector<Seen> seenRequests() const;

private:
  static uint32_t key(uint8_t type, uint8_t version, uint8_t command) {
    return Utp20Message::getTypeHash(type, version, command);
  }

  const uint8_t utpAddress;
  const std::string serialNumber;
  mutable std::mutex mutex;
  std::map<uint32_t, Handler> handlers;
  std::map<uint32_t, Watcher> watchers;
  std::map<uint32_t, Fault> faults;
  std::optional<Fault> globalFault;
  // Requests of each kind since its fault (or the global one) was set.
  std::map<uint32_t, int> attempts;
  // Spontaneous messages of each kind since its fault (or the global one) was set.
  std::map<uint32_t, int> spontaneousMade;
  // A restart: silent until then, and the clock's picture that its numbers count from.
  std::chrono::steady_clock::time_point silentUntil{};
  mutable bool restartPending = false;
  mutable uint32_t pictureBase = 0;
  bool silent() const { return std::chrono::steady_clock::now() < silentUntil; }
  std::vector<Seen> seen;
};

} // namespace zent::sensorsim
