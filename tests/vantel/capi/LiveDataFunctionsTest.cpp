// Records, callback adapters and the picture source through the C functions, over sensor
// objects whose spontaneous messages the test delivers itself.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/capi/CapiSensor.h"
#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "vantel/capi/LiveDataHandles.h"
#include "vantel/lumo600/Lumo600.h"

using zent::capi::handleOf;
using zent::capi::objectOf;
using zent::testing::InMemorySimulatedSensor;
namespace lumo600 = zent::lumo600;

namespace {

// A sensor object made through the C functions over an in-memory simulated sensor.
struct Sensor : zent::testing::CapiSensor<InMemorySimulatedSensor> {
  explicit Sensor(uint8_t utp) : CapiSensor(utp) {}

  // A door change or counts as the sensor sends them, handled on this thread.
  void sendDoor(uint8_t left, uint8_t right) {
    // Area 1 and door 2 are fixed here, and the tests expect them back. release() gives up
    // ownership of the message as it goes to the driver. Since it is handled on this thread, the
    // callbacks have run when this returns, and the tests need no waiting.
    sim.driver.deliver(2, sim.address, zent::sensorsim::makeDoorStatusMessage(sim.simulated, 7, {{1, 2, 0, 0, left, right}}).release());
  }
  void sendCounts(uint8_t type, const std::vector<zent::utp::_category_counts>& counts) {
    // The 9 is the picture number, which comes back with the timestamp 9 * 40 = 360.
    sim.driver.deliver(2, sim.address, zent::sensorsim::makeCountMessage(sim.simulated, 9, type, counts).release());
  }
  // The sensor object is a source of doors and of pictures, each with its own sink count; the cast
  // selects the door side.
  size_t doorSinks() { return static_cast<lumo600::DoorStateSource&>(real()).getSinkCount(); }

  // Refers to the base class member, which is already constructed when this reference is bound.
  InMemorySimulatedSensor& sim = setup;
};

// Copies the fields of each record through the C getters while the callback runs, so that the
// checks afterwards do not depend on the record still existing.
struct Heard {
  struct Door {
    uint16_t door, area;
    uint8_t left, right;
    uint32_t index, count;
  };
  struct Count {
    uint16_t category, boarding, alighting;
    bool single;
    uint32_t pictureNumber;
    uint64_t timestamp;
    uint32_t index, count;
  };
  std::vector<Door> doors;
  std::vector<Count> counts;

