/*
 * Fills a configuration that the caller supplies with one newly made, default-constructed object
 * of each group class, handed over one at a time in a fixed sequence.
 */
#pragma once

// The seventeen groups of a sensor configuration, registered in the order in which the
// sensor configuration creates them.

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

namespace zent::testing {

// Each call makes new objects and passes on their raw pointers; nothing here keeps or deletes
// them. Groups already in target are not looked for, so a second call on the same target hands it
// a second set.
inline void addSensorConfigurationGroups(configuration::BaseConfiguration& target) {
  using namespace configuration;
  target.registerGroup(new CommunicationGroup);
  target.registerGroup(new ComponentGroup);
  target.registerGroup(new CountingGroup);
  target.registerGroup(new DoorGroup);
  target.registerGroup(new FirmwareGroup);
  target.registerGroup(new FpgaPictureGroup);
  target.registerGroup(new FunctionAreaDoorGroup);
  target.registerGroup(new FunctionAreaGroup);
  target.registerGroup(new IpServicesGroup);
  target.registerGroup(new LoggerGroup);
  target.registerGroup(new TimestampGroup);
  target.registerGroup(new ToolInfoGroup);
  // The names start again at C here: twelve groups in alphabetical order, then these five. Merging
  // them into one sorted list, like the includes above, would move ConfigurationGroup from
  // thirteenth to third place and change the registration order.
  target.registerGroup(new ConfigurationGroup);
  target.registerGroup(new HallSensorGroup);
  target.registerGroup(new ImageGroup);
  target.registerGroup(new ReservedGroup);
  target.registerGroup(new SeparationGroup);
}

} // namespace zent::testing
