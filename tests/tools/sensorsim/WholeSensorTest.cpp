/*
 * Exercises a complete simulated sensor by handing it request messages and comparing the replies,
 * then runs the simulator program as a child process to check its command line. The sensor tests
 * build a Whole, send requests through ask and read configuration values back through valueOf,
 * while the text setters change the sensor between requests. Values, faults and fault counters
 * stay in the sensor until something replaces them, so the order of the steps inside a test
 * matters. The program tests judge a run by its "running" line and its exit status.
 */
#include "tools/sensorsim/WholeSensor.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/sensorsim/SensorsimProcess.h"
#include "tools/sensorsim/UdpSensorHost.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zent::sensorsim::Reply;
using zent::sensorsim::SimulatedSensor;
using zent::sensorsim::WholeSensor;

// Copies the payload into a vector of its own, so the bytes stay usable after the message is gone.
// Reading them as unsigned lets a value such as 0xFB compare directly with the expected tables.
Bytes payloadOf(const Utp20Message& message) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(message.getPayload());
  return Bytes(bytes, bytes + message.getPayloadLen());
}

// Sends one request from address 252 to the sensor's own address and returns whatever the sensor
// wants to send back, which may be nothing. The 2 given to handle is also the level that
// undisturbed replies carry in the fault table further down.
std::vector<Reply> ask(SimulatedSensor& sensor, uint8_t type, uint8_t version, uint8_t command, const Bytes& payload = {}) {
  const Utp20Message request(sensor.getUtpAddress(), 252, type, version, command, static_cast<uint16_t>(payload.size()),
                             reinterpret_cast<const char*>(payload.data()));
  return sensor.handle(request, 2);
}

// The value bytes of a configuration read, empty when there is no answer.
Bytes valueOf(SimulatedSensor& sensor, uint16_t group, uint16_t parameter) {
  // Both numbers travel low byte first: group 0x0100 and parameter 0x0002 become the payload 00 01
  // 02 00.
  const auto replies = ask(sensor, 'K', 0x10, 'g',
                           {static_cast<uint8_t>(group), static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(parameter),
                            static_cast<uint8_t>(parameter >> 8)});
  // No reply, several replies or a reply other than 'G' all end as an empty value, so a failed
  // read shows up as a mismatch in the caller's comparison.
  if (replies.size() != 1 || replies[0].message->getCommand() != 'G') return {};
  const Bytes payload = payloadOf(*replies[0].message);
  // The value starts at offset 6 of the reply, so this relies on a 'G' answer carrying at least
  // six bytes before it.
  return Bytes(payload.begin() + 6, payload.end());
}

// The text's bytes, zeros after it up to size.
Bytes text(const std::string& value, size_t size) {
  // The resize works both ways: "SN-W" with size 16 gets twelve zeros, and a text longer than size
  // would be cut to it.
  Bytes bytes(value.begin(), value.end());
  bytes.resize(size, 0);
  return bytes;
}

// A whole sensor on a host of its own address, which is never started: the requests go to the
// sensor directly.
struct Whole {
  // The host is declared before whole because members are built in declaration order and
  // addWholeSensor needs a finished host. The 4 is the sensor's address, which comes back as the
  // sender of its replies, and "SN-W" can be read back from group 0x0100, parameter 0x0002.
  explicit Whole(const std::string& ip) : host(ip), whole(zent::sensorsim::addWholeSensor(host, 4, "SN-W", {2, 0, 0, 0, 0, 4})) {}

  zent::sensorsim::UdpSensorHost host;
  WholeSensor whole;
  SimulatedSensor& sensor = *whole.sensor;
};

