#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/softing/SoftingApi.h"
#include "platform/softing/VirtualCanNode.h"

namespace zent::platform::softing {

// The adapter behind the stand-in libraries: one board with two CAN channels, of which the
// first sits on the virtual bus named by the environment. Received frames and bus errors wait
// in a receive FIFO for CANPC_read_ac; frames that find it full are counted as lost.
class SoftingBoard {
public:
  static constexpr size_t fifoCapacity = 2048;
  static constexpr uint32_t dpramSize = 65536;

  SoftingBoard() = default;
  SoftingBoard(const SoftingBoard&) = delete;
  SoftingBoard& operator=(const SoftingBoard&) = delete;
  ~SoftingBoard();

  SoftingResult initializeBoard(SoftingBoardRecord* board);
  // Closing a closed board succeeds, so a close after a failed bring-up is harmless.
  SoftingResult closeBoard();
  SoftingResult resetBoard();
  SoftingResult resetChip();
  SoftingResult initializeChip(int channel, int32_t prescaler, int32_t jumpWidth, int32_t segment1, int32_t segment2,
                               int32_t sampling);
  SoftingResult configure(int channel);  // modes, output control: accepted while open
  SoftingResult setAcceptance(int channel, uint32_t codeStd, uint32_t maskStd, uint32_t codeExt, uint32_t maskExt);
  SoftingResult setInterruptEvent(SoftingEventHandle event);
  SoftingResult enableErrorFrameDetection();
  SoftingResult whileOpen();  // switches without effect here: 0 while open
  SoftingResult startChip();
  SoftingResult readAc(SoftingReadRecord* record);
  SoftingResult send(int channel, uint32_t identifier, int32_t extended, int32_t dataLength, const uint8_t* data,
                     bool remote);
  SoftingResult resetLostMessageCounter();
  SoftingResult resetReceiveFifo();
  SoftingResult receiveFifoLevel();
  SoftingResult getTime(uint32_t* time);
  SoftingResult getBusState(int32_t channel);

  // What the receive thread does with each frame from the bus: into the FIFO, or counted as
  // lost when it is full.
  void deliver(const VirtualCanNode::Received& received);

private:
  struct Pending {
    int32_t code;
    SoftingReadRecord record;
  };
  struct Channel {
    uint32_t bitRate = 0;  // bit/s; 0 until the chip is initialised
    uint32_t codeStd = 0, maskStd = 0, codeExt = 0, maskExt = 0;
  };

  void stopChip();  // with the mutex not held
  void receiveLoop();
  uint32_t microseconds() const;

  std::mutex mutex;  // guards everything below but the thread and the node's own work
  bool open = false;
  bool errorFrames = false;
  Channel channels[2];
  SoftingEventHandle event = -1;
  std::deque<Pending> fifo;
  uint32_t lost = 0;
  bool overrunPending = false;
  std::chrono::steady_clock::time_point openedAt;

  std::shared_ptr<VirtualCanNode> node;
  std::thread receiver;
  std::atomic<bool> stopping{false};
};

} // namespace zent::platform::softing
