#pragma once

// What a sensor reports on its own, one small record class per kind of datum, each with the
// number and time stamp of the sensor picture at which it arose. Handlers build them on their
// stack and push them to the sinks; a sink that keeps one copies it during its call.

#include <cstdint>
#include <string>

#include "vantel/runtime/Export.h"
#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::lumo600 {

class VANTEL_API PictureBoundData {
public:
  PictureBoundData(uint32_t pictureNumber, uint64_t timestamp) : pictureNumber(pictureNumber), timestamp(timestamp) {}

  uint32_t getPictureNumber() const { return pictureNumber; }
  void setPictureNumber(uint32_t number) { pictureNumber = number; }
  uint64_t getTimestamp() const { return timestamp; }
  void setTimestamp(uint64_t value) { timestamp = value; }
  uint8_t getSensorNo() const { return sensorNo; }
  void setSensorNo(uint8_t number) { sensorNo = number; }

private:
  uint32_t pictureNumber;
  uint64_t timestamp;
  uint8_t sensorNo = 1;
};

// One count category's result: an accumulated count, or one counting event.
class VANTEL_API CountResult : public PictureBoundData {
public:
  CountResult() : PictureBoundData(0, 0) {}
  CountResult(uint32_t pictureNumber, uint64_t timestamp, uint16_t category, uint16_t boarding, uint16_t alighting)
      : PictureBoundData(pictureNumber, timestamp), category(category), boarding(boarding), alighting(alighting) {}

  uint16_t getCategory() const { return category; }
  void setCategory(uint16_t value) { category = value; }
  uint16_t getBoarding() const { return boarding; }
  void setBoarding(uint16_t value) { boarding = value; }
  uint16_t getAlighting() const { return alighting; }
  void setAlighting(uint16_t value) { alighting = value; }
  bool isSingleEvent() const { return singleEvent; }
  void markAsSingleEvent() { singleEvent = true; }
  void markAsRegularCount() { singleEvent = false; }
  std::string getComment() const { return comment; }
  // Sets the comment; the name is the interface's own.
  void setCommand(const std::string& text) { comment = text; }
  uint32_t getIntervalIndex() const { return intervalIndex; }
  uint32_t getCountIndex() const { return countIndex; }
  void setIntervalIndex(uint32_t index) { intervalIndex = index; }
  void setCountIndex(uint32_t index) { countIndex = index; }

private:
  uint16_t category = 0;
  uint16_t boarding = 0;
  uint16_t alighting = 0;
  bool singleEvent = false;
  std::string comment;
  uint32_t intervalIndex = 0;
  uint32_t countIndex = 0;
};

// One door; the leaves' openings in percent (above 100 is invalid) pass through unchanged.
class VANTEL_API DoorState : public PictureBoundData {
public:
  DoorState() : PictureBoundData(0, 0) {}
  DoorState(uint32_t pictureNumber, uint64_t timestamp, uint16_t door, uint16_t functionArea, uint8_t left,
            uint8_t right)
      : PictureBoundData(pictureNumber, timestamp), door(door), functionArea(functionArea), left(left), right(right) {}

  uint16_t getDoor() const { return door; }
  uint16_t getFunctionArea() const { return functionArea; }
  uint8_t getLeft() const { return left; }
  uint8_t getRight() const { return right; }
  void setDoor(uint16_t value) { door = value; }
  void setFunctionArea(uint16_t value) { functionArea = value; }
  void setLeft(uint8_t value) { left = value; }
  void setRight(uint8_t value) { right = value; }

private:
  uint16_t door = 0;
  uint16_t functionArea = 0;
  uint8_t left = 0;
  uint8_t right = 0;
};

class VANTEL_API HallSensorState : public PictureBoundData {
public:
  HallSensorState() : PictureBoundData(0, 0) {}
  HallSensorState(uint32_t pictureNumber, uint64_t timestamp, uint8_t state)
      : PictureBoundData(pictureNumber, timestamp), state(state) {}

  uint8_t getState() const { return state; }
  void setState(uint8_t value) { state = value; }

private:
  uint8_t state = 0;
};

