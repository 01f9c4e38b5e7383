/*
 * Checks how UtpCommunicator finds frames in a serial byte stream and how it writes them. For
 * reading, hunt() pushes a stream through processBytes in chosen chunks, and Recorder turns each
 * reported message into a Got that compares by value. For writing, written() returns what
 * makeFrame produced, to be compared with literal frames or with lengths and check bytes worked
 * out here. The last test joins both sides by hunting through a stream that a communicator wrote.
 * A half-read frame is kept inside the communicator between calls, so each hunt() starts with a
 * fresh one.
 */
#include "vantel/drivers/serial/UtpCommunicator.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using zent::drivers::serial::UtpCommunicator;

struct Got {
  int level;
  uint8_t rx, tx, type, version, command;
  Bytes payload;
  bool operator==(const Got& o) const {
    return level == o.level && rx == o.rx && tx == o.tx && type == o.type && version == o.version &&
           command == o.command && payload == o.payload;
  }
};

std::ostream& operator<<(std::ostream& out, const Got& g) {
  // The casts make the byte fields print as numbers, while type stays a uint8_t and prints as its
  // character. std::dec ends the hex mode before the payload size.
  out << "{level " << g.level << ", " << int(g.rx) << "<-" << int(g.tx) << ", " << g.type << " 0x" << std::hex
      << int(g.version) << " cmd 0x" << int(g.command) << std::dec << ", " << g.payload.size() << " bytes}";
  return out;
}

class Recorder : public UtpCommunicator::Receiver {
public:
  void messageCallback(int level, const std::string& address, Utp20Message* message) override {
    // The callback owns the message, which is deleted on return, so the payload has to be copied
    // into Got.
    std::unique_ptr<Utp20Message> owned(message);
    EXPECT_EQ(address, "com1#1");
    const auto* p = reinterpret_cast<const uint8_t*>(message->getPayload());
    got.push_back(Got{level, message->getReceiver(), message->getSender(), message->getType(), message->getVersion(),
                      message->getCommand(), Bytes(p, p + message->getPayloadLen())});
  }
  std::vector<Got> got;
};

// Cuts are ascending offsets into the stream, and the end is added here. Cuts {3, 7} on 10 bytes
// give calls for bytes 0-2, 3-6 and 7-9. Equal cuts, or one at 0 or at the end, give a call with a
// count of 0.
std::vector<Got> hunt(const Bytes& stream, const std::vector<size_t>& cuts = {}) {
  Recorder recorder;
  UtpCommunicator communicator(&recorder);
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (size_t to : ends) {
    communicator.processBytes(reinterpret_cast<const char*>(stream.data()), static_cast<int>(from),
                              static_cast<int>(to - from));
    from = to;
  }
  return recorder.got;
}

// XOR over all bytes before the check byte, starting from 0xFF. The letters TAVO alone give 0xFF ^
// 0x54 ^ 0x41 ^ 0x56 ^ 0x4F = 0xF3.
uint8_t check(const Bytes& bytes) {
  uint8_t c = 0xFF;
  for (uint8_t b : bytes) c ^= b;
  return c;
}

// The length is written as given, not derived from body, so the caller must keep the two in step.
// It counts type, version, command and payload but not the check byte: a command with 147 payload
// bytes gives 150.
Bytes shortFrame(uint8_t rx, uint8_t tx, uint8_t length, uint8_t type, uint8_t version, const Bytes& body) {
  Bytes f = {'T', 'A', 'V', 'O', rx, tx, length, type, version};
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(check(f));
  return f;
}

