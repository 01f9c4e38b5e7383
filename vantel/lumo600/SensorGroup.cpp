/*
 * Keeps one master and a list of slaves, and tells each sensor its group and index as it joins.
 * The order of adding decides the roles.
 */
#include "vantel/lumo600/SensorGroup.h"

#include <iterator>
#include <utility>

#include "vantel/lumo600/Lumo600.h"

namespace zent::lumo600 {

SensorGroup::SensorGroup(uint16_t groupNumber, std::string description, std::string location,
                         std::string subLocation, uint16_t functionArea, uint16_t doorNumber)
    : groupNumber(groupNumber), description(std::move(description)), location(std::move(location)),
      subLocation(std::move(subLocation)), functionArea(functionArea), doorNumber(doorNumber) {}

void SensorGroup::addSensor(Lumo600* sensor) {
  FirmwareController& controller = *sensor;
  controller.setSensorGroup(this);
  if (master == nullptr) {
    master = sensor;
    controller.setGroupIndex(0);
    return;
  }
  slaves.push_back(sensor);
  // The first slave gets index 1, the master having 0, whereas getSlaveSensor counts from 0: group
  // index 1 is getSlaveSensor(0).
  controller.setGroupIndex(static_cast<uint16_t>(slaves.size()));
}

void SensorGroup::removeAndDeleteAll() {
  while (!slaves.empty()) {
    // Unlinked before it is deleted, so the list never holds a dead pointer.
    Lumo600* slave = slaves.front();
    slaves.pop_front();
    delete slave;
  }
  delete master;
  master = nullptr;
}

Lumo600* SensorGroup::getSlaveSensor(unsigned int index) const {
  if (index >= slaves.size()) return nullptr;
  return *std::next(slaves.begin(), index);
}

} // namespace zent::lumo600
