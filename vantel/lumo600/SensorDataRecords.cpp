/*
 * Copies and frees the records that carry arrays or buffers; the plain ones live in the header.
 * Each buffer record has a flag that says whether its destructor frees the memory, and every copy
 * operation must set that flag to match what it did with the pointer.
 */
#include "vantel/lumo600/SensorDataRecords.h"

#include <cstring>

namespace zent::lumo600 {

RegisterValues::RegisterValues(uint32_t pictureNumber, uint64_t timestamp, uint16_t count, const uint16_t* numbers,
                               const uint16_t* values)
    : PictureBoundData(pictureNumber, timestamp) {
  if (count > maxRegisters) return;
  numRegisters = count;
  for (uint16_t i = 0; i < count; ++i) {
    registerNumbers[i] = numbers[i];
    registerValues[i] = values[i];
  }
}

// autoFree is left out on purpose of the list: it falls back to false, so two records never free
// the same bytes.
DebugData::DebugData(const DebugData& other)
    : PictureBoundData(other), dataSize(other.dataSize), data(other.data), dataSource(other.dataSource),
      status(other.status) {}

// Memory given to an auto-free record must come from new uint8_t[], to match this delete.
DebugData::~DebugData() {
  if (autoFree) delete[] static_cast<uint8_t*>(data);
}

DebugData* DebugData::makeDeepCopy() const {
  // A negative size counts as 0, and one byte is then still allocated, so the copy's data pointer
  // is never null.
  const int32_t size = dataSize > 0 ? dataSize : 0;
  auto* bytes = new uint8_t[size > 0 ? size : 1];
  if (size > 0 && data != nullptr) std::memcpy(bytes, data, static_cast<size_t>(size));
  auto* copy = new DebugData(getPictureNumber(), getTimestamp(), dataSource, status, dataSize, bytes);
  copy->setSensorNo(getSensorNo());
  copy->enableAutoFree();
  return copy;
}

Picture::Picture() : PictureBoundData(0, 0), copy(true), picture(new Pic) {}

Picture::Picture(uint32_t pictureNumber, uint64_t timestamp, Pic* pixels, bool copy)
    : PictureBoundData(pictureNumber, timestamp), copy(copy), picture(copy ? new Pic(*pixels) : pixels) {}

Picture::Picture(uint32_t pictureNumber, uint64_t timestamp, uint16_t* pixels, bool copy)
    : PictureBoundData(pictureNumber, timestamp), copy(copy), picture(nullptr) {
  if (copy) {
    picture = new Pic;
    std::memcpy(picture->pixels, pixels, sizeof(Pic));
  } else {
    picture = reinterpret_cast<Pic*>(pixels);
  }
}

Picture::Picture(const Picture& other) : PictureBoundData(other), copy(true), picture(new Pic(*other.picture)) {}

Picture& Picture::operator=(const Picture& other) {
  if (this == &other) return *this;
  // Allocated before the old buffer goes, so a failed allocation leaves this picture intact. A
  // borrowed buffer is dropped without being freed.
  Pic* pixels = new Pic(*other.picture);
  if (copy) delete picture;
  picture = pixels;
  copy = true;
  PictureBoundData::operator=(other);
  return *this;
}

Picture::~Picture() {
  if (copy) delete picture;
}

} // namespace zent::lumo600
