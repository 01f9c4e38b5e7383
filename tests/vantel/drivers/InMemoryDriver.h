#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vantel/drivers/Driver.h"

namespace zent::testing {

// A message that counts its destructions, to see that every message is freed exactly once.
class TrackedMessage : public Utp20Message {
public:
  static inline std::atomic<int> destroyed{0};

  TrackedMessage(uint8_t sender, uint8_t command, uint8_t level = 2, uint8_t type = 'x')
      : Utp20Message(252, sender, type, 0x10, command, 0, nullptr) {
    setLevel(level);
  }
  ~TrackedMessage() override { ++destroyed; }
};

// A driver whose transport is memory. Every message sent is handed to a simulated device that
// runs on a thread of its own, as a transport's receive thread does; the device answers through
// deliver(), which is the driver's dispatchMessage.
class InMemoryDriver : public drivers::Driver {
public:
  struct Sent {
    int level;
    std::string connectionKey;
    const Utp20Message& message;
  };
  using Device = std::function<void(InMemoryDriver& driver, const Sent& sent)>;

  explicit InMemoryDriver(bool parallelAccess = true, std::string exclusionGroup = "")
      : InMemoryDriver("UTP-in-memory", "mem", ipAddressPattern, parallelAccess, std::move(exclusionGroup)) {}

  // A driver that stands in for a transport of another prefix and address syntax.
  InMemoryDriver(const std::string& name, const std::string& urlPrefix, const std::string& addressPattern,
                 bool parallelAccess = true, std::string exclusionGroup = "")
      : Driver(name, urlPrefix, "1.0", addressPattern), parallelAccess(parallelAccess),
        exclusionGroup(std::move(exclusionGroup)), device([this] { runDevice(); }) {}

  ~InMemoryDriver() override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      stopping = true;
    }
    wake.notify_all();
    device.join();
    disableAllAddresses();
  }

  void setDevice(Device answer) {
    std::lock_guard<std::mutex> guard(mutex);
    this->answer = std::move(answer);
  }

  // From now on the device answers inside sendMessage, on the sender's thread: the answer is
  // there before the sender waits for it, so the sender's time-out only bounds what never comes.
  void answerOnTheSendersThread() { answerAtOnce = true; }

  void deliver(int level, const std::string& address, const Utp20Message* message) {
    dispatchMessage(level, address, message);
  }

  int sentCount() const { return sent.load(); }

  // What the next address scans find.
  void setScanResult(std::list<std::string> addresses) {
    std::lock_guard<std::mutex> guard(mutex);
    scanResult = std::move(addresses);
  }
  int scanCount() const { return scans.load(); }
  std::list<std::string> performAddressScan(void* context, FoundCallback callback) const override {
    std::list<std::string> found;
    {
      std::lock_guard<std::mutex> guard(mutex);
      found = scanResult;
    }
    ++scans;
    if (callback != nullptr) {
      for (const auto& address : found) callback(context, *this, address);
    }
    return found;
  }

  void sendMessage(int level, const std::string& connectionKey, const Utp20Message* message) const override {
    if (answerAtOnce) {
      const std::unique_ptr<const Utp20Message> owned(message);
      Device current;
      {
        std::lock_guard<std::mutex> guard(mutex);
        current = answer;
      }
      ++sent;
      if (current) current(const_cast<InMemoryDriver&>(*this), {level, connectionKey, *owned});
      return;
    }
    {
      std::lock_guard<std::mutex> guard(mutex);
      wire.push_back({level, connectionKey, std::unique_ptr<const Utp20Message>(message)});
    }
    ++sent;
    wake.notify_all();
  }
  void sendBroadcastMessage(int level, const Utp20Message* message) const override {
    sendMessage(level, "broadcast", message);
  }
  bool supportsParallelAccess() const override { return parallelAccess; }
  std::string getExclusionGroupName() const override {
    return exclusionGroup.empty() ? Driver::getExclusionGroupName() : exclusionGroup;
  }

private:
  struct OnWire {
    int level;
    std::string connectionKey;
    std::unique_ptr<const Utp20Message> message;
  };

  void runDevice() {
    std::unique_lock<std::mutex> guard(mutex);
    for (;;) {
      wake.wait(guard, [this] { return stopping || !wire.empty(); });
      if (stopping) return;
      OnWire next = std::move(wire.front());
      wire.pop_front();
      Device current = answer;
      guard.unlock();
      if (current) current(*this, {next.level, next.connectionKey, *next.message});
      guard.lock();
    }
  }

  bool parallelAccess;
  std::string exclusionGroup;
  mutable std::mutex mutex;
  mutable std::condition_variable wake;
  mutable std::deque<OnWire> wire;
  mutable std::atomic<int> sent{0};
  std::list<std::string> scanResult;
  mutable std::atomic<int> scans{0};
  Device answer;
  std::atomic<bool> answerAtOnce{false};
  bool stopping = false;
  std::thread device;
};

} // namespace zent::testing
