/*
 * Checks the service operations of Lumo600Base against a scripted sensor that supplies the replies
 * and records the requests. One test feeds prepared replies through small adapter lambdas and
 * compares the return code and the output values. A second inspects the level, codes and payload
 * of the requests sent. A third covers silence, arguments that cannot be sent and the largest
 * ping, and the last checks the wait arithmetic without a sensor. What the sensor will answer has
 * to be scripted before the operation is called.
 */
#include <climits>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/ScriptedSensor.h"
#include "vantel/lumo600/Lumo600Base.h"

using namespace zent::lumo600;
using zent::testing::bytes;
using zent::testing::ScriptedSensor;
using zent::utp::_messageTypeDef;

namespace {

// GoogleTest builds a new fixture for each test, so scripted answers, recorded requests and
// timeouts do not carry over from one test to the next.
class ServiceOperationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    base = std::make_unique<Lumo600Base>(scripted.sensor());
    // This timeout suits exchanges that get an answer; the test that provokes silence replaces it
    // with silentUtpTimeoutMs.
    base->setUtpTimeout(ScriptedSensor::answeredUtpTimeoutMs);
  }

  // Declared before base because base is built on scripted.sensor(): members are destroyed in
  // reverse order, so base goes first and its sensor outlives it.
  ScriptedSensor scripted;
  std::unique_ptr<Lumo600Base> base;
};

using ReplyCase = zent::testing::ReplyCase<Lumo600Base>;
using Op = ReplyCase::Op;

// The length is passed apart from the text so that a row can make them disagree, as withLength(10,
// "ab") does to announce more bytes than follow.
std::string withLength(uint16_t length, const std::string& text) {
  std::string out;
  zent::testing::put16(out, length);
  return out + text;
}

// A buffer prefilled with '#', read up to its terminator, or "untouched".
std::string textOf(const char* buffer) { return buffer[0] == '#' ? "untouched" : std::string(buffer); }

} // namespace

