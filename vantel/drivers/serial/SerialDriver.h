#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/LetGoThread.h"
#include "vantel/drivers/ScanAnswers.h"
#include "vantel/drivers/serial/UtpCommunicator.h"
#include "vantel/runtime/Asio.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Mutex.h"

namespace zent::drivers::serial {

// Reaches Lumo600 sensors on a CAN bus through a forwarding device on a serial port: every
// message to a sensor goes out wrapped with the sensor's CAN identifier, every message from a
// sensor comes in wrapped the same way. The device itself answers a plain probe, after an
// IBIS switch telegram where it needs one.
class SerialDriver : public Driver, public UtpCommunicator::Receiver {
public:
  static const char* const PortNameOptionName;
  static const char* const IbisSwitchOptionName;
  static const char* const IbisSpeedOptionName;
  static const char* const IbisBvgOptionName;
  static const char* const Ibis8n1OptionName;

  static constexpr int bufferSize = 2000;
  static constexpr uint8_t defaultSenderAddress = 252;

  SerialDriver();
  // Stops a receive thread that is still running; shutting down is the owner's task.
  ~SerialDriver() override;

  void startupDriver() override;
  void shutdownDriver() override;
  void sendMessage(int level, const std::string& address, const Utp20Message* message) const override;
  void sendBroadcastMessage(int level, const Utp20Message* message) const override;
  std::list<std::string> performAddressScan(void* context, FoundCallback callback) const override;
  bool supportsParallelAccess() const override { return false; }

  void setSenderAddress(uint8_t address) { senderAddress.store(address); }
  // Sends the IBIS switch telegram for the address when "ibisSwitch" is "on".
  void sendIbisSwitch(uint8_t address) const;

  bool waitForStart(int ms) { return startEvent.waitFor(ms); }
  void signalStart() { startEvent.signal(); }

  // How long a stop waits for the receive thread before it lets go of it.
  void setStopTimeout(int ms) { stopTimeoutMs = ms; }
  // The pause before a read is tried again after the port failed (hang-up, end of file).
  static constexpr int readRetryMs = 100;

  // The receive path, on the receive thread.
  void messageCallback(int level, const std::string& address, Utp20Message* message) override;

private:
  // What one start makes: the I/O service, the port and the receive buffer. A receive thread
  // that a stop lets go of keeps its session and frees it when it ends.
  struct Session;
  class ReceiveThread;

  enum class LineFormat { Utp, Ibis7E2, Ibis8N1 };

  void receiveLoop(Session& s);
  void request_receive(Session& s);
  void handle_receive(Session& s, const boost::system::error_code& error, std::size_t bytesRead);
  // Reports the first failure of a run once and tries the read again after readRetryMs.
  void retryReceive(Session& s, const boost::system::error_code& error);
  void setLine(unsigned baud, LineFormat format) const;
  // Frames the message into buffer and writes it; write faults are dropped.
  void writeFrame(const Utp20Message& message, std::array<char, bufferSize>& buffer) const;
  void writeBytes(const char* bytes, std::size_t count) const;
  void stopReceiving(bool& closeFailed, boost::system::error_code& closeError);

  std::unique_ptr<UtpCommunicator> communicator;
  std::shared_ptr<Session> session;
  // Guards the session and the send buffers: reads are started, frames written, settings
  // changed and the port closed by different threads.
  mutable synchronization::Mutex portMutex;
  // Held while received bytes are parsed: a thread that was let go may still be in a callback
  // when the next start's thread begins.
  synchronization::Mutex parseMutex;
  mutable std::array<char, bufferSize> broadcastBuffer{};
  mutable std::array<char, bufferSize> wrappedBuffer{};

  // Filled on the receive thread, read by the scanning thread.
  mutable ScanAnswers scanAnswers{*this};
  mutable synchronization::Mutex scanMutex;
  mutable std::vector<uint8_t> answeringAddresses;
  std::vector<uint8_t> probeAddresses;
  mutable synchronization::Event answerEvent;
  synchronization::Event startEvent;

  std::unique_ptr<ReceiveThread> receiveThread;
  int stopTimeoutMs = 5000;
  std::atomic<uint8_t> senderAddress{defaultSenderAddress};
};

} // namespace zent::drivers::serial
