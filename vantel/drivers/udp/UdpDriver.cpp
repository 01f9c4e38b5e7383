#include "vantel/drivers/udp/UdpDriver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "vantel/drivers/udp/DatagramCodec.h"
#include "vantel/drivers/udp/DestinationList.h"
#include "vantel/drivers/udp/NetworkInfo.h"
#include "vantel/runtime/Asio.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/LogCategory.h"
#include "vantel/runtime/LogEntryCache.h"
#include "vantel/runtime/Thread.h"
#include "vantel/utp/UtpCaptureMessages.h"

namespace zent::drivers::udp {

using boost::asio::ip::address_v4;
using boost::asio::ip::udp;
using synchronization::Lock;
using utilities::LogCategory;
using utilities::LogEntryCache;

const std::string UdpDriver::Mnemonic = "udp";
const std::string UdpDriver::AdditionalNetworksOptionName = "additionalNetworks";
const std::string UdpDriver::AdditionalHostsOptionName = "additionalHosts";
const std::string UdpDriver::TimeoutOffsetOptionName = "timeoutOffset";
const std::string UdpDriver::TimeoutFactorOptionName = "timeoutFactor";
const std::string UdpDriver::AutoTimeoutsOptionName = "autoTimeouts";
const std::string UdpDriver::BindAddressOptionName = "bindAddress";
const std::string UdpDriver::BindPortOptionName = "bindPort";
const std::string UdpDriver::SuppressLocalSubnetBroadcastsOptionName = "suppressLocalSubnetBroadcasts";
const std::string UdpDriver::SuppressGlobalBroadcastOptionName = "suppressGlobalBroadcast";
const std::string UdpDriver::EnableLoggingOptionName = "enableLogging";
const std::string UdpDriver::LogfileNameOptionName = "logfileName";

namespace {

const char* const udpAddressPattern =
    "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)#[1-8]\\b";

// The traffic log of one start. Its categories live as long as the entries may refer to them.
struct TrafficLog {
  explicit TrafficLog(const std::string& fileName)
      : cache(fileName), rxData("RX Data"), txData("TX Data"), txErrors("TX Errors") {}

  LogEntryCache cache;
  LogCategory rxData;
  LogCategory txData;
  LogCategory txErrors;
};

} // namespace

struct UdpDriver::Session {
  boost::asio::io_context ioService;
  std::optional<udp::socket> socket;
  udp::endpoint senderEndpoint;
  std::array<uint8_t, DatagramCodec::bufferSize> receiveBuffer{};
  // Held on the receive thread from posting a receive until its completion has been handled.
  synchronization::Mutex receiveMutex;
  // The receive loop's stop flag, one per start of one driver.
  std::atomic<bool> finished{false};
  // Dotted, as sendTo takes every address.
  std::vector<std::string> destinations;
  std::unique_ptr<TrafficLog> log;

  // An entry that the cache refuses is dropped.
  void write(LogCategory TrafficLog::*category, const void* data, uint16_t length) {
    if (!log) return;
    utilities::LogEntry* entry = ((*log).*category).createEntry(length, data);
    if (!log->cache.putEntry(entry)) delete entry;
  }
  void writeError(int number) {
    const auto value = static_cast<uint32_t>(number);
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    write(&TrafficLog::txErrors, bytes, sizeof bytes);
  }
};

// Runs the receive loop over the session of one start.
class UdpDriver::ReceiveThread : public threads::Thread {
public:
  ReceiveThread(UdpDriver& driver, std::shared_ptr<Session> session)
      : Thread(&driver, "UdpDriver receive"), driver(driver), session(std::move(session)) {}

  // For a thread that did not end within the stop's wait: it deletes itself, and with it its
  // share of the session, once its body ends.
  void abandon() {
    if (fate.exchange(Fate::Abandoned) == Fate::Ended) delete this;
  }

protected:
  int execute() override {
    driver.receiveLoop(*session);
    session.reset();
    if (fate.exchange(Fate::Ended) == Fate::Abandoned) delete this;
    return 0;
  }

private:
  enum class Fate { Running, Ended, Abandoned };

