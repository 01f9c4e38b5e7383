/*
 * Runs CounterController against an in-memory driver instead of a sensor. For an exchange, a test
 * first scripts the reply with answer, then calls an operation; the request passes through the
 * driver to the device callback, which records it and delivers the scripted reply for the
 * controller to judge. Spontaneous count messages skip the driver: they go straight into the
 * static handler, and the pushes are collected by a CountLog attached to the controller. The
 * broadcast test instead registers its own driver with the process-wide DriverManager.
 */
#include "vantel/lumo600/CounterController.h"

#include <chrono>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/vantel/drivers/InMemoryDriver.h"
#include "tests/vantel/lumo600/CountsText.h"
#include "vantel/drivers/DriverManager.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/lumo600/DataSinks.h"

using namespace zent::lumo600;
using zent::testing::countsText;
using zent::testing::InMemoryDriver;
using Bytes = std::string;

namespace {

constexpr uint8_t pc = 252;
// The 4 after the hash is the number that the sensor's messages below carry as their second
// argument.
const std::string address = "10.0.0.7#4";

// Collects pushed counts by copying each record, so the results can be examined after the push has
// ended. It also checks that both extra arguments are 0 on each push.
class CountLog : public CountResultSink {
public:
  // Detaches here, while results still exists and the override is still in place; by the time the
  // base destructor runs, both are gone.
  ~CountLog() override { detach(); }
  void processNewCountResult(CountResult* record, uint32_t a, uint32_t b) override {
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    results.push_back(*record);
  }
  std::vector<CountResult> results;
};

// The sensor answers at once: an exchange waits long for an answer, which a loaded machine
// needs, and briefly where none comes.
class CounterControllerTest : public ::testing::Test {
protected:
  static constexpr int answeredUtpTimeoutMs = 5000;
  static constexpr int silentUtpTimeoutMs = 30;

  // The address has to be enabled before its sensor is requested, since the controller is built on
  // that sensor.
  void SetUp() override {
    driver.enableAddress(address, nullptr);
    controller = std::make_unique<CounterController>(*driver.getSensor(address));
  }

  // The sensor answers every request with this reply, or not at all when type is 0.
  void answer(uint8_t type, uint8_t version, uint8_t command, const Bytes& payload) {
    // A silent case has to sit out the whole timeout, hence the short one.
    controller->setUtpTimeout(type == 0 ? silentUtpTimeoutMs : answeredUtpTimeoutMs);
    // The callback runs after answer has returned, so the reply is captured by value; for the
    // payload reference that means a copy of the string.
    driver.setDevice([=, this](InMemoryDriver& d, const InMemoryDriver::Sent& sent) {
      // Recorded ahead of the type check, so a silent exchange leaves its request too, and ahead
      // of the delivery, so the record is complete before the controller can see the reply. The
      // explicit length keeps zero bytes.
      lastRequest = std::string(sent.message.getPayload(), sent.message.getPayloadLen());
      lastCodes = std::string{char(sent.message.getType()), char(sent.message.getVersion()),
                              char(sent.message.getCommand())};
      if (type == 0) return;
      d.deliver(2, address, new Utp20Message(pc, 4, type, version, command, static_cast<uint16_t>(payload.size()),
                                             payload.data()));
    });
  }

  InMemoryDriver driver;
  // Declared after the driver and therefore destroyed before it, while the sensor it was built on
  // is still there.
  std::unique_ptr<CounterController> controller;
  std::string lastRequest;
  std::string lastCodes;
};

// Builds a payload byte by byte, so zeros stay in it; a string made from a plain literal would end
// at the first zero.
Bytes b(std::initializer_list<int> bytes) {
  Bytes out;
  for (int v : bytes) out.push_back(static_cast<char>(v));
  return out;
}

// One scripted reply and what the operation must make of it. The output is compared for failures
// as well, which pins down what a failed call leaves in the caller's variables.
struct ReplyCase {
  const char* name;
  uint8_t type, version, command;
  Bytes payload;
  int result;
  std::string output;  // what the operation read, as text
};

} // namespace

