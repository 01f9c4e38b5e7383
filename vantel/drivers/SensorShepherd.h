#pragma once

#include <list>
#include <map>
#include <set>
#include <string>

namespace zent::lumo600 {
class Lumo600;
}

namespace zent {

// Keeps the caller's sensor objects under their serial numbers and finds them again by a scan
// over the drivers after a sensor came back under another address, moving each onto the
// address where it answers now. It owns none of the objects it refers to.
class SensorShepherd {
public:
  using Lumo600List = std::list<lumo600::Lumo600*>;

  SensorShepherd();
  SensorShepherd(const SensorShepherd&) = delete;
  SensorShepherd& operator=(const SensorShepherd&) = delete;
  ~SensorShepherd();

  // Records the serial numbers of the sensors that give one, and the transport of each.
  // Needs the "udp" and "can" drivers registered.
  void fillSerialLookupCurrent(Lumo600List& sensors);
  // Scans the drivers of the recorded transports and re-binds every recorded sensor that
  // answers under a new address. Returns how many recorded sensors answered.
  int updateSensorConnectionsViaBroadcast();
  // Null when no sensor was recorded under the serial number.
  lumo600::Lumo600* getSensorInstanceFromSerial(const std::string& serial) const;
  // The recorded serial numbers that did not answer the last scan.
  const std::set<std::string>& getMissingSerials() const { return missingSerials; }

private:
  std::map<std::string, lumo600::Lumo600*> sensors;
  std::set<std::string> currentSerials;
  std::set<std::string> udpSerials;
  std::set<std::string> canSerials;
  std::set<std::string> nolfSerials;
  std::set<std::string> missingSerials;
};

} // namespace zent
