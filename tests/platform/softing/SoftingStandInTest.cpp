// The stand-in adapter libraries, called through their exported names as their users do.
#include <dlfcn.h>
#include <stdexcept>
#include <string>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/softing/ReceptionEvent.h"
#include "platform/softing/SoftingApi.h"
#include "platform/softing/SoftingBoard.h"
#include "tests/platform/softing/PrivateBus.h"

namespace {

using zent::platform::softing::ReceptionEvent;
using zent::platform::softing::SoftingBoard;

// One loaded adapter library with its entry points as members. The list SOFTING_ENTRY_POINTS
// declares the pointers, resolves them and drives the export test, so a new entry point is added
// in one place.
struct Adapter {
  explicit Adapter(const char* file) : handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    if (handle == nullptr) throw std::runtime_error(dlerror());
// A name that the library lacks leaves a null pointer here without an error;
// ExportsEveryEntryPoint is the test that reports it.
#define RESOLVE(name, params) name = reinterpret_cast<name##_t>(dlsym(handle, #name));
    SOFTING_ENTRY_POINTS(RESOLVE)
#undef RESOLVE
  }
  // The board is closed while the library is still loaded and the event, a member, still exists,
  // since the board was given the event's handle. Closing is also fine for a board that was never
  // opened.
  ~Adapter() {
    INIPC_close_board();
    dlclose(handle);
  }

  // The bring-up that both users of the library make; the first failing step's result.
  int bringUp(int prescaler, int segment1, int segment2) {
    SoftingBoardRecord board{0xFFFF, 0, 0, 0, 0};
    // The braced list is evaluated in full, left to right, before the loop starts. All the calls
    // are therefore made in this order even after one fails, and the loop just picks the first
    // nonzero result.
    for (int result : {INIPC_initialize_board(&board), CANPC_reset_board(), CANPC_reset_chip(),
                       CANPC_initialize_chip(prescaler, 1, segment1, segment2, 1),
                       CANPC_initialize_chip2(prescaler, 1, segment1, segment2, 1), CANPC_set_mode(0, 0),
                       CANPC_set_mode2(0, 0), CANPC_set_output_control(-1), CANPC_set_output_control2(-1),
                       CANPC_set_acceptance(0, 0, 0, 0), CANPC_set_acceptance2(0, 0, 0, 0),
                       CANPC_set_interrupt_event(event.handle()), CANPC_enable_fifo(),
                       CANPC_enable_error_frame_detection(), CANPC_start_chip(), CANPC_reset_lost_msg_counter()}) {
      if (result != 0) return result;
    }
    dpramSize = board.dpramSize;
    return 0;
  }

  // The next event code with its record, waiting on the reception event as the users do.
  int next(SoftingReadRecord& record) {
    // Reads before it waits, because several signals can merge into one and a wait for each frame
    // could then stall with frames still queued. 200 rounds of at most 100 ms give up after about
    // 20 seconds with 0, which fails the caller's comparison.
    for (int round = 0; round < 200; ++round) {
      // Cleared each round, so that no field of an earlier event can pass for part of this one.
      record = SoftingReadRecord{};
      const int code = CANPC_read_ac(&record);
      if (code != 0) return code;
      event.waitFor(100);
    }
    return 0;
  }

  void* handle;
  ReceptionEvent event;
  uint32_t dpramSize = 0;
#define MEMBER(name, params) name##_t name = nullptr;
  SOFTING_ENTRY_POINTS(MEMBER)
#undef MEMBER
};

// Two boards in one process: the USB and the PCI stand-in are separate libraries.
class SoftingStandInTest : public ::testing::Test {
protected:
  // Declared first, so the environment names the private bus before either library is loaded, and
  // the bus outlives both adapters.
  PrivateBus bus;
  Adapter usb{"libcanusb.so"};
  Adapter pci{"libcanpci.so"};
};

TEST_F(SoftingStandInTest, ExportsEveryEntryPoint) {
#define PRESENT(name, params) EXPECT_NE(reinterpret_cast<void*>(usb.name), nullptr) << #name;
  SOFTING_ENTRY_POINTS(PRESENT)
#undef PRESENT
}

