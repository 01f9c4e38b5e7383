#pragma once

// One sink class per consumable record type: processNewData forwards to the named slot that a
// consumer implements.

#include <cstdint>

#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/lumo600/Source.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// A typed sink: its record type and the name of the slot that a consumer implements.
#define ZENT_TYPED_SINK(Class, Record, slot)                                                 \
  class VANTEL_API Class : public Sink<Record*> {                                           \
  public:                                                                                   \
    void processNewData(Record* record, uint32_t pictureIndex, uint32_t pictureCount) override { \
      slot(record, pictureIndex, pictureCount);                                             \
    }                                                                                       \
    virtual void slot(Record* record, uint32_t pictureIndex, uint32_t pictureCount) = 0;    \
  };

ZENT_TYPED_SINK(CountResultSink, CountResult, processNewCountResult)
ZENT_TYPED_SINK(DoorStateSink, DoorState, processNewDoorState)
ZENT_TYPED_SINK(PictureSink, Picture, processNewPicture)
ZENT_TYPED_SINK(RegisterValuesSink, RegisterValues, processNewRegisterValues)
ZENT_TYPED_SINK(DebugDataSink, DebugData, processNewDebugData)

#undef ZENT_TYPED_SINK

} // namespace zent::lumo600
