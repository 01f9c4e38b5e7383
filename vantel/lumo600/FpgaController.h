#pragma once

#include <cstdint>
#include <string>

#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/runtime/Export.h"
#include "vantel/utp/UtpDeviceRecords.h"
#include "vantel/utp/UtpDoorStatusMessages.h"

namespace zent::lumo600 {

// The sensor's picture FPGA: its byte registers, read and written one per request, and the
// movie of recorded pictures that the sensor can be given in place of its camera input. The
// controller keeps no state; the sensor holds the movie between the steps.
class VANTEL_API FpgaController : public virtual Lumo600Base {
public:
  // The register numbers; any number up to 0xFFFF reaches getFpgaRegister and setFpgaRegister.
  enum FpgaRegister : uint16_t {
    CommandRegister = 0,
    StatusRegister = 1,
    ModeRegister = 2,
    FirmwareRegister = 3,
    ThresholdLowRegister = 4,
    ThresholdHighRegister = 5,
    SaturationLowRegister = 6,
    SaturationHighRegister = 7,
    DistanceOffsetRegister = 8,
    ExposureTimeRegister = 9,
    MaxTemperatureRegister = 10,
    CurrentTemperatureRegister = 11,
    StatusBitSelectionRegister = 12,
    PicturePeriodRegister = 13,
    IlluminationControlRegister = 14,
    DebugModeRegister = 31,
  };

  // The most doors that one sub-picture upload carries beside its 500 pixels.
  static constexpr int maxUploadDoors = (Utp20Message::capacity - 1017) / sizeof(utp::_door_status);

  explicit FpgaController(drivers::Sensor& sensor);
  ~FpgaController() override;

  // One register per request, sent once and awaited for 1500 ms; value is written only from
  // an accepted reply.
  SENSOR_RESULT getFpgaRegister(FpgaRegister fpgaRegister, unsigned char& value);
  SENSOR_RESULT setFpgaRegister(FpgaRegister fpgaRegister, unsigned char value);

  SENSOR_RESULT setCommandRegister(unsigned char value) { return setFpgaRegister(CommandRegister, value); }
  SENSOR_RESULT getStatusRegister(unsigned char& value) { return getFpgaRegister(StatusRegister, value); }
  SENSOR_RESULT getModeRegister(unsigned char& value) { return getFpgaRegister(ModeRegister, value); }
  SENSOR_RESULT setModeRegister(unsigned char value) { return setFpgaRegister(ModeRegister, value); }
  SENSOR_RESULT getFirmwareRegister(unsigned char& value) { return getFpgaRegister(FirmwareRegister, value); }
  // Low byte first, then high byte; the output only when both reads succeed.
  SENSOR_RESULT getThresholdRegister(unsigned short& value) {
    return getWordRegister(ThresholdLowRegister, ThresholdHighRegister, value);
  }
  SENSOR_RESULT setThresholdRegister(unsigned short value) {
    return setWordRegister(ThresholdLowRegister, ThresholdHighRegister, value);
  }
  SENSOR_RESULT getSaturationRegister(unsigned short& value) {
    return getWordRegister(SaturationLowRegister, SaturationHighRegister, value);
  }
  SENSOR_RESULT setSaturationRegister(unsigned short value) {
    return setWordRegister(SaturationLowRegister, SaturationHighRegister, value);
  }
  SENSOR_RESULT getDistanceOffsetRegister(unsigned char& value) { return getFpgaRegister(DistanceOffsetRegister, value); }
  SENSOR_RESULT setDistanceOffsetRegister(unsigned char value) { return setFpgaRegister(DistanceOffsetRegister, value); }
  SENSOR_RESULT getExposureTimeRegister(unsigned char& value) { return getFpgaRegister(ExposureTimeRegister, value); }
  SENSOR_RESULT setExposureTimeRegister(unsigned char value) { return setFpgaRegister(ExposureTimeRegister, value); }
  SENSOR_RESULT getMaxTemperatureRegister(unsigned char& value) { return getFpgaRegister(MaxTemperatureRegister, value); }
  SENSOR_RESULT setMaxTemperatureRegister(unsigned char value) { return setFpgaRegister(MaxTemperatureRegister, value); }
  SENSOR_RESULT getCurrentTemperatureRegister(unsigned char& value) {
    return getFpgaRegister(CurrentTemperatureRegister, value);
  }
  SENSOR_RESULT getStatusBitSelectionRegister(unsigned char& value) {
    return getFpgaRegister(StatusBitSelectionRegister, value);
  }
  SENSOR_RESULT setStatusBitSelectionRegister(unsigned char value) {
    return setFpgaRegister(StatusBitSelectionRegister, value);
  }
  SENSOR_RESULT getPicturePeriodRegister(unsigned char& value) { return getFpgaRegister(PicturePeriodRegister, value); }
  SENSOR_RESULT setPicturePeriodRegister(unsigned char value) { return setFpgaRegister(PicturePeriodRegister, value); }
  SENSOR_RESULT getIlluminationControlRegister(unsigned char& value) {
    return getFpgaRegister(IlluminationControlRegister, value);
  }
  SENSOR_RESULT setIlluminationControlRegister(unsigned char value) {
    return setFpgaRegister(IlluminationControlRegister, value);
  }
  SENSOR_RESULT getDebugModeRegister(unsigned char& value) { return getFpgaRegister(DebugModeRegister, value); }
  SENSOR_RESULT setDebugModeRegister(unsigned char value) { return setFpgaRegister(DebugModeRegister, value); }

  // Announces the movie; pictureCount becomes the number the sensor answers.
  SENSOR_RESULT prepareMovieUpload(int& pictureCount);
  // One sub-picture of 500 pixels with its doors. More doors than one request holds
  // (maxUploadDoors), a negative door count, or missing pixels or doors give SENSOR_ERROR
  // before anything is sent.
  SENSOR_RESULT uploadMoviePicture(unsigned char subPictureNumber, unsigned char subPictureTotal,
                                   unsigned char subPictureType, uint32_t pictureNumber, uint64_t timestamp,
                                   const unsigned short* pixels, char numberOfDoors, const utp::_door_status* doors,
                                   bool ledOn);
  // A picture of 1000 pixels as sub-picture 1 of 2 ('D', pixels 0 to 499) and 2 of 2 ('A',
  // pixels 500 to 999); the second is not sent when the first fails.
  SENSOR_RESULT uploadFullSingleUffMoviePicture(uint32_t pictureNumber, uint64_t timestamp,
                                                const unsigned short* pixels, char numberOfDoors,
                                                const utp::_door_status* doors, bool ledOn);
  SENSOR_RESULT activateMovie();
  // The pictures of a recorded movie's first sensor, as many as the sensor takes, then the
  // activation. pictureCount receives the file's picture count, then the sensor's answer.
  SENSOR_RESULT uploadUffMovie(const std::string& fileName, int& pictureCount);

private:
  SENSOR_RESULT getWordRegister(FpgaRegister low, FpgaRegister high, unsigned short& value);
  SENSOR_RESULT setWordRegister(FpgaRegister low, FpgaRegister high, unsigned short value);
  Utp20Message* registerExchange(Utp20Message* request);
};

} // namespace zent::lumo600
