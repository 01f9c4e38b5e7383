#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/ScanAnswers.h"
#include "vantel/drivers/nolf/NolfFrame.h"
#include "vantel/drivers/nolf/ReadingNolfPipeClient.h"
#include "vantel/drivers/nolf/WritingNolfPipeClient.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/Thread.h"

// The log sink of the service framework's service side; it discards the text.
void serviceLogCallback(const char* text);

namespace zent::drivers::nolf {

// UTP frames in raw Ethernet frames, through the Nolf helper service: records go out on the
// pipe "nolf_outbound" and come in on "nolf_inbound". Sensor addresses are the MAC address,
// "#" and the UTP address, for example 00:0a:1b:2c:3d:4e#1.
class NolfDriver : public Driver {
public:
  // Reads the inbound pipe and queues the records for the mailbox thread, which it owns.
  class ReceiveThread : public threads::Thread {
  public:
    ReceiveThread(NolfDriver* driver, ReadingNolfPipeClient& pipe);
    ~ReceiveThread() override;

  protected:
    int execute() override;

  private:
    NolfDriver* driver;
    // Held by reference so that a thread that outlived its stop keeps a pipe that lives.
    ReadingNolfPipeClient& pipe;
  };

  static constexpr uint8_t defaultSenderAddress = 252;
  static constexpr int mailboxCapacity = 4096;
  static constexpr int scanWaitMs = 250;
  static constexpr int receiveThreadStopMs = 5000;
  static constexpr int mailboxThreadStopMs = 2000;
  static constexpr int framingBufferSize = 2000;

  NolfDriver();
  // Stops the transport first when it still runs, so that no thread outlives the driver.
  ~NolfDriver() override;

  void setSenderAddress(uint8_t address) { senderAddress.store(address); }
  std::string getExclusionGroupName() const override;
  bool supportsParallelAccess() const override;

  // Throws zent::exceptions::Exception when "NolfProt" or "NolfProtHelper" is not installed
  // or not running; only asks the service manager.
  static void prepareServices();
  void startupDriver() override;
  void shutdownDriver() override;
  void sendMessage(int level, const std::string& connectionAddress, const Utp20Message* message) const override;
  void sendBroadcastMessage(int level, const Utp20Message* message) const override;
  // One discovery request to ff:ff:ff:ff:ff:ff, then the answers of the next 250 ms, sorted and
  // without repeats. The callback is not called.
  std::list<std::string> performAddressScan(void* context, FoundCallback callback) const override;

  // One incoming record, on the mailbox thread.
  void receptionCallback(const NolfFrame& record);

  void signalStart() { startEvent.signal(); }
  bool waitForStart(int ms) { return startEvent.waitFor(ms); }

  // Records and messages refused because they do not fit: outgoing frames too large for a
  // record, incoming messages shorter than a record, records that found the mailbox full.
  uint64_t getDroppedCount() const { return dropped.load(); }

private:
  // Filled on the mailbox thread.
  mutable ScanAnswers scanAnswers{*this};
  std::unique_ptr<ReceiveThread> receiveThread;
  std::atomic<uint8_t> senderAddress{defaultSenderAddress};
  synchronization::Event startEvent;
  std::unique_ptr<WritingNolfPipeClient> outboundPipe;
  std::unique_ptr<ReadingNolfPipeClient> inboundPipe;
  // Orders sends against the stop's closing of the outbound pipe.
  mutable synchronization::Mutex outboundMutex;
  // Set while a stop closes the pipes: sends then go without the mutex, so that a sender
  // looping on a helper that stopped reading cannot keep the stop from ever getting it.
  std::atomic<bool> stopping{false};
  mutable std::atomic<uint64_t> dropped{0};
};

} // namespace zent::drivers::nolf