// Two zero bytes stand where the short form has receiver and sender, which tells the forms apart.
// The low nibble of levelByte is the level. The length goes low byte first: 1502 is 0x05DE and is
// sent as 0xDE, 0x05.
Bytes frame20(uint8_t levelByte, uint8_t rx, uint8_t tx, uint16_t length, uint8_t type, uint8_t version,
              const Bytes& body) {
  Bytes f = {'T', 'A', 'V', 'O', 0, 0, levelByte, rx, tx, uint8_t(length & 0xFF), uint8_t(length >> 8), type, version};
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(check(f));
  return f;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A line recording: frames of both forms between line noise, a frame with a wrong check
// byte, a frame broken at its length byte and a frame cut off at the end.
const Bytes recording = {
    0x00, 0xFF, 'T',  0x13, 'A',  'V',  0x7E,                                  // noise with broken magics
    'T',  'A',  'V',  'O',  0xFC, 0x01, 0x02, 0x49, 0x10, 0x55,                // probe answer, L = 2
    'T',  'T',  'A',  'V',  'O',  0x05, 0xFC, 0x03, 'p',  0x10, 'p',  0x19,    // short ping after a stray T
    'T',  'A',  'V',  'O',  0x00, 0x00, 0x23, 0x05, 0xFC, 0x03, 0x00, 'p',  0x10, 'p', 0x3B, // wrong check byte
    'T',  'A',  'V',  'O',  0x00, 0x00, 0x23, 0x05, 0xFC, 0x03, 0x00, 'p',  0x10, 'p', 0x3A, // good 2.0 ping
    'T',  'A',  'T',  'A',  'V',  'O',  0x00, 0x00, 0x21, 0xFC, 0x01, 0x07, 0x00, 'p', 0x10, 'P',
    0x02, 0x00, 0xAB, 0xCD, 0x7C,                                              // 2.0 ping reply, level 1
    'T',  'A',  'V',  'O',  0x01, 0xFC, 0xC1, 0x11, 0x22,                      // short L = 193
    'T',  'A',  'V',  'O',  0xFC, 0x07, 0x06, 'c',  0x10, 'B',  0x01, 0x02, 0x03, 0x3F, // broadcast answer
    'T',  'A',  'V',  'O',  0xFC,                                              // cut off
};

// Short frames have no level byte and are reported with level 2, while a 2.0 frame brings its own:
// 0x23 gives 3 and 0x21 gives 1. The first entry has L = 2, just type and version, so its command
// is 0.
const std::vector<Got> recorded = {
    {2, 252, 1, 'I', 0x10, 0, {}},
    {2, 5, 252, 'p', 0x10, 'p', {}},
    {3, 5, 252, 'p', 0x10, 'p', {}},
    {1, 252, 1, 'p', 0x10, 'P', {0x02, 0x00, 0xAB, 0xCD}},
    {2, 252, 7, 'c', 0x10, 'B', {0x01, 0x02, 0x03}},
};

TEST(UtpCommunicatorHuntTest, RecordingGivesSameFramesForEveryChunking) {
  ASSERT_EQ(hunt(recording), recorded);
  const size_t n = recording.size();
  for (size_t size = 1; size <= n; ++size) {
    std::vector<size_t> cuts;
    for (size_t at = size; at < n; at += size) cuts.push_back(at);
    ASSERT_EQ(hunt(recording, cuts), recorded) << "chunks of " << size;
  }
  // Tries every pair of cuts, equal ones and both ends included, so empty chunks also occur
  // before, between and after the data.
  for (size_t first = 0; first <= n; ++first) {
    for (size_t second = first; second <= n; ++second) {
      ASSERT_EQ(hunt(recording, {first, second}), recorded) << "cut at " << first << " and " << second;
    }
  }
}

TEST(UtpCommunicatorHuntTest, FramingCases) {
  const Bytes good = shortFrame(252, 3, 3, 'p', 0x10, {'P'});
  const Got goodGot{2, 252, 3, 'p', 0x10, 'P', {}};
  const Bytes body147(147, 0x5A), body1499(1499, 0xA5);
  // The broken frame has command X, so it could not pass for the good one if it were reported.
  Bytes wrongCheck = shortFrame(252, 3, 3, 'p', 0x10, {'X'});
  wrongCheck.back() ^= 0x01;
  // A length out of range must end the frame at its length field. If the reader waited for 193
  // bytes instead, it would swallow the good frame that follows.
  const struct {
    const char* name;
    Bytes stream;
    std::vector<Got> expected;
  } cases[] = {
      {"T,T,A,V,O: the second T starts the frame", Bytes{'T'} + good, {goodGot}},
      {"T,A,T,A,V,O", Bytes{'T', 'A'} + good, {goodGot}},
      {"T lost: A is taken as the second letter", Bytes(good.begin() + 1, good.end()), {goodGot}},
      {"wrong check byte, then a good frame", wrongCheck + good, {goodGot}},
      {"two frames in one chunk", good + good, {goodGot, goodGot}},
      {"short L = 193 dropped at its length byte", Bytes{'T', 'A', 'V', 'O', 1, 252, 193} + good, {goodGot}},
      {"short L = 1 dropped at its length byte", Bytes{'T', 'A', 'V', 'O', 1, 252, 1} + good, {goodGot}},
      {"2.0 L = 1503 dropped at its length byte", Bytes{'T', 'A', 'V', 'O', 0, 0, 0x22, 1, 252, 0xDF, 0x05} + good,
       {goodGot}},
      {"2.0 L = 1 dropped", Bytes{'T', 'A', 'V', 'O', 0, 0, 0x22, 1, 252, 0x01, 0x00} + good, {goodGot}},
      {"short L = 150 keeps 147 payload bytes", shortFrame(1, 2, 150, 'd', 0x20, Bytes{'*'} + body147),
       {Got{2, 1, 2, 'd', 0x20, '*', body147}}},
      {"2.0 L = 1502, the largest frame read", frame20(0x23, 1, 2, 1502, 'd', 0x20, Bytes{'*'} + body1499),
       {Got{3, 1, 2, 'd', 0x20, '*', body1499}}},
      {"2.0 L = 2: command 0, no payload", frame20(0x22, 1, 252, 2, 'I', 0x10, {}), {Got{2, 1, 252, 'I', 0x10, 0, {}}}},
      {"2.0 level nibble 0 stays 0", frame20(0x20, 9, 8, 2, 'x', 0x11, {}), {Got{0, 9, 8, 'x', 0x11, 0, {}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hunt(c.stream), c.expected) << c.name;
    // One cut after each byte but the last, so a frame has to survive a return from processBytes
    // at each of its positions.
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < c.stream.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(hunt(c.stream, everyByte), c.expected) << c.name << ", one byte per call";
  }
}

TEST(UtpCommunicatorHuntTest, OffsetAndCountSelectTheBytes) {
  const Bytes good = shortFrame(252, 3, 3, 'p', 0x10, {'P'});
  const Bytes stream = Bytes{'T', 'A', 'V', 'O'} + good;
  Recorder recorder;
  UtpCommunicator communicator(&recorder);
  // Counts of 0 and below must consume nothing. The third call depends on its offset: the same 11
  // bytes taken from offset 0 would hold no whole frame.
  communicator.processBytes(reinterpret_cast<const char*>(stream.data()), 0, 0);
  communicator.processBytes(reinterpret_cast<const char*>(stream.data()), 0, -5);
  communicator.processBytes(reinterpret_cast<const char*>(stream.data()), 4, static_cast<int>(good.size()));
  ASSERT_EQ(recorder.got.size(), 1u);
  // A frame begun and then abandoned by reset leaves no trace.
  communicator.processBytes(reinterpret_cast<const char*>(good.data()), 0, 6);
  // The six bytes end just before the length byte. Without the reset the T of the next frame, 84,
  // would be read as the length and that frame would be lost.
  communicator.reset();
  communicator.processBytes(reinterpret_cast<const char*>(good.data()), 0, static_cast<int>(good.size()));
  EXPECT_EQ(recorder.got.size(), 2u);
}

// The sender argument goes into the frame, not the sender stored in the message. frameOverhead has
// to cover at least 15 bytes, the part of a 2.0 frame with a command that is not payload. The 0xEE
// filling shows up if makeFrame counts a byte it did not write.
Bytes written(const UtpCommunicator& communicator, const Utp20Message& message, uint8_t sender = 252) {
  Bytes out(message.getPayloadLen() + UtpCommunicator::frameOverhead, 0xEE);
  const int length = communicator.makeFrame(&message, reinterpret_cast<char*>(out.data()), sender);
  out.resize(static_cast<size_t>(length));
  return out;
}

TEST(UtpCommunicatorWriteTest, BothFormsByteExact) {
  Recorder recorder;
  UtpCommunicator communicator(&recorder);
  Utp20Message probe(1, 0, 'I', 0x10, 0, 0, nullptr);
  Utp20Message ping(5, 0, 'p', 0x10, 'p', 0, nullptr);
  // The probe keeps the default level and is written with 0x22, the ping with 0x23. The short form
  // has no place for the level, so there this setting is lost.
  ping.setLevel(3);

  EXPECT_TRUE(communicator.isForceUtp20());
  EXPECT_EQ(written(communicator, probe), (Bytes{'T', 'A', 'V', 'O', 0, 0, 0x22, 1, 252, 2, 0, 'I', 0x10, 0x77}));
  EXPECT_EQ(written(communicator, ping),
            (Bytes{'T', 'A', 'V', 'O', 0x00, 0x00, 0x23, 0x05, 0xFC, 0x03, 0x00, 'p', 0x10, 'p', 0x3A}));
  communicator.setForceUtp20(false);
  EXPECT_EQ(written(communicator, probe), (Bytes{'T', 'A', 'V', 'O', 1, 252, 2, 'I', 0x10, 0x55}));
  EXPECT_EQ(written(communicator, ping), (Bytes{'T', 'A', 'V', 'O', 0x05, 0xFC, 0x03, 'p', 0x10, 'p', 0x19}));
  EXPECT_EQ(UtpCommunicator::computeUtpChecksum("TAVO", 4), 0xFF ^ 'T' ^ 'A' ^ 'V' ^ 'O');
}

TEST(UtpCommunicatorWriteTest, FormAndLengthFollowThePayload) {
  Recorder recorder;
  UtpCommunicator communicator(&recorder);
  communicator.setForceUtp20(false);
  const struct {
    uint16_t payload;
    uint8_t command;
    bool form20;
    int length;
  } cases[] = {
      {187, 'w', false, 190}, {188, 'w', true, 191}, {0, 'w', false, 3},
      {187, 0, false, 189},   // no command byte: one less
      {188, 0, true, 190},    // the form is chosen as if the command were there
  };
  for (const auto& c : cases) {
    const std::vector<char> payload(c.payload, 'q');
    Utp20Message message(7, 0, 'm', 0x21, c.command, c.payload, payload.data());
    const Bytes frame = written(communicator, message, 9);
    // Bytes up to the end of the length field: the short form has 4 letters, receiver, sender and
    // length, which is 7. The 2.0 form has two zeros, the level and a second length byte more,
    // which is 11.
    const int header = c.form20 ? 11 : 7;
    const int length = c.form20 ? frame[9] + 256 * frame[10] : frame[6];
    EXPECT_EQ(length, c.length) << c.payload;
    EXPECT_EQ(frame.size(), static_cast<size_t>(header + length + 1)) << c.payload;
    EXPECT_EQ(frame[4] == 0 && frame[5] == 0, c.form20) << c.payload;
    EXPECT_EQ(frame.back(), check(Bytes(frame.begin(), frame.end() - 1)));
    // Type and version come first after the length. With command 0 no command byte is written, so
    // the payload's first q moves up into its place.
    EXPECT_EQ(frame[header + 2], c.command != 0 ? c.command : 'q');
  }
}

TEST(UtpCommunicatorWriteTest, LevelByteIsTheMessageLevel) {
  Recorder recorder;
  UtpCommunicator communicator(&recorder);
  // No form is set here, so this also relies on 2.0 being the default. Byte 6 is then the level
  // byte, for example 0x25 for level 5.
  for (uint8_t level : {0, 2, 5}) {
    Utp20Message message(1, 0, 'A', 0x60, 's', 0, nullptr);
    message.setLevel(level);
    EXPECT_EQ(written(communicator, message)[6], 0x20 | level);
  }
}

TEST(UtpCommunicatorWriteTest, WrittenFramesAreReadBack) {
  Recorder recorder;
  UtpCommunicator writer(&recorder);
  std::vector<char> payload(1499);
  // Steps of 7 wrap at 256 and run through all byte values, so the longer payloads also contain
  // the magic letters.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  Bytes stream;
  std::vector<Got> expected;
  for (bool force : {true, false}) {
    writer.setForceUtp20(force);
    for (uint16_t n : {0, 1, 187, 188, 1499}) {
      Utp20Message message(3, 0, 'K', 0x10, 'G', n, payload.data());
      message.setLevel(1);
      stream = stream + written(writer, message, 250);
      // 187 is the last payload size that goes out short. Level 1 is not carried by a short frame,
      // so the reader reports 2 for it.
      const bool form20 = force || n > 187;
      expected.push_back(Got{form20 ? 1 : 2, 3, 250, 'K', 0x10, 'G', Bytes(payload.begin(), payload.begin() + n)});
    }
    Utp20Message probe(4, 0, 'I', 0x10, 0, 0, nullptr);
    stream = stream + written(writer, probe, 250);
    expected.push_back(Got{2, 4, 250, 'I', 0x10, 0, {}});
  }
  EXPECT_EQ(hunt(stream), expected);
}

} // namespace
