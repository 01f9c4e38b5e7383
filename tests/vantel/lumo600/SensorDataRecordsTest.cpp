/*
 * Builds the data records directly, with no sensor or driver, and reads them back through their
 * getters. The first two tests fix the defaults, the order of the constructor arguments and the
 * bound on register pairs. The last two settle who owns the memory behind a record: they change or
 * free the source buffer after copying and then look at which records notice.
 */
#include "vantel/lumo600/SensorDataRecords.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace zent::lumo600;

TEST(SensorDataRecordsTest, DefaultsAndFullConstructors) {
  const CountResult count;
  const DoorState door;
  const HallSensorState hall;
  const WorkingModeStatus mode;
  const RegisterValues registers;
  const DebugData debug;
  const Picture picture;
  // Going through base pointers checks the header that all seven types share: the sensor number
  // starts at 1, not 0.
  for (const PictureBoundData* record : std::vector<const PictureBoundData*>{&count, &door, &hall, &mode, &registers,
                                                                              &debug, &picture}) {
    EXPECT_EQ(record->getSensorNo(), 1);
    EXPECT_EQ(record->getPictureNumber(), 0u);
    EXPECT_EQ(record->getTimestamp(), 0u);
  }
  EXPECT_EQ(mode.getMode().getValue(), 'N');
  EXPECT_EQ(registers.getNumRegisters(), 0);
  EXPECT_EQ(debug.getData(), nullptr);
  EXPECT_TRUE(picture.isCopy());

  // The values differ from each other, so swapped arguments would show, and the timestamp needs
  // more than 32 bits, so a narrowing would too.
  CountResult full(7, 0x1122334455667788ull, 3, 10, 20);
  EXPECT_EQ(full.getPictureNumber(), 7u);
  EXPECT_EQ(full.getTimestamp(), 0x1122334455667788ull);
  EXPECT_EQ(full.getCategory(), 3);
  EXPECT_EQ(full.getBoarding(), 10);
  EXPECT_EQ(full.getAlighting(), 20);
  EXPECT_FALSE(full.isSingleEvent());
  EXPECT_EQ(full.getIntervalIndex(), 0u);
  EXPECT_EQ(full.getCountIndex(), 0u);
  full.markAsSingleEvent();
  EXPECT_TRUE(full.isSingleEvent());
  full.markAsRegularCount();
  EXPECT_FALSE(full.isSingleEvent());
  full.setCommand("left early");
  EXPECT_EQ(full.getComment(), "left early");

  const DoorState open(1, 2, 5, 6, 100, 101);
  EXPECT_EQ(open.getDoor(), 5);
  EXPECT_EQ(open.getFunctionArea(), 6);
  EXPECT_EQ(open.getLeft(), 100);
  EXPECT_EQ(open.getRight(), 101);
  EXPECT_EQ(HallSensorState(1, 2, 9).getState(), 9);
  EXPECT_EQ(WorkingModeStatus(1, 2, 'C').getMode().getValue(), 'C');
}

TEST(SensorDataRecordsTest, RegisterValuesHoldAtMostThirtyTwoPairs) {
  uint16_t numbers[33], values[33];
  for (uint16_t i = 0; i < 33; ++i) {
    numbers[i] = static_cast<uint16_t>(100 + i);
    values[i] = static_cast<uint16_t>(1000 + i);
  }
  RegisterValues full(1, 2, 32, numbers, values);
  ASSERT_EQ(full.getNumRegisters(), 32);
  EXPECT_EQ(full.getRegisterNumber(0), 100);
  EXPECT_EQ(full.getRegisterValue(0), 1000);
  EXPECT_EQ(full.getRegisterNumber(31), 131);
  EXPECT_EQ(full.getRegisterValue(31), 1031);

  // One pair over the limit drops all 33 instead of keeping the first 32: register number 0 reads
  // 0, not 100.
  RegisterValues tooMany(1, 2, 33, numbers, values);
  EXPECT_EQ(tooMany.getNumRegisters(), 0);
  EXPECT_EQ(tooMany.getRegisterNumber(0), 0);

  // The setter holds the bound as well: after asking for 40 the count still reads 32, while 3 is
  // taken as given.
  full.setNumRegisters(40);
  EXPECT_EQ(full.getNumRegisters(), 32);
  full.setNumRegisters(3);
  EXPECT_EQ(full.getNumRegisters(), 3);
  full.setRegisterValue(2, 7);
  EXPECT_EQ(full.getRegisterValue(2), 7);
}

TEST(SensorDataRecordsTest, DebugDataCopiesShareAndDeepCopiesOwn) {
  auto bytes = std::make_unique<uint8_t[]>(4);
  std::memcpy(bytes.get(), "\x01\x02\x03\x04", 4);
  std::unique_ptr<DebugData> deep;
  {
    // The record only points at the buffer; bytes stays its owner.
    DebugData original(5, 6, 42, 1, 4, bytes.get());
    {
      const DebugData shallow(original);
      EXPECT_EQ(shallow.getData(), bytes.get());
      EXPECT_EQ(shallow.getDataSource(), 42);
      EXPECT_EQ(shallow.getStatus(), 1);
    }
    // The shallow copy did not free the producer's bytes (ASan would see it).
    EXPECT_EQ(bytes[3], 4);
    // The caller owns the raw pointer that makeDeepCopy returns.
    deep.reset(original.makeDeepCopy());
  }
  // The source buffer and the original are both gone before the checks, so deep has to be reading
  // memory of its own.
  bytes.reset();
  ASSERT_NE(deep->getData(), nullptr);
  EXPECT_EQ(deep->getDataSize(), 4);
  EXPECT_EQ(deep->getPictureNumber(), 5u);
  EXPECT_EQ(static_cast<uint8_t*>(deep->getData())[3], 4);
}

TEST(SensorDataRecordsTest, PicturesShareOrCopyTheirPixels) {
  Pic pixels{};
  pixels.pixels[0][0] = 0x4123;
  Picture shared(1, 2, &pixels, false);
  Picture copied(1, 2, &pixels, true);
  Picture fromValues(3, 4, &pixels.pixels[0][0], true);
  // Changing the source now tells the three apart: shared follows to 0x0042, both copies stay at
  // 0x4123.
  pixels.pixels[0][0] = 0x0042;
  EXPECT_EQ(shared.getPicture()->pixels[0][0], 0x0042);
  EXPECT_FALSE(shared.isCopy());
  EXPECT_EQ(copied.getPicture()->pixels[0][0], 0x4123);
  EXPECT_EQ(fromValues.getPicture()->pixels[0][0], 0x4123);

  shared.setSensorNo(4);
  // Copying a sharing picture gives an owning one, so the copy does not depend on how long pixels
  // lives.
  Picture copyOfShared(shared);
  EXPECT_TRUE(copyOfShared.isCopy());
  EXPECT_NE(copyOfShared.getPicture(), &pixels);
  EXPECT_EQ(copyOfShared.getSensorNo(), 4);
  // Assignment takes over the values, not the pointer: copied goes from 0x4123 to 0x0042 in
  // storage of its own.
  copied = shared;
  EXPECT_TRUE(copied.isCopy());
  EXPECT_EQ(copied.getPicture()->pixels[0][0], 0x0042);
  EXPECT_NE(copied.getPicture(), &pixels);
}