// Each lambda adapts one operation to the common Op signature: it returns the operation's result
// code and writes the outputs as text into out. Outputs start from marker values, so a row can
// tell an output that was left alone from one that was filled.
TEST_F(ServiceOperationsTest, EveryOperationJudgesItsReplyByTheTable) {
  // The ping waits as long as the table's row lets any exchange wait.
  const Op ping = [](Lumo600Base& b, std::string&) { return b.pingSensor("abc", 3, b.getUtpTimeout()); };
  // A null pointer is acceptable here because the length is 0; with a length of 3 the same pointer
  // is refused, as a later test checks.
  const Op emptyPing = [](Lumo600Base& b, std::string&) { return b.echoTest(nullptr, 0, 30); };
  const Op neighbour = [](Lumo600Base& b, std::string& out) {
    // 77 is the marker for unwritten outputs. Replies that are cut short or carry the wrong
    // command leave "77/77", while a well-formed reply for another address returns SENSOR_ERROR
    // yet still delivers its counts, "8/3". Callers therefore have to check the result before
    // using the numbers.
    uint16_t successes = 77, average = 77;
    const int r = b.pingNeighbour(5, 32, 10, 100, successes, average);
    out = std::to_string(successes) + "/" + std::to_string(average);
    return r;
  };
  const Op capture = [](Lumo600Base& b, std::string& out) {
    // With 99 bytes, a 200 character name comes back as 98 characters plus the terminator.
    char buffer[99];
    std::memset(buffer, '#', sizeof buffer);
    const int r = b.getCaptureState(buffer, sizeof buffer);
    out = textOf(buffer);
    return r;
  };
  // The operation is told of 4 bytes although the array has 8, so a write past the limit lands in
  // buffer[4] and shows up as " overrun" instead of corrupting the stack. "Pendlor" must come back
  // as "Pen" plus the terminator.
  const Op captureInto4 = [](Lumo600Base& b, std::string& out) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    const int r = b.getCaptureState(buffer, 4);
    out = textOf(buffer) + (buffer[4] == '#' ? "" : " overrun");
    return r;
  };
  // The two operations differ on a reply with payload: captureDevice accepts it, releaseDevice
  // reports SENSOR_UNEXPECTED_REPLY.
  const Op claim = [](Lumo600Base& b, std::string&) { return b.captureDevice("Pendlor"); };
  const Op release = [](Lumo600Base& b, std::string&) { return b.releaseDevice(); };
  const Op info = [](Lumo600Base& b, std::string& out) {
    // _legacyGetDeviceInfo takes no buffer size and relies on the caller providing
    // legacyDeviceInfoBufferSize bytes. The 20 extra bytes hold the marker that reveals a write
    // beyond that size.
    char buffer[Lumo600Base::legacyDeviceInfoBufferSize + 20];
    std::memset(buffer, '#', sizeof buffer);
    const int r = b._legacyGetDeviceInfo(1, 5, buffer);
    out = textOf(buffer);
    if (buffer[Lumo600Base::legacyDeviceInfoBufferSize] != '#') out += " overrun";
    return r;
  };
  const Op getMode = [](Lumo600Base& b, std::string& out) {
    // '?' has to survive a reply of the wrong length and a missing reply, so mode changes only on
    // success.
    Lumo600Base::WorkingMode mode('?');
    const int r = b.getWorkingMode(mode);
    out = std::string(1, static_cast<char>(mode.getValue()));
    return r;
  };
  const Op setMode = [](Lumo600Base& b, std::string&) { return b.setWorkingMode('C'); };
  const Op support = [](Lumo600Base& b, std::string& out) {
    // Starting from false makes a refused reply read "no". In an accepted reply a flag of 2 counts
    // as supported, just like 1.
    bool supported = false;
    const int r = b.checkSupportForMessage('D', 0x30, 'g', supported);
    out = supported ? "yes" : "no";
    return r;
  };
  const Op list = [](Lumo600Base& b, std::string& out) {
    // The list starts with a stale entry, which would print as "x0y ". The rows expect an empty
    // text even when no reply arrives, so the operation must drop old entries on failure too.
    std::list<_messageTypeDef> messages{{'x', 1, 'y'}};
    const int r = b.listAllSupportedMessages(messages);
    // The version is shown by its high four bits: 0x30 / 16 is 3, so 'D', 0x30, 'g' becomes "D3g
    // ".
    for (const auto& m : messages) out += std::string{char(m.type), char('0' + m.version / 16), char(m.command), ' '};
    return r;
  };
  const std::string longName(200, 'n');
  // A row holds a name, the operation, the reply's type, version, command and payload, then the
  // expected result and output text; three zeros and an empty payload stand for no reply. Numbers
  // in payloads have the low byte first, so {44, 1} announces 44 + 256 = 300 bytes. Announced
  // lengths are treated differently: the text operations cut to what arrived, ping returns
  // SENSOR_ERROR, and a list count of 3 with only 5 record bytes is an unexpected reply.
  const ReplyCase cases[] = {
      {"ping", &ping, 'p', 0x10, 'P', bytes({3, 0, 'a', 'b', 'c'}), SENSOR_OK, ""},
      {"ping, one changed byte", &ping, 'p', 0x10, 'P', bytes({3, 0, 'a', 'b', 'x'}), SENSOR_ERROR, ""},
      {"ping, shorter echo", &ping, 'p', 0x10, 'P', bytes({2, 0, 'a', 'b'}), SENSOR_ERROR, ""},
      {"ping, length without the bytes", &ping, 'p', 0x10, 'P', bytes({3, 0, 'a', 'b'}), SENSOR_ERROR, ""},
      {"ping, answered by 'N'", &ping, 'p', 0x10, 'N', bytes({3, 0, 'a', 'b', 'c'}), SENSOR_UNEXPECTED_REPLY, ""},
      {"ping, no length", &ping, 'p', 0x10, 'P', bytes({3}), SENSOR_UNEXPECTED_REPLY, ""},
      {"ping, no reply", &ping, 0, 0, 0, "", SENSOR_NO_REPLY, ""},
      {"ping with 0 bytes", &emptyPing, 'p', 0x10, 'P', bytes({0, 0}), SENSOR_OK, ""},
      {"ping with 0 bytes, one echoed", &emptyPing, 'p', 0x10, 'P', bytes({1, 0, 'a'}), SENSOR_ERROR, ""},
      {"neighbour", &neighbour, 'p', 0x10, 'N', bytes({5, 32, 0, 10, 0, 8, 0, 3, 0}), SENSOR_OK, "8/3"},
      {"neighbour, another address", &neighbour, 'p', 0x10, 'N', bytes({6, 32, 0, 10, 0, 8, 0, 3, 0}), SENSOR_ERROR, "8/3"},
      {"neighbour, other repetitions", &neighbour, 'p', 0x10, 'N', bytes({5, 32, 0, 9, 0, 0, 0, 0, 0}), SENSOR_ERROR, "0/0"},
      {"neighbour, cut short", &neighbour, 'p', 0x10, 'N', bytes({5, 32, 0, 10, 0, 8, 0, 3}), SENSOR_UNEXPECTED_REPLY, "77/77"},
      {"neighbour, answered by 'P'", &neighbour, 'p', 0x10, 'P', bytes({5, 32, 0, 10, 0, 8, 0, 3, 0}), SENSOR_UNEXPECTED_REPLY, "77/77"},
      {"capture state", &capture, 'c', 0x10, 'G', withLength(4, "app1"), SENSOR_OK, "app1"},
      {"capture state, none", &capture, 'c', 0x10, 'G', withLength(0, ""), SENSOR_OK, ""},
      {"capture state, length beyond the bytes", &capture, 'c', 0x10, 'G', withLength(10, "ab"), SENSOR_OK, "ab"},
      {"capture state, fewer announced than held", &capture, 'c', 0x10, 'G', withLength(2, "abcd"), SENSOR_OK, "ab"},
      {"capture state, longer than the buffer", &capture, 'c', 0x10, 'G', withLength(200, longName), SENSOR_OK, std::string(98, 'n')},
      {"capture state, 1 byte", &capture, 'c', 0x10, 'G', bytes({0}), SENSOR_UNEXPECTED_REPLY, "untouched"},
      {"capture state, other command", &capture, 'c', 0x10, 'C', withLength(4, "app1"), SENSOR_UNEXPECTED_REPLY, "untouched"},
      {"capture state, size 4", &captureInto4, 'c', 0x10, 'G', withLength(7, "Pendlor"), SENSOR_OK, "Pen"},
      {"capture", &claim, 'c', 0x10, 'C', "", SENSOR_OK, ""},
      {"capture, with payload", &claim, 'c', 0x10, 'C', withLength(7, "Pendlor"), SENSOR_OK, ""},
      {"capture, answered by 'R'", &claim, 'c', 0x10, 'R', "", SENSOR_UNEXPECTED_REPLY, ""},
      {"release", &release, 'c', 0x10, 'R', "", SENSOR_OK, ""},
      {"release, with payload", &release, 'c', 0x10, 'R', bytes({0}), SENSOR_UNEXPECTED_REPLY, ""},
      {"device info", &info, 'I', 0x50, 'G', bytes({1, 0, 5, 0, 3, 0, 'a', 'b', 'c'}), SENSOR_OK, "abc"},
      {"device info, selectors (5, 1)", &info, 'I', 0x50, 'G', bytes({5, 0, 1, 0, 3, 0, 'a', 'b', 'c'}), SENSOR_UNEXPECTED_REPLY, "untouched"},
      {"device info, longer than 100 bytes", &info, 'I', 0x50, 'G', bytes({1, 0, 5, 0, 44, 1}) + std::string(300, 'i'), SENSOR_OK, std::string(99, 'i')},
      {"device info, length beyond the bytes", &info, 'I', 0x50, 'G', bytes({1, 0, 5, 0, 44, 1, 'a'}), SENSOR_OK, "a"},
      {"device info, no length", &info, 'I', 0x50, 'G', bytes({1, 0, 5, 0}), SENSOR_UNEXPECTED_REPLY, "untouched"},
      {"device info, 1 byte", &info, 'I', 0x50, 'G', bytes({1}), SENSOR_UNEXPECTED_REPLY, "untouched"},
      {"device info, other version", &info, 'I', 0x60, 'G', bytes({1, 0, 5, 0, 3, 0, 'a', 'b', 'c'}), SENSOR_UNEXPECTED_REPLY, "untouched"},
      {"get mode", &getMode, 'U', 0x20, 'G', "N", SENSOR_OK, "N"},
      {"get mode, 2 bytes", &getMode, 'U', 0x20, 'G', "NC", SENSOR_UNEXPECTED_REPLY, "?"},
      {"get mode, no reply", &getMode, 0, 0, 0, "", SENSOR_NO_REPLY, "?"},
      {"set mode 'C'", &setMode, 'U', 0x20, 'S', "C", SENSOR_OK, ""},
      {"set mode 'C', answered 'N'", &setMode, 'U', 0x20, 'S', "N", SENSOR_UNEXPECTED_REPLY, ""},
      {"set mode, empty", &setMode, 'U', 0x20, 'S', "", SENSOR_UNEXPECTED_REPLY, ""},
      {"supported", &support, 'u', 0x10, 'S', bytes({'D', 0x30, 'g', 1}), SENSOR_OK, "yes"},
      {"supported, flag 2", &support, 'u', 0x10, 'S', bytes({'D', 0x30, 'g', 2}), SENSOR_OK, "yes"},
      {"not supported", &support, 'u', 0x10, 'S', bytes({'D', 0x30, 'g', 0}), SENSOR_OK, "no"},
      {"support of another message", &support, 'u', 0x10, 'S', bytes({'D', 0x31, 'g', 1}), SENSOR_UNEXPECTED_REPLY, "no"},
      {"support, 3 bytes", &support, 'u', 0x10, 'S', bytes({'D', 0x30, 'g'}), SENSOR_UNEXPECTED_REPLY, "no"},
      {"list", &list, 'u', 0x10, 'L', bytes({2, 'D', 0x30, 'g', 'p', 0x10, 'p'}), SENSOR_OK, "D3g p1p "},
      {"list, count 0", &list, 'u', 0x10, 'L', bytes({0}), SENSOR_OK, ""},
      {"list, empty payload", &list, 'u', 0x10, 'L', "", SENSOR_UNEXPECTED_REPLY, ""},
      {"list, count beyond the records", &list, 'u', 0x10, 'L', bytes({3, 'D', 0x30, 'g', 'p', 0x10}), SENSOR_UNEXPECTED_REPLY, ""},
      {"list, no reply", &list, 0, 0, 0, "", SENSOR_NO_REPLY, ""},
  };
  zent::testing::runReplyCases(scripted, *base, cases);
}

