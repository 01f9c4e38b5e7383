#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Utf16.h"
#include "tests/pendlor/sensorbridge/RideFixture.h"

namespace bridgetest {

// The main window's side of a ride on a thread of its own that takes its time with every
// message, as a loaded machine's GUI thread does: a row per door opening with its running and
// final counts and, with signal files, a recording from each opening to its result (a recording
// whose result never came ends with the next opening).
class SlowWindow : public pendlor::sensorbridge::IWindowMessageTarget {
public:
  struct Row {
    uint32_t RunningIn = 0, RunningOut = 0;
    int Results = 0;
    uint32_t In = 0, Out = 0;
  };
  using Rows = std::map<uint8_t, std::vector<Row>>;

  SlowWindow(RideSys& sys, std::filesystem::path folder, bool uffRecording, int msPerMessage)
      : fSys(sys), fFolder(std::move(folder)), fUffRecording(uffRecording), fMsPerMessage(msPerMessage),
        fThread([this] { run(); }) {}
  ~SlowWindow() { Stop(); }
  // Called on the poster's thread with every post, before the window queues it; set before the
  // first post.
  void OnPost(std::function<void(uint32_t message, uint8_t faNo)> onPost) { fOnPost = std::move(onPost); }
  // The window takes no further message; the sensor system may be torn down after this.
  void Stop() {
    {
      std::lock_guard<std::mutex> guard(fMutex);
      fStopping = true;
    }
    fChanged.notify_all();
    if (fThread.joinable()) fThread.join();
  }
  bool PostWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    return PostCounterUpdate(message, wParam, lParam, 0, 0);
  }
  bool PostCounterUpdate(uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t boardingSum,
                         int32_t alightingSum) override {
    if (fOnPost) fOnPost(message, static_cast<uint8_t>(wParam));
    std::lock_guard<std::mutex> guard(fMutex);
    fQueue.push_back({message, wParam, lParam, boardingSum, alightingSum});
    fChanged.notify_all();
    return true;
  }
  // Waits (bounded) until the rows satisfy the check.
  bool WaitUntil(const std::function<bool(const Rows&)>& check, int ms = 15000) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return check(fRows); });
  }
  Rows TakenRows() {
    std::lock_guard<std::mutex> guard(fMutex);
    return fRows;
  }
  // What would have stopped the ride: the error numbers of the recording operations, -1 for
  // a count result that was not valid.
  std::vector<int32_t> Failures() {
    std::lock_guard<std::mutex> guard(fMutex);
    return fFailures;
  }
  int Announcements() {
    std::lock_guard<std::mutex> guard(fMutex);
    return fAnnouncements;
  }

private:
  struct Message {
    uint32_t No;
    uintptr_t WParam;
    intptr_t LParam;
    int32_t Boarding, Alighting;
  };
  void run() {
    for (;;) {
      Message m{};
      {
        std::unique_lock<std::mutex> lock(fMutex);
        fChanged.wait(lock, [&] { return fStopping || !fQueue.empty(); });
        if (fStopping) return;
        m = fQueue.front();
        fQueue.pop_front();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(fMsPerMessage));
      handle(m);
      fChanged.notify_all();
    }
  }
  void fail(int32_t errorNo) {
    std::lock_guard<std::mutex> guard(fMutex);
    fFailures.push_back(errorNo);
  }
  void handle(const Message& m) {
    const auto fa = static_cast<uint8_t>(m.WParam);
    int32_t errorNo = 0;
    if (m.No == 0x8103 && m.LParam == 1) {
      size_t rowNo = 0;
      {
        std::lock_guard<std::mutex> guard(fMutex);
        fRows[fa].push_back({});
        rowNo = fRows[fa].size();
      }
      if (!fUffRecording) return;
      if (!fSys.StopUffRecording(fa, errorNo)) fail(errorNo);
      const std::string name = std::string("0").append(std::to_string(fa)).append("0000").append(std::to_string(rowNo)).append(".uff");
      fSys.SetSignalFilePath(fa, zent::platform::fromUtf8((fFolder / name).string()));
      if (!fSys.StartUffRecording(fa, 100, 100, errorNo)) fail(errorNo);
    } else if (m.No == 0x8103) {
      std::lock_guard<std::mutex> guard(fMutex);
      fAwaited[fa] = fRows[fa].size();
    } else if (m.No == 0x8104) {
      pendlor::foundation::TTavo5CountData res;
      uint32_t in = 0, out = 0;
      const bool valid = fSys.GetCountResInstMode(fa, res, in, out);
      if (!valid) fail(-1);
      if (fUffRecording && !fSys.StopUffRecording(fa, errorNo)) fail(errorNo);
      std::lock_guard<std::mutex> guard(fMutex);
      ++fAnnouncements;
      const size_t rowNo = fAwaited[fa];
      fAwaited[fa] = 0;
      if (rowNo == 0 || rowNo > fRows[fa].size()) return;
      Row& row = fRows[fa][rowNo - 1];
      ++row.Results;
      row.In = in;
      row.Out = out;
    } else if (m.No == 0x8105) {
      std::lock_guard<std::mutex> guard(fMutex);
      if (fRows[fa].empty()) return;
      fRows[fa].back().RunningIn += static_cast<uint32_t>(m.Boarding);
      fRows[fa].back().RunningOut += static_cast<uint32_t>(m.Alighting);
    }
  }

  RideSys& fSys;
  const std::filesystem::path fFolder;
  const bool fUffRecording;
  const int fMsPerMessage;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<Message> fQueue;
  Rows fRows;
  std::map<uint8_t, size_t> fAwaited;
  std::vector<int32_t> fFailures;
  int fAnnouncements = 0;
  std::function<void(uint32_t, uint8_t)> fOnPost;
  bool fStopping = false;
  std::thread fThread;
};

} // namespace bridgetest
