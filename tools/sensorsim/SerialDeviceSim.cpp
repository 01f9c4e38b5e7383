/*
 * Plays a device on a pseudo-terminal that starts on IBIS telegrams or UTP frames and passes
 * wrapped requests on to simulated CAN sensors. Its thread reads bytes, and the current line
 * settings decide whether they go to the telegram collector or to the frame hunter, which calls
 * messageCallback. Requests for a sensor are unwrapped in forward, and the answers are wrapped
 * again and leave through send. The mutex guards the records that tests read, the peer address and
 * the writing, and no function here may call send or reply while holding it.
 */
#include "tools/sensorsim/SerialDeviceSim.h"


#include "vantel/drivers/serial/IbisTelegram.h"
#include "vantel/drivers/serial/WrapperMessage.h"

namespace zent::sensorsim {

using drivers::serial::UtpCommunicator;
using drivers::serial::WrapperMessage;
using platform::serial::LineSettings;

namespace {

// A telegram still open beyond this many bytes is dropped, so noise after a 'b' cannot pile up.
constexpr size_t longestTelegram = 10;

} // namespace

SerialDeviceSim::SerialDeviceSim(uint8_t utpAddress) : utpAddress(utpAddress), hunter(this), writer(this) {}

// The thread uses the other members, so it must be joined before they go.
SerialDeviceSim::~SerialDeviceSim() { stop(); }

SimulatedSensor& SerialDeviceSim::addCanSensor(uint32_t deviceAddress, std::string serialNumber) {
  // Only the low 18 bits count, so 0x40005 names the same node as 5. Adding an address again
  // replaces its sensor and ends references to the old one. The map has no lock, so sensors are
  // added before start.
  auto& slot = sensors[deviceAddress & 0x3FFFF];
  // The UTP address behind a CAN node is always 1.
  slot = std::make_unique<SimulatedSensor>(1, std::move(serialNumber));
  return *slot;
}

SimulatedSensor* SerialDeviceSim::findCanSensor(uint32_t deviceAddress) {
  auto found = sensors.find(deviceAddress & 0x3FFFF);
  return found == sensors.end() ? nullptr : found->second.get();
}

void SerialDeviceSim::start() {
  if (thread.joinable()) return;
  stopping = false;
  // Clears the wake-up that an earlier stop may have left before the new thread begins to read.
  pty.clearWake();
  thread = std::thread([this] { run(); });
}

void SerialDeviceSim::stop() {
  if (!thread.joinable()) return;
  stopping = true;
  pty.wake();
  thread.join();
}

std::vector<SerialDeviceSim::Telegram> SerialDeviceSim::telegrams() const {
  std::lock_guard<std::mutex> guard(mutex);
  return received;
}

// Counts the telegrams held, not new arrivals: it returns true at once when enough are there
// already, and false when the time runs out first.
bool SerialDeviceSim::waitForTelegrams(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex);
  return telegramArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received.size() >= count; });
}

std::vector<uint8_t> SerialDeviceSim::probes() const {
  std::lock_guard<std::mutex> guard(mutex);
  return probed;
}

void SerialDeviceSim::run() {
  uint8_t buffer[2000];
  while (!stopping) {
    const long n = pty.readSome(buffer, sizeof buffer, pending.waitMs(200));
    // A failed read ends the loop, but the thread stays joinable, so start does nothing until stop
    // has joined it. A read that merely times out still goes on to the delayed frames.
    if (n < 0) break;
    if (n > 0) take(buffer, n);
    for (const auto& frame : pending.takeDue()) {
      std::lock_guard<std::mutex> guard(mutex);
      pty.writeAll(frame.data(), frame.size());
    }
  }
}

void SerialDeviceSim::take(const uint8_t* bytes, long count) {
  // The settings now are the settings the bytes were sent with: the other side changes them
  // only between writes and waits before it does.
  const LineSettings line = pty.lineSettings();
  const bool utpLine = line.is(utpBaud, 8, 'N', 1);
  // With ibisRequired set, frames are not read until a telegram to this device has set utpMode. A
  // telegram begun before the change of speed is dropped.
  if (utpLine && (utpMode || !ibisRequired)) {
    telegramBytes.clear();
    hunter.processBytes(reinterpret_cast<const char*>(bytes), 0, static_cast<int>(count));
    return;
  }
  // At any other speed a UART would turn a frame into garbage.
  hunter.reset();
  // Only the speed is checked here; the full settings are stored with each telegram, where a test
  // can compare them.
  if (line.baud != ibisBaud) {
    telegramBytes.clear();
    ignored += static_cast<uint64_t>(count);
    return;
  }
  for (long i = 0; i < count; ++i) takeTelegramByte(bytes[i], line);
}

void SerialDeviceSim::takeTelegramByte(uint8_t b, const LineSettings& line) {
  // A telegram starts with 'b'; bytes outside one are counted as ignored.
  if (telegramBytes.empty() && b != 'b') {
    ++ignored;
    return;
  }
  telegramBytes.push_back(b);
  const size_t size = telegramBytes.size();
  // The telegram ends one byte after the carriage return. Looking at the last byte but one takes
  // in that final byte whatever its value.
  if (size >= 2 && telegramBytes[size - 2] == '\r') {
    // The whole telegram is compared, final byte included. One that does not match either form is
    // still recorded but does not switch the device to UTP.
    const bool mine = telegramBytes == drivers::serial::makeIbisTelegram(utpAddress, false) ||
                      telegramBytes == drivers::serial::makeIbisTelegram(utpAddress, true);
    {
      std::lock_guard<std::mutex> guard(mutex);
      received.push_back(Telegram{telegramBytes, line});
    }
    telegramArrived.notify_all();
    if (mine) utpMode = true;
    telegramBytes.clear();
  } else if (size > longestTelegram) {
    telegramBytes.clear();
  }
}

