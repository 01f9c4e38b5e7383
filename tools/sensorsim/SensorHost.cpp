/*
 * Runs the one thread that serves a transport's simulated sensors. Each pass of run waits in poll
 * for a readable descriptor, a wake-up or the next due entry, lets the transport read, and then
 * sends what is due. Delayed replies and spontaneous streams share the pending list, which other
 * threads may fill under the mutex. Entries are run with the mutex released, because many of them
 * queue further entries.
 */
#include "tools/sensorsim/SensorHost.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "vantel/utp/FrameCodec.h"

namespace zent::sensorsim {

// Non-blocking, so that neither wake nor the read in run can hang on the descriptor.
SensorHost::SensorHost() { wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// The thread must be joined before the descriptor it polls is closed. A transport has already
// stopped it by now, since run calls virtual functions that are gone once the derived part is
// destroyed; this stop then does nothing.
SensorHost::~SensorHost() {
  stop();
  if (wakeFd >= 0) close(wakeFd);
}

// The sensors are held by pointer, so a returned reference stays valid when the list grows.
SimulatedSensor& SensorHost::addSensor(uint8_t utpAddress, std::string serialNumber) {
  sensors.push_back(std::make_unique<SimulatedSensor>(utpAddress, std::move(serialNumber)));
  return *sensors.back();
}

SimulatedSensor* SensorHost::findSensor(uint8_t utpAddress) {
  for (auto& sensor : sensors) {
    if (sensor->getUtpAddress() == utpAddress) return sensor.get();
  }
  return nullptr;
}

// A second start while the thread exists is ignored. Clearing the flag lets a stopped host start
// again; entries still pending from before are kept and go out when due.
void SensorHost::start() {
  if (thread.joinable()) return;
  stopping = false;
  thread = std::thread([this] { run(); });
}

void SensorHost::stop() {
  if (!thread.joinable()) return;
  // Set before the wake, so that the thread finds it when poll returns. Must not be called from
  // the host's thread, which cannot join itself.
  stopping = true;
  wake();
  thread.join();
}

// Several wakes before the thread reads add up in the eventfd counter and are cleared by one read.
// The result may be ignored: a write fails on a full counter only when the descriptor is readable
// anyway.
void SensorHost::wake() {
  const uint64_t one = 1;
  ssize_t ignored = write(wakeFd, &one, sizeof one);
  (void)ignored;
}

std::vector<uint8_t> SensorHost::frameOf(const Utp20Message& message, int level) {
  std::vector<char> body(message.getPayloadLen() + 1u);
  body[0] = static_cast<char>(message.getCommand());
  if (message.getPayloadLen() > 0) std::memcpy(body.data() + 1, message.getPayload(), message.getPayloadLen());
  // The body is the command byte and the payload; 14 bytes are room for what makeFrame puts around
  // it. A payload of 5 gives a body of 6 and a buffer of 20, cut to the returned length
  // afterwards.
  std::vector<uint8_t> frame(body.size() + 14);
  const uint16_t length =
      makeFrame(reinterpret_cast<char*>(frame.data()), message.getReceiver(), message.getSender(), message.getType(),
                message.getVersion(), body.data(), static_cast<uint16_t>(body.size()), static_cast<uint8_t>(level + 1));
  frame.resize(length);
  return frame;
}

void SensorHost::answer(SimulatedSensor& sensor, const Utp20Message& request, int level, const Sender& send) {
  // Taken before the sensor handles the request, so the delays count from its arrival and not from
  // the end of the handler.
  const auto now = std::chrono::steady_clock::now();
  for (Reply& reply : sensor.handle(request, level)) {
    if (!reply.message) continue;
    if (reply.delayMs <= 0) {
      send(*reply.message, reply.level);
      continue;
    }
    // A std::function must be copyable, so the message changes from a unique to a shared pointer
    // before it is captured.
    std::shared_ptr<Utp20Message> message = std::move(reply.message);
    std::lock_guard<std::mutex> guard(mutex);
    // Queueing here does not wake the thread: when called from onReadable, the next pass of run
    // works out its timeout with the new entry.
    pending.push_back(Pending{now + std::chrono::milliseconds(reply.delayMs),
                              [send, message, level = reply.level] { send(*message, level); }});
  }
}

bool SensorHost::sendUnsolicited(const Utp20Message& /*message*/, int /*level*/) { return false; }

void SensorHost::scheduleSpontaneous(MessageMaker make, int level, int firstDelayMs, int intervalMs, int count) {
  if (count <= 0 || !make) return;
  scheduleNext(std::make_shared<MessageMaker>(std::move(make)), level,
               std::chrono::steady_clock::now() + std::chrono::milliseconds(firstDelayMs), intervalMs, 0, count);
  // The thread may be in poll with a timeout worked out before this entry existed.
  wake();
}

// One message at a time: each sends its own and queues the next, so a long stream holds one entry.
void SensorHost::scheduleNext(std::shared_ptr<MessageMaker> make, int level, std::chrono::steady_clock::time_point due,
                              int intervalMs, int index, int count) {
  std::lock_guard<std::mutex> guard(mutex);
  pending.push_back(Pending{due, [this, make, level, due, intervalMs, index, count] {
                              // A maker that returns nothing skips this message, but the stream
                              // goes on to the next index.
                              if (std::unique_ptr<Utp20Message> message = (*make)(index)) {
                                SimulatedSensor* from = findSensor(message->getSender());
                                // The fate is taken once per message, from the sensor that the
                                // message names as sender. Zero copies means the message is lost,
                                // and then it gets no echo either.
                                const SimulatedSensor::Fate fate = from != nullptr ? from->fateOf(*message) : SimulatedSensor::Fate{};
                                std::shared_ptr<Utp20Message> made = std::move(message);
                                auto send = [this, made, level, copies = fate.copies] {
                                  for (int copy = 0; copy < copies; ++copy)
                                    if (sendUnsolicited(*made, level)) ++spontaneous;
                                };
                                // Later messages of the stream may overtake a late one, as on a real wire.
                                // Timed from when this one was due, so that a host thread that ran
                                // late changes no order.
                                const auto later = [this, due](int ms, std::function<void()> what) {
                                  std::lock_guard<std::mutex> guard(mutex);
                                  pending.push_back(Pending{due + std::chrono::milliseconds(ms), std::move(what)});
                                };
                                if (fate.delayMs <= 0) {
                                  send();
                                } else {
                                  later(fate.delayMs, send);
                                }
                                if (fate.echoMs > 0 && fate.copies > 0)
                                  later(fate.delayMs + fate.echoMs, [this, made, level] {
                                    if (sendUnsolicited(*made, level)) ++spontaneous;
                                  });
                              }
                              if (index + 1 < count) {
                                // Counted from the due time and not from now, so lateness does not
                                // add up: at 100 ms the due times stay T, T+100, T+200.
                                scheduleNext(make, level, due + std::chrono::milliseconds(intervalMs), intervalMs,
                                             index + 1, count);
                              }
                            }});
}

void SensorHost::run() {
  while (!stopping) {
    int timeoutMs = 200;
    {
      std::lock_guard<std::mutex> guard(mutex);
      const auto now = std::chrono::steady_clock::now();
      for (const Pending& p : pending) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count();
        // Rounded down to whole milliseconds, so the thread wakes early rather than late: 12.7 ms
        // left polls for 12, and the next passes poll with 0 until the entry is due.
        timeoutMs = std::min<int>(timeoutMs, left > 0 ? static_cast<int>(left) : 0);
      }
    }
    const std::vector<int> watched = descriptors();
    std::vector<pollfd> fds;
    for (int fd : watched) fds.push_back(pollfd{fd, POLLIN, 0});
    // Added last, so that index i in fds is also index i in watched, the number onReadable gets.
    fds.push_back(pollfd{wakeFd, POLLIN, 0});
    poll(fds.data(), fds.size(), timeoutMs);
    if (fds.back().revents & POLLIN) {
      uint64_t value;
      // Resets the counter to zero; otherwise each later poll would return at once.
      ssize_t ignored = read(wakeFd, &value, sizeof value);
      (void)ignored;
    }
    for (size_t i = 0; i < watched.size(); ++i) {
      if (fds[i].revents & POLLIN) onReadable(i);
    }
    // One at a time, the earliest first: after a late wake-up what is overdue goes out in the
    // order of its times, also what a send has just queued. Only what was due when this pass
    // began, so that a stream that has fallen behind does not keep the requests waiting.
    const auto passTime = std::chrono::steady_clock::now();
    for (;;) {
      Pending next;
      {
        std::lock_guard<std::mutex> guard(mutex);
        // Among entries with the same due time the one queued first is found first, so they keep
        // their order.
        const auto first = std::min_element(pending.begin(), pending.end(),
                                            [](const Pending& a, const Pending& b) { return a.due < b.due; });
        if (first == pending.end() || first->due > passTime) break;
        // Moved out and erased before it runs, because the send may lock the mutex and add to
        // pending, which would invalidate the iterator.
        next = std::move(*first);
        pending.erase(first);
      }
      next.send();
    }
  }
}

} // namespace zent::sensorsim
