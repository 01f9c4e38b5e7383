/*
 * Checks how LoggerController turns a sensor's replies into log entries, update history entries,
 * counter values and error texts. Helper functions build replies byte by byte, the fixture hands
 * them to a scripted sensor, and table rows name the result, text and map content that a call must
 * leave behind. The request... calls make one exchange and report what it brought, while
 * getLogEntries and getUpdateHistoryEntries repeat it up to three times and merge entries and
 * texts into what the caller passed in. Installing a new script also restarts the record of
 * requests, which the counts in the tests rely on.
 */
#include "vantel/lumo600/LoggerController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/ScriptedSensor.h"
#include "vantel/lumo600/FixedTimeouts.h"

using namespace zent::lumo600;
using zent::testing::bytes;
using zent::testing::put16;
using zent::testing::put32;
using zent::testing::ScriptedSensor;
using Answer = ScriptedSensor::Answer;
using Answers = std::vector<Answer>;

namespace {

// One log entry reply: numbers, then id = 1000 + number, time stamp 2000 + number, start
// count 7, levels 3 and 2, info code 0x01020304, then the counted texts as given.
Answer logEntry(uint16_t number, uint16_t total, const std::string& category = "cat",
                const std::string& text = "text", int categoryLength = -1, int textLength = -1) {
  // The fixed fields take 26 bytes: two 16-bit numbers, three 32-bit values, two level bytes, the
  // 32-bit info code and two 16-bit text lengths. A reply cut to 25 bytes therefore stops one byte
  // short of a complete message text length.
  std::string p;
  put16(p, number);
  put16(p, total);
  put32(p, 1000u + number);
  put32(p, 2000u + number);
  put32(p, 7);
  p += bytes({3, 2});
  put32(p, 0x01020304);
  // A negative length stands for the text's real size. Other values are announced as they are, so
  // a text "sta" with textLength 300 announces 300 bytes and carries 3.
  put16(p, static_cast<uint16_t>(categoryLength < 0 ? category.size() : categoryLength));
  put16(p, static_cast<uint16_t>(textLength < 0 ? text.size() : textLength));
  return {'L', 0x30, 'R', p + category + text};
}

// An error reply: sub-command, code, announced length (the details' own by default), details.
Answer errorReply(uint8_t type, uint8_t version, uint16_t code, const std::string& details, int length = -1) {
  // The sub-command is 'r' whichever request is refused, so a delete, which is sent as 'e', is
  // answered with it too. The details start after 5 bytes: sub-command, 16-bit code and 16-bit
  // length.
  std::string p = bytes({'r'});
  put16(p, code);
  put16(p, static_cast<uint16_t>(length < 0 ? details.size() : length));
  return {type, version, '!', p + details};
}

// Makes a field of exactly 32 bytes: longer text is cut, shorter text is filled with zeros. Text
// of 32 bytes or more leaves no zero in the field, so a reader has to stop at the field's end.
std::string field32(const std::string& text) {
  std::string field = text.substr(0, 32);
  field.resize(32, '\0');
  return field;
}

// One update history reply with its fields at their fixed offsets.
Answer historyEntry(uint16_t number, uint16_t total, const std::string& id = "update",
                    const std::vector<int>& flags = {1, 0, 2, 1}, const std::string& url = "http://u",
                    const std::string& details = "ok") {
  // The offsets follow from the order of these lines: numbers at 0 and 2, id at 4, time stamp at
  // 36, status at 40, the versions from 41 on, URL length at 173 and details length at 175, which
  // puts the URL at 177.
  std::string p;
  put16(p, number);
  put16(p, total);
  p += field32(id);
  put32(p, 0x11223344);
  p += bytes({21});
  const char* versions[] = {"app 1.2", "fpga 3", "", "config 4"};
  // Each version takes 33 bytes, a flag and a 32-byte field, so they start at 41, 74, 107 and 140.
  // flags must have four elements, as it is indexed without a check.
  for (int i = 0; i < 4; ++i) p += bytes({flags[i]}) + field32(versions[i]);
  put16(p, static_cast<uint16_t>(url.size()));
  put16(p, static_cast<uint16_t>(details.size()));
  return {'W', 0x20, 'G', p + url + details};
}

// Puts the keys into one string in the map's own order, each followed by a space, so one
// comparison covers which entries are there and how many. An empty map gives an empty string.
std::string keysOf(const auto& map) {
  std::string keys;
  for (const auto& [number, entry] : map) keys += std::to_string(number) + " ";
  return keys;
}

class LoggerControllerTest : public ::testing::Test {
protected:
  void SetUp() override { controller = std::make_unique<LoggerController>(scripted.sensor()); }
  // The scale is set through a free function and outlives the fixture, so it goes back to 1 here
  // even when a test returns early.
  void TearDown() override { setFixedTimeoutScaleForTests(1); }

