#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace zent::lumo600 {

class Lumo600;

// The sensor objects that count together at one door of one function area: a master and its
// slaves. The group refers to its sensor objects without owning them.
class SensorGroup {
public:
  SensorGroup(uint16_t groupNumber, std::string description, std::string location, std::string subLocation,
              uint16_t functionArea, uint16_t doorNumber);

  // The first sensor added becomes the master with group index 0; each later one a slave whose
  // index is the slave count after appending it.
  void addSensor(Lumo600* sensor);

  Lumo600* getMasterSensor() const { return master; }
  // Null when index is not below the slave count.
  Lumo600* getSlaveSensor(unsigned int index) const;
  unsigned int getSlaveCount() const { return static_cast<unsigned int>(slaves.size()); }

  uint16_t getGroupNumber() const { return groupNumber; }
  uint16_t getFunctionArea() const { return functionArea; }
  uint16_t getDoorNumber() const { return doorNumber; }

private:
  uint16_t groupNumber;
  std::list<Lumo600*> slaves;
  std::string description;
  std::string location;
  std::string subLocation;
  uint16_t functionArea;
  uint16_t doorNumber;
  Lumo600* master = nullptr;
};

} // namespace zent::lumo600