// Each row scripts one reply, runs one operation and compares the return code and the text of what
// was read. Containers and flags start with values that must not survive, so an operation that
// leaves its output untouched is noticed.
TEST_F(CounterControllerTest, EveryOperationJudgesItsReplyByTheTable) {
  using Op = std::function<int(CounterController&, std::string&)>;
  const Op getCounts = [](CounterController& c, std::string& out) {
    // The 9 entry must be gone in each outcome, even without a reply: the failing rows expect
    // empty text.
    std::list<zent::utp::_category_counts> counts{{9, 9, 9}};
    const int r = c.getCountResults(0x0102, 'B', true, 255, counts);
    out = countsText(counts);
    return r;
  };
  const Op setCounts = [](CounterController& c, std::string&) {
    return c.setCountResults(1, 'T', true, {{1, 2, 3}, {4, 5, 6}});
  };
  const Op resetCounts = [](CounterController& c, std::string&) { return c.resetCounts(0x0102, 'B'); };
  const Op start = [](CounterController& c, std::string&) { return c.startCounting(); };
  const Op stop = [](CounterController& c, std::string&) { return c.stopCounting(); };
  const Op check = [](CounterController& c, std::string& out) {
    // Starts as true, so the "refused" of the failing rows proves that the call itself cleared it.
    // In the replies the category comes back as 1, 2 and four 16-bit numbers, followed by the
    // verdict byte, where 1 accepts and 2 does not.
    bool accepted = true;
    const int r = c.checkCategoryDefinitionAcceptance(zent::utp::_category{1, 2, {3, 4, 5, 6}}, accepted);
    out = accepted ? "accepted" : "refused";
    return r;
  };
  // In the replies, three leading bytes end with the number of entries, and each entry takes ten
  // bytes beginning with its id. The two-entry row therefore reads 1 and 4, and the row cut short
  // holds only two of its ten bytes.
  const Op categories = [](CounterController& c, std::string& out) {
    std::list<zent::utp::_category> list;
    const int r = c.getCountCategories(1, list);
    for (const auto& e : list) out += std::to_string(e.categoryId) + " ";
    return r;
  };
  const Op types = [](CounterController& c, std::string& out) {
    // The set removes duplicates and sorts: the reply 3, 2, 1, 2 announces three codes and prints
    // as "1 2 ". The initial 9 must not show up.
    std::set<CounterController::CategoryType> set{9};
    const int r = c.getKnownCategoryTypes(set);
    for (auto t : set) out += std::to_string(t.getValue()) + " ";
    return r;
  };
  const Op statuses = [](CounterController& c, std::string& out) {
    std::set<CounterController::SensorStatus> set{9};
    const int r = c.getSensorStatuses(set);
    for (auto t : set) out += std::to_string(t.getValue()) + " ";
    return r;
  };
  const Op resetStatuses = [](CounterController& c, std::string& out) {
    // Asks to reset 3 and 5, and each notification must name one of them. With 6 in second place
    // the call fails but the first notification stays in the list; when only one of two is
    // announced, the list stays empty.
    std::list<zent::utp::_sensorStatusNotification> list;
    const int r = c.resetSensorStatuses({3, 5}, list);
    for (const auto& n : list) out += std::to_string(n.notification) + ">" + std::to_string(n.sensorStatus.getValue()) + " ";
    return r;
  };
  const Op areas = [](CounterController& c, std::string& out) {
    std::list<zent::utp::_functionAreaStatus> list;
    const int r = c.getFunctionAreaStatuses(list);
    // The function area is a 16-bit number with the low byte first, so the bytes 2, 1, 8 print as
    // "258=8 ".
    for (const auto& s : list) out += std::to_string(uint16_t(s.functionArea)) + "=" + std::to_string(s.status) + " ";
    return r;
  };

  // The failure code belongs to the operation and not just to the kind of damage: an empty reply
  // is SENSOR_CHECK_FAILED for the types but SENSOR_ERROR for the statuses, and a mismatched reset
  // reply is SENSOR_UNEXPECTED_REPLY.
  const struct {
    const Op* op;
    // In the first row, 2, 1 is the function area 0x0102, the fifth byte announces two entries,
    // and each entry is a category byte with two 16-bit counts: 1, 5, 0, 6, 0 prints as "1:5/6 ".
    ReplyCase reply;
  } cases[] = {
      {&getCounts, {"counts", 'C', 0x60, 'G', b({2, 1, 1, 'B', 2, 1, 5, 0, 6, 0, 2, 7, 0, 8, 0}), SENSOR_OK, "1:5/6 2:7/8 "}},
      {&getCounts, {"counts, zero categories", 'C', 0x60, 'G', b({2, 1, 1, 'B', 0}), SENSOR_ERROR, ""}},
      {&getCounts, {"counts, 7 bytes, one announced", 'C', 0x60, 'G', b({2, 1, 1, 'B', 1, 1, 5}), SENSOR_ERROR, ""}},
      {&getCounts, {"counts, more announced than held", 'C', 0x60, 'G', b({2, 1, 1, 'B', 3, 1, 5, 0, 6, 0}), SENSOR_ERROR, ""}},
      {&getCounts, {"counts, other command", 'C', 0x60, 'S', b({2, 1, 1, 'B', 1, 1, 5, 0, 6, 0}), SENSOR_ERROR, ""}},
      {&getCounts, {"counts, no reply", 0, 0, 0, "", SENSOR_NO_REPLY, ""}},
      {&setCounts, {"set", 'C', 0x60, 'S', b({1, 0, 'T', 1, 0, 0, 0}), SENSOR_OK, ""}},
      {&setCounts, {"set, 6 bytes", 'C', 0x60, 'S', b({1, 0, 'T', 1, 0, 0}), SENSOR_ERROR, ""}},
      {&resetCounts, {"reset", 'C', 0x60, 'R', b({2, 1, 'B'}), SENSOR_OK, ""}},
      {&resetCounts, {"reset, other counter type", 'C', 0x60, 'R', b({2, 1, 'T'}), SENSOR_UNEXPECTED_REPLY, ""}},
      {&resetCounts, {"reset, other function area", 'C', 0x60, 'R', b({3, 1, 'B'}), SENSOR_UNEXPECTED_REPLY, ""}},
      {&resetCounts, {"reset, 4 bytes", 'C', 0x60, 'R', b({2, 1, 'B', 0}), SENSOR_UNEXPECTED_REPLY, ""}},
      {&start, {"start", 'U', 0x20, 'E', "", SENSOR_OK, ""}},
      {&start, {"start, with payload", 'U', 0x20, 'E', b({0}), SENSOR_UNEXPECTED_REPLY, ""}},
      {&stop, {"stop", 'U', 0x20, 'D', "", SENSOR_OK, ""}},
      {&stop, {"stop, wrong version", 'U', 0x21, 'D', "", SENSOR_UNEXPECTED_REPLY, ""}},
      {&stop, {"stop, no reply", 0, 0, 0, "", SENSOR_NO_REPLY, ""}},
      {&check, {"check, accepted", 'C', 0x60, 'V', b({1, 2, 3, 0, 4, 0, 5, 0, 6, 0, 1}), SENSOR_OK, "accepted"}},
      {&check, {"check, acceptable 2", 'C', 0x60, 'V', b({1, 2, 3, 0, 4, 0, 5, 0, 6, 0, 2}), SENSOR_OK, "refused"}},
      {&check, {"check, 10 bytes", 'C', 0x60, 'V', b({1, 2, 3, 0, 4, 0, 5, 0, 6, 0}), SENSOR_CHECK_FAILED, "refused"}},
      {&check, {"check, error reply", 'C', 0x60, '!', b({1, 2, 3, 0, 4, 0, 5, 0, 6, 0, 1}), SENSOR_ERROR, "refused"}},
      {&categories, {"categories", 'C', 0x60, 'C', b({1, 0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0}), SENSOR_OK, "1 4 "}},
      {&categories, {"categories, none", 'C', 0x60, 'C', b({1, 0, 0}), SENSOR_OK, ""}},
      {&categories, {"categories, 2 bytes", 'C', 0x60, 'C', b({1, 0}), SENSOR_ERROR, ""}},
      {&categories, {"categories, cut short", 'C', 0x60, 'C', b({1, 0, 1, 1, 1}), SENSOR_ERROR, ""}},
      {&types, {"types", 'C', 0x60, 'T', b({3, 2, 1, 2}), SENSOR_OK, "1 2 "}},
      {&types, {"types, empty", 'C', 0x60, 'T', "", SENSOR_CHECK_FAILED, ""}},
      {&types, {"types, other message", 'C', 0x60, 'G', b({1, 1}), SENSOR_ERROR, ""}},
      {&statuses, {"statuses", 'S', 0x30, 'G', b({3, 7, 2, 7}), SENSOR_OK, "2 7 "}},
      {&statuses, {"statuses, wrong version", 'S', 0x31, 'G', b({1, 7}), SENSOR_ERROR, ""}},
      {&statuses, {"statuses, empty", 'S', 0x30, 'G', "", SENSOR_ERROR, ""}},
      {&resetStatuses, {"reset statuses", 'S', 0x30, 'R', b({2, 10, 3, 11, 5}), SENSOR_OK, "10>3 11>5 "}},
      {&resetStatuses, {"reset statuses, foreign code", 'S', 0x30, 'R', b({2, 10, 3, 11, 6}), SENSOR_UNEXPECTED_REPLY, "10>3 "}},
      {&resetStatuses, {"reset statuses, one of two", 'S', 0x30, 'R', b({1, 10, 3}), SENSOR_UNEXPECTED_REPLY, ""}},
      {&resetStatuses, {"reset statuses, cut short", 'S', 0x30, 'R', b({2, 10, 3, 11}), SENSOR_ERROR, ""}},
      {&areas, {"function areas", 'S', 0x31, 'G', b({2, 1, 0, 9, 2, 1, 8}), SENSOR_OK, "1=9 258=8 "}},
      {&areas, {"function areas, cut short", 'S', 0x31, 'G', b({2, 1, 0, 9, 2}), SENSOR_ERROR, ""}},
      {&areas, {"function areas, no reply", 0, 0, 0, "", SENSOR_NO_REPLY, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.name);
    // Replaces the reply and timeout of the previous row, so it has to come before the operation.
    answer(c.reply.type, c.reply.version, c.reply.command, c.reply.payload);
    std::string output;
    // The operation fills output in this statement; the comparison of output has to stay in a
    // later one.
    EXPECT_EQ((*c.op)(*controller, output), c.reply.result);
    EXPECT_EQ(output, c.reply.output);
  }
}

TEST_F(CounterControllerTest, RequestsCarryTheirFieldsInOrder) {
  // One reply serves all four requests. It does not fit most of them, which is why the results are
  // discarded and only the recorded request counts.
  answer('C', 0x60, 'G', b({2, 1, 1, 'B', 0, 0, 0}));
  std::list<zent::utp::_category_counts> counts;
  (void)controller->getCountResults(0x0102, 'B', true, 255, counts);
  // The g is not a hexadecimal digit, so the escape ends at \x60. A command letter from a to f
  // would be absorbed into it. Requests use the lower-case letter where the replies use the
  // capital.
  EXPECT_EQ(lastCodes, "C\x60g");
  // The function area with its low byte first, the flag, the counter type and the last argument.
  EXPECT_EQ(lastRequest, b({2, 1, 1, 'B', 255}));
  (void)controller->setCountResults(0x0102, 'T', true, {{1, 0x0302, 4}});
  // After the area come the counter type, the flag and the number of entries, then the category
  // and its two 16-bit counts: 0x0302 goes out as 2, 3 and 4 as 4, 0.
  EXPECT_EQ(lastRequest, b({2, 1, 'T', 1, 1, 1, 2, 3, 4, 0}));
  (void)controller->resetCounts(0x0102, 'B');
  EXPECT_EQ(lastRequest, b({2, 1, 'B'}));
  std::list<zent::utp::_sensorStatusNotification> notifications;
  (void)controller->resetSensorStatuses({9, 3}, notifications);
  // The set sorts its codes, so {9, 3} goes out as 3, 9 behind the number of entries.
  EXPECT_EQ(lastRequest, b({2, 3, 9}));
}

TEST_F(CounterControllerTest, SpontaneousCountsBecomeOnePushPerCategoryHeld) {
  CountLog log;
  // The log is local to the test and the controller belongs to the fixture, so the log goes first
  // and detaches from a controller that still exists.
  log.attachSource(controller.get());
  const auto message = [](uint8_t counterType, uint8_t announced, int held) {
    // Seventeen fixed bytes: the picture number, the eight-byte timestamp and five more, the last
    // of which announces the entries. The number held is set separately, so that the two can
    // disagree.
    Bytes payload = b({0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 1, counterType, announced});
    // Five bytes for each entry: the category, then boarding and alighting as 16-bit numbers.
    // Entry 0 is category 1 with 10 and 20.
    for (int i = 0; i < held; ++i) payload += b({i + 1, 10 + i, 0, 20 + i, 0});
    return std::make_unique<Utp20Message>(pc, 4, 'C', 0x60, '*', static_cast<uint16_t>(payload.size()),
                                          payload.data());
  };
  // All rows share one picture number and timestamp, so each needs a payload of its own; an
  // identical one would count as a repeat and push nothing. The bytes actually held limit the
  // pushes: 200 announced and 2 held give 2.
  const struct {
    const char* name;
    uint8_t counterType;
    uint8_t announced;
    int held;
    size_t pushes;
    bool single;
  } cases[] = {
      {"three single events", 'S', 3, 3, 3, true},
      {"three total counts", 'T', 3, 3, 3, false},
      {"none", 'B', 0, 0, 0, false},
      {"more announced than held", 'B', 200, 2, 2, false},
      {"a part of an entry", 'B', 2, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.results.clear();
    auto m = message(c.counterType, c.announced, c.held);
    if (std::string(c.name) == "a part of an entry") {
      // Adds three of the five bytes of a second entry, which must not become a push. The new
      // message is built before the assignment releases the old one, so the old bytes can still be
      // read here.
      m = std::make_unique<Utp20Message>(pc, 4, 'C', 0x60, '*', static_cast<uint16_t>(m->getPayloadLen() + 3),
                                         (std::string(m->getPayload(), m->getPayloadLen()) + b({2, 11, 0})).data());
    }
    CounterController::handleSpontaneousCountMessage(controller.get(), m.get());
    // Checked straight after the handler returns, so the pushes have to happen within the call.
    ASSERT_EQ(log.results.size(), c.pushes);
    for (size_t i = 0; i < log.results.size(); ++i) {
      const CountResult& r = log.results[i];
      EXPECT_EQ(r.getCategory(), i + 1);
      EXPECT_EQ(r.getBoarding(), 10 + i);
      EXPECT_EQ(r.getAlighting(), 20 + i);
      EXPECT_EQ(r.getPictureNumber(), 0x12345678u);
      EXPECT_EQ(r.getTimestamp(), 0x0807060504030201ull);
      EXPECT_EQ(r.isSingleEvent(), c.single);
      EXPECT_EQ(r.getSensorNo(), 1);
      EXPECT_EQ(r.getIntervalIndex(), 0u);
      EXPECT_EQ(r.getCountIndex(), 0u);
    }
  }
  // Shorter than the fixed fields: nothing.
  log.results.clear();
  // Sixteen bytes, one fewer than the fixed fields take.
  const Utp20Message cut(pc, 4, 'C', 0x60, '*', 16, Bytes(16, 'x').data());
  CounterController::handleSpontaneousCountMessage(controller.get(), &cut);
  EXPECT_TRUE(log.results.empty());
}

// A datagram the wire delivers twice (at once or behind later ones) is pushed once; a message
// with a lower picture number and its own stamp (the sensor restarted) is new, and so is a
// message of the same picture whose counts differ.
TEST_F(CounterControllerTest, ARepeatedCountMessageIsPushedOnce) {
  CountLog log;
  log.attachSource(controller.get());
  const auto message = [](uint32_t picture, uint64_t stamp, int boarding) {
    Bytes payload;
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<char>(picture >> (8 * i)));
    for (int i = 0; i < 8; ++i) payload.push_back(static_cast<char>(stamp >> (8 * i)));
    // Completes the seventeen fixed bytes and adds a single entry of category 1, whose boarding
    // count is the only part of it that varies.
    payload += b({1, 0, 1, 'T', 1, 1, boarding, 0, 0, 0});
    return Utp20Message(pc, 4, 'C', 0x60, '*', static_cast<uint16_t>(payload.size()), payload.data());
  };
  // The fifth row repeats the first behind two newer messages and is still recognised. Picture 1
  // with stamp 40 then counts as a restart, after which the same message of picture 100 is new
  // again, so the memory of earlier messages does not outlast a restart.
  const struct {
    uint32_t picture;
    uint64_t stamp;
    int boarding;
    bool pushed;
  } sent[] = {
      {100, 4000, 1, true},  {100, 4000, 1, false}, {100, 4000, 2, true},  {101, 4040, 1, true},
      {100, 4000, 1, false}, {1, 40, 1, true},      {1, 40, 1, false},     {100, 4000, 1, true},
  };
  size_t pushes = 0;
  for (size_t k = 0; k < std::size(sent); ++k) {
    SCOPED_TRACE(k);
    const Utp20Message m = message(sent[k].picture, sent[k].stamp, sent[k].boarding);
    CounterController::handleSpontaneousCountMessage(controller.get(), &m);
    if (sent[k].pushed) ++pushes;
    // The log is not cleared between rows, so the running total catches an unwanted push as well
    // as a missing one.
    ASSERT_EQ(log.results.size(), pushes);
    if (sent[k].pushed) {
      EXPECT_EQ(log.results.back().getPictureNumber(), sent[k].picture);
    }
  }
}

TEST(CounterControllerBroadcastTest, BroadcastsGoToActiveDriversOnly) {
  auto& registry = *zent::drivers::DriverManager::getInstance();
  // The registry is shared by the whole process, so this holds only while no other test leaves an
  // active driver registered.
  EXPECT_FALSE(CounterController::broadcastStopCounting());
  InMemoryDriver driver;
  std::vector<std::string> seen;
  std::mutex seenMutex;
  driver.setDevice([&](InMemoryDriver&, const InMemoryDriver::Sent& sent) {
    std::lock_guard<std::mutex> guard(seenMutex);
    seen.push_back(sent.connectionKey + " " + std::to_string(sent.level) + " " +
                   std::to_string(sent.message.getReceiver()) + " " + char(sent.message.getCommand()));
  });
  registry.registerDriver(driver, false);
  // Registration alone is not enough: until the driver is active, the broadcast reports false and
  // sends nothing.
  EXPECT_FALSE(CounterController::broadcastStartCounting());
  EXPECT_EQ(driver.sentCount(), 0);
  driver.setActive();
  EXPECT_TRUE(CounterController::broadcastStartCounting());
  EXPECT_TRUE(CounterController::broadcastStopCounting());
  // The driver is a local object, so it has to leave the registry before the test ends. The checks
  // up to here are EXPECTs, since a failed ASSERT would return without reaching this line.
  registry.unregisterDriver(driver, false);
  // The in-memory device sees the broadcasts on its own thread.
  EXPECT_TRUE(zent::testing::eventually([&] {
    std::lock_guard<std::mutex> guard(seenMutex);
    // Waits for at least two, so that a surplus message still ends the wait and then fails the
    // exact comparison below.
    return seen.size() >= 2;
  }));
  std::lock_guard<std::mutex> guard(seenMutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"broadcast 2 255 a", "broadcast 2 255 l"}));
}

