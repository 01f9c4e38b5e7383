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
  sensor->setSensorGroup(this);
  if (master == nullptr) {
    master = sensor;
    sensor->setGroupIndex(0);
    return;
  }
  slaves.push_back(sensor);
  sensor->setGroupIndex(static_cast<uint16_t>(slaves.size()));
}

Lumo600* SensorGroup::getSlaveSensor(unsigned int index) const {
  if (index >= slaves.size()) return nullptr;
  return *std::next(slaves.begin(), index);
}

} // namespace zent::lumo600
