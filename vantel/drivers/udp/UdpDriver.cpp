#include "vantel/drivers/udp/UdpDriver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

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

// The address text of each sender, made once: "a.b.c.d#n" for its IPv4 address and UTP address.
class AddressTexts {
public:
  const std::string& of(const sockaddr_in& source, uint8_t utpAddress) {
    const uint64_t key = uint64_t{source.sin_addr.s_addr} << 8 | utpAddress;
    if (auto known = texts.find(key); known != texts.end()) return known->second;
    // Bounded, so that datagrams from ever new addresses cannot grow it without end.
    if (texts.size() >= limit) texts.clear();
    char dotted[INET_ADDRSTRLEN] = {};
    (void)::inet_ntop(AF_INET, &source.sin_addr, dotted, sizeof dotted);
    return texts.emplace(key, std::string(dotted) + "#" + std::to_string(utpAddress)).first->second;
  }

private:
  static constexpr size_t limit = 4096;
  std::unordered_map<uint64_t, std::string> texts;
};

} // namespace

struct UdpDriver::Session {
  // Datagrams taken by one receive call at most; each has a whole receive buffer.
  static constexpr unsigned batchSize = 32;

  Session() {
    for (unsigned i = 0; i < batchSize; ++i) {
      vectors[i] = {receiveBuffers[i].data(), receiveBuffers[i].size()};
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
  }

  // The system's count of datagrams dropped on this socket, as the last datagram carried it.
  struct alignas(cmsghdr) Control {
    char bytes[CMSG_SPACE(sizeof(uint32_t))];
  };

  boost::asio::io_context ioService;
  std::optional<udp::socket> socket;
  std::array<std::array<uint8_t, DatagramCodec::bufferSize>, batchSize> receiveBuffers{};
  std::array<sockaddr_in, batchSize> senderEndpoints{};
  std::array<iovec, batchSize> vectors{};
  std::array<mmsghdr, batchSize> messages{};
  std::array<Control, batchSize> controls{};
  // The socket's drop count as the last datagram reported it; it starts at 0 with the socket.
  uint32_t lastDropCount = 0;
  AddressTexts addressTexts;
  // Held on the receive thread from the receive call until its datagrams have been handled.
  synchronization::Mutex receiveMutex;
  // The receive loop's stop flag, one per start of one driver.
  std::atomic<bool> finished{false};
  // Dotted, as sendTo takes every address.
  std::vector<std::string> destinations;
  std::unique_ptr<TrafficLog> log;

  // An entry that the cache refuses is dropped.
  void write(LogCategory TrafficLog::*category, const void* data, uint16_t length) {
    if (log) (void)log->cache.putData((*log).*category, data, length);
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
  // The receive thread blocks in its receive call, so the socket stays blocking; each send is
  // made non-blocking by itself instead, and one that would block still fails.
  // Beyond the system's limit for unprivileged programs only with the privilege to do so.
  if (::setsockopt(fresh->socket->native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferRequest,
                   sizeof receiveBufferRequest) != 0) {
    fresh->socket->set_option(boost::asio::socket_base::receive_buffer_size(receiveBufferRequest), ignored);
  }
  boost::asio::socket_base::receive_buffer_size granted;
  fresh->socket->get_option(granted, ignored);
  if (!ignored && receiveBufferSize.exchange(granted.value()) == 0) {
    if (granted.value() < receiveBufferRequest) {
      std::fprintf(stderr, "udp: receive buffer of %d bytes granted of %d asked (the system's limit, net.core.rmem_max)\n",
                   granted.value(), receiveBufferRequest);
    } else {
      std::fprintf(stderr, "udp: receive buffer of %d bytes granted\n", granted.value());
    }
  }
  // Each datagram then carries the socket's count of the datagrams the system dropped.
  const int on = 1;
  (void)::setsockopt(fresh->socket->native_handle(), SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);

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
    // Wakes the blocked receive, which then sees finished; the socket itself is closed when the
    // last share of the session goes, so it never closes under the receive thread.
    if (ending->socket) (void)::shutdown(ending->socket->native_handle(), SHUT_RD);
  }
  bool ended = true;
  if (receiveThread) {
    ended = receiveThread->waitFor(stopTimeoutMs);
    if (ended) {
      receiveThread.reset();
    } else {
      // Blocked, for example in a dispatch callback: it keeps the socket and the I/O service
      // it may still use, and frees them itself when it ends.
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
    signalStart();
    while (!s.finished) request_receive(s);
  } catch (...) {
    // Ends the loop; the thread returns normally.
  }
}

// One call takes every datagram that waits, up to a batch, and blocks only when none does.
void UdpDriver::request_receive(Session& s) {
  struct Release {
    synchronization::Mutex& mutex;
    ~Release() { mutex.release(); }
  };
  s.receiveMutex.acquire();
  Release release{s.receiveMutex};
  for (unsigned i = 0; i < Session::batchSize; ++i) {
    msghdr& header = s.messages[i].msg_hdr;
    header.msg_name = &s.senderEndpoints[i];
    header.msg_namelen = sizeof s.senderEndpoints[i];
    header.msg_control = s.controls[i].bytes;
    header.msg_controllen = sizeof s.controls[i].bytes;
  }
  const int received = ::recvmmsg(s.socket->native_handle(), s.messages.data(), Session::batchSize, MSG_WAITFORONE,
                                  nullptr);
  // A failed receive brings no message; the next one follows as usual.
  for (int i = 0; i < received && !s.finished; ++i) {
    takeDropCount(s, s.messages[i].msg_hdr);
    handle_receive(s, s.receiveBuffers[i].data(), s.messages[i].msg_len, s.senderEndpoints[i]);
  }
}

void UdpDriver::takeDropCount(Session& s, msghdr& header) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_RXQ_OVFL || c->cmsg_len < CMSG_LEN(sizeof(uint32_t))) continue;
    uint32_t count = 0;
    std::memcpy(&count, CMSG_DATA(c), sizeof count);
    // The system's counter is 32 bits wide and wraps.
    droppedDatagrams += static_cast<uint32_t>(count - s.lastDropCount);
    s.lastDropCount = count;
  }
}