// The request counts its entries in one byte: longer lists must not go out with a wrapped count.
TEST_F(CounterControllerTest, ListsLongerThanOneByteCountsAreRefusedUnsent) {
  // A reply of the form that setCountResults accepts, so a request that did go out would not end
  // in an error merely for want of an answer.
  answer('C', 0x60, 'S', b({2, 1, 'T', 1, 0, 0, 0}));
  // In one byte 256 would wrap to 0 and 257 to 1, the second looking like a valid short list.
  for (const size_t entries : {size_t{256}, size_t{257}}) {
    SCOPED_TRACE(entries);
    std::list<zent::utp::_category_counts> counts(entries, zent::utp::_category_counts{1, 2, 3});
    const int sentBefore = driver.sentCount();
    EXPECT_EQ(controller->setCountResults(0x0102, 'T', true, counts), SENSOR_ERROR);
    EXPECT_EQ(driver.sentCount(), sentBefore);
  }
  std::set<CounterController::SensorStatus> all;
  // The codes 0 to 255 are all distinct, so the set holds 256 entries, one more than the byte can
  // count.
  for (int code = 0; code < 256; ++code) all.insert(static_cast<unsigned char>(code));
  std::list<zent::utp::_sensorStatusNotification> notifications;
  const int sentBefore = driver.sentCount();
  EXPECT_EQ(controller->resetSensorStatuses(all, notifications), SENSOR_ERROR);
  EXPECT_EQ(driver.sentCount(), sentBefore);
  // 255 still goes out, counted in full.
  all.erase(all.begin());
  (void)controller->resetSensorStatuses(all, notifications);
  // Without its first code the set has 255 entries, and exactly one request goes out.
  EXPECT_EQ(driver.sentCount(), sentBefore + 1);
  ASSERT_FALSE(lastRequest.empty());
  // The cast matters where char is signed, since the byte would otherwise compare as -1.
  EXPECT_EQ(static_cast<uint8_t>(lastRequest[0]), 255);
}