// Results are discarded because only the outgoing request matters here. Values such as 0x0102 have
// two different bytes, so swapped byte order would show: it must be sent as 2, 1.
TEST_F(ServiceOperationsTest, RequestsCarryTheirFieldsOnTheirChannels) {
  char buffer[100];
  uint16_t a = 0, b = 0;
  bool supported = false;
  Lumo600Base::WorkingMode mode;
  std::list<_messageTypeDef> messages;
  const struct {
    std::function<void()> call;
    int level;
    // Type, version and command in one string. A hex escape takes in every hex digit after it, so
    // "p\x10p" works because 'p' is not one; a command from 'a' to 'f' would need a split literal.
    std::string codes;
    std::string payload;
  } cases[] = {
      {[&] { (void)base->pingSensor("xy", 2, ScriptedSensor::answeredUtpTimeoutMs); }, 0, "p\x10p", bytes({2, 0, 'x', 'y'})},
      {[&] { (void)base->pingNeighbour(7, 0x0102, 10, 100, a, b); }, 0, "p\x10n", bytes({7, 2, 1, 10, 0, 100, 0})},
      {[&] { (void)base->getCaptureState(buffer, 99); }, 0, "c\x10g", ""},
      {[&] { (void)base->captureDevice("Pendlor"); }, 0, "c\x10s", withLength(7, "Pendlor")},
      {[&] { (void)base->releaseDevice(); }, 0, "c\x10r", ""},
      {[&] { (void)base->_legacyGetDeviceInfo(1, 0x0105, buffer); }, 0, "I\x50g", bytes({1, 0, 5, 1})},
      {[&] { (void)base->getWorkingMode(mode); }, 2, "U\x20g", ""},
      {[&] { (void)base->setWorkingMode('N'); }, 2, "U\x20s", "N"},
      {[&] { (void)base->checkSupportForMessage('D', 0x31, 'h', supported); }, 2, "u\x10s", bytes({'D', 0x31, 'h'})},
      {[&] { (void)base->listAllSupportedMessages(messages); }, 2, "u\x10l", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes);
    // An answer of other codes ends each exchange after its first attempt.
    scripted.answer('x', 0x10, 'X', "");
    c.call();
    scripted.expectOnlyRequest(c.level, c.codes, c.payload);
  }
}

