#pragma once

#include <cstdint>

#include "vantel/utp/Utp20Message.h"

namespace zent::drivers {
class Sensor;
}

namespace zent::lumo600 {

// The result of every sensor operation.
enum SENSOR_RESULT : unsigned int {
  SENSOR_OK = 0,
  SENSOR_ERROR = 1,
  SENSOR_UNEXPECTED_REPLY = 2,
  SENSOR_NO_REPLY = 3,
  SENSOR_INCOMPLETE_REPLY = 4,
  SENSOR_INCONSISTENT_REPLY = 5,
  SENSOR_CHECK_FAILED = 8,
};

// The protocol endpoint of one Lumo600 sensor: it turns a request into the sensor's reply over
// the driver-level Sensor, which must outlive it.
class Lumo600Base {
public:
  static constexpr int defaultUtpTimeoutMs = 1000;
  static constexpr int stackLevel = 0;
  static constexpr int serviceLevel = 2;

  explicit Lumo600Base(drivers::Sensor& sensor);
  Lumo600Base(const Lumo600Base&) = delete;
  Lumo600Base& operator=(const Lumo600Base&) = delete;
  virtual ~Lumo600Base();

  drivers::Sensor* getSensor() const { return &sensor; }
  uint8_t getUtpAddress() const { return utpAddress; }
  // Under the Sensor's access mutex, so the receiver never changes in the middle of an exchange.
  void setUtpAddress(uint8_t address);
  void setUtpTimeout(int ms) { utpTimeout = ms; }

  // One request and its reply under the Sensor's access mutex: late replies of earlier
  // exchanges are drained from the level's mailbox first. The request is handed over; the
  // reply, or null when none came within ms, belongs to the caller.
  Utp20Message* doSendAndGetReply(int level, Utp20Message* request, int ms);
  // The same on the stack and the service level, accepting only a reply from a sensor
  // (sender below 240) to the PC (receiver above 239).
  Utp20Message* sendAndGetStackReply(Utp20Message* request, int ms);
  Utp20Message* sendAndGetServiceReply(Utp20Message* request, int ms);

  // Reads one parameter of the sensor's RAM configuration into buffer, which must hold the
  // parameter's whole value; length receives the number of value bytes. The buffer is left
  // alone unless the result is SENSOR_OK.
  SENSOR_RESULT getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer, uint16_t& length,
                                          bool stack);
  SENSOR_RESULT getConfigurationParameter(uint16_t groupId, uint16_t parameterId, char* buffer, bool stack);

private:
  Utp20Message* acceptedReply(Utp20Message* reply);

  drivers::Sensor& sensor;
  uint8_t utpAddress;
  int32_t utpTimeout = defaultUtpTimeoutMs;
};

} // namespace zent::lumo600
