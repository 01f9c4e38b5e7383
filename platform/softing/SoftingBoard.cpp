/*
 * Emulates one CAN adapter on top of a VirtualCanNode. The expected order is initializeBoard,
 * initializeChip for channel 1, optional filter and event settings, then startChip, which joins
 * the bus and starts a receive thread. That thread hands each arrival to deliver, which filters,
 * timestamps and queues it; readAc takes the records out on the caller's thread, while send goes
 * straight to the node. One mutex guards the settings and the queue, and it is released around
 * joining the bus, sending and waiting for the thread.
 */
#include "platform/softing/SoftingBoard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/softing/ReceptionEvent.h"

namespace zent::platform::softing {

namespace {
// The chip's oscillator: bit rate = clock / (prescaler * (1 + segment 1 + segment 2)).
constexpr uint32_t chipClock = 8000000;

#ifdef ZENT_SOFTING_REFUSING_SEND
// Test variant: after each start of the chip the first n sends are refused, as by an adapter
// whose transmit buffer is full; n is read from ZENT_SOFTING_REFUSED_SENDS at the start.
std::atomic<long> refusedSendsLeft{0};
#endif

#ifdef ZENT_SOFTING_FAIL_FIRST_START
// Test variant: the first start of the chip after loading fails, as a board that needs a
// second bring-up does.
bool firstStartFailed = false;
#endif
} // namespace

// Closing joins the receive thread; destroying a std::thread that is still joinable would
// terminate the process.
SoftingBoard::~SoftingBoard() { closeBoard(); }

uint32_t SoftingBoard::microseconds() const {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - openedAt).count());
}

SoftingResult SoftingBoard::initializeBoard(SoftingBoardRecord* board) {
  if (board == nullptr) return SOFTING_ERR_PARAMETER;
  std::lock_guard<std::mutex> guard(mutex);
  if (open) return SOFTING_ERR_BOARD_IN_USE;
  open = true;
  openedAt = std::chrono::steady_clock::now();
  board->dpramSize = dpramSize;
  return 0;
}

// Takes the node off the bus and drops whatever is still queued; without a running chip it only
// clears the queue. The mutex must be free during the join, because the receive thread locks it in
// deliver and would otherwise never finish.
void SoftingBoard::stopChip() {
  std::shared_ptr<VirtualCanNode> leaving;
  {
    std::lock_guard<std::mutex> guard(mutex);
    leaving = node;
    stopping = true;
  }
  // The flag is set before the wake, so the loop finds it as soon as its receive returns instead
  // of waiting out the time-out.
  if (leaving) leaving->wake();
  if (receiver.joinable()) receiver.join();
  std::lock_guard<std::mutex> guard(mutex);
  node.reset();
  // Cleared only after the join; earlier, the loop could miss the request and keep running.
  stopping = false;
  fifo.clear();
}

SoftingResult SoftingBoard::closeBoard() {
  stopChip();
  std::lock_guard<std::mutex> guard(mutex);
  open = false;
  errorFrames = false;
  // A bit rate of 0 makes startChip refuse until initializeChip has run again.
  channels[0] = channels[1] = Channel{};
  event = -1;
  lost = 0;
  overrunPending = false;
  return 0;
}

// Returns the settings to their defaults but leaves the board open, so the chip has to be
// initialised again before a start. The lost counter keeps its value here, unlike in closeBoard.
SoftingResult SoftingBoard::resetBoard() {
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  }
  stopChip();
  std::lock_guard<std::mutex> guard(mutex);
  channels[0] = channels[1] = Channel{};
  errorFrames = false;
  event = -1;
  return 0;
}

// Stops the chip but keeps timing, filters and event handle, so startChip may follow directly.
SoftingResult SoftingBoard::resetChip() {
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  }
  stopChip();
  return 0;
}

SoftingResult SoftingBoard::initializeChip(int channel, int32_t prescaler, int32_t jumpWidth, int32_t segment1,
                                           int32_t segment2, int32_t sampling) {
  if (prescaler < 1 || prescaler > 64 || jumpWidth < 1 || jumpWidth > 4 || segment1 < 1 || segment1 > 16 ||
      segment2 < 1 || segment2 > 8 || (sampling != 0 && sampling != 1)) {
    return SOFTING_ERR_PARAMETER;
  }
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  // With prescaler 1 and segments 13 and 2 this gives 8000000 / (1 * 16) = 500000 bit/s. A running
  // node keeps the rate it joined with; a new one counts from the next start after a stop.
  channels[channel - 1].bitRate = chipClock / static_cast<uint32_t>(prescaler * (1 + segment1 + segment2));
  return 0;
}

