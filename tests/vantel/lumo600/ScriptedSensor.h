#pragma once

// A sensor over the in-memory driver whose answers a test scripts request by request, for the
// reply tables of the controllers.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/drivers/InMemoryDriver.h"
#include "vantel/drivers/Sensor.h"

namespace zent::testing {

// Payload bytes written as numbers.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

inline void put16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

inline void put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

class ScriptedSensor {
public:
  static constexpr uint8_t pc = 252;
  // The scripted answers come at once: an exchange that expects one can wait long for it, which
  // a loaded machine needs, and one that expects none gives up soon.
  static constexpr int answeredUtpTimeoutMs = 5000;
  static constexpr int silentUtpTimeoutMs = 30;

  struct Answer {
    uint8_t type, version, command;
    std::string payload;
  };
  // The answers to the n-th request (from 1) since the script was set.
  using Script = std::function<std::vector<Answer>(int n, const Utp20Message& request)>;

  explicit ScriptedSensor(std::string address = "10.0.0.9#4", uint8_t utp = 4) : address(std::move(address)), utp(utp) {
    driver.enableAddress(this->address, nullptr);
  }

  drivers::Sensor& sensor() { return *driver.getSensor(address); }

  // Settles the previous script first, so that none of its answers reaches this one's requests.
  void script(Script next) {
    settle();
    {
      std::lock_guard<std::mutex> guard(mutex);
      requests.clear();
    }
    driver.setDevice([this, next = std::move(next)](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      struct Handled {
        ScriptedSensor* self;
        ~Handled() { ++self->handled; }
      } handled{this};
      int n = 0;
      {
        std::lock_guard<std::mutex> guard(mutex);
        requests.push_back({sent.level, std::string{char(sent.message.getType()), char(sent.message.getVersion()),
                                                    char(sent.message.getCommand())},
                            std::string(sent.message.getPayload(), sent.message.getPayloadLen())});
        n = static_cast<int>(requests.size());
      }
      if (!next) return;
      for (const Answer& a : next(n, sent.message)) {
        d.deliver(sent.level, address,
                  new Utp20Message(pc, utp, a.type, a.version, a.command, static_cast<uint16_t>(a.payload.size()),
                                   a.payload.data()));
      }
    });
  }
  // Waits (a bounded time) until every request sent so far has had its answers, then drops the
  // answers that no exchange took.
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handled.load() < driver.sentCount() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int level = 0; level <= 2; ++level) {
      while (Utp20Message* left = sensor().receiveMessage(level, 0)) delete left;
    }
  }

  // Every request gets this reply; none when type is 0.
  void answer(uint8_t type, uint8_t version, uint8_t command, std::string payload) {
    script([=](int, const Utp20Message&) {
      return type == 0 ? std::vector<Answer>{} : std::vector<Answer>{{type, version, command, payload}};
    });
  }

  struct Request {
    int level;
    std::string codes;  // type, version, command
    std::string payload;
  };
  std::vector<Request> seen() {
    std::lock_guard<std::mutex> guard(mutex);
    return requests;
  }
  Request last() {
    std::lock_guard<std::mutex> guard(mutex);
    return requests.empty() ? Request{-1, "", ""} : requests.back();
  }

  // The script's only request went on this level with these codes and payload.
  void expectOnlyRequest(int level, const std::string& codes, const std::string& payload) {
    const std::vector<Request> requests = seen();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].level, level);
    EXPECT_EQ(requests[0].codes, codes);
    EXPECT_EQ(requests[0].payload, payload);
  }

  const std::string address;
  const uint8_t utp;

private:
  std::mutex mutex;
  std::vector<Request> requests;
  std::atomic<int> handled{0};

public:
  // Last, so that its device thread ends before the script's record goes.
  InMemoryDriver driver;
};

// One row of a reply table: the operation, which gives its result and writes what it read as
// text; the answer to script (none when type is 0); what the operation must give and read.
template <typename Target>
struct ReplyCase {
  using Op = std::function<int(Target&, std::string&)>;
  const char* name;
  const Op* op;
  uint8_t type, version, command;
  std::string payload;
  int result;
  std::string output;
};

template <typename Target, std::size_t N>
void runReplyCases(ScriptedSensor& scripted, Target& target, const ReplyCase<Target> (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.answer(c.type, c.version, c.command, c.payload);
    target.setUtpTimeout(c.type == 0 ? ScriptedSensor::silentUtpTimeoutMs : ScriptedSensor::answeredUtpTimeoutMs);
    std::string output;
    EXPECT_EQ((*c.op)(target, output), c.result);
    EXPECT_EQ(output, c.output);
  }
}

} // namespace zent::testing
