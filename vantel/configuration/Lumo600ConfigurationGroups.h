#pragma once

#include "vantel/configuration/BaseConfiguration.h"
#include "vantel/configuration/CommunicationGroup.h"
#include "vantel/configuration/ComponentGroup.h"
#include "vantel/configuration/ConfigurationGroup.h"
#include "vantel/configuration/CountingGroup.h"
#include "vantel/configuration/DoorGroup.h"
#include "vantel/configuration/FirmwareGroup.h"
#include "vantel/configuration/FpgaPictureGroup.h"
#include "vantel/configuration/FunctionAreaDoorGroup.h"
#include "vantel/configuration/FunctionAreaGroup.h"
#include "vantel/configuration/HallSensorGroup.h"
#include "vantel/configuration/ImageGroup.h"
#include "vantel/configuration/IpServicesGroup.h"
#include "vantel/configuration/LoggerGroup.h"
#include "vantel/configuration/ReservedGroup.h"
#include "vantel/configuration/SeparationGroup.h"
#include "vantel/configuration/TimestampGroup.h"
#include "vantel/configuration/ToolInfoGroup.h"

namespace zent::configuration {

// The seventeen groups of a Lumo600 sensor's configuration as typed views, with one read and
// one write getter per group. The groups belong to the configuration they are registered in;
// a view is null only while that configuration is being refilled.
class Lumo600ConfigurationGroups {
public:
#define ZENT_LUMO600_GROUP_GETTERS(Class, member)                 \
  const Class* get##Class() const { return member; }              \
  Class* getWriteable##Class() { return member; }
  ZENT_LUMO600_GROUP_GETTERS(CommunicationGroup, communication)
  ZENT_LUMO600_GROUP_GETTERS(ComponentGroup, component)
  ZENT_LUMO600_GROUP_GETTERS(ConfigurationGroup, configuration)
  ZENT_LUMO600_GROUP_GETTERS(CountingGroup, counting)
  ZENT_LUMO600_GROUP_GETTERS(DoorGroup, door)
  ZENT_LUMO600_GROUP_GETTERS(FirmwareGroup, firmware)
  ZENT_LUMO600_GROUP_GETTERS(FpgaPictureGroup, fpgaPicture)
  ZENT_LUMO600_GROUP_GETTERS(FunctionAreaDoorGroup, functionAreaDoor)
  ZENT_LUMO600_GROUP_GETTERS(FunctionAreaGroup, functionArea)
  ZENT_LUMO600_GROUP_GETTERS(IpServicesGroup, ipServices)
  ZENT_LUMO600_GROUP_GETTERS(LoggerGroup, logger)
  ZENT_LUMO600_GROUP_GETTERS(TimestampGroup, timestamp)
  ZENT_LUMO600_GROUP_GETTERS(ToolInfoGroup, toolInfo)
  ZENT_LUMO600_GROUP_GETTERS(HallSensorGroup, hallSensor)
  ZENT_LUMO600_GROUP_GETTERS(ImageGroup, image)
  ZENT_LUMO600_GROUP_GETTERS(ReservedGroup, reserved)
  ZENT_LUMO600_GROUP_GETTERS(SeparationGroup, separation)
#undef ZENT_LUMO600_GROUP_GETTERS

protected:
  Lumo600ConfigurationGroups() = default;
  Lumo600ConfigurationGroups(const Lumo600ConfigurationGroups&) = delete;
  Lumo600ConfigurationGroups& operator=(const Lumo600ConfigurationGroups&) = delete;
  ~Lumo600ConfigurationGroups() = default;

  // New groups at their defaults, registered with owner in the sensor's creation order.
  void createGroups(BaseConfiguration& owner);
  // Empties owner, then registers copies of the source's groups (values and definitions) in
  // member order. A failing copy leaves owner with the groups copied before it.
  void copyGroups(BaseConfiguration& owner, const Lumo600ConfigurationGroups& source);
  // True for the id of one of the seventeen groups, except while copyGroups refills them: the
  // owner's isGroupFixed, so that no view ever points at a deleted group.
  bool holdsGroup(unsigned short groupId) const;

private:
  template <typename Group, typename Make>
  void add(BaseConfiguration& owner, Group*& member, Make make);

  CommunicationGroup* communication = nullptr;
  ComponentGroup* component = nullptr;
  ConfigurationGroup* configuration = nullptr;
  CountingGroup* counting = nullptr;
  DoorGroup* door = nullptr;
  FirmwareGroup* firmware = nullptr;
  FpgaPictureGroup* fpgaPicture = nullptr;
  FunctionAreaDoorGroup* functionAreaDoor = nullptr;
  FunctionAreaGroup* functionArea = nullptr;
  IpServicesGroup* ipServices = nullptr;
  LoggerGroup* logger = nullptr;
  TimestampGroup* timestamp = nullptr;
  ToolInfoGroup* toolInfo = nullptr;
  HallSensorGroup* hallSensor = nullptr;
  ImageGroup* image = nullptr;
  ReservedGroup* reserved = nullptr;
  SeparationGroup* separation = nullptr;
  bool refilling = false;
};

} // namespace zent::configuration
