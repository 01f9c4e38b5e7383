/*
 * Rewrites the configuration of one sensor at a time with the values given to the constructor, so
 * that within a group only the sensor index makes the results differ. Each block asks the
 * configuration for a writeable group and skips it when the pointer is null, so a missing group
 * does not stop the other changes. The counting and door groups are fetched twice, and the second
 * pass sets other fields than the first.
 */
#include "vantel/lumo600/LegacyConfigurationInterceptor.h"

#include "vantel/configuration/Lumo600Configuration.h"

namespace zent::lumo600 {

LegacyConfigurationInterceptor::LegacyConfigurationInterceptor(
    unsigned short functionArea, short doorAddress, unsigned short doorDelay,
    configuration::DoorGroup::DoorPolarity doorPolarity, short xSpacing, unsigned short mountingHeight,
    unsigned short minObjectHeight, short yCountCurtain, unsigned short thresholdChildAdult)
    : functionArea(functionArea), doorAddress(doorAddress), doorDelay(doorDelay), doorPolarity(doorPolarity),
      xSpacing(xSpacing), mountingHeight(mountingHeight), minObjectHeight(minObjectHeight),
      thresholdChildAdult(thresholdChildAdult), yCountCurtain(yCountCurtain) {}

LegacyConfigurationInterceptor::~LegacyConfigurationInterceptor() = default;

void LegacyConfigurationInterceptor::reviewConfiguration(unsigned char sensorIndex, unsigned char /*sensorCount*/,
                                                         configuration::Lumo600Configuration& configuration) {
  if (auto* counting = configuration.getWriteableCountingGroup()) {
    counting->setMasterSensor(1);
    // The product is an int narrowed to short, so it has to stay within 32767: with a spacing of
    // 900, index 36 gives 32400 and is the last that fits.
    counting->setXPosition(static_cast<short>(sensorIndex * xSpacing));
  }
  if (auto* door = configuration.getWriteableDoorGroup()) {
    door->setDoorCount(1);
    // The cast keeps the bits of a negative address, so -1 is passed on as 65535.
    door->setDoorAddress(0, static_cast<unsigned short>(doorAddress));
  }
  if (auto* area = configuration.getWriteableFunctionAreaGroup()) {
    area->setFunctionAreaCount(1);
    area->setFunctionArea(0, functionArea);
  }
  if (auto* areaDoor = configuration.getWriteableFunctionAreaDoorGroup()) {
    areaDoor->setFaDoorCount(1);
    areaDoor->setAssignmentDoorIndex(0, 1);
    areaDoor->setAssignmentFaIndex(0, 1);
  }
  if (auto* picture = configuration.getWriteableFpgaPictureGroup()) {
    // Cycles through 1 to 4: indices 0, 1, 2, 3 give 1, 2, 3, 4, and index 4 gives 1 again.
    picture->setFrequency(static_cast<configuration::FpgaPictureGroup::Frequency>((sensorIndex & 3) + 1));
  }
  if (auto* door = configuration.getWriteableDoorGroup()) {
    door->setDoorDelay(0, doorDelay);
    door->setDoorPolarity(0, doorPolarity);
  }
  if (auto* counting = configuration.getWriteableCountingGroup()) {
    counting->setMountingHeight(mountingHeight);
    counting->setMinObjectHeight(minObjectHeight);
    counting->setYCountCurtain(0, yCountCurtain);
    counting->setThresholdChildAdult(thresholdChildAdult);
  }
}

} // namespace zent::lumo600
