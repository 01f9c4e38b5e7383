#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>

#include "vantel/lumo600/CounterController.h"
#include "vantel/lumo600/DoorController.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/FpgaController.h"
#include "vantel/lumo600/InstallationModeController.h"
#include "vantel/lumo600/LoggerController.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// The sensor object of one Lumo600 sensor, its controllers over one shared base. It installs
// its dispatch hook on the Sensor it is built over as the last step of its construction and
// removes it as the first step of its destruction; the Sensor itself is not owned. Built idle,
// it starts no thread and sends nothing, so a temporary one is cheap.
//
// The installation-mode controller comes first, so that the address of a sensor object is
// also the address of its picture source.
//
// Spontaneous messages run the handlers, the sinks and the program's callbacks on the driver's
// receive thread, inside the delivery to this sensor. None of them may disable this sensor's
// address (its deletion waits for that very delivery; Driver::disableAddress throws there),
// nor delete this object or the adapter that is being called.
class VANTEL_API Lumo600 : public InstallationModeController,
                           public FpgaController,
                           public FirmwareController,
                           public CounterController,
                           public DoorController,
                           public LoggerController {
public:
  static constexpr uint16_t maxCommunicationTestData = 1400;
  static constexpr size_t maxDspRegisters = 255;
  static constexpr unsigned char startAcquisitionCommand = 4;
  static constexpr unsigned char stopAcquisitionCommand = 8;
  static constexpr unsigned char acquisitionStatusBits = 0x38;

  // Holds a sensor object while pictures are taken; it sends nothing.
  class VANTEL_API PictureAcquisitionGuard {
  public:
    explicit PictureAcquisitionGuard(Lumo600* sensor) : sensor(sensor) {}
    virtual ~PictureAcquisitionGuard() = default;

  private:
    [[maybe_unused]] Lumo600* sensor;
  };

  explicit Lumo600(drivers::Sensor& sensor);
  ~Lumo600() override;

  // Consumes spontaneous messages (command '*'), handled or not; everything else goes on to
  // the mailboxes. A handler's exception is reported on standard error and goes no further.
  static bool dispatchCallback(drivers::Sensor& sensor, void* userData, int level, const Utp20Message* message);

  // On success the cached sensor information is dropped, so that it is read again.
  SENSOR_RESULT resetDsp();
  // SENSOR_OK only when the sensor echoes the same mode.
  SENSOR_RESULT setStatusLedMode(unsigned char mode);
  SENSOR_RESULT getStatusLedMode(unsigned char& mode);
  SENSOR_RESULT getSensorRevisionCode(unsigned short& revision);
  // The FPGA command register: 4 starts the acquisition, 8 stops it.
  SENSOR_RESULT startPictureAcquisision();
  SENSOR_RESULT stopPictureAcquisision();
  // running is true when any of the status register's bits 0x38 is set; unchanged on failure.
  SENSOR_RESULT isPictureAcquisitionRunning(bool& running);
  SENSOR_RESULT enableExposureControl();
  SENSOR_RESULT disableExposureControl();
  // At most 1400 data bytes, on the service channel; expected receives the number that the
  // sensor expected. SENSOR_CHECK_FAILED when the echo or the number differs.
  SENSOR_RESULT sendCommunicationTestMessage(uint32_t messageNumber, uint32_t& expected, uint16_t dataCount,
                                             const char* data);
  SENSOR_RESULT resetCommunicationTestCounter();
  // Adds the sensor's feature bytes to features, which is not emptied first.
  SENSOR_RESULT getFirmwareFeatures(std::set<unsigned char>& features);
  // At most 255 addresses, on the service channel. The pairs are added to values only when all
  // announced pairs were read, and an address that values holds keeps its value.
  SENSOR_RESULT getDspRegisters(const std::list<uint32_t>& addresses, std::map<uint32_t, uint32_t>& values);

private:
  Utp20Message* applicationExchange(Utp20Message* request);
  Utp20Message* serviceExchange(Utp20Message* request);
  // A request whose good reply has the codes and an empty payload.
  SENSOR_RESULT emptyReplyRequest(Utp20Message* request, uint8_t type, uint8_t version, uint8_t command);
};

} // namespace zent::lumo600
