/*
 * Runs one shared check over four callback adapters, pairing each with the source of its record
 * type. A push on the source travels through the attached adapter to remember, which writes what
 * it received into the global last, and the checks read it there. Since last is shared by both
 * tests, it must be cleared before each use.
 */
#include "vantel/lumo600/CallbackAdapters.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/FailureText.h"
#include "vantel/lumo600/DataSources.h"

using namespace zent::lumo600;
using zent::testing::failureOf;

namespace {

struct Call {
  void* context = nullptr;
  const void* record = nullptr;
  uint32_t a = 0, b = 0;
  int calls = 0;
};
Call last;

template <typename Record>
void remember(void* context, Record* record, uint32_t a, uint32_t b) {
  // The right side is built in full before the assignment, so last.calls + 1 still reads the old
  // count while the other fields are replaced.
  last = Call{context, record, a, b, last.calls + 1};
}

// Construction, the order of the callback's arguments, and silence after destruction, for one
// adapter over the source of its record type.
template <typename Adapter, typename Source, typename Record>
void checkAdapter(void (Source::*push)(Record*, uint32_t, uint32_t)) {
  EXPECT_EQ(failureOf([] { Adapter(nullptr, nullptr); }), "Callback must not be NULL");
  Source source;
  Record record;
  int context = 0;
  last = {};
  {
    Adapter adapter(remember<Record>, &context);
    adapter.attachSource(&source);
    (source.*push)(&record, 7, 9);
    EXPECT_EQ(last.context, &context);
    EXPECT_EQ(last.record, &record);
    EXPECT_EQ(last.a, 7u);
    EXPECT_EQ(last.b, 9u);
    // The first adapter stays attached, so the next push reaches both. The null context is seen
    // because the adapter attached second is also called second and overwrites last.
    Adapter nullContext(remember<Record>, nullptr);
    nullContext.attachSource(&source);
    (source.*push)(&record, 0, 0);
    EXPECT_EQ(last.context, nullptr);
  }
  // The count is taken after the block has destroyed both adapters; a push that still reached one
  // of them would raise it.
  const int calls = last.calls;
  (source.*push)(&record, 1, 2);
  EXPECT_EQ(last.calls, calls);
  EXPECT_EQ(source.getSinkCount(), 0u);
}

} // namespace

TEST(CallbackAdaptersTest, EachAdapterCallsBackWithContextRecordAndBothNumbers) {
  checkAdapter<CountResultSinkCallbackAdapter>(&CountResultSource::pushCountResultToSinks);
  checkAdapter<DoorStateSinkCallbackAdapter>(&DoorStateSource::pushDoorStateToSinks);
  checkAdapter<PictureSinkCallbackAdapter>(&PictureSource::pushPictureToSinks);
  checkAdapter<RegisterValuesSinkCallbackAdapter>(&RegisterValuesSource::pushRegisterValuesToSinks);
}

TEST(CallbackAdaptersTest, AReplacedNullDoorCallbackMakesPushesNoOps) {
  DoorStateSource source;
  DoorStateSinkCallbackAdapter adapter(remember<DoorState>, nullptr);
  adapter.attachSource(&source);
  // The accessor hands out the address of the stored pointer, not a copy, so writing through it
  // changes the callback of an adapter that is already attached.
  EXPECT_EQ(*adapter.getCallbackPointerAddress(), &remember<DoorState>);
  *adapter.getCallbackPointerAddress() = nullptr;
  last = {};
  DoorState state;
  source.pushDoorStateToSinks(&state, 0, 0);
  EXPECT_EQ(last.calls, 0);
}