  static void door(void* context, const zent_DoorState* r, uint32_t index, uint32_t count) {
    static_cast<Heard*>(context)->doors.push_back({lumo600_DoorState_getDoor(r), lumo600_DoorState_getFunctionArea(r),
                                                   lumo600_DoorState_getLeft(r), lumo600_DoorState_getRight(r), index, count});
  }
  static void count(void* context, const zent_CountResult* r, uint32_t index, uint32_t count) {
    // Picture number and timestamp are read with the getters for picture-bound data, which accept
    // the count result handle as it is.
    static_cast<Heard*>(context)->counts.push_back({lumo600_CountResult_getCategory(r), lumo600_CountResult_getBoarding(r),
                                                    lumo600_CountResult_getAlighting(r), lumo600_CountResult_isSingleEvent(r),
                                                    lumo600_PictureBoundData_getPictureNumber(r), lumo600_PictureBoundData_getTimestamp(r), index, count});
  }
};

// Each case runs a list of steps on one adapter and then sends one door change from each sensor.
// The adapter follows one source at a time: attaching to the second sensor leaves the first with
// no sinks, and attaching twice still gives one callback.
TEST(CapiLiveData, AdapterAttachMoveDetachAndDelete) {
  using Op = std::function<void(zent_DoorStateSinkCallbackAdapter*&, Sensor&, Sensor&)>;
  // 0 stands for a null source, 1 for the first sensor and 2 for the second; attaching to null has
  // the same effect as detaching.
  const auto attachTo = [](int which) -> Op {
    return [which](zent_DoorStateSinkCallbackAdapter*& a, Sensor& first, Sensor& second) {
      lumo600_DoorStateSinkCallbackAdapter_attachSource(a, which == 0 ? nullptr : which == 1 ? first.object : second.object);
    };
  };
  // The adapter is passed by reference so that this step can set it to null. The delete at the end
  // of the loop then gets null instead of a pointer that was already deleted.
  const Op remove = [](zent_DoorStateSinkCallbackAdapter*& a, Sensor&, Sensor&) { lumo600_DoorStateSinkCallbackAdapter_delete(std::exchange(a, nullptr)); };
  const Op detach = [](zent_DoorStateSinkCallbackAdapter*& a, Sensor&, Sensor&) { lumo600_DoorStateSinkCallbackAdapter_detach(a); };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    // Callbacks caused by each sensor, then the door sinks left on the first. Moving to the second
    // sensor gives 0, 1, 0.
    size_t fromFirst, fromSecond, firstSinks;
  };
  const Case cases[] = {
      {"attached twice", {attachTo(1), attachTo(1)}, 1, 0, 1},
      {"moved to the second sensor", {attachTo(1), attachTo(2)}, 0, 1, 0},
      {"attached to null", {attachTo(1), attachTo(0)}, 0, 0, 0},
      {"detached", {attachTo(1), detach}, 0, 0, 0},
      {"deleted while attached", {attachTo(1), remove}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Sensors and log are declared before the adapter is made and outlive it, as the adapter holds
    // the log as its context and may still be attached when it is deleted.
    Sensor first(3), second(4);
    Heard heard;
    zent_DoorStateSinkCallbackAdapter* adapter = lumo600_DoorStateSinkCallbackAdapter_new(&Heard::door, &heard);
    for (const Op& op : c.ops) op(adapter, first, second);
    first.sendDoor(100, 0);
    // Splits the total by sender: what is in the log now came from the first sensor, and whatever
    // is added after this line came from the second.
    const size_t afterFirst = heard.doors.size();
    second.sendDoor(0, 100);
    EXPECT_EQ(afterFirst, c.fromFirst) << c.name;
    EXPECT_EQ(heard.doors.size() - afterFirst, c.fromSecond) << c.name;
    EXPECT_EQ(first.doorSinks(), c.firstSinks) << c.name;
    lumo600_DoorStateSinkCallbackAdapter_delete(adapter);
  }
}

TEST(CapiLiveData, LiveRecordsReachTheCallbackWithIndexAndCountZero) {
  Sensor sensor(3);
  Heard heard;
  auto* doors = lumo600_DoorStateSinkCallbackAdapter_new(&Heard::door, &heard);
  auto* counts = lumo600_CountResultSinkCallbackAdapter_new(&Heard::count, &heard);
  lumo600_DoorStateSinkCallbackAdapter_attachSource(doors, sensor.object);
  lumo600_CountResultSinkCallbackAdapter_attachSource(counts, sensor.object);
  sensor.sendDoor(100, 50);
  // The type letter decides the single flag: 'S' gives a single event, 'B' does not. The 'B'
  // message carries two categories and makes two callbacks, so three counts arrive in all, in the
  // order sent.
  sensor.sendCounts('S', {{1, 2, 3}});
  sensor.sendCounts('B', {{4, 0x0506, 0x0708}, {5, 0, 1}});

  ASSERT_EQ(heard.doors.size(), 1u);
  const Heard::Door& door = heard.doors[0];
  // Index and count are cast because a braced list does not allow narrowing from uint32_t to int;
  // the smaller fields widen by themselves.
  EXPECT_EQ(std::vector<int>({door.door, door.area, door.left, door.right, int(door.index), int(door.count)}),
            std::vector<int>({2, 1, 100, 50, 0, 0}));
  struct Expected {
    uint16_t category, boarding, alighting;
    bool single;
  };
  // 0x0506 and 0x0708 have different high and low bytes, so swapped bytes or swapped boarding and
  // alighting would not pass.
  const Expected expected[] = {{1, 2, 3, true}, {4, 0x0506, 0x0708, false}, {5, 0, 1, false}};
  ASSERT_EQ(heard.counts.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Heard::Count& c = heard.counts[i];
    EXPECT_EQ(c.category, expected[i].category) << i;
    EXPECT_EQ(c.boarding, expected[i].boarding) << i;
    EXPECT_EQ(c.alighting, expected[i].alighting) << i;
    EXPECT_EQ(c.single, expected[i].single) << i;
    EXPECT_EQ(c.pictureNumber, 9u) << i;
    EXPECT_EQ(c.timestamp, 9u * 40) << i;
    EXPECT_EQ(c.index, 0u) << i;
    EXPECT_EQ(c.count, 0u) << i;
  }
  lumo600_CountResultSinkCallbackAdapter_delete(counts);
  lumo600_DoorStateSinkCallbackAdapter_delete(doors);
}

// Globals, because the exception handler is given no context pointer.
int32_t seenCode = -1;
std::string seenText;
// Copies the text during the call and does not delete it, as the handler gets it as a const
// pointer.
void remember(int32_t code, const zent_string* text) {
  seenCode = code;
  seenText.assign(static_cast<size_t>(string_length(text)), '\0');
  string_read(text, seenText.data(), string_length(text));
}

TEST(CapiLiveData, ANullCallbackMakesNoAdapter) {
  // The four functions return different handle types; as void* they fit into one list.
  const std::vector<std::function<void*()>> makers = {
      [] { return lumo600_DoorStateSinkCallbackAdapter_new(nullptr, nullptr); },
      [] { return lumo600_CountResultSinkCallbackAdapter_new(nullptr, nullptr); },
      [] { return lumo600_RegisterValuesSinkCallbackAdapter_new(nullptr, nullptr); },
      [] { return lumo600_PictureSinkCallbackAdapter_new(nullptr, nullptr); },
  };
  // Each maker is tried twice. Without a handler the error reaches the caller as an exception;
  // with one installed, the handler gets the same code and text and the maker returns null.
  for (size_t i = 0; i < makers.size(); ++i) {
    try {
      (void)makers[i]();
      ADD_FAILURE() << "no exception from maker " << i;
    } catch (const zent::exceptions::Exception& e) {
      EXPECT_EQ(e.getCode(), 0);
      EXPECT_EQ(e.getMessage(), "Callback must not be NULL");
    }
    // The call returns the handler that was set before, so null confirms that the first attempt
    // ran without one.
    ASSERT_EQ(setZentExceptionHandler(remember), nullptr);
    // The expected code is 0, so the variable must start from another value to prove that the
    // handler ran.
    seenCode = -1;
    EXPECT_EQ(makers[i](), nullptr) << i;
    EXPECT_EQ(seenCode, 0) << i;
    EXPECT_EQ(seenText, "Callback must not be NULL") << i;
    // Taken out again so that the next maker's first attempt throws, and so that no handler is
    // left for other tests.
    setZentExceptionHandler(nullptr);
  }
}

TEST(CapiLiveData, RegisterGettersReadOnlyThePairsTheRecordHolds) {
  const uint16_t numbers[] = {9, 11};
  const uint16_t values[] = {109, 111};
  // Picture number 5, timestamp 200 and a count of 2, which sets how many pairs the getters may
  // read.
  lumo600::RegisterValues record(5, 200, 2, numbers, values);
  // A later pair of the array holds something that must not be read.
  record.setRegisterNumber(2, 0x7777);
  record.setRegisterValue(2, 0x8888);
  // The handle points at the local record, so it is valid only within this test and is not
  // deleted.
  const zent_RegisterValues* r = handleOf(&record);
  EXPECT_EQ(lumo600_RegisterValues_getNumRegisters(r), 2);
  struct Case {
    uint16_t index, number, value;
  };
  // Indexes 0 and 1 return the stored pairs. From 2 on the result is 0, even at index 2, where the
  // array holds 0x7777 and 0x8888.
  for (const Case c : {Case{0, 9, 109}, Case{1, 11, 111}, Case{2, 0, 0}, Case{31, 0, 0}, Case{32, 0, 0}, Case{0xFFFF, 0, 0}}) {
    EXPECT_EQ(lumo600_RegisterValues_getRegisterNumber(r, c.index), c.number) << c.index;
    EXPECT_EQ(lumo600_RegisterValues_getRegisterValue(r, c.index), c.value) << c.index;
  }
  EXPECT_EQ(lumo600_PictureBoundData_getPictureNumber(r), 5u);
  EXPECT_EQ(lumo600_PictureBoundData_getTimestamp(r), 200u);
}

struct PictureLog {
  std::vector<std::vector<uint16_t>> pixels;
  std::vector<uint32_t> numbers, indexes, counts;
  static void take(void* context, const zent_Picture* p, uint32_t index, uint32_t count) {
    auto* log = static_cast<PictureLog*>(context);
    const uint16_t* pixels = lumo600_Picture_getPicture(p);
    // Copies the 1000 pixels from the pointer range, so the log keeps no pointer into the picture.
    log->pixels.emplace_back(pixels, pixels + 1000);
    log->numbers.push_back(lumo600_Picture_getPictureNumber(p));
    log->indexes.push_back(index);
    log->counts.push_back(count);
  }
};

TEST(CapiLiveData, PictureSourceTakesAdaptersAndAggregatorsAsSinks) {
  Sensor sensor(3);
  auto& source = static_cast<lumo600::PictureSource&>(*objectOf(sensor.object));
  PictureLog log;
  zent_PictureSinkCallbackAdapter* adapter = lumo600_PictureSinkCallbackAdapter_new(&PictureLog::take, &log);
  zent_Aggregator* aggregator = metrology_Aggregator_new();
  zent_AggregatorV2* aggregatorV2 = metrology_AggregatorV2_new();
  // Casting a handle to the sink type does not adjust the address. It works because each handle is
  // itself the address of its picture sink part, which the next three checks confirm.
  const std::vector<zent_PictureSink*> sinks = {reinterpret_cast<zent_PictureSink*>(adapter), reinterpret_cast<zent_PictureSink*>(aggregator),
                                                reinterpret_cast<zent_PictureSink*>(aggregatorV2)};
  // Each handle is the address of its picture sink.
  EXPECT_EQ(static_cast<lumo600::PictureSink*>(objectOf(adapter)), static_cast<void*>(adapter));
  EXPECT_EQ(static_cast<lumo600::PictureSink*>(objectOf(aggregator)), static_cast<void*>(aggregator));
  EXPECT_EQ(static_cast<lumo600::PictureSink*>(objectOf(aggregatorV2)), static_cast<void*>(aggregatorV2));
  // Each sink is attached twice but counted once, giving 3 rather than 6, and the sink also
  // records which source it belongs to.
  for (zent_PictureSink* sink : sinks) {
    lumo600_PictureSource_attachSink(sensor.object, sink);
    lumo600_PictureSource_attachSink(sensor.object, sink);
    EXPECT_EQ(objectOf(sink)->getSource(), &source);
  }
  EXPECT_EQ(source.getSinkCount(), 3u);

  std::vector<uint16_t> pixels(1000);
  // Pixel i holds the value i, so a shifted or shortened copy would differ.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i);
  lumo600::Picture picture(42, 1680, pixels.data(), true);
  // Index 3 of 10 must reach the callback unchanged, unlike live records, which carry 0 and 0.
  source.pushPictureToSinks(&picture, 3, 10);
  ASSERT_EQ(log.pixels.size(), 1u);
  EXPECT_EQ(log.pixels[0], pixels);
  EXPECT_EQ(log.numbers[0], 42u);
  EXPECT_EQ(log.indexes[0], 3u);
  EXPECT_EQ(log.counts[0], 10u);
  uint32_t counts[1000];
  metrology_Aggregator_getCounts(aggregator, counts);
  // The last pixel has been counted once: the picture reached the aggregator complete, and the
  // second attach did not make it count double.
  EXPECT_EQ(counts[999], 1u);
  metrology_AggregatorV2_getCounts(aggregatorV2, reinterpret_cast<metrology_Uint32Matrix*>(counts));
  EXPECT_EQ(counts[999], 1u);

  // Detached from the source's side, each sink forgets the source too.
  for (zent_PictureSink* sink : sinks) {
    lumo600_PictureSource_detachSink(sensor.object, sink);
    EXPECT_EQ(objectOf(sink)->getSource(), nullptr);
  }
  EXPECT_EQ(source.getSinkCount(), 0u);
  // With no sinks left, the push reaches nobody and the log stays at one picture.
  source.pushPictureToSinks(&picture, 4, 10);
  EXPECT_EQ(log.pixels.size(), 1u);
  // An adapter's own attach reaches the same source (another adapter: the two sides lock in
  // opposite orders, so one sink is not handled from both).
  zent_PictureSinkCallbackAdapter* own = lumo600_PictureSinkCallbackAdapter_new(&PictureLog::take, &log);
  lumo600_PictureSinkCallbackAdapter_attachSource(own, sensor.object);
  EXPECT_EQ(source.getSinkCount(), 1u);
  // Deleting an attached adapter also takes it off the source, so the count falls from 1 to 0
  // without a detach call.
  lumo600_PictureSinkCallbackAdapter_delete(own);
  EXPECT_EQ(source.getSinkCount(), 0u);
  lumo600_PictureSinkCallbackAdapter_delete(adapter);
  metrology_Aggregator_delete(aggregator);
  metrology_AggregatorV2_delete(aggregatorV2);
}

} // namespace