// Each row is sent as a request, then its type, version and command go into a 'u' request that
// must return those three bytes followed by 1. The two 'Y' rows with command 'l' differ just in
// their version, 0x21 against 0x20, so the version is part of what selects an answer.
TEST(WholeSensorTest, AnswersARequestOfEveryFamilyAndSaysSoInItsSupportCheck) {
  Whole w("127.0.45.1");
  SimulatedSensor& sensor = w.sensor;
  struct Case {
    uint8_t type, version, command;
    Bytes payload;
    uint8_t answer;
  } cases[] = {
      {'c', 0x10, 'b', {}, 'B'},                          // discovery
      {'c', 0x10, 'g', {}, 'G'},                          // capture state
      {'I', 0x60, 'g', {}, 'G'},                          // status LED
      {'K', 0x10, 'o', {}, 'O'},                          // configuration groups
      {'C', 0x60, 'c', {1, 0}, 'C'},                      // categories
      {'D', 0x30, 'g', {1, 1, 0, 1, 0}, 'G'},             // door state
      {'Y', 0x21, 'l', {}, 'L'},                          // debug data sources
      {'Y', 0x20, 'l', {}, 'L'},                          // test-ride mode
      {'W', 0x20, 'g', {0, 0}, '!'},                      // an empty update history
      {'F', 0x20, 'g', {1, 0, 0}, 'G'},                   // FPGA register
      {'M', 0x20, 'r', {0, 0, 0, 0x20, 4, 0}, 'R'},       // flash memory
      {'W', 0x20, 's', {}, 'S'},                          // update state
      {'U', 0x20, 'g', {}, 'G'},                          // working mode
  };
  for (const Case& c : cases) {
    const auto replies = ask(sensor, c.type, c.version, c.command, c.payload);
    // This has to be an ASSERT because the next line reads the first reply. Further replies are
    // allowed and not looked at.
    ASSERT_FALSE(replies.empty()) << c.type << c.command;
    EXPECT_EQ(replies[0].message->getCommand(), c.answer) << c.type << c.command;
    const auto support = ask(sensor, 'u', 0x10, 's', {c.type, c.version, c.command});
    ASSERT_EQ(support.size(), 1u);
    EXPECT_EQ(payloadOf(*support[0].message), (Bytes{c.type, c.version, c.command, 1})) << c.type << c.command;
  }
  // No sensor function has type 'Q', so the last byte of the support answer must be 0 where the
  // rows above got 1.
  const auto unknown = ask(sensor, 'u', 0x10, 's', {'Q', 0x10, 'q'});
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(payloadOf(*unknown[0].message).back(), 0);

  // A working mode set through the update's answer is the one the service read gives.
  ASSERT_EQ(ask(sensor, 'U', 0x20, 's', {'C'}).size(), 1u);
  const auto mode = ask(sensor, 'U', 0x20, 'g');
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(payloadOf(*mode[0].message), Bytes{'C'});
}

TEST(WholeSensorTest, TellsItsIdentityAndTakesValuesAndCategoriesFromText) {
  Whole w("127.0.45.2");
  SimulatedSensor& sensor = w.sensor;
  WholeSensor& whole = w.whole;
  EXPECT_EQ(valueOf(sensor, 0x0100, 0x0002), text("SN-W", 16));
  zent::sensorsim::setFunctionArea(whole, 0x0203, 5);
  // The extra parentheses keep the commas inside the braces from being taken as separators of
  // macro arguments. The 0x0203 set above is stored low byte first, as 03 02, and the 5 goes to a
  // second group as 05 00.
  EXPECT_EQ(valueOf(sensor, 0x0700, 0x0100), (Bytes{0x03, 0x02}));
  EXPECT_EQ(valueOf(sensor, 0x0800, 0x0100), (Bytes{5, 0}));
  // By name and by id; the update's own version read follows the configuration.
  zent::sensorsim::setParameter(whole, "firmware:activedspfirmwareversion=3.9.1");
  // 257 is 0x0101, the parameter read back below. Group and value are given in hexadecimal and the
  // parameter in decimal, so both notations are covered, and 0x1234 reads back as 34 12.
  zent::sensorsim::setParameter(whole, "0x0800:257=0x1234");
  EXPECT_EQ(valueOf(sensor, 0x0300, 0x0501), text("3.9.1", 6));
  EXPECT_EQ(valueOf(sensor, 0x0800, 0x0101), (Bytes{0x34, 0x12}));

  // An entry without a count gets 1, so the list means category 1 with 1 and category 7 with 2.
  zent::sensorsim::setCategories(whole, "1,7:2");
  const auto categories = ask(sensor, 'C', 0x60, 'c', {1, 0});
  ASSERT_EQ(categories.size(), 1u);
  const Bytes payload = payloadOf(*categories[0].message);
  // Three leading bytes and two records of ten make 23. The third byte is the number of records,
  // and the records start at offsets 3 and 13, which is why bytes 3, 4, 13 and 14 are compared.
  ASSERT_EQ(payload.size(), 3u + 2 * 10);
  EXPECT_EQ(payload[2], 2);
  EXPECT_EQ((Bytes{payload[3], payload[4], payload[13], payload[14]}), (Bytes{1, 1, 7, 2}));

  // In order: an unknown group, an unknown parameter, a text of 16 characters for a value of 6
  // bytes, a value that is no number, a missing value and a missing parameter.
  const char* const refused[] = {"nosuchgroup:x=1", "firmware:nosuchparameter=1", "firmware:activedspfirmwareversion=0123456789abcdef",
                                 "0x0800:257=ten", "0x0800:257", "0x0800=1"};
  for (const char* value : refused) {
    EXPECT_THROW(zent::sensorsim::setParameter(whole, value), std::invalid_argument) << value;
  }
  // Not a number, one part too many, a number that does not fit in a byte, and an empty last
  // entry.
  for (const char* list : {"x", "1:2:3", "300", "1,"}) {
    EXPECT_THROW(zent::sensorsim::setCategories(whole, list), std::invalid_argument) << list;
  }
  EXPECT_EQ(valueOf(sensor, 0x0800, 0x0101), (Bytes{0x34, 0x12})) << "a refused value changes nothing";
}