void UdpDriver::handle_receive(Session& s, const uint8_t* datagram, std::size_t bytes, const sockaddr_in& source) {
  // A datagram longer than the buffer arrives cut to its size, which the length check of the
  // frame then refuses.
  if (bytes == 0) return;
  const auto length = static_cast<uint16_t>(std::min(bytes, DatagramCodec::bufferSize));
  s.write(&TrafficLog::rxData, datagram, length);
  if (std::unique_ptr<Utp20Message> message = DatagramCodec::decode(datagram, length)) {
    const int level = static_cast<int>(ntohs(source.sin_port)) - basePort;
    message->setLevel(static_cast<uint8_t>(level));
    const std::string& address = s.addressTexts.of(source, message->getSender());
    if (level == 0 && ScanAnswers::isAnswer(*message)) {
      scanAnswers.record(address);
    } else {
      dispatchMessage(level, address, message.release());
    }
  }
}

void UdpDriver::sendTo(Session& s, const char* frame, uint16_t length, const std::string& address,
                       int level) const {
  s.write(&TrafficLog::txData, frame, length);
  boost::system::error_code error;
  const address_v4 to = boost::asio::ip::make_address_v4(address, error);
  if (error) {
    s.writeError(error.value());
    return;
  }
  const udp::endpoint destination(to, static_cast<uint16_t>(basePort + level));
  // Non-blocking: a send that would block fails and is not retried.
  const ssize_t sent = ::sendto(s.socket->native_handle(), frame, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                destination.data(), static_cast<socklen_t>(destination.size()));
  if (sent < 0) {
    s.writeError(errno);
  } else if (static_cast<std::size_t>(sent) < length) {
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