SoftingResult SoftingBoard::configure(int /*channel*/) { return whileOpen(); }

SoftingResult SoftingBoard::setAcceptance(int channel, uint32_t codeStd, uint32_t maskStd, uint32_t codeExt,
                                          uint32_t maskExt) {
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  Channel& c = channels[channel - 1];
  c.codeStd = codeStd;
  c.maskStd = maskStd;
  c.codeExt = codeExt;
  c.maskExt = maskExt;
  return 0;
}

SoftingResult SoftingBoard::setInterruptEvent(SoftingEventHandle handle) {
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  event = handle;
  return 0;
}

SoftingResult SoftingBoard::enableErrorFrameDetection() {
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  errorFrames = true;
  return 0;
}

SoftingResult SoftingBoard::whileOpen() {
  std::lock_guard<std::mutex> guard(mutex);
  return open ? 0 : SOFTING_ERR_NOT_INITIALIZED;
}

SoftingResult SoftingBoard::startChip() {
  uint32_t bitRate;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (!open || channels[0].bitRate == 0) return SOFTING_ERR_NOT_INITIALIZED;
    // Starting a running chip succeeds and changes nothing, so there is never a second receive
    // thread for the same node.
    if (node) return 0;
    bitRate = channels[0].bitRate;
  }
#ifdef ZENT_SOFTING_FAIL_FIRST_START
  if (!firstStartFailed) {
    firstStartFailed = true;
    return SOFTING_ERR_GENERAL;
  }
#endif
  std::shared_ptr<VirtualCanNode> joined;
  try {
    // The constructor throws, for instance on a bad bus name. The exception is turned into a code
    // here because callers reach this through C entry points.
    joined = std::make_shared<VirtualCanNode>(VirtualCanNode::busNameFromEnvironment(), bitRate);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "softing stand-in: %s\n", e.what());
    return SOFTING_ERR_BUS;
  }
  std::lock_guard<std::mutex> guard(mutex);
  node = joined;
#ifdef ZENT_SOFTING_STUCK_LOST_COUNT
  // Test variant: frames were lost while the chip started, and the counter's reset does not
  // take effect.
  lost = ZENT_SOFTING_STUCK_LOST_COUNT;
#endif
#ifdef ZENT_SOFTING_REFUSING_SEND
  const char* refused = std::getenv("ZENT_SOFTING_REFUSED_SENDS");
  refusedSendsLeft = refused != nullptr ? std::strtol(refused, nullptr, 10) : 0;
#endif
  // The mutex is still held, so the new thread waits at its first lock until this function
  // returns, and then finds node set.
  receiver = std::thread([this] { receiveLoop(); });
  return 0;
}

void SoftingBoard::receiveLoop() {
  std::shared_ptr<VirtualCanNode> own;
  {
    std::lock_guard<std::mutex> guard(mutex);
    own = node;
  }
  // Each receive waits at most 250 ms, which bounds the delay before the flag is checked even
  // without a wake.
  while (!stopping.load()) {
    if (auto received = own->receive(250)) deliver(*received);
  }
}

void SoftingBoard::deliver(const VirtualCanNode::Received& received) {
  Pending pending{};
  const BusFrame& frame = received.frame;
  std::lock_guard<std::mutex> guard(mutex);
  if (received.bitRateError) {
    if (!errorFrames) return;
    pending.code = SOFTING_EVENT_ERROR_FRAME;
    pending.record.busError = 1;
  } else {
    const Channel& c = channels[0];
    // A mask bit of 1 means that identifier bit must equal the code. With code 0x120 and mask
    // 0x7F0, 0x12F passes, while 0x130 differs in bit 0x10 and is dropped. The default mask 0
    // accepts everything.
    const bool accepted = frame.extended ? ((frame.identifier ^ c.codeExt) & c.maskExt) == 0
                                         : ((frame.identifier ^ c.codeStd) & c.maskStd) == 0;
    if (!accepted) return;
    pending.code = frame.extended ? (frame.remote ? SOFTING_EVENT_EXT_REMOTE : SOFTING_EVENT_EXT_DATA)
                                  : (frame.remote ? SOFTING_EVENT_STD_REMOTE : SOFTING_EVENT_STD_DATA);
#ifdef ZENT_SOFTING_EVENT_CODES_8_11
    // Test variant: data frames come with the other codes that carry the lost counter, 8 for
    // a standard and 11 for an extended frame.
    if (!frame.remote) pending.code = frame.extended ? 11 : 8;
#endif
    pending.record.identifier = frame.identifier;
    pending.record.dataLength = frame.dataLength;
    std::memcpy(pending.record.data, frame.data, sizeof frame.data);
  }
  pending.record.time = microseconds();
  // A full queue drops the newest frame and keeps the older ones; the loss shows in the next
  // record read.
  if (fifo.size() >= fifoCapacity) {
    ++lost;
    overrunPending = true;
    return;
  }
  fifo.push_back(pending);
  // Every arrival signals, so a reader that stopped draining early is woken again.
  ReceptionEvent::signal(event);
}