class VANTEL_API WorkingModeStatus : public PictureBoundData {
public:
  using Mode = utp::TypedEnum<utp::__working_mode, unsigned char>;
  static constexpr unsigned char defaultMode = 'N';

  WorkingModeStatus() : PictureBoundData(0, 0) {}
  WorkingModeStatus(uint32_t pictureNumber, uint64_t timestamp, Mode mode)
      : PictureBoundData(pictureNumber, timestamp), mode(mode) {}

  Mode getMode() const { return mode; }
  void setMode(Mode value) { mode = value; }

private:
  Mode mode{defaultMode};
};

// Up to 32 DSP register readings.
class VANTEL_API RegisterValues : public PictureBoundData {
public:
  static constexpr uint16_t maxRegisters = 32;

  RegisterValues() : PictureBoundData(0, 0) {}
  // Numbers before values. With a count above 32 nothing is copied and the count stays 0.
  RegisterValues(uint32_t pictureNumber, uint64_t timestamp, uint16_t count, const uint16_t* numbers,
                 const uint16_t* values);

  uint16_t getNumRegisters() const { return numRegisters; }
  // A count above 32 is refused and the count stays as it was.
  void setNumRegisters(uint16_t n) {
    if (n <= maxRegisters) numRegisters = n;
  }
  // Unchecked: callers keep i below 32, and below the count for reading.
  uint16_t getRegisterNumber(uint16_t i) const { return registerNumbers[i]; }
  uint16_t getRegisterValue(uint16_t i) const { return registerValues[i]; }
  void setRegisterNumber(uint16_t i, uint16_t number) { registerNumbers[i] = number; }
  void setRegisterValue(uint16_t i, uint16_t value) { registerValues[i] = value; }

private:
  uint16_t numRegisters = 0;
  uint16_t registerValues[maxRegisters]{};
  uint16_t registerNumbers[maxRegisters]{};
};

// One block of a debug data source. The bytes are borrowed unless auto-free is set.
class VANTEL_API DebugData : public PictureBoundData {
public:
  DebugData() : PictureBoundData(0, 0) {}
  DebugData(uint32_t pictureNumber, uint64_t timestamp, int32_t dataSource, uint8_t status, int32_t dataSize,
            void* data)
      : PictureBoundData(pictureNumber, timestamp), dataSize(dataSize), data(data), dataSource(dataSource),
        status(status) {}
  // Shallow: the copy shares the bytes and never owns them.
  DebugData(const DebugData& other);
  DebugData& operator=(const DebugData&) = delete;
  ~DebugData();

  // A heap record with a private copy of the bytes, which it owns; the caller owns the record.
  DebugData* makeDeepCopy() const;
  void enableAutoFree() { autoFree = true; }

  int32_t getDataSource() const { return dataSource; }
  uint8_t getStatus() const { return status; }
  int32_t getDataSize() const { return dataSize; }
  void* getData() const { return data; }

private:
  int32_t dataSize = 0;
  void* data = nullptr;
  int32_t dataSource = 0;
  uint8_t status = 0;
  bool autoFree = false;
};

// One picture: 40 x 25 pixel values; bit 14 marks saturation, the low 12 bits the value.
struct Pic {
  static constexpr int columns = 40;
  static constexpr int rows = 25;
  static constexpr int pixelCount = columns * rows;
  uint16_t pixels[columns][rows];
};
static_assert(sizeof(Pic) == 2000);

class VANTEL_API Picture : public PictureBoundData {
public:
  // An owned buffer, not cleared.
  Picture();
  // With copy set the pixels are copied into an owned buffer; otherwise the caller's buffer is
  // used and must outlive the picture.
  Picture(uint32_t pictureNumber, uint64_t timestamp, Pic* picture, bool copy);
  Picture(uint32_t pictureNumber, uint64_t timestamp, uint16_t* pixels, bool copy);
  Picture(const Picture& other);
  Picture& operator=(const Picture& other);
  virtual ~Picture();

  Pic* getPicture() const { return picture; }
  bool isCopy() const { return copy; }

private:
  bool copy;
  Pic* picture;
};

} // namespace zent::lumo600
