#pragma once

#include <cstdint>

#include "vantel/lumo600/DataSources.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/lumo600/RepeatedMessageFilter.h"
#include "vantel/runtime/Export.h"
#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpHallSensorMessages.h"

namespace zent::lumo600 {

// The door side of a sensor object: the leaves of a door and the sensor's hall sensor read and
// set on the sensor, and the sensor's spontaneous door and hall-sensor changes pushed as
// DoorState and HallSensorState records to the attached sinks. Every request returns a
// SENSOR_RESULT; out-parameters are written only on SENSOR_OK.
class VANTEL_API DoorController : public virtual Lumo600Base, public DoorStateSource, public HallSensorStateSource {
public:
  // The hall-sensor state set by hand, sent as one byte. The sensor reports 0 and 1 as the
  // state it reads; 2 hands the state back to the sensor's own reading.
  enum ManualHallSensorStatus : uint8_t {
    hallSensorInactive = 0,
    hallSensorActive = 1,
    hallSensorAutomatic = 2,
  };
  using HallSensorFunction = utp::TypedEnum<utp::__hall_sensor_function, unsigned char>;

  explicit DoorController(drivers::Sensor& sensor);
  // The sources let go of their sinks: the hall-sensor source's first, then the door-state
  // source's.
  ~DoorController() override;

  int setDoorState(uint16_t functionArea, uint16_t door, uint8_t left, uint8_t right);
  // The leaves of the first door that the reply lists; its numbers are not compared with the
  // ones asked for.
  int getDoorState(uint16_t functionArea, uint16_t door, uint8_t& left, uint8_t& right);
  int setHallSensorState(ManualHallSensorStatus status);
  int getHallSensorState(uint8_t& state);
  int enableHallSensor();
  int disableHallSensor();
  int getHallSensorFunction(HallSensorFunction& function);
  int setHallSensorFunction(HallSensorFunction function);

  // 'D' 0x30 '*': the first door that the message lists becomes one DoorState; further doors
  // of the same message are not delivered; a repeated datagram delivers nothing.
  static void handleSpontaneousDoorMessage(Lumo600Base* base, const Utp20Message* message);
  // 'D' 0x31 '*': the new status becomes one HallSensorState.
  static void handleSpontaneousHallSensorMessage(Lumo600Base* base, const Utp20Message* message);

private:
  RepeatedMessageFilter doorMessagesTaken;
  // The application-channel exchange with the UTP time-out, one part, retry-incomplete set.
  Utp20Message* exchange(Utp20Message* request);
  // An empty-payload request answered by an empty reply of the given command.
  int switchHallSensor(Utp20Message* request, uint8_t answer);
};

} // namespace zent::lumo600
