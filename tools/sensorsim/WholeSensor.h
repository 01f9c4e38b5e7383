#pragma once

// One simulated sensor that answers every request a sensor object can send: the handler set of
// each request family entered into its table in one order, with its identity, configuration,
// categories and faults set from text as the program's options and files give them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/sensorsim/ConfigurationHandlers.h"
#include "tools/sensorsim/CounterHandlers.h"
#include "tools/sensorsim/DeviceHandlers.h"
#include "tools/sensorsim/DoorHandlers.h"
#include "tools/sensorsim/FlashHandlers.h"
#include "tools/sensorsim/FpgaHandlers.h"
#include "tools/sensorsim/InstallationModeHandlers.h"
#include "tools/sensorsim/LoggerHandlers.h"
#include "tools/sensorsim/SensorHost.h"
#include "tools/sensorsim/ServiceHandlers.h"
#include "tools/sensorsim/SimulatedSensor.h"
#include "tools/sensorsim/UpdateHandlers.h"

namespace zent::sensorsim {

// The states behind the handler sets of one whole sensor; tests and the program read and
// change them under their mutexes.
struct WholeSensor {
  SimulatedSensor* sensor = nullptr;
  std::shared_ptr<DeviceState> device;
  std::shared_ptr<ConfigurationState> configuration;
  std::shared_ptr<ServiceState> service;
  std::shared_ptr<CounterState> counter;
  std::shared_ptr<DoorSensorState> doors;
  std::shared_ptr<InstallationModeState> installation;
  std::shared_ptr<LoggerState> logger;
  std::shared_ptr<FpgaState> fpga;
  std::shared_ptr<FlashState> flash;
  std::shared_ptr<UpdateState> update;
  // Where its counts and door changes belong; setFunctionArea changes them.
  uint16_t functionArea = 1;
  uint16_t door = 1;
};

// A picture every 40 ms while installation mode runs, as the sensor takes them.
constexpr int wholeSensorPictureIntervalMs = 40;

// Adds a sensor to the host and enters every handler set into its table. It starts as a
// "LUMO600-E 3" with application firmware "3.1.0" and FPGA firmware 0xA2, door 1 of function
// area 1, category 1, two debug data sources, a group of its own with the given MAC address,
// and answers the support check for every request kind its table holds.
WholeSensor addWholeSensor(SensorHost& host, uint8_t utpAddress, const std::string& serialNumber,
                           const MacAddress& mac);

// The door and function area the sensor counts at, in its configuration and its spontaneous data.
void setFunctionArea(WholeSensor& sensor, uint16_t functionArea, uint16_t door);

// "GROUP:PARAMETER=VALUE", as setParameterFromText takes its three parts. Throws
// std::invalid_argument with the reason when the text or the value does not fit.
void setParameter(WholeSensor& sensor, const std::string& text);

// One of the values a test-ride program reads of every sensor, by the program's name for it:
// "NAME=VALUE" with NAME one of ProductName, DeviceNumberStr, FirmwareType, FirmwareName, OwnAddr,
// GatewayAddr, FASenCnt, FAAddr, DoorAddr, ModulationFreq, DesIntegTime, DesPictureRate,
// XPosition, YPosition, MountingHeight, LeftWallDist, RightWallDist. Throws
// std::invalid_argument for another name or a value that does not fit.
void setSensorDataValue(WholeSensor& sensor, const std::string& text);

// The categories the sensor lists: "ID[:TYPE],..." (type 1 when left out). Throws
// std::invalid_argument for a text that is not such a list.
void setCategories(WholeSensor& sensor, const std::string& text);

// A scripted fault: "CODES:KIND[:ARGUMENT[:PAYLOAD]]". CODES names one request kind as its
// type letter, its version in two hexadecimal digits and its command letter ("K10g"), or "all".
// KIND is one of
//   silent              no reply
//   late:MS             every reply MS milliseconds later
//   sender:ADDRESS      replies from another UTP address
//   only:K              only the K-th request from now on is answered
//   drop:N              reply part N (from 1) is left out
//   cut:N               reply payloads cut to N bytes, or N bytes shorter when N is negative
//   garble:N            payload byte N inverted (from the end when negative)
//   level:N             replies on level N
//   reply:CODES[:HEX]   one reply of these codes with this payload instead of the answers
//   none                the fault taken back ("all:none": every fault)
// Throws std::invalid_argument for a text that is not one.
void setFault(SimulatedSensor& sensor, const std::string& text);

// Every request of the kind ("U20s") that reaches the sensor's handler is printed on standard
// output as "sensorsim: request UTP CODES HEXPAYLOAD", so a test that runs the program sees what
// came and in which order. Throws std::invalid_argument for codes the sensor has no handler for.
void printRequests(WholeSensor& sensor, const std::string& codes);

// The sensors as one group: the first is the master, the others follow in order.
void makeGroup(const std::vector<WholeSensor*>& members, const std::vector<MacAddress>& macs);

} // namespace zent::sensorsim
