#include "vantel/drivers/can/SoftingImplementation.h"

#include <cstring>
#include <exception>
#include <unordered_map>

#include "vantel/runtime/Exception.h"
#include "vantel/runtime/SharedLibManager.h"

namespace zent::drivers::can {

using exceptions::Exception;
using sharedlibs::SharedLibManager;

namespace {

constexpr int startWaitMs = 1000;
constexpr int receptionWaitMs = 500;
constexpr int forwardWaitMs = 250;
constexpr int bringUpAttempts = 2;

// The library's export names, in the order they are resolved; every one must exist.
constexpr const char* entryPointNames[] = {
    "_INIPC_initialize_board@4", "_CANPC_reset_board@0", "_CANPC_reset_chip@0", "_INIPC_close_board@0",
    "_CANPC_get_version@20", "_CANPC_initialize_chip2@20", "_CANPC_initialize_chip@20", "_CANPC_set_acceptance@16",
    "_CANPC_set_acceptance2@16", "_CANPC_set_mode@8", "_CANPC_set_mode2@8", "_CANPC_set_output_control@4",
    "_CANPC_set_output_control2@4", "_CANPC_initialize_interface@40", "_CANPC_define_object@24",
    "_CANPC_define_object2@24", "_CANPC_define_cyclic@12", "_CANPC_define_cyclic2@12", "_CANPC_enable_fifo@0",
    "_CANPC_enable_error_frame_detection@0", "_CANPC_optimize_rcv_speed@0", "_CANPC_enable_dyn_obj_buf@0",
    "_CANPC_enable_timestamps@0", "_CANPC_enable_fifo_transmit_ack@0", "_CANPC_enable_fifo_transmit_ack2@0",
    "_CANPC_get_version@20", "_CANPC_get_serial_number@4", "_CANPC_start_chip@0", "_CANPC_read_ac@4",
    "_CANPC_send_remote_object@8", "_CANPC_send_remote_object2@8", "_CANPC_supply_object_data@12",
    "_CANPC_supply_object_data2@12", "_CANPC_supply_rcv_object_data@12", "_CANPC_supply_rcv_object_data2@12",
    "_CANPC_read_rcv_data@12", "_CANPC_read_rcv_data2@12", "_CANPC_read_xmt_data@12", "_CANPC_read_xmt_data2@12",
    "_CANPC_send_object@8", "_CANPC_send_object2@8", "_CANPC_write_object@12", "_CANPC_write_object2@12",
    "_CANPC_send_data@16", "_CANPC_send_data2@16", "_CANPC_send_remote@12", "_CANPC_send_remote2@12",
    "_CANPC_reinitialize@0", "_CANPC_get_time@4", "_CANPC_get_bus_state@4", "_CANPC_reset_rcv_fifo@0",
    "_CANPC_reset_xmt_fifo@0", "_CANPC_reset_lost_msg_counter@0", "_CANPC_read_rcv_fifo_level@0",
    "_CANPC_read_xmt_fifo_level@0", "_CANPC_set_trigger@4", "_CANPC_set_trigger2@4", "_CANPC_set_interrupt_event@4",
};
static_assert(std::size(entryPointNames) == 58);

// "_CANPC_send_data@16" -> "CANPC_send_data".
std::string plainName(const std::string& decorated) {
  return decorated.substr(1, decorated.find('@') - 1);
}

} // namespace

const SoftingImplementation::PrefilledTimingParametersMap SoftingImplementation::timingParams;

SoftingImplementation::PrefilledTimingParametersMap::PrefilledTimingParametersMap() {
  registerParams(10, {32, 4, 16, 8, 1});
  registerParams(100, {4, 4, 11, 8, 1});
  registerParams(125, {4, 1, 11, 4, 1});
  registerParams(250, {2, 1, 11, 4, 1});
  registerParams(500, {1, 1, 11, 4, 0});
  registerParams(800, {1, 1, 6, 3, 0});
  registerParams(1000, {1, 1, 5, 2, 0});
}

void SoftingImplementation::PrefilledTimingParametersMap::registerParams(int speed,
                                                                       const _TimingParameters& parameters) {
  emplace(speed, parameters);
}

SoftingImplementation::SoftingCanErrorCondition::SoftingCanErrorCondition(const SoftingReadRecord& record)
    : firstErrorFlag(record.busError != 0), lostMessageCount(record.lostMessages),
      secondErrorFlag(record.fifoOverrun != 0) {
  std::memcpy(statusWords, record.statusWords, sizeof statusWords);
}

namespace {

// Implementations that use each vendor library. One that was let go of may still run while the
// next start loads the same library, which the manager hands out once: the last user unloads it.
// Never destroyed, as such a thread may end while the process exits.
struct LibraryUsers {
  std::mutex mutex;
  std::map<sharedlibs::SharedLib*, int> count;
};
LibraryUsers& libraryUsers() {
  static auto* users = new LibraryUsers;
  return *users;
}

} // namespace

SoftingImplementation::SoftingImplementation(CanDriver& driver, const std::string& libraryName)
    : CanDriverImplementation(driver) {
  try {
    SharedLibManager& manager = SharedLibManager::getInstance();
    {
      // Under the users' lock, so that a let-go implementation that ends now cannot unload the
      // library between the lookup and the count, and the check of "canchd.dll" never unloads
      // a library that another implementation still uses.
      std::lock_guard lock(libraryUsers().mutex);
      bool inUse = false;
      sharedlibs::SharedLib* chd = manager.loadLibrary("canchd.dll", inUse);
      if (!inUse) manager.unloadLibrary(*chd);
      vendorLibrary = manager.loadLibrary(libraryName);
      ++libraryUsers().count[vendorLibrary];
    }
    std::unordered_map<std::string, void*> resolved;
    for (const char* name : entryPointNames) resolved[plainName(name)] = vendorLibrary->getSymbolAddr(name, true);
#define SOFTING_RESOLVE(name, params) api.name = reinterpret_cast<name##_t>(resolved.at(#name));
    SOFTING_ENTRY_POINTS(SOFTING_RESOLVE)
#undef SOFTING_RESOLVE
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(0, std::string("Softing CAN: Exception: ") + e.what());
  } catch (...) {
    throw Exception(0, "Softing CAN: Unknown exception");
  }
  if (!receptionEvent.isValid()) throw Exception(0, "Cannot create reception event");
}

SoftingImplementation::~SoftingImplementation() {
  if (letGoOf) {
    // Shut down before it was let go of; the board may belong to a later start by now.
    receptionEvent.close();
  } else {
    // A board that fails to close must not take the process down with it.
    try {
      shutdown();
    } catch (...) {
    }
  }
  if (vendorLibrary != nullptr) {
    LibraryUsers& users = libraryUsers();
    std::lock_guard lock(users.mutex);
    if (--users.count[vendorLibrary] == 0) {
      users.count.erase(vendorLibrary);
      SharedLibManager::getInstance().unloadLibrary(*vendorLibrary);
    }
  }
  clearMailBox();
}

void SoftingImplementation::checkResult(int result) {
  if (result != 0) throw Exception(0, "Operation failed on Softing CAN interface API call");
}

void SoftingImplementation::bringUp(const _TimingParameters& t) {
  // The library fills in a whole board record, so it gets one, not just the 16-bit word.
  SoftingBoardRecord board{};
  board.boardType = 0xFFFF;
  checkResult(api.INIPC_initialize_board(&board));
  checkResult(api.CANPC_reset_board());
  checkResult(api.CANPC_reset_chip());
  checkResult(api.CANPC_initialize_chip(t.prescaler, t.jumpWidth, t.segment1, t.segment2, t.sampling));
  checkResult(api.CANPC_initialize_chip2(t.prescaler, t.jumpWidth, t.segment1, t.segment2, t.sampling));
  checkResult(api.CANPC_set_mode(0, 0));
  checkResult(api.CANPC_set_mode2(0, 0));
  checkResult(api.CANPC_set_output_control(-1));
  checkResult(api.CANPC_set_output_control2(-1));
  checkResult(api.CANPC_set_acceptance(0, 0, 0, 0));
  checkResult(api.CANPC_set_acceptance2(0, 0, 0, 0));
  checkResult(api.CANPC_set_interrupt_event(receptionEvent.handle()));
  checkResult(api.CANPC_enable_fifo());
  checkResult(api.CANPC_enable_error_frame_detection());
  checkResult(api.CANPC_start_chip());
  checkResult(api.CANPC_reset_lost_msg_counter());
}

bool SoftingImplementation::startup(int busSpeed) {
  stopFlag = false;
  auto timing = timingParams.find(busSpeed);
  if (timing == timingParams.end()) throw Exception(0, "The requested CAN bus speed is not supported");
  for (int attempt = 1;; ++attempt) {
    try {
      bringUp(timing->second);
      break;
    } catch (const Exception&) {
      (void)api.INIPC_close_board();
      if (attempt == bringUpAttempts) throw;
    }
  }
  clearMailBox();
  lastLostCount = 0;
  {
    std::lock_guard lock(fateMutex);
    runningThreads = 2;
  }
  receiveThread = std::make_unique<boost::thread>(ReceiveThread(this));
  forwardThread = std::make_unique<boost::thread>(ForwardThread(this));
  return waitForStart(startWaitMs);
}

void SoftingImplementation::ReceiveThread::operator()() const {
  try {
    implementation->receiveLoop();
  } catch (...) {
    // Ends the thread; reception stops until the next start-up.
  }
  implementation->threadEnded();
}

void SoftingImplementation::ForwardThread::operator()() const {
  try {
    while (!implementation->stopFlag.load()) implementation->forwardMailBoxFrames();
  } catch (...) {
  }
  implementation->threadEnded();
}

void SoftingImplementation::threadEnded() {
  bool last = false;
  {
    std::lock_guard lock(fateMutex);
    last = --runningThreads == 0 && letGoOf;
  }
  if (!last) return;
  // The owner has let go: nobody joins these threads, and this one frees the object.
  for (auto* thread : {&receiveThread, &forwardThread}) {
    if (*thread) (*thread)->detach();
    thread->reset();
  }
  delete this;
}

void SoftingImplementation::letGo() {
  bool ended = false;
  {
    std::lock_guard lock(fateMutex);
    letGoOf = true;
    ended = runningThreads == 0;
  }
  if (!ended) return;
  // Both ended after the stop's wait: they are joined at once.
  for (auto* thread : {&receiveThread, &forwardThread}) {
    if (*thread) (*thread)->join();
    thread->reset();
  }
  delete this;
}

void SoftingImplementation::receiveLoop() {
  signalStart();
  while (!stopFlag.load()) {
    if (receptionEvent.waitFor(receptionWaitMs)) readAll();
  }
}

void SoftingImplementation::readAll() {
  while (!stopFlag.load()) {
    SoftingReadRecord record{};
    CanFrame frame{};
    const int code = api.CANPC_read_ac(&record);
    if (code == SOFTING_EVENT_NONE) return;

    const uint32_t lost = record.lostMessages;
    if (record.busError != 0 || record.fifoOverrun != 0 || (lost != 0 && lost != lastLostCount)) {
      forwardErrorCondition(SoftingCanErrorCondition(record));
      // The callback may have held this thread past a stop that closed the board.
      if (stopFlag.load()) return;
      if (lost != 0) (void)api.CANPC_reset_lost_msg_counter();
    }
    lastLostCount = lost;

    frame.identifier = record.identifier;
    frame.dataLength = static_cast<uint8_t>(record.dataLength & 0xFF);
    bool copy = true;
    switch (code) {
    case SOFTING_EVENT_STD_DATA:
      frame.frameKind = CanFrame::DATA_FRAME;
      break;
    case SOFTING_EVENT_STD_REMOTE:
      frame.frameKind = CanFrame::REMOTE_FRAME;
      break;
    case SOFTING_EVENT_EXT_DATA:
      frame.frameKind = CanFrame::DATA_FRAME;
      frame.extended = true;
      break;
    case SOFTING_EVENT_EXT_REMOTE:
      frame.frameKind = CanFrame::REMOTE_FRAME;
      frame.extended = true;
      break;
    case SOFTING_EVENT_ERROR_FRAME:
      frame.frameKind = CanFrame::ERROR_FRAME;
      copy = false;
      break;
    default:
      continue;
    }
    if (copy) std::memcpy(frame.data, record.data, frame.dataLength < 8 ? frame.dataLength : 8);
    putToMailBox(frame);
  }
}

void SoftingImplementation::putToMailBox(const CanFrame& frame) {
  auto* copy = new CanFrame(frame);
  if (!mailbox.put(copy, 0)) delete copy;
}

void SoftingImplementation::forwardMailBoxFrames() {
  void* item = nullptr;
  // A stop ends the forwarding also after a callback that held it for long.
  while (!stopFlag.load() && mailbox.get(item, forwardWaitMs)) {
    std::unique_ptr<CanFrame> frame(static_cast<CanFrame*>(item));
    forwardReceivedFrame(*frame);
  }
}

bool SoftingImplementation::waitForStart(int ms) { return startEvent.waitFor(ms); }

void SoftingImplementation::signalStart() { startEvent.signal(); }

void SoftingImplementation::clearMailBox() {
  void* item = nullptr;
  while (mailbox.get(item, 0)) delete static_cast<CanFrame*>(item);
}

void SoftingImplementation::shutdown() {
  stopFlag = true;
  if (receiveThread) receptionEvent.set();
  const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(stopTimeoutMs);
  for (auto* thread : {&receiveThread, &forwardThread}) {
    if (*thread && (*thread)->try_join_until(deadline)) thread->reset();
  }
  // The board goes before its event: a library still running could otherwise signal a handle
  // that has been closed and reused for something else.
  // Closed also while a thread is held in a callback: once stopped, neither thread calls the
  // library again, and a later start may open the board anew.
  const int closed = api.INIPC_close_board();
  // A receive thread that is still held waits on the event once more before it ends.
  if (!receiveThread) receptionEvent.close();
  checkResult(closed);
}

void SoftingImplementation::sendFrame(CanFrame& frame) {
  if (frame.frameKind == CanFrame::ERROR_FRAME) throw Exception(0, "Cannot send CAN error frames");
  if (frame.dataLength > 8) throw Exception(0, "Invalid CAN data length");
  const int32_t extended = frame.extended ? 1 : 0;
  if (frame.frameKind == CanFrame::REMOTE_FRAME) {
    checkResult(api.CANPC_send_remote(frame.identifier, extended, frame.dataLength));
  } else {
    checkResult(api.CANPC_send_data(frame.identifier, extended, frame.dataLength, frame.data));
  }
}

} // namespace zent::drivers::can