  // Every request gets these answers.
  void answerAll(Answers answers) {
    // The answers are captured by value, since the script runs after this call has returned.
    scripted.script([answers](int, const Utp20Message&) { return answers; });
  }

  ScriptedSensor scripted;
  std::unique_ptr<LoggerController> controller;
};

} // namespace

// One table drives both calls: each Op returns the call's result and turns its outputs into a
// string. A refusal gives SENSOR_ERROR even when its payload is too short to hold a code, while a
// reply of another type or command gives SENSOR_UNEXPECTED_REPLY and no text.
TEST_F(LoggerControllerTest, DeletingAndTheOperationTimeCounterJudgeTheirReplies) {
  using Op = std::function<int(LoggerController&, std::string&, std::string&)>;
  const Op remove = [](LoggerController& c, std::string& text, std::string&) { return c.deleteAllLogEntries(text); };
  const Op counter = [](LoggerController& c, std::string& text, std::string& out) {
    // Start values that differ from the scripted reply's: "5/6" in a row shows that a failed call
    // left both outputs untouched.
    uint64_t time = 5;
    uint32_t events = 6;
    const int r = c.getOperationTimeCounter(3, time, events, text);
    out = std::to_string(time) + "/" + std::to_string(events);
    return r;
  };
  // Counter number, low half of the time, high half, events: 13 bytes. The time is 1 * 4294967296
  // + 84281096 (0x05060708) = 4379248392, so swapped halves would show. Cutting at 11 bytes leaves
  // two of the four event bytes.
  std::string counterReply = bytes({3});
  put32(counterReply, 0x05060708);
  put32(counterReply, 1);
  put32(counterReply, 42);
  // Details are bounded by what the payload holds and end at a zero byte: "busy" announced with 40
  // bytes stays "busy", and "bu\0sy" becomes "bu".
  const struct {
    const char* name;
    const Op* op;
    Answer answer;
    int result;
    std::string text;
    std::string output;
  } cases[] = {
      {"deleted", &remove, {'L', 0x30, 'E', ""}, SENSOR_OK, "", ""},
      {"deleted, with a payload", &remove, {'L', 0x30, 'E', "xyz"}, SENSOR_OK, "", ""},
      {"delete refused", &remove, errorReply('L', 0x30, 7, "busy"), SENSOR_ERROR, "busy", ""},
      {"delete refused, details cut short", &remove, errorReply('L', 0x30, 7, "busy", 40), SENSOR_ERROR, "busy", ""},
      {"delete refused, details end at a zero", &remove, errorReply('L', 0x30, 7, std::string("bu\0sy", 5)), SENSOR_ERROR, "bu", ""},
      {"delete refused, no details", &remove, {'L', 0x30, '!', bytes({'e', 7})}, SENSOR_ERROR, "", ""},
      {"delete answered by a read", &remove, {'L', 0x30, 'R', ""}, SENSOR_UNEXPECTED_REPLY, "", ""},
      {"counter", &counter, {'T', 0x20, 'R', counterReply}, SENSOR_OK, "", "4379248392/42"},
      {"counter, another counter", &counter, {'T', 0x20, 'R', bytes({4}) + counterReply.substr(1)}, SENSOR_UNEXPECTED_REPLY, "", "5/6"},
      {"counter, events cut short", &counter, {'T', 0x20, 'R', counterReply.substr(0, 11)}, SENSOR_UNEXPECTED_REPLY, "", "5/6"},
      {"counter refused", &counter, errorReply('T', 0x20, 2, "no such counter"), SENSOR_ERROR, "no such counter", "5/6"},
      {"counter, logger error", &counter, errorReply('L', 0x30, 2, "x"), SENSOR_UNEXPECTED_REPLY, "", "5/6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerAll({c.answer});
    std::string text;
    std::string output;
    EXPECT_EQ((*c.op)(*controller, text, output), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(output, c.output);
  }
}

// The scripted reply matches none of the four requests, so each call ends after one request. The
// results are ignored; only what was sent is checked.
TEST_F(LoggerControllerTest, RequestsCarryTheirFieldsOnTheApplicationChannel) {
  answerAll({{'x', 0x10, 'X', ""}});
  std::string text;
  LogMap log;
  UpdateHistoryMap history;
  uint16_t total = 0;
  uint64_t time = 0;
  uint32_t events = 0;
  // codes holds type, version and command as three characters. The delete row splits its literal
  // before the e, because a hexadecimal escape takes in every hex digit that follows it. Payload
  // numbers go out low byte first: 0x0102 becomes 2, 1.
  const struct {
    std::function<void()> call;
    std::string codes;
    std::string payload;
  } cases[] = {
      {[&] { (void)controller->deleteAllLogEntries(text); }, "L\x30" "e", ""},
      {[&] { (void)controller->getOperationTimeCounter(9, time, events, text); }, "T\x20r", bytes({9})},
      {[&] { (void)controller->requestLogEntries(0x0102, 5, total, log, text); }, "L\x30r", bytes({2, 1, 5})},
      {[&] { (void)controller->requestUpdateHistoryEntries(0x0304, total, history, text); }, "W\x20g", bytes({4, 3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes);
    c.call();
    scripted.expectOnlyRequest(2, c.codes, c.payload);
    // A new script restarts the record, so the next call's request is again the only one in it.
    answerAll({{'x', 0x10, 'X', ""}});
  }
}

// The total comes from the first entry, and the entries may arrive in another order. Error code
// 0xFF95 as the first reply means an empty log and gives SENSOR_OK without its text; after an
// entry the same error is unexpected. Entries read before a failure stay in the map, as in the
// rows that expect "1 ".
TEST_F(LoggerControllerTest, OneLogExchangeTakesEveryEntryTheFirstAnnounces) {
  const struct {
    const char* name;
    Answers answers;
    int result;
    uint16_t total;
    std::string keys;
    std::string text;
  } cases[] = {
      {"three entries", {logEntry(1, 3), logEntry(2, 3), logEntry(3, 3)}, SENSOR_OK, 3, "1 2 3 ", ""},
      {"out of order", {logEntry(3, 3), logEntry(1, 3), logEntry(2, 3)}, SENSOR_OK, 3, "1 2 3 ", ""},
      {"empty log", {errorReply('L', 0x30, 0xFF95, "no entries")}, SENSOR_OK, 0, "", ""},
      {"refused", {errorReply('L', 0x30, 0x0010, "flash broken")}, SENSOR_ERROR, 0, "", "flash broken"},
      {"refused without error code", {{'L', 0x30, '!', bytes({'r', 0x95})}}, SENSOR_ERROR, 0, "", ""},
      {"a foreign message between the entries", {logEntry(1, 3), {'C', 0x60, 'G', ""}, logEntry(3, 3)}, SENSOR_UNEXPECTED_REPLY, 3, "1 ", ""},
      {"an error between the entries", {logEntry(1, 2), errorReply('L', 0x30, 0xFF95, "")}, SENSOR_UNEXPECTED_REPLY, 2, "1 ", ""},
      {"another reply first", {{'L', 0x30, 'E', ""}}, SENSOR_UNEXPECTED_REPLY, 0, "", ""},
      {"fixed fields cut short", {{'L', 0x30, 'R', logEntry(1, 1).payload.substr(0, 25)}}, SENSOR_UNEXPECTED_REPLY, 0, "", ""},
      {"one entry missing", {logEntry(1, 3), logEntry(3, 3)}, SENSOR_INCOMPLETE_REPLY, 3, "1 3 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerAll(c.answers);
    LogMap entries;
    // A start value that no row expects, so a total of 0 shows that the call cleared it.
    uint16_t total = 99;
    std::string text;
    EXPECT_EQ(controller->requestLogEntries(10, 1, total, entries, text), c.result);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(keysOf(entries), c.keys);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(LoggerControllerTest, ALogEntryIsReadFieldByFieldAndItsTextsStayInsideTheReply) {
  // Texts with a zero byte inside are built with an explicit length, since a string made from the
  // plain literal would already end at the zero.
  const struct {
    const char* name;
    Answer answer;
    std::string category;
    std::string text;
  } cases[] = {
      {"whole", logEntry(4, 1, "system", "started"), "system", "started"},
      {"texts end at a zero byte", logEntry(4, 1, std::string("sys\0tem", 7), std::string("a\0b", 3)), "sys", "a"},
      {"message text longer announced than held", logEntry(4, 1, "system", "sta", -1, 300), "system", "sta"},
      {"category longer announced than held", logEntry(4, 1, "sys", "", 300, 0), "sys", ""},
      {"empty texts", logEntry(4, 1, "", ""), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerAll({c.answer});
    // Entry 4 is there already with other values and must be replaced in full; entry 5 is not in
    // the reply and must stay.
    LogMap entries{{4, LogMessage{9, 9, 9, 9, 9, 9, "old", "old"}}, {5, LogMessage{}}};
    uint16_t total = 0;
    std::string text;
    ASSERT_EQ(controller->requestLogEntries(1, 1, total, entries, text), SENSOR_OK);
    EXPECT_EQ(keysOf(entries), "4 5 ");
    const LogMessage& m = entries[4];
    EXPECT_EQ(m.messageId, 1004u);
    EXPECT_EQ(m.timestamp, 2004u);
    EXPECT_EQ(m.sensorStartCount, 7u);
    EXPECT_EQ(m.logLevel.getValue(), 3);
    EXPECT_EQ(m.supportLevel.getValue(), 2);
    EXPECT_EQ(m.infoCode.getValue(), 0x01020304u);
    EXPECT_EQ(m.messageCategory, c.category);
    EXPECT_EQ(m.messageText, c.text);
  }
}

TEST_F(LoggerControllerTest, TheLogReadTriesThreeTimesUntilTheMapHoldsTheTotal) {
  // The second entry is lost on the first attempt only.
  scripted.script([](int n, const Utp20Message&) {
    return n == 1 ? Answers{logEntry(1, 3), logEntry(3, 3)} : Answers{logEntry(1, 3), logEntry(2, 3), logEntry(3, 3)};
  });
  LogMap entries;
  std::string text = "earlier";
  // The first attempt stores 1 and 3, the second adds 2 and brings the map's size to the total of
  // 3. A missing entry adds nothing to the caller's text.
  EXPECT_EQ(controller->getLogEntries(3, 1, entries, text), SENSOR_OK);
  EXPECT_EQ(keysOf(entries), "1 2 3 ");
  EXPECT_EQ(scripted.seen().size(), 2u);
  EXPECT_EQ(text, "earlier");

  // An empty log: one attempt, nothing changed.
  answerAll({errorReply('L', 0x30, 0xFF95, "log empty")});
  entries.clear();
  EXPECT_EQ(controller->getLogEntries(3, 1, entries, text), SENSOR_OK);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(text, "earlier");
  EXPECT_EQ(scripted.seen().size(), 1u);

  // Entries already in the map count: 3 never equals 5.
  answerAll({logEntry(1, 3), logEntry(2, 3), logEntry(3, 3)});
  entries = {{100, {}}, {101, {}}};
  text.clear();
  // Each of the three exchanges is complete, yet the read fails, because the map's size is what is
  // compared with the total.
  EXPECT_EQ(controller->getLogEntries(3, 1, entries, text), SENSOR_ERROR);
  EXPECT_EQ(keysOf(entries), "1 2 3 100 101 ");
  EXPECT_EQ(scripted.seen().size(), 3u);
  EXPECT_EQ(text, "");
  // ... unless the numbers overlap.
  answerAll({logEntry(1, 3), logEntry(2, 3), logEntry(3, 3)});
  // The reply's 2 and 3 replace the entries already there and 1 is added, so the size is 3 after
  // the first attempt.
  entries = {{2, {}}, {3, {}}};
  EXPECT_EQ(controller->getLogEntries(3, 1, entries, text), SENSOR_OK);
  EXPECT_EQ(scripted.seen().size(), 1u);
}

// A new text is appended after "; " unless the caller's text already contains it, even inside a
// longer one: "was busy" takes in no further "busy".
TEST_F(LoggerControllerTest, ErrorTextsOfTheAttemptsAreJoinedWithoutRepeats) {
  const struct {
    const char* name;
    std::vector<std::string> texts;  // of attempts 1 to 3
    std::string before;
    std::string after;
  } cases[] = {
      {"the same text three times", {"busy", "busy", "busy"}, "", "busy"},
      {"two texts", {"busy", "flash", "busy"}, "", "busy; flash"},
      {"after the caller's text", {"busy", "busy", "busy"}, "earlier", "earlier; busy"},
      {"a text the caller has", {"busy", "busy", "busy"}, "was busy", "was busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto texts = c.texts;
    scripted.script([texts](int n, const Utp20Message& request) {
      // Requests are counted from 1, so attempt 2 takes texts[1]; the remainder keeps the index
      // inside the list whatever the count.
      const std::string& t = texts[static_cast<size_t>(n - 1) % texts.size()];
      return request.getType() == 'L' ? Answers{errorReply('L', 0x30, 1, t)} : Answers{errorReply('W', 0x10, 1, t)};
    });
    LogMap log;
    std::string text = c.before;
    EXPECT_EQ(controller->getLogEntries(3, 1, log, text), SENSOR_ERROR);
    EXPECT_EQ(text, c.after);
    scripted.script([texts](int n, const Utp20Message&) {
      return Answers{errorReply('W', 0x10, 1, texts[static_cast<size_t>(n - 1) % texts.size()])};
    });
    UpdateHistoryMap history;
    text = c.before;
    EXPECT_EQ(controller->getUpdateHistoryEntries(3, history, text), SENSOR_ERROR);
    EXPECT_EQ(text, c.after);
  }
}

TEST_F(LoggerControllerTest, WithoutAnyReplyTheReadsGiveUpAfterThreeAttempts) {
  // The sendings below, 27 in all, go unanswered, so the time-outs are cut to 0.002 of their
  // length. TearDown sets them back.
  setFixedTimeoutScaleForTests(0.002);
  answerAll({});
  LogMap log;
  UpdateHistoryMap history;
  std::string text;
  uint16_t total = 5;
  EXPECT_EQ(controller->requestLogEntries(3, 1, total, log, text), SENSOR_NO_REPLY);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(controller->getLogEntries(3, 1, log, text), SENSOR_ERROR);
  EXPECT_EQ(controller->getUpdateHistoryEntries(3, history, text), SENSOR_ERROR);
  uint64_t time = 0;
  uint32_t events = 0;
  EXPECT_EQ(controller->getOperationTimeCounter(1, time, events, text), SENSOR_NO_REPLY);
  EXPECT_EQ(controller->deleteAllLogEntries(text), SENSOR_NO_REPLY);
  EXPECT_EQ(text, "");
  // Three sendings for each exchange: one exchange, three for each read, one each.
  EXPECT_EQ(scripted.seen().size(), 3u + 9u + 9u + 3u + 3u);
}

TEST_F(LoggerControllerTest, AnUpdateHistoryEntryIsReadAtItsFixedOffsets) {
  // Entry 2 arrives before entry 1, and its id of 40 characters fills the 32-byte field without a
  // zero. The details are announced with 6 bytes but end at the zero after "done".
  answerAll({historyEntry(2, 2, std::string(40, 'i'), {1, 0, 2, 1}, "http://x/y", std::string("done\0z", 6)),
             historyEntry(1, 2, "first")});
  UpdateHistoryMap entries;
  uint16_t total = 0;
  std::string text;
  ASSERT_EQ(controller->requestUpdateHistoryEntries(2, total, entries, text), SENSOR_OK);
  EXPECT_EQ(total, 2);
  ASSERT_EQ(keysOf(entries), "1 2 ");
  const UpdateHistoryEntry& e = entries[2];
  EXPECT_EQ(e.updateId, std::string(32, 'i'));
  EXPECT_EQ(e.updateTimestamp, 0x11223344u);
  EXPECT_EQ(e.updateStatus.getValue(), 21);
  EXPECT_TRUE(e.componentApplicationVersionChanged);
  EXPECT_EQ(e.componentApplicationVersion, "app 1.2");
  EXPECT_FALSE(e.componentFpga1VersionChanged);
  EXPECT_EQ(e.componentFpga1Version, "fpga 3");
  EXPECT_FALSE(e.componentFpga2VersionChanged);  // 2 is not 1
  EXPECT_EQ(e.componentFpga2Version, "");
  EXPECT_TRUE(e.componentConfigurationVersionChanged);
  EXPECT_EQ(e.componentConfigurationVersion, "config 4");
  EXPECT_EQ(e.updateUrl, "http://x/y");
  EXPECT_EQ(e.updateDetails, "done");
  EXPECT_EQ(entries[1].updateId, "first");
  // The fixed fields end at offset 177.
  EXPECT_EQ(historyEntry(1, 1, "", {0, 0, 0, 0}, "", "").payload.size(), 177u);
}

// Unlike in the log read, code 0xFF95 is an ordinary refusal here and gives SENSOR_ERROR with its
// text. full has 187 bytes, 177 fixed and 10 of text: a cut at 176 hits the details length, a cut
// at 100 the second version (74 to 106), and a cut at 177 takes only the texts, which is still
// accepted.
TEST_F(LoggerControllerTest, TheUpdateHistoryKnowsOnlyTheVersion10ErrorReply) {
  const Answer full = historyEntry(1, 1);
  const struct {
    const char* name;
    Answers answers;
    int result;
    std::string text;
    std::string keys;
  } cases[] = {
      {"one entry", {full}, SENSOR_OK, "", "1 "},
      {"update error", {errorReply('W', 0x10, 0xFF95, "no history")}, SENSOR_ERROR, "no history", ""},
      {"version 0x20 error", {errorReply('W', 0x20, 1, "x")}, SENSOR_UNEXPECTED_REPLY, "", ""},
      {"logger error", {errorReply('L', 0x30, 1, "x")}, SENSOR_UNEXPECTED_REPLY, "", ""},
      {"detail length cut off", {{'W', 0x20, 'G', full.payload.substr(0, 176)}}, SENSOR_UNEXPECTED_REPLY, "", ""},
      {"a version cut short", {{'W', 0x20, 'G', full.payload.substr(0, 100)}}, SENSOR_UNEXPECTED_REPLY, "", ""},
      {"texts beyond the payload", {{'W', 0x20, 'G', full.payload.substr(0, 177)}}, SENSOR_OK, "", "1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerAll(c.answers);
    UpdateHistoryMap entries;
    uint16_t total = 0;
    std::string text;
    EXPECT_EQ(controller->requestUpdateHistoryEntries(1, total, entries, text), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(keysOf(entries), c.keys);
  }
}
