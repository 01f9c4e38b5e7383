#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/ScanAnswers.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/utp/Utp20Message.h"

struct msghdr;
struct sockaddr_in;

namespace zent::drivers::udp {

// UTP over UDP/IPv4, one frame per datagram. A message of level L travels to and from port
// 0x8888 + L of the sensor; broadcasts go to every entry of a destination list built at start.
// A sensor's address is its dotted IPv4 address, "#" and its UTP address 1 to 8.
class VANTEL_API UdpDriver : public Driver {
public:
  static const std::string Mnemonic;
  static const std::string AdditionalNetworksOptionName;
  static const std::string AdditionalHostsOptionName;
  static const std::string TimeoutOffsetOptionName;
  static const std::string TimeoutFactorOptionName;
  static const std::string AutoTimeoutsOptionName;
  static const std::string BindAddressOptionName;
  static const std::string BindPortOptionName;
  static const std::string SuppressLocalSubnetBroadcastsOptionName;
  static const std::string SuppressGlobalBroadcastOptionName;
  static const std::string EnableLoggingOptionName;
  static const std::string LogfileNameOptionName;

  static constexpr uint16_t basePort = 0x8888;
  static constexpr uint8_t defaultSenderAddress = 252;
  static constexpr int scanListenMs = 250;
  static constexpr int broadcastSpacingMs = 20;
  static constexpr int startWaitMs = 1000;
  static constexpr int defaultStopTimeoutMs = 10000;
  // Asked of the system for the receive buffer: a few seconds of the pictures of 16 sensors in
  // installation mode (two datagrams of about 1 KiB a picture, 25 pictures a second each), so
  // that a program held up that long loses nothing. The system may grant less (its limit for
  // unprivileged programs, net.core.rmem_max); the size granted is logged once.
  static constexpr int receiveBufferRequest = 4 * 1024 * 1024;

  UdpDriver();
  // Shuts the driver down first when it is still running, so that no receive thread outlives it.
  ~UdpDriver() override;

  // The PC's UTP address, written as sender into every frame from the next one on.
  void setSenderAddress(uint8_t address) { senderAddress.store(address); }

  std::string getExclusionGroupName() const override;
  // Broadcasts the discovery request to the UTP addresses 1 to 8 and collects the answers for
  // 250 ms: the distinct answering addresses in ascending byte-wise order. A callback that is
  // not null sees every answer, repeats included, as it arrives on the receive thread.
  std::list<std::string> performAddressScan(void* context, FoundCallback callback) const override;
  // Throws boost::system::system_error when the socket cannot be opened or bound or an address
  // option is not a dotted IPv4 address, and boost::escaped_list_error for a list option with a
  // bad escape; the driver then stays inactive and keeps nothing open.
  void startupDriver() override;
  void shutdownDriver() override;
  // Both take the message and delete it; faults go into the traffic log, never to the caller.
  // While the driver is stopped nothing is sent.
  void sendMessage(int level, const std::string& connectionAddress, const Utp20Message* message) const override;
  void sendBroadcastMessage(int level, const Utp20Message* message) const override;

  // The datagrams the system dropped on the way to this driver (its receive buffer full) since
  // the driver was made, over all its starts; the system reports them with the next datagram
  // received.
  uint64_t getDroppedDatagrams() const { return droppedDatagrams.load(); }
  // The receive buffer the system granted at the last start, in bytes as it reports them; 0
  // before the first start.
  int getReceiveBufferSize() const { return receiveBufferSize.load(); }

protected:
  // How long shutdownDriver waits for the receive thread; tests shorten it.
  void setStopTimeout(int ms) { stopTimeoutMs = ms; }

private:
  class ReceiveThread;
  struct Session;

  void signalStart();
  bool waitForStart(int ms);
  void receiveLoop(Session& session);
  void request_receive(Session& session);
  void handle_receive(Session& session, const uint8_t* datagram, std::size_t bytes, const sockaddr_in& source);
  // Adds what the system dropped since the last datagram, as this one reports it.
  void takeDropCount(Session& session, msghdr& header);
  void sendTo(Session& session, const char* frame, uint16_t length, const std::string& address, int level) const;

  // What one start makes: socket, I/O service, receive buffer, destinations and traffic log.
  // The receive thread shares it, so that a thread that outlives a stop keeps what it uses.
  std::shared_ptr<Session> session;
  std::unique_ptr<ReceiveThread> receiveThread;

  std::atomic<uint8_t> senderAddress{defaultSenderAddress};

  synchronization::Event startEvent;

  // Serialises the two send operations with their buffers, and guards session.
  mutable synchronization::Mutex sendMutex;
  mutable char sendCommandBuffer[2000];
  mutable char sendFrameBuffer[2000];
  mutable char broadcastCommandBuffer[2000];
  mutable char broadcastFrameBuffer[2000];

  mutable ScanAnswers scanAnswers{*this};

  std::atomic<uint64_t> droppedDatagrams{0};
  std::atomic<int> receiveBufferSize{0};

  int stopTimeoutMs = defaultStopTimeoutMs;
};

} // namespace zent::drivers::udp
