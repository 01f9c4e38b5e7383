// C adapters attached, moved, detached and deleted on the test's thread while the driver's
// receive thread delivers a stream of counts (run under ThreadSanitizer by the tsan preset).

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/UdpSensorSetup.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "vantel/capi/LiveDataHandles.h"

using zent::capi::handleOf;
using zent::testing::eventually;
using zent::testing::UdpSensorSetup;

namespace {

// One adapter's callback: counted while the adapter lives, a fault once it is deleted.
struct Listener {
  std::atomic<int> heard{0};
  std::atomic<bool> deleted{false};
  std::atomic<int> late{0};
  static void count(void* context, const zent_CountResult* record, uint32_t, uint32_t) {
    auto* listener = static_cast<Listener*>(context);
    if (listener->deleted.load()) ++listener->late;
    if (lumo600_CountResult_getCategory(record) == 1) ++listener->heard;
  }
};

TEST(CapiLiveDataThreads, AdaptersComeAndGoWhileCountsStream) {
  UdpSensorSetup first("127.0.14.20"), second("127.0.14.21");
  zent_Lumo600* sensors[] = {lumo600_Lumo600_new(handleOf(&first.sensor())), lumo600_Lumo600_new(handleOf(&second.sensor()))};
  // A request each makes the driver the hosts' peer for the streams.
  for (zent_Lumo600* s : sensors) (void)lumo600_Lumo600Base_echoTest(s, "x", 1, 50);
  for (UdpSensorSetup* setup : {&first, &second}) {
    setup->host.scheduleSpontaneous([setup](int i) { return zent::sensorsim::makeCountMessage(setup->simulated, static_cast<uint32_t>(i), 'S', {{1, 1, 0}}); }, 2, 1, 1, 1 << 30);
  }

  constexpr int rounds = 300;
  std::vector<std::unique_ptr<Listener>> listeners;
  std::array<zent_CountResultSinkCallbackAdapter*, 4> live{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
    const size_t slot = static_cast<size_t>(round) % live.size();
    if (live[slot] != nullptr) {
      // Every other one is deleted while still attached.
      if (round % 2 == 0) lumo600_CountResultSinkCallbackAdapter_detach(live[slot]);
      lumo600_CountResultSinkCallbackAdapter_delete(live[slot]);
      listeners[static_cast<size_t>(round) - live.size()]->deleted = true;
    }
    listeners.push_back(std::make_unique<Listener>());
    live[slot] = lumo600_CountResultSinkCallbackAdapter_new(&Listener::count, listeners.back().get());
    lumo600_CountResultSinkCallbackAdapter_attachSource(live[slot], sensors[round % 2]);
    lumo600_CountResultSinkCallbackAdapter_attachSource(live[slot], sensors[(round + 1) % 2]);
    if (round % 5 == 0) lumo600_CountResultSinkCallbackAdapter_attachSource(live[slot], nullptr);
    if (round % 5 == 1) lumo600_CountResultSinkCallbackAdapter_attachSource(live[slot], sensors[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The last ones hear the streams.
  EXPECT_TRUE(eventually([&] { return listeners.back()->heard.load() > 0; }));
  for (zent_CountResultSinkCallbackAdapter* adapter : live) lumo600_CountResultSinkCallbackAdapter_delete(adapter);
  for (auto& listener : listeners) listener->deleted = true;
  // A call that a delete left behind would come before the next counts of the streams: two of
  // each, heard by new adapters, come after it.
  std::array<Listener, 2> after;
  std::array<zent_CountResultSinkCallbackAdapter*, 2> fresh{};
  for (size_t i = 0; i < fresh.size(); ++i) {
    fresh[i] = lumo600_CountResultSinkCallbackAdapter_new(&Listener::count, &after[i]);
    lumo600_CountResultSinkCallbackAdapter_attachSource(fresh[i], sensors[i]);
  }
  EXPECT_TRUE(eventually([&] { return after[0].heard.load() >= 2 && after[1].heard.load() >= 2; }));
  for (zent_CountResultSinkCallbackAdapter* adapter : fresh) lumo600_CountResultSinkCallbackAdapter_delete(adapter);
  int heard = 0, late = 0;
  for (const auto& listener : listeners) {
    heard += listener->heard.load();
    late += listener->late.load();
  }
  EXPECT_GT(heard, 0);
  EXPECT_EQ(late, 0) << "a call after the delete returned";
  for (zent_Lumo600* s : sensors) lumo600_Lumo600_delete(s);
}

} // namespace