SoftingResult SoftingBoard::readAc(SoftingReadRecord* record) {
  if (record == nullptr) return SOFTING_ERR_PARAMETER;
  std::lock_guard<std::mutex> guard(mutex);
  if (fifo.empty()) return SOFTING_EVENT_NONE;
  Pending pending = fifo.front();
  fifo.pop_front();
  *record = pending.record;
  // The count is the total at the time of reading and stays until reset, whereas the overrun flag
  // is reported once and then cleared.
  record->lostMessages = lost;
  record->fifoOverrun = overrunPending ? 1 : 0;
  overrunPending = false;
  // Taken after the removal: with three records queued, the first read reports 2.
  record->statusWords[3] = static_cast<uint32_t>(fifo.size());
  return pending.code;
}

SoftingResult SoftingBoard::send(int channel, uint32_t identifier, int32_t extended, int32_t dataLength,
                                 const uint8_t* data, bool remote) {
  if (dataLength < 0 || dataLength > 8 || (extended != 0 && extended != 1) ||
      identifier > (extended ? 0x1FFFFFFFu : 0x7FFu) || (!remote && dataLength > 0 && data == nullptr)) {
    return SOFTING_ERR_PARAMETER;
  }
  if (channel != 1) return SOFTING_ERR_NOT_SUPPORTED;  // the second channel is on no bus
  std::shared_ptr<VirtualCanNode> sender;
  {
    std::lock_guard<std::mutex> guard(mutex);
    // The copied pointer keeps the node alive if another thread stops the chip during the send.
    sender = node;
  }
  if (!sender) return SOFTING_ERR_NOT_INITIALIZED;
#ifdef ZENT_SOFTING_REFUSING_SEND
  if (refusedSendsLeft.load() > 0) {
    --refusedSendsLeft;
    return SOFTING_ERR_GENERAL;
  }
#endif
  BusFrame frame;
  frame.identifier = identifier;
  frame.extended = extended == 1;
  frame.remote = remote;
  frame.dataLength = static_cast<uint8_t>(dataLength);
  // A remote frame carries its length but no data, and a null pointer is never copied from, even
  // for length 0.
  if (!remote && dataLength > 0) std::memcpy(frame.data, data, static_cast<size_t>(dataLength));
  // Not under the mutex: a sender that waits for a slow node must not hold up our reception.
  sender->send(frame);
  return 0;
}

SoftingResult SoftingBoard::resetLostMessageCounter() {
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
#ifndef ZENT_SOFTING_STUCK_LOST_COUNT
  lost = 0;
#endif
  return 0;
}

SoftingResult SoftingBoard::resetReceiveFifo() {
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  fifo.clear();
  return 0;
}

SoftingResult SoftingBoard::receiveFifoLevel() {
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  return static_cast<SoftingResult>(fifo.size());
}

SoftingResult SoftingBoard::getTime(uint32_t* time) {
  if (time == nullptr) return SOFTING_ERR_PARAMETER;
  std::lock_guard<std::mutex> guard(mutex);
  if (!open) return SOFTING_ERR_NOT_INITIALIZED;
  *time = microseconds();
  return 0;
}

SoftingResult SoftingBoard::getBusState(int32_t channel) {
  if (channel != 1 && channel != 2) return SOFTING_ERR_PARAMETER;
  return whileOpen();  // 0: error active, the only state of a virtual bus
}

} // namespace zent::platform::softing
