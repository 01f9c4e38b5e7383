#pragma once

// One source class per record type, each with its own push method. Their virtual destructors
// let a spontaneous-message handler find the source to push to by a cast from the sensor
// object's base.

#include <cstdint>

#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/lumo600/Source.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// A typed source: its record type and the name of its push.
#define ZENT_TYPED_SOURCE(Class, Record, push)                                              \
  class VANTEL_API Class : public Source<Record*> {                                         \
  public:                                                                                   \
    void push(Record* record, uint32_t pictureIndex, uint32_t pictureCount) {               \
      pushToSinks(record, pictureIndex, pictureCount);                                      \
    }                                                                                       \
  };

ZENT_TYPED_SOURCE(CountResultSource, CountResult, pushCountResultToSinks)
ZENT_TYPED_SOURCE(DoorStateSource, DoorState, pushDoorStateToSinks)
ZENT_TYPED_SOURCE(HallSensorStateSource, HallSensorState, pushHallSensorStateToSinks)
ZENT_TYPED_SOURCE(PictureSource, Picture, pushPictureToSinks)
ZENT_TYPED_SOURCE(RegisterValuesSource, RegisterValues, pushRegisterValuesToSinks)
ZENT_TYPED_SOURCE(DebugDataSource, DebugData, pushDebugDataToSinks)
// No class of the library is one; the working-mode handler pushes to it when its owner is.
ZENT_TYPED_SOURCE(WorkingModeStatusSource, WorkingModeStatus, pushWorkingModeStatusToSinks)

#undef ZENT_TYPED_SOURCE

} // namespace zent::lumo600