TEST_F(ServiceOperationsTest, ThePingIsSentOnceAndUnsendableArgumentsSendNothing) {
  scripted.answer(0, 0, 0, "");
  // Nothing will answer, so the release runs through all its attempts at this timeout, whereas the
  // ping brings its own wait of 20.
  base->setUtpTimeout(ScriptedSensor::silentUtpTimeoutMs);
  EXPECT_EQ(base->pingSensor("abc", 3, 20), SENSOR_NO_REPLY);
  EXPECT_EQ(base->releaseDevice(), SENSOR_NO_REPLY);
  // Once for the ping, three times for the release.
  EXPECT_EQ(scripted.seen().size(), 4u);

  // Scripting anew also empties the record of seen requests; without that, the four from above
  // would defeat the final check for an empty record.
  scripted.answer(0, 0, 0, "");
  const std::string tooLong(Lumo600Base::maxPingLength + 1, 'p');
  EXPECT_EQ(base->pingSensor(tooLong.data(), static_cast<uint16_t>(tooLong.size()), 20), SENSOR_ERROR);
  EXPECT_EQ(base->pingSensor(nullptr, 3, 20), SENSOR_ERROR);
  EXPECT_EQ(base->captureDevice(nullptr), SENSOR_ERROR);
  // Two length bytes precede the name, so capacity - 1 characters make a payload of capacity + 1,
  // one byte too many.
  EXPECT_EQ(base->captureDevice(std::string(Utp20Message::capacity - 1, 'n').c_str()), SENSOR_ERROR);
  char buffer[4] = "###";
  // A size of 0 leaves no room even for a terminator, so the call is refused and buffer must keep
  // its "###".
  EXPECT_EQ(base->getCaptureState(buffer, 0), SENSOR_ERROR);
  EXPECT_EQ(base->getCaptureState(nullptr, 99), SENSOR_ERROR);
  EXPECT_EQ(base->_legacyGetDeviceInfo(1, 1, nullptr), SENSOR_ERROR);
  EXPECT_STREQ(buffer, "###");
  EXPECT_TRUE(scripted.seen().empty());

  // The largest ping that fits is sent and checked whole.
  const std::string largest(Lumo600Base::maxPingLength, 'q');
  // Echoes the request's own payload. The explicit length matters because the payload can contain
  // zero bytes, at which a plain C string would end.
  scripted.script([](int, const Utp20Message& request) {
    return std::vector<ScriptedSensor::Answer>{
        {'p', 0x10, 'P', std::string(request.getPayload(), request.getPayloadLen())}};
  });
  // The wait is passed in explicitly, since base still has the silent timeout set earlier.
  EXPECT_EQ(base->pingSensor(largest.data(), static_cast<uint16_t>(largest.size()), ScriptedSensor::answeredUtpTimeoutMs),
            SENSOR_OK);
}

// The expected values follow (first + 2) x second + 1000, so (100, 10) gives 102 x 10 + 1000 =
// 2020. Results beyond the int range are held at INT_MAX.
TEST(ServiceOperationsWaitTest, TheNeighbourPingWaitIsComputedWithoutOverflow) {
  EXPECT_EQ(Lumo600Base::pingNeighbourWaitMs(100, 10), 2020);
  EXPECT_EQ(Lumo600Base::pingNeighbourWaitMs(0, 0), 1000);
  EXPECT_EQ(Lumo600Base::pingNeighbourWaitMs(1000, 1000), 1003000);
  // (65535 + 2) x 65535 + 1000 overflows 32 bits.
  EXPECT_EQ(Lumo600Base::pingNeighbourWaitMs(65535, 65535), INT_MAX);
  // The largest second argument that still fits beside 65535: the result is 2147451879, just under
  // INT_MAX, and 32768 would exceed it. It must come back exact, not clamped.
  EXPECT_EQ(Lumo600Base::pingNeighbourWaitMs(65535, 32767), (65535 + 2) * 32767 + 1000);
}
