/*
 * Gives each constructor argument of the sensor description a value of its own and reads it back
 * through the getters, then follows the error mark through copy construction and assignment.
 */
#include "vantel/lumo600/SensorInfo.h"

#include <gtest/gtest.h>

using zent::lumo600::FirmwareController;
using zent::lumo600::SensorInfo;

TEST(SensorInfoTest, FieldsKeepTheirPlacesAndTheErrorMarkTravelsWithCopies) {
  // A made-up address that is only compared, so no controller has to exist.
  auto* owner = reinterpret_cast<FirmwareController*>(0x1000);
  SensorInfo info("serial", "type", "url", "driver", "1.2", "firmware", "3.4", "AB", "time", "location", "usage",
                  "icon", 11, 12, 13, owner);
  const std::string texts[] = {info.getSerial(),          info.getTypeName(),        info.getUrl(),
                               info.getDriverName(),      info.getDriverVersion(),   info.getFirmwareName(),
                               info.getFirmwareVersion(), info.getFpgaFirmwareVersion(), info.getFirmwareTimestamp(),
                               info.getLocation(),        info.getUsage(),           info.getIconName()};
  const std::string expected[] = {"serial", "type", "url", "driver", "1.2", "firmware",
                                  "3.4",    "AB",   "time", "location", "usage", "icon"};
  // All twelve texts differ, so two swapped fields would show, and the index in the message tells
  // which.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(texts[i], expected[i]) << i;
  EXPECT_EQ(info.getFunctionArea(), 11);
  EXPECT_EQ(info.getDoorNumber(), 12);
  EXPECT_EQ(info.getGroupIndex(), 13);
  EXPECT_EQ(info.getSensor(), owner);
  EXPECT_FALSE(info.containsErrors());

  // Marked before copying. The target of the assignment is first seen without the mark and with
  // empty fields, so what it holds afterwards came from the copy.
  info.signalErrors();
  const SensorInfo copy = info;
  SensorInfo assigned;
  EXPECT_FALSE(assigned.containsErrors());
  EXPECT_EQ(assigned.getSensor(), nullptr);
  EXPECT_EQ(assigned.getSerial(), "");
  assigned = copy;
  EXPECT_TRUE(copy.containsErrors());
  EXPECT_TRUE(assigned.containsErrors());
  EXPECT_EQ(assigned.getIconName(), "icon");
}