void SerialDeviceSim::messageCallback(int, const std::string&, Utp20Message* message) {
  // The callback owns the message, so it is freed on each way out.
  std::unique_ptr<Utp20Message> owned(message);
  if (message->getType() == 'I' && message->getVersion() == 0x10) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      // Probes for other addresses are recorded as well; only the device's own gets an answer.
      probed.push_back(message->getReceiver());
    }
    // The device answers in the probe's own form: command 0, no payload, short frame.
    if (message->getReceiver() == utpAddress) reply(*message, 0);
    return;
  }
  if (message->getReceiver() != utpAddress) return;
  if (message->getType() == WrapperMessage::wrapperType && message->getVersion() == WrapperMessage::wrapperVersion &&
      message->getCommand() == WrapperMessage::sendCommand) {
    forward(*message);
  }
}

void SerialDeviceSim::reply(const Utp20Message& request, uint8_t command) {
  {
    // Remembers who asked, as the receiver for sendFromSensor. The lock ends before send, which
    // takes the same mutex.
    std::lock_guard<std::mutex> guard(mutex);
    peer = request.getSender();
  }
  Utp20Message answer(request.getSender(), utpAddress, request.getType(), request.getVersion(), command, 0, nullptr);
  send(answer, request.getType() != 'I');
}

void SerialDeviceSim::forward(const Utp20Message& wrapper) {
  uint32_t identifier = 0;
  uint8_t levelByte = 0, type = 0, version = 0, command = 0;
  uint16_t length = 0;
  std::vector<char> inner(WrapperMessage::maxInnerPayload);
  if (!WrapperMessage::getComponents(wrapper, identifier, levelByte, length, type, version, command, inner.data())) {
    reply(wrapper, 'E');
    return;
  }
  const uint32_t deviceAddress = identifier & 0x3FFFF;
  // Bits 19 to 21 with the value 5 mean all sensors: 0x280005 is a broadcast, and its low address
  // bits are then not used.
  const bool broadcast = ((identifier >> 19) & 0x7) == 5;
  std::vector<std::pair<uint32_t, SimulatedSensor*>> targets;
  for (auto& [address, sensor] : sensors) {
    if (broadcast || address == deviceAddress) targets.emplace_back(address, sensor.get());
  }
  if (targets.empty()) {
    reply(wrapper, 'E');
    return;
  }
  // The acknowledgement goes out before a sensor handles the request, so it comes ahead of the
  // sensors' answers.
  reply(wrapper, 'S');
  // The wrapper's length also counts type, version and command, so a length of 8 leaves 5 payload
  // bytes.
  const Utp20Message request(wrapper.getReceiver(), wrapper.getSender(), type, version, command,
                             static_cast<uint16_t>(length - 3), inner.data());
  // The low four bits hold level + 1, so 3 means level 2.
  const int level = (levelByte & 0x0F) - 1;
  for (auto& [address, sensor] : targets) {
    for (Reply& answer : sensor->handle(request, level)) {
      if (!answer.message) continue;
      Utp20Message wrapped(wrapper.getSender(), utpAddress, WrapperMessage::wrapperType, WrapperMessage::wrapperVersion,
                           WrapperMessage::receivedCommand, 0, nullptr);
      // Carries the answering sensor's own address, so that answers to a broadcast can be told
      // apart.
      WrapperMessage::writeComponents(wrapped, identifierFrom(address), *answer.message, answer.level);
      send(wrapped, true, answer.delayMs);
    }
  }
}

// Goes to the sender of the last request that got a reply; the peer is copied out so that the lock
// is free again for send.
void SerialDeviceSim::sendFromSensor(uint32_t deviceAddress, const Utp20Message& message, int level) {
  uint8_t to;
  {
    std::lock_guard<std::mutex> guard(mutex);
    to = peer;
  }
  Utp20Message wrapped(to, utpAddress, WrapperMessage::wrapperType, WrapperMessage::wrapperVersion,
                       WrapperMessage::receivedCommand, 0, nullptr);
  WrapperMessage::writeComponents(wrapped, identifierFrom(deviceAddress), message, level);
  send(wrapped, true);
}

// Puts the bytes on the line unframed; the lock keeps them from landing inside a frame.
void SerialDeviceSim::writeRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> guard(mutex);
  pty.writeAll(bytes.data(), bytes.size());
}

void SerialDeviceSim::send(const Utp20Message& message, bool form20, int delayMs) {
  std::vector<uint8_t> frame(message.getPayloadLen() + UtpCommunicator::frameOverhead);
  // Covers the writer as well as the line: the frame form is a setting of the shared writer and
  // must not change before makeFrame has used it.
  std::lock_guard<std::mutex> guard(mutex);
  writer.setForceUtp20(form20);
  frame.resize(static_cast<size_t>(writer.makeFrame(&message, reinterpret_cast<char*>(frame.data()), message.getSender())));
  if (delayMs > 0) {
    // The frame is already encoded here, and run writes it once it is due.
    pending.push(delayMs, std::move(frame));
  } else {
    pty.writeAll(frame.data(), frame.size());
  }
}

} // namespace zent::sensorsim
