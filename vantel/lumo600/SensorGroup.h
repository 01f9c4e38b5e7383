#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

class Lumo600;

// The sensor objects that count together at one door of one function area: a master and its
// slaves. The group refers to its sensor objects without owning them; only removeAndDeleteAll
// deletes them.
class VANTEL_API SensorGroup {
public:
  SensorGroup(uint16_t groupNumber, std::string description, std::string location, std::string subLocation,
              uint16_t functionArea, uint16_t doorNumber);

  // The first sensor added becomes the master with group index 0; each later one a slave whose
  // index is the slave count after appending it. Both go to the sensor's firmware controller.
  void addSensor(Lumo600* sensor);
  // Deletes the slaves in list order, then the master; the group is empty afterwards.
  void removeAndDeleteAll();

  Lumo600* getMasterSensor() const { return master; }
  // Null when index is not below the slave count.
  Lumo600* getSlaveSensor(unsigned int index) const;
  unsigned int getSlaveCount() const { return static_cast<unsigned int>(slaves.size()); }
  // The slaves and the master.
  unsigned int getSensorCount() const { return getSlaveCount() + 1; }

  uint16_t getGroupNumber() const { return groupNumber; }
  void setGroupNumber(uint16_t number) { groupNumber = number; }
  uint16_t getFunctionArea() const { return functionArea; }
  uint16_t getDoorNumber() const { return doorNumber; }
  std::string getDescription() const { return description; }
  std::string getLocation() const { return location; }
  std::string getSubLocation() const { return subLocation; }

  // Groups sort by function area alone; door and group number take no part.
  bool operator<(const SensorGroup& other) const { return functionArea < other.functionArea; }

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