// A fault is written as request kind, fault name and values, parted by colons. The kind is the
// type letter, the version in two hexadecimal digits and the command letter, so p10p names the
// ping sent here.
TEST(WholeSensorTest, FaultsFromTextChangeTheRepliesOfTheirRequestKind) {
  Whole w("127.0.45.3");
  SimulatedSensor& sensor = w.sensor;
  const Bytes data{1, 2, 3, 4};
  // The fields after replies count just for rows that expect an answer. A negative position counts
  // from the end: cut:-1 drops the last byte, cut:1 keeps one, and garble:-1 inverts the last
  // byte, turning 0x04 into 0xFB. The "only:2" row has to stay last, because the check after the
  // loop uses the request counter it leaves behind.
  struct Case {
    const char* fault;
    size_t replies;
    int level;
    int delayMs;
    uint8_t sender;
    uint8_t command;
    Bytes payload;
  } cases[] = {
      {"p10p:none", 1, 2, 0, 4, 'P', data},
      {"p10p:silent", 0, 0, 0, 0, 0, {}},
      {"all:silent", 0, 0, 0, 0, 0, {}},
      {"p10p:late:30", 1, 2, 30, 4, 'P', data},
      {"p10p:sender:9", 1, 2, 0, 9, 'P', data},
      {"p10p:level:0", 1, 0, 0, 4, 'P', data},
      {"p10p:cut:-1", 1, 2, 0, 4, 'P', {1, 2, 3}},
      {"p10p:cut:1", 1, 2, 0, 4, 'P', {1}},
      {"p10p:garble:-1", 1, 2, 0, 4, 'P', {1, 2, 3, 0xFB}},
      {"p10p:reply:p10X:0aFF", 1, 2, 0, 4, 'X', {0x0A, 0xFF}},
      {"p10p:only:2", 0, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    // Clears the fault of the row before, so that faults such as all:silent do not reach into the
    // next row.
    zent::sensorsim::setFault(sensor, "all:none");
    zent::sensorsim::setFault(sensor, c.fault);
    const auto replies = ask(sensor, 'p', 0x10, 'p', data);
    ASSERT_EQ(replies.size(), c.replies) << c.fault;
    if (c.replies == 0) continue;
    const Utp20Message& reply = *replies[0].message;
    EXPECT_EQ(replies[0].level, c.level) << c.fault;
    EXPECT_EQ(replies[0].delayMs, c.delayMs) << c.fault;
    EXPECT_EQ(reply.getSender(), c.sender) << c.fault;
    EXPECT_EQ(reply.getCommand(), c.command) << c.fault;
    EXPECT_EQ(payloadOf(reply), c.payload) << c.fault;
  }
  // The second request of "only:2" is answered; a fault of another kind leaves the ping alone.
  EXPECT_EQ(ask(sensor, 'p', 0x10, 'p', data).size(), 1u);
  zent::sensorsim::setFault(sensor, "all:none");
  zent::sensorsim::setFault(sensor, "K10g:silent");
  EXPECT_EQ(ask(sensor, 'p', 0x10, 'p', data).size(), 1u);

  // Covers missing, surplus and malformed values, an unknown fault name, a version of one digit,
  // an odd number of hexadecimal digits, a sender above 255 and a restart asked for one kind
  // instead of all.
  for (const char* wrong : {"p10p", "p1p:silent", "p10p:late", "p10p:late:x", "p10p:what:1", "p10p:silent:1",
                            "p10p:reply:p10X:123", "p10p:sender:300", "C60*:lose", "C60*:restart:100", "D30*:echo",
                            "all:restart", "D30*:lose:1:2:3", "p10p:late:30:2"}) {
    EXPECT_THROW(zent::sensorsim::setFault(sensor, wrong), std::invalid_argument) << wrong;
  }

  // The spontaneous ones: a count message late, the second door message lost, and a restart.
  zent::sensorsim::setFault(sensor, "all:none");
  zent::sensorsim::setFault(sensor, "C60*:late:250");
  zent::sensorsim::setFault(sensor, "D30*:lose:2");
  // Spontaneous messages go from the sensor, 4, to 252. Their payload is left empty because the
  // fault is matched by type, version and command.
  const Utp20Message count(252, 4, 'C', 0x60, '*', 0, nullptr);
  const Utp20Message door(252, 4, 'D', 0x30, '*', 0, nullptr);
  EXPECT_EQ(sensor.fateOf(count).delayMs, 250);
  std::vector<int> copies;
  // Each fateOf call counts as one more message of that kind, so the loop asks about the first,
  // second and third door message and just the second gets zero copies.
  for (int i = 0; i < 3; ++i) copies.push_back(sensor.fateOf(door).copies);
  EXPECT_EQ(copies, (std::vector<int>{1, 0, 1}));
  // A run of losses: the second and the third.
  zent::sensorsim::setFault(sensor, "D30*:lose:2:2");
  copies.clear();
  // Setting the fault started the count afresh: although three door messages have gone by, the
  // losses again fall on the second and third of these four.
  for (int i = 0; i < 4; ++i) copies.push_back(sensor.fateOf(door).copies);
  EXPECT_EQ(copies, (std::vector<int>{1, 0, 0, 1}));
  zent::sensorsim::setFault(sensor, "D30*:echo:400");
  EXPECT_EQ(sensor.fateOf(door).echoMs, 400);
  EXPECT_EQ(sensor.fateOf(door).copies, 1);
  // The restart is long enough for both checks to fall inside it, and it silences replies as well
  // as spontaneous messages.
  zent::sensorsim::setFault(sensor, "all:restart:60000");
  EXPECT_EQ(ask(sensor, 'p', 0x10, 'p', data).size(), 0u);
  EXPECT_EQ(sensor.fateOf(count).copies, 0);
}

// The program refuses what it cannot take (status 1, the reason on its error output) and
// starts with what it can.
TEST(WholeSensorProgramTest, RefusesAnOptionItCannotTakeAndStartsWithWhatItCan) {
  const std::vector<std::string> refused[] = {
      {"--set", "nosuchgroup:x=1"},
      {"--fault", "K10g:sometimes"},
      {"--categories", "1:2:3"},
      {"--file", "/nonexistent/options.sim"},
  };
  for (const auto& options : refused) {
    // These options are acceptable by themselves, so a refusal must come from the pair appended to
    // them.
    std::vector<std::string> argv{SENSORSIM_PROGRAM, "--udp", "127.0.45.4", "--sensor", "1:SN-P"};
    argv.insert(argv.end(), options.begin(), options.end());
    zent::netns::ChildProcess simulator(argv);
    EXPECT_FALSE(simulator.waitForLine("running", 5000)) << options[1];
    // The exit status tells a refusal, 1, from a program that was merely slow to print its line.
    EXPECT_EQ(simulator.stop(), 1) << options[1];
  }
  SensorsimProcess simulator(SENSORSIM_PROGRAM, {"--udp", "127.0.45.4", "--sensors", "3:SN", "--function-area", "2:1",
                                                 "--set", "0x0800:257=9", "--categories", "1,2:2", "--fault", "all:late:5",
                                                 "--group", "1,3"});
  EXPECT_EQ(simulator.stop(), 0);
}

} // namespace