  UdpDriver& driver;
  std::shared_ptr<Session> session;
  std::atomic<Fate> fate{Fate::Running};
};

UdpDriver::UdpDriver() : Driver("UTP-over-UDP", Mnemonic, "1.0", udpAddressPattern) {
  registerOption(AdditionalNetworksOptionName, "", nullptr);
  registerOption(AdditionalHostsOptionName, "", nullptr);
  registerOption(TimeoutOffsetOptionName, "0", nullptr);
  registerOption(TimeoutFactorOptionName, "1.0", nullptr);
  registerOption(AutoTimeoutsOptionName, "off", nullptr);
  registerOption(BindAddressOptionName, "", nullptr);
  registerOption(BindPortOptionName, "0", nullptr);
  registerOption(SuppressLocalSubnetBroadcastsOptionName, "false", nullptr);
  registerOption(SuppressGlobalBroadcastOptionName, "false", nullptr);
  registerOption(EnableLoggingOptionName, "false", nullptr);
  registerOption(LogfileNameOptionName, "udpdriver-log.bin", nullptr);
}

UdpDriver::~UdpDriver() { UdpDriver::shutdownDriver(); }

std::string UdpDriver::getExclusionGroupName() const { return "udp-nolf"; }

void UdpDriver::startupDriver() {
  if (isActive()) return;
  Driver::startupDriver();
  auto fresh = std::make_shared<Session>();

  const uint16_t port =
      isOptionSet(BindPortOptionName) ? static_cast<uint16_t>(std::atoi(getOption(BindPortOptionName, true).c_str()))
                                      : 0;
  const address_v4 bindAddress = isOptionSet(BindAddressOptionName)
                                     ? DestinationList::parseAddress(getOption(BindAddressOptionName, true))
                                     : address_v4::any();
  fresh->socket.emplace(fresh->ioService);
  fresh->socket->open(udp::v4());
  fresh->socket->bind(udp::endpoint(bindAddress, port));
  if (port == 0) {
    // Rebind to the port the system chose, so that the socket is bound to it explicitly.
    const uint16_t chosen = fresh->socket->local_endpoint().port();
    if (chosen != 0) {
      fresh->socket.emplace(fresh->ioService);
      fresh->socket->open(udp::v4());
      fresh->socket->bind(udp::endpoint(bindAddress, chosen));
    }
  }
  boost::system::error_code ignored;
  fresh->socket->set_option(boost::asio::socket_base::broadcast(true), ignored);
  fresh->socket->set_option(boost::asio::socket_base::reuse_address(true), ignored);
  fresh->socket->non_blocking(true, ignored);
  fresh->socket->set_option(boost::asio::socket_base::receive_buffer_size(0x40000), ignored);

  DestinationList::Options destinationOptions;
  destinationOptions.suppressLocalSubnetBroadcasts =
      getOption(SuppressLocalSubnetBroadcastsOptionName, true) == "true";
  destinationOptions.suppressGlobalBroadcast = getOption(SuppressGlobalBroadcastOptionName, true) == "true";
  if (isOptionSet(AdditionalNetworksOptionName)) {
    destinationOptions.additionalNetworks = getOption(AdditionalNetworksOptionName, true);
  }
  if (isOptionSet(AdditionalHostsOptionName)) {
    destinationOptions.additionalHosts = getOption(AdditionalHostsOptionName, true);
  }
  for (const address_v4& destination :
       DestinationList::build(destinationOptions, destinationOptions.suppressLocalSubnetBroadcasts
                                                      ? std::list<NetworkInfo::Binding>{}
                                                      : NetworkInfo::getBindings())) {
    fresh->destinations.push_back(destination.to_string());
  }

  // The log exists before the first receive, so the receive thread never sees it change.
  const std::string logfileName = getOption(LogfileNameOptionName, true);
  if (getOption(EnableLoggingOptionName, true) == "true" && !logfileName.empty()) {
    fresh->log = std::make_unique<TrafficLog>(logfileName);
  }

  startEvent.reset();
  receiveThread = std::make_unique<ReceiveThread>(*this, fresh);
  receiveThread->start();
  {
    Lock lock(sendMutex);
    session = fresh;
  }
  (void)waitForStart(startWaitMs);
  setActive();
}

void UdpDriver::shutdownDriver() {
  if (!isActive()) return;
  setInactive();
  std::shared_ptr<Session> ending;
  {
    Lock lock(sendMutex);
    ending = std::move(session);
  }
  if (ending) {
    ending->finished = true;
    // Closed on the receive thread, which owns the socket while it runs: the pending receive
    // then completes with an error and no new one is posted.
    Session* target = ending.get();
    boost::asio::post(ending->ioService, [target] {
      boost::system::error_code ignored;
      if (target->socket) target->socket->close(ignored);
    });
  }
  bool ended = true;
  if (receiveThread) {
    ended = receiveThread->waitFor(stopTimeoutMs);
    if (ended) {
      receiveThread.reset();
    } else {
      // Blocked, for example in a dispatch callback: it keeps the socket and the I/O service
      // it may still use, and frees them itself when it ends. Its I/O service is left running
      // so that the posted close still completes its pending receive.
      receiveThread.release()->abandon();
    }
  }
  if (ending) {
    if (ended) ending->ioService.stop();
    if (ending->log) ending->log->cache.close();
  }
  ending.reset();
  Driver::shutdownDriver();
}

// The event stays signalled, so a wait after the start returns at once.
void UdpDriver::signalStart() { startEvent.signal(); }

bool UdpDriver::waitForStart(int ms) { return startEvent.waitFor(ms); }

void UdpDriver::receiveLoop(Session& s) {
  try {
    bool first = true;
    while (!s.finished) {
      request_receive(s);
      if (first) {
        signalStart();
        first = false;
      }
      s.ioService.restart();
      s.ioService.run();
    }
  } catch (...) {
    // Ends the loop; the thread returns normally.
  }
}

void UdpDriver::request_receive(Session& s) {
  s.receiveMutex.acquire();
  try {
    s.socket->async_receive_from(boost::asio::buffer(s.receiveBuffer), s.senderEndpoint,
                                 [this, &s](const boost::system::error_code& error, std::size_t bytes) {
                                   handle_receive(s, error, bytes);
                                 });
  } catch (...) {
    s.receiveMutex.release();
  }
}

void UdpDriver::handle_receive(Session& s, const boost::system::error_code& error, std::size_t bytes) {
  struct Release {
    synchronization::Mutex& mutex;
    ~Release() { mutex.release(); }
  };
  {
    Release release{s.receiveMutex};
    // A datagram longer than the buffer arrives cut to its size, which the length check of the
    // frame then refuses.
    if ((!error || error == boost::asio::error::message_size) && bytes > 0) {
      const auto length = static_cast<uint16_t>(std::min(bytes, s.receiveBuffer.size()));
      s.write(&TrafficLog::rxData, s.receiveBuffer.data(), length);
      if (std::unique_ptr<Utp20Message> message = DatagramCodec::decode(s.receiveBuffer.data(), length)) {
        const int level = static_cast<int>(s.senderEndpoint.port()) - basePort;
        message->setLevel(static_cast<uint8_t>(level));
        const std::string address =
            s.senderEndpoint.address().to_string() + "#" + std::to_string(message->getSender());
        if (level == 0 && ScanAnswers::isAnswer(*message)) {
          scanAnswers.record(address);
        } else {
          dispatchMessage(level, address, message.release());
        }
      }
    }
  }
  if (!s.finished) request_receive(s);
}

void UdpDriver::sendTo(Session& s, const char* frame, uint16_t length, const std::string& address,
                       int level) const {
  s.write(&TrafficLog::txData, frame, length);
  boost::system::error_code error;
  const address_v4 to = boost::asio::ip::make_address_v4(address, error);
  std::size_t sent = 0;
  if (!error) {
    // Non-blocking: a send that would block fails and is not retried.
    sent = s.socket->send_to(boost::asio::buffer(frame, length),
                             udp::endpoint(to, static_cast<uint16_t>(basePort + level)), 0, error);
  }
  if (error) {
    s.writeError(error.value());
  } else if (sent < length) {
    s.write(&TrafficLog::txErrors, nullptr, 0);
  }
}

void UdpDriver::sendMessage(int level, const std::string& connectionAddress, const Utp20Message* message) const {
  Lock lock(sendMutex);
  const std::unique_ptr<const Utp20Message> owned(message);
  if (!owned || !session) return;
  const uint16_t length =
      DatagramCodec::encode(*owned, senderAddress.load(), level, sendCommandBuffer, sendFrameBuffer);
  sendTo(*session, sendFrameBuffer, length, connectionAddress, level);
}

void UdpDriver::sendBroadcastMessage(int level, const Utp20Message* message) const {
  Lock lock(sendMutex);
  const std::unique_ptr<const Utp20Message> owned(message);
  if (!owned || !session) return;
  const uint16_t length =
      DatagramCodec::encode(*owned, senderAddress.load(), level, broadcastCommandBuffer, broadcastFrameBuffer);
  for (const std::string& destination : session->destinations) {
    sendTo(*session, broadcastFrameBuffer, length, destination, level);
    threads::Thread::sleep(broadcastSpacingMs);
  }
}

std::list<std::string> UdpDriver::performAddressScan(void* context, FoundCallback callback) const {
  scanAnswers.begin(context, callback);
  for (uint8_t receiver = 1; receiver <= 8; ++receiver) {
    sendBroadcastMessage(0, new utp::UtpBroadcastRequestMessage(receiver, senderAddress.load()));
  }
  threads::Thread::sleep(scanListenMs);
  return scanAnswers.collect();
}

} // namespace zent::drivers::udp
