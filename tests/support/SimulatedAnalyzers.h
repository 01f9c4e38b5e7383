#pragma once

// What goes with the simulated analyzers: the element-combination list of their function areas (on
// CAN two mirrored heads of three elements each, one with a status element; on COM one head of
// four), a CAN sensor's setup by its address and place, and how long the program collects the
// answers of a CAN exchange.

#include <cstdint>
#include <string>

#include "tools/analyzersim/CanTavoSim.h"

namespace zent::testing {

inline const std::string SimulatedCombinations =
    "[Heading]\r\nVersion=1\r\n[sensor.LUMO4]\r\nSInfoByte=30\r\n[sensor.LUMO4.xx.180]\r\nSInfoByte=FB\r\n"
    "[elemcomb.Pair]\r\nShortName=P2\r\nDescriptn=Two heads\r\nElemCount=6\r\n"
    "Sekos=00;00;00;20;20;20;\r\nGrAss=01;02;03;04;05;06;\r\nElems=01;02;03;01;02;03;\r\n"
    "Sensors=LUMO4.xx.180 LUMO4.xx.180\r\n"
    "[elemcomb.PairStatus]\r\nShortName=P2S\r\nDescriptn=Two heads with status\r\nElemCount=6\r\n"
    "Sekos=00;00;00;20;20;20;\r\nGrAss=01;02;03;04;05;06;\r\nElems=01;02;80;01;02;03;\r\n"
    "Sensors=LUMO4.xx.180 LUMO4.xx.180\r\n"
    "[elemcomb.Single]\r\nShortName=S1\r\nDescriptn=LUMO4 head\r\nElemCount=4\r\n"
    "Sekos=00;00;00;00;\r\nGrAss=01;02;03;04;\r\nElems=00;10;20;30;\r\nSensors=LUMO4\r\n";

// The program's "CANWaitingForIniData" for rides against the simulated CAN analyzer (the program's
// default is 600 ms): a simulated analyzer on a loaded machine, or in a sanitizer build, answers
// later than a real one. An exchange that awaits a known number of answers ends with the last of
// them, so only an exchange that goes unanswered (a silent bus) waits the whole time.
inline constexpr int CanAnswerWindowMs = 5000;

inline analyzersim::can::SensorSetup CanSensorAt(uint32_t address, uint8_t faAddress, uint8_t noInFA) {
  analyzersim::can::SensorSetup setup;
  setup.address = address;
  setup.faAddress = faAddress;
  setup.noInFA = noInFA;
  return setup;
}

} // namespace zent::testing