namespace {

TEST(WholeSensorTest, RecordValuesByTheProgramsNames) {
  Whole w("127.0.45.30");
  zent::sensorsim::setSensorDataValue(w.whole, "OwnAddr=3");
  // 2200 is 0x0898, so the two bytes read back are 98 08.
  zent::sensorsim::setSensorDataValue(w.whole, "MountingHeight=2200");
  zent::sensorsim::setSensorDataValue(w.whole, "DeviceNumberStr=12345678");
  EXPECT_EQ(valueOf(w.sensor, 0x500, 0x400), Bytes{3});
  EXPECT_EQ(valueOf(w.sensor, 0xA00, 0x002), (Bytes{0x98, 0x08}));
  EXPECT_EQ(valueOf(w.sensor, 0x100, 0x002), text("12345678", 16));
  // An unknown name, a missing value, a number too large for the one byte of OwnAddr, and an empty
  // name.
  for (const char* bad : {"OwnAddress=3", "OwnAddr", "OwnAddr=300", "=1"})
    EXPECT_THROW(zent::sensorsim::setSensorDataValue(w.whole, bad), std::invalid_argument) << bad;
  // Printing needs a handler to wrap.
  EXPECT_THROW(zent::sensorsim::printRequests(w.whole, "Z99z"), std::invalid_argument);
  EXPECT_NO_THROW(zent::sensorsim::printRequests(w.whole, "U20s"));
}

} // namespace
