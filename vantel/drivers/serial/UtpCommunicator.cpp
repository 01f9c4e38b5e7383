/*
 * Builds UTP frames for sending and picks them out of a received byte stream. Sending is one pass
 * in makeFrame, which reads no state but the switch that forces the 2.0 form. Receiving is a state
 * machine: processBytes feeds it byte by byte, accepted bytes collect in frame, and deliver checks
 * the finished frame and passes the message on. The position survives between calls, so one
 * instance serves one stream, fed by one thread at a time.
 */
#include "vantel/drivers/serial/UtpCommunicator.h"

#include <cstring>
#include <memory>

namespace zent::drivers::serial {

namespace {

constexpr uint8_t magic[4] = {'T', 'A', 'V', 'O'};

} // namespace

UtpCommunicator::UtpCommunicator(Receiver* driver) : driver(driver) {}

UtpCommunicator::~UtpCommunicator() = default;

// XORs the bytes onto 0xFF, so no bytes at all give 0xFF. Writer and reader both run it over the
// whole frame up to the check byte, magic included.
uint8_t UtpCommunicator::computeUtpChecksum(const char* bytes, int length) {
  uint8_t check = 0xFF;
  for (int i = 0; i < length; ++i) check ^= static_cast<uint8_t>(bytes[i]);
  return check;
}

int UtpCommunicator::makeFrame(const Utp20Message* message, char* out, uint8_t sender) const {
  const uint16_t payloadLength = message->getPayloadLen();
  const uint8_t command = message->getCommand();
  const auto length = static_cast<uint16_t>(payloadLength + (command != 0 ? 3 : 2));
  // The form follows the length with a command byte, also when the command is left out.
  const bool form20 = forceUtp20.load() || static_cast<uint16_t>(payloadLength + 3) > maxShortLength;
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  int pos = 0;
  for (uint8_t letter : magic) bytes[pos++] = letter;
  // Unless 2.0 is forced, a payload of 187 bytes still goes out short (187 + 3 = 190) and one of
  // 188 does not. The two zero bytes stand where the short form has receiver and sender; the
  // reader tells the forms apart by them.
  if (form20) {
    bytes[pos++] = 0x00;
    bytes[pos++] = 0x00;
    bytes[pos++] = static_cast<uint8_t>(0x20 | message->getLevel());
    bytes[pos++] = message->getReceiver();
    bytes[pos++] = sender;
    bytes[pos++] = static_cast<uint8_t>(length & 0xFF);
    bytes[pos++] = static_cast<uint8_t>(length >> 8);
  } else {
    bytes[pos++] = message->getReceiver();
    bytes[pos++] = sender;
    bytes[pos++] = static_cast<uint8_t>(length);
  }
  bytes[pos++] = message->getType();
  bytes[pos++] = message->getVersion();
  if (command != 0) bytes[pos++] = command;
  if (payloadLength > 0) std::memcpy(bytes + pos, message->getPayload(), payloadLength);
  pos += payloadLength;
  bytes[pos] = computeUtpChecksum(out, pos);
  return pos + 1;
}

void UtpCommunicator::reset() {
  state = State::Hunting;
  stored = 0;
  counter = 0;
  shortForm = false;
}

void UtpCommunicator::processBytes(const char* buffer, int offset, int count) {
  if (count <= 0) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer) + offset;
  for (int i = 0; i < count; ++i) consume(bytes[i]);
}

void UtpCommunicator::consume(uint8_t b) {
  switch (state) {
  case State::Hunting:
    if (b == 'T') {
      store(b);
      state = State::MagicA;
    } else if (b == 'A') {
      // The T may have been lost on the line or taken by a broken magic before.
      store('T');
      store('A');
      state = State::MagicV;
    }
    break;
  case State::MagicA:
  case State::MagicV:
  case State::MagicO:
    // stored doubles as the index of the expected letter. The byte that breaks the magic is
    // dropped without a second look: in T T A V O the second T resets the hunt, and the A then
    // resumes it with the T filled in.
    if (b != magic[stored]) {
      reset();
      break;
    }
    store(b);
    state = state == State::MagicA ? State::MagicV : state == State::MagicV ? State::MagicO : State::Byte4;
    break;
  case State::Byte4:
    store(b);
    shortForm = b != 0;
    state = State::Byte5;
    break;
  case State::Byte5:
    store(b);
    shortForm = shortForm || b != 0;
    state = shortForm ? State::Length : State::LevelByte;
    break;
  case State::LevelByte:
    store(b);
    state = State::Receiver20;
    break;
  case State::Receiver20:
    store(b);
    state = State::Sender20;
    break;
  case State::Sender20:
    store(b);
    state = State::Length;
    break;
  case State::Length:
    if (shortForm) {
      // L counts type and version, hence the minimum of 2, and counter keeps what follows them.
      // The upper bounds here and in LengthHigh keep store inside frame, as store itself checks
      // nothing.
      if (b < 2 || b > maxShortReadLength) {
        reset();
        break;
      }
      counter = b - 2;
      store(b);
      state = State::Type;
    } else {
      // Holds the low length byte until the high one arrives: 0x2C then 0x01 give 256 * 1 + 44 =
      // 300, and counter becomes 298.
      counter = b;
      store(b);
      state = State::LengthHigh;
    }
    break;
  case State::LengthHigh: {
    const int length = 256 * b + counter;
    if (length < 2 || length > maxReadLength) {
      reset();
      break;
    }
    counter = length - 2;
    store(b);
    state = State::Type;
    break;
  }
  case State::Type:
    store(b);
    state = State::Version;
    break;
  case State::Version:
    store(b);
    state = counter > 0 ? State::Body : State::Check;
    break;
  case State::Body:
    store(b);
    if (--counter == 0) state = State::Check;
    break;
  case State::Check:
    store(b);
    deliver();
    break;
  }
}

void UtpCommunicator::deliver() {
  const bool good = computeUtpChecksum(reinterpret_cast<const char*>(frame), stored - 1) == frame[stored - 1];
  // Index of the type byte: magic, receiver, sender and L fill 7 bytes in the short form; two
  // zeros, the level byte and a second length byte make it 11.
  const int header = shortForm ? 7 : 11;
  const int level = shortForm ? 2 : frame[6] & 0x0F;
  std::unique_ptr<Utp20Message> message;
  if (good) {
    const uint8_t rx = shortForm ? frame[4] : frame[7];
    const uint8_t tx = shortForm ? frame[5] : frame[8];
    const int length = shortForm ? frame[6] : frame[9] + 256 * frame[10];
    const uint8_t type = frame[header];
    const uint8_t version = frame[header + 1];
    // L = 2 is the form written for command 0 without payload: no command byte at all.
    const uint8_t command = length > 2 ? frame[header + 2] : 0;
    const int payloadLength = length > 2 ? length - 3 : 0;
    message = std::make_unique<Utp20Message>(rx, tx, type, version, command, static_cast<uint16_t>(payloadLength),
                                             reinterpret_cast<const char*>(frame + header + 3));
  }
  // The state is clean before the driver runs, whatever it does.
  reset();
  if (message) driver->messageCallback(level, address, message.release());
}

} // namespace zent::drivers::serial
