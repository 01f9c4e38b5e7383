#pragma once

// A scripted device on the master side of a pty: it collects what the program sends and, when
// told to, echoes it like a half-duplex adapter and answers once with fixed bytes when
// replyAfter bytes have come.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/serial/PseudoTerminal.h"

namespace zent::testing {

class PtyPeer {
public:
  PtyPeer(platform::serial::PseudoTerminal& pty, bool echo, std::string reply = {}, size_t replyAfter = 1)
      : fPty(pty), fEcho(echo), fReply(std::move(reply)), fReplyAfter(replyAfter), fThread([this] { Run(); }) {}
  ~PtyPeer() { Stop(); }

  void Stop() {
    fStop = true;
    fPty.wake();
    if (fThread.joinable()) fThread.join();
    fPty.clearWake();
  }
  std::string Received() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fReceived;
  }
  // Waits (at most ms milliseconds) until what came holds text: the program's write returns
  // before this thread has read it.
  bool WaitFor(const std::string& text, int ms = 20000) const {
    std::unique_lock<std::mutex> guard(fMutex);
    return fArrived.wait_for(guard, std::chrono::milliseconds(ms),
                             [&] { return fReceived.find(text) != std::string::npos; });
  }

private:
  void Run() {
    uint8_t buffer[4096];
    while (!fStop) {
      const long n = fPty.readSome(buffer, sizeof buffer, 1000);
      if (n < 0) return;
      if (n == 0) continue;
      size_t total = 0;
      {
        std::lock_guard<std::mutex> guard(fMutex);
        fReceived.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        total = fReceived.size();
      }
      fArrived.notify_all();
      if (fEcho) fPty.writeAll(buffer, static_cast<size_t>(n));
      if (!fReply.empty() && !fReplied && total >= fReplyAfter) {
        fReplied = true;
        fPty.writeAll(reinterpret_cast<const uint8_t*>(fReply.data()), fReply.size());
      }
    }
  }

  platform::serial::PseudoTerminal& fPty;
  bool fEcho;
  std::string fReply;
  size_t fReplyAfter;
  bool fReplied = false;
  mutable std::mutex fMutex;
  mutable std::condition_variable fArrived;
  std::string fReceived;
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

} // namespace zent::testing