TEST_F(SoftingStandInTest, FramesCrossBetweenBoardsWithTheirEventCodes) {
  ASSERT_EQ(usb.bringUp(4, 11, 4), 0);
  ASSERT_EQ(pci.bringUp(4, 11, 4), 0);
  EXPECT_EQ(usb.dpramSize, SoftingBoard::dpramSize);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The four sends cover extended and standard identifiers, as data and as remote frames. The
  // receiver must give them back in this order, each with its own event code.
  ASSERT_EQ(usb.CANPC_send_data(0x1D881A2B, 1, 8, data), 0);
  ASSERT_EQ(usb.CANPC_send_data(0x123, 0, 2, data), 0);
  ASSERT_EQ(usb.CANPC_send_remote(0x1D880001, 1, 4), 0);
  ASSERT_EQ(usb.CANPC_send_remote(0x7FF, 0, 0), 0);

  SoftingReadRecord record;
  ASSERT_EQ(pci.next(record), SOFTING_EVENT_EXT_DATA);
  EXPECT_EQ(record.identifier, 0x1D881A2Bu);
  EXPECT_EQ(record.dataLength, 8u);
  EXPECT_EQ(0, std::memcmp(record.data, data, 8));
  EXPECT_EQ(record.lostMessages, 0u);
  EXPECT_EQ(record.busError, 0u);
  ASSERT_EQ(pci.next(record), SOFTING_EVENT_STD_DATA);
  EXPECT_EQ(record.identifier, 0x123u);
  EXPECT_EQ(record.dataLength, 2u);
  ASSERT_EQ(pci.next(record), SOFTING_EVENT_EXT_REMOTE);
  EXPECT_EQ(record.dataLength, 4u);
  ASSERT_EQ(pci.next(record), SOFTING_EVENT_STD_REMOTE);
  // Read directly instead of through next, which would wait some 20 seconds for a frame that must
  // not come.
  EXPECT_EQ(pci.CANPC_read_ac(&record), SOFTING_EVENT_NONE);
  EXPECT_EQ(usb.CANPC_read_ac(&record), SOFTING_EVENT_NONE) << "no echo of own frames";
}

TEST_F(SoftingStandInTest, BoardAtAnotherBitRateReadsAnErrorFrame) {
  ASSERT_EQ(usb.bringUp(1, 11, 4), 0);  // 500 kbit/s
  ASSERT_EQ(pci.bringUp(4, 11, 4), 0);  // 125 kbit/s
  const uint8_t data[1] = {0x55};
  ASSERT_EQ(usb.CANPC_send_data(0x1D880001, 1, 1, data), 0);
  SoftingReadRecord record;
  // The sender was told of success; the mismatch shows at the receiver alone, as an error event
  // without data.
  ASSERT_EQ(pci.next(record), SOFTING_EVENT_ERROR_FRAME);
  EXPECT_NE(record.busError, 0u);
  EXPECT_EQ(record.dataLength, 0u);
}

// The order of the calls is the test: one board goes from closed to open, timed, started and
// closed again, and the refusals at each stage depend on the calls before.
TEST_F(SoftingStandInTest, RefusesCallsOutOfOrderAndBadArguments) {
  SoftingBoardRecord board{0xFFFF, 0, 0, 0, 0};
  const uint8_t data[8] = {};
  EXPECT_EQ(usb.CANPC_reset_board(), SOFTING_ERR_NOT_INITIALIZED);
  EXPECT_EQ(usb.INIPC_close_board(), 0) << "closing a closed board is harmless";
  ASSERT_EQ(usb.INIPC_initialize_board(&board), 0);
  EXPECT_EQ(usb.INIPC_initialize_board(&board), SOFTING_ERR_BOARD_IN_USE);
  EXPECT_EQ(usb.CANPC_start_chip(), SOFTING_ERR_NOT_INITIALIZED) << "no bit timing yet";
  EXPECT_EQ(usb.CANPC_initialize_chip(0, 1, 11, 4, 1), SOFTING_ERR_PARAMETER);
  EXPECT_EQ(usb.CANPC_send_data(1, 1, 1, data), SOFTING_ERR_NOT_INITIALIZED);
  ASSERT_EQ(usb.CANPC_initialize_chip(4, 1, 11, 4, 1), 0);
  ASSERT_EQ(usb.CANPC_start_chip(), 0);
  // The limits are just exceeded: 9 data bytes instead of 8, 0x20000000 where 29 bits end at
  // 0x1FFFFFFF, and 0x800 where 11 bits end at 0x7FF.
  EXPECT_EQ(usb.CANPC_send_data(1, 1, 9, data), SOFTING_ERR_PARAMETER);
  EXPECT_EQ(usb.CANPC_send_data(0x20000000, 1, 1, data), SOFTING_ERR_PARAMETER);
  EXPECT_EQ(usb.CANPC_send_data(0x800, 0, 1, data), SOFTING_ERR_PARAMETER);
  // Succeeds although the other board was not brought up: a send does not need a receiver. It also
  // shows that the refused calls left the board usable.
  EXPECT_EQ(usb.CANPC_send_data(1, 1, 8, data), 0);
  EXPECT_EQ(usb.CANPC_send_data2(1, 1, 8, data), SOFTING_ERR_NOT_SUPPORTED);
  EXPECT_EQ(usb.CANPC_define_object(1, nullptr, 0, 0, 0, 0), SOFTING_ERR_NOT_SUPPORTED);
  EXPECT_EQ(usb.INIPC_close_board(), 0);
  EXPECT_EQ(usb.CANPC_send_data(1, 1, 8, data), SOFTING_ERR_NOT_INITIALIZED);
  EXPECT_EQ(usb.INIPC_initialize_board(&board), 0) << "a closed board opens again";
}

} // namespace
