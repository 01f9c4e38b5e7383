// Sensor objects, their lists and the sensor groups made by the grouping.

#include "vantel/capi/Handles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::Lumo600;
using lumo600::SensorGroup;

// Gives C callers the sensor objects, lists and groups of them, and a sensor's configuration, mode
// and register requests. A request passes a neutral result, a lambda and the handles to
// capi::call; the lambda receives the library objects in the order of the handles, and the neutral
// result is what the header promises for a null handle or a reported exception. Result codes cross
// as plain numbers without translation, so the two enumerations must agree, which this assertion
// enforces; the unary plus makes integers of both sides, which are different enumeration types.
// Lists and groups refer to sensor objects without owning them, so the order of deletion is the
// caller's concern.
static_assert(+SENSOR_OK == +lumo600::SENSOR_OK && +SENSOR_ERROR == +lumo600::SENSOR_ERROR &&
              +SENSOR_UNEXPECTED_REPLY == +lumo600::SENSOR_UNEXPECTED_REPLY && +SENSOR_NO_REPLY == +lumo600::SENSOR_NO_REPLY &&
              +SENSOR_INCOMPLETE_REPLY == +lumo600::SENSOR_INCOMPLETE_REPLY &&
              +SENSOR_INCONSISTENT_REPLY == +lumo600::SENSOR_INCONSISTENT_REPLY && +SENSOR_CHECK_FAILED == +lumo600::SENSOR_CHECK_FAILED,
              "the header's result codes are the library's");

// Nothing here keeps track of the new object: the returned handle is the only way to free it,
// through lumo600_Lumo600_delete. With a null driver sensor nothing is allocated.
zent_Lumo600* lumo600_Lumo600_new(zent_Sensor* sensor) {
  return call<zent_Lumo600*>(nullptr, [](drivers::Sensor& s) { return handleOf(new Lumo600(s)); }, sensor);
}

void lumo600_Lumo600_delete(zent_Lumo600* sensor) { capi::destroy(sensor); }

// There is no handle to test here, so guarded replaces call and only the exception side of the
// boundary remains. The list holds pointers, not sensor objects.
zent_Lumo600List* lumo600_Lumo600List_new(void) {
  return capi::guarded<zent_Lumo600List*>(nullptr, [] { return handleOf(new std::list<Lumo600*>()); });
}

int32_t lumo600_Lumo600List_size(const zent_Lumo600List* list) {
  return call(0, [](const std::list<Lumo600*>& l) { return capi::sizeOf(l); }, list);
}

// A std::list has no direct access, so each lookup walks from the front, and a loop over all
// indices costs quadratic time. In a list of three, i = -1 gives the first sensor, i = 2 the last
// and i = 3 null.
zent_Lumo600* lumo600_Lumo600List_at(const zent_Lumo600List* list, int32_t i) {
  return call<zent_Lumo600*>(nullptr, [i](const std::list<Lumo600*>& l) { return handleOf(capi::elementAt(l, i)); }, list);
}

// Stores the address of the object behind the handle. The entry dangles once that sensor object is
// deleted, and no function here removes a single entry, so delete the list or stop using it first.
// Duplicates are not filtered: pushing one sensor twice gives size 2.
void lumo600_Lumo600List_push_back(zent_Lumo600List* list, zent_Lumo600* sensor) {
  run([](std::list<Lumo600*>& l, Lumo600& s) { l.push_back(&s); }, list, sensor);
}

void lumo600_Lumo600List_delete(zent_Lumo600List* list) { capi::destroy(list); }

// The type is spelled out because the literal 0 is an int. A caller cannot tell the 0 for a null
// group from a group whose own number is 0.
uint16_t lumo600_SensorGroup_getGroupNumber(const zent_SensorGroup* group) {
  return call<uint16_t>(0, [](const SensorGroup& g) { return g.getGroupNumber(); }, group);
}

uint16_t lumo600_SensorGroup_getFunctionArea(const zent_SensorGroup* group) {
  return call<uint16_t>(0, [](const SensorGroup& g) { return g.getFunctionArea(); }, group);
}

uint16_t lumo600_SensorGroup_getDoorNumber(const zent_SensorGroup* group) {
  return call<uint16_t>(0, [](const SensorGroup& g) { return g.getDoorNumber(); }, group);
}

// The getter is a template argument, so each text function differs only in the member it names.
// The result handle comes first, is filled and is returned again; no new string is handed to the
// caller.
zent_string* lumo600_SensorGroup_getDescription(zent_string* r, const zent_SensorGroup* g) { return capi::textResult<&SensorGroup::getDescription>(r, g); }

zent_string* lumo600_SensorGroup_getLocation(zent_string* r, const zent_SensorGroup* g) { return capi::textResult<&SensorGroup::getLocation>(r, g); }

zent_string* lumo600_SensorGroup_getSubLocation(zent_string* r, const zent_SensorGroup* g) { return capi::textResult<&SensorGroup::getSubLocation>(r, g); }

// The cast gives the lambda the same type as the neutral 0 and the interface. A null group gives
// 0, although an existing one with only a master counts 1.
int32_t lumo600_SensorGroup_getSensorCount(const zent_SensorGroup* group) {
  return call(0, [](const SensorGroup& g) { return static_cast<int32_t>(g.getSensorCount()); }, group);
}

int32_t lumo600_SensorGroup_getSlaveCount(const zent_SensorGroup* group) {
  return call(0, [](const SensorGroup& g) { return static_cast<int32_t>(g.getSlaveCount()); }, group);
}

// The handle is borrowed from the group, which does not own the sensor object: it is the same
// object the caller made, so freeing it here and again elsewhere would delete it twice.
zent_Lumo600* lumo600_SensorGroup_getMasterSensor(const zent_SensorGroup* group) {
  return call<zent_Lumo600*>(nullptr, [](const SensorGroup& g) { return handleOf(g.getMasterSensor()); }, group);
}

// The index counts slaves only, the master is not among them. It is unsigned, so -1 from a C
// caller arrives as 4294967295 and gives null, unlike lumo600_Lumo600List_at, where a negative
// index gives the first element.
zent_Lumo600* lumo600_SensorGroup_getSlaveSensor(const zent_SensorGroup* group, uint32_t i) {
  return call<zent_Lumo600*>(nullptr, [i](const SensorGroup& g) { return handleOf(g.getSlaveSensor(i)); }, group);
}

// Sensor handles held elsewhere, including entries of a zent_Lumo600List, are not updated and
// dangle afterwards. The emptied group still exists and still needs lumo600_SensorGroup_delete.
void lumo600_SensorGroup_removeAndDeleteAll(zent_SensorGroup* group) {
  run([](SensorGroup& g) { g.removeAndDeleteAll(); }, group);
}

// If the sensor objects are to go too, call lumo600_SensorGroup_removeAndDeleteAll first;
// afterwards the group can no longer lead to them.
void lumo600_SensorGroup_delete(zent_SensorGroup* group) { capi::destroy(group); }

// Requests of the sensor object, on the service level.

namespace {
// The value buffer of the parameter read, as the header documents it.
constexpr uint16_t parameterBufferSize = 256;
} // namespace

// The C signature has no capacity argument, so the fixed 256 is passed as the capacity and the
// caller's buffer must really be that large, even for a one-byte parameter. length is purely an
// output: its value on entry is not used as a limit by this wrapper.
SENSOR_RESULT lumo600_Lumo600_getConfigurationParameter(zent_Lumo600* sensor, uint16_t groupId, uint16_t parameterId,
                                                        char* buffer, uint16_t* length) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, char* b, uint16_t* l) { return s.getConfigurationParameter(groupId, parameterId, b, parameterBufferSize, *l, false); }, sensor, buffer, length);
}

// Here length is an input, read through the pointer when the lambda runs; bytes must hold at least
// that many bytes. The wrapper applies no limit of its own, the 256 of the read function included.
SENSOR_RESULT lumo600_Lumo600_setConfigurationParameter(zent_Lumo600* sensor, uint16_t groupId, uint16_t parameterId,
                                                        const char* bytes, const uint16_t* length) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, const char* b, const uint16_t* l) { return s.setConfigurationParameter(groupId, parameterId, b, *l, false); }, sensor, bytes, length);
}

// One handle type stands for full configurations and for the partial ones inside a mismatch
// record. The library's read needs the full class, so fullConfiguration resolves the handle before
// the call; a partial one ends in SENSOR_ERROR.
SENSOR_RESULT lumo600_Lumo600_readConfiguration(zent_Lumo600* sensor, zent_Lumo600Configuration* configuration) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, configuration::Lumo600Configuration& c) { return s.readConfiguration(c, nullptr, nullptr); }, sensor, capi::fullConfiguration(configuration));
}

// The extra record argument selects another overload of readConfiguration. A null record does not
// mean "no record wanted": it gives SENSOR_ERROR and nothing is read, so use the plain form for
// that.
SENSOR_RESULT lumo600_Lumo600_readConfiguration_checkMismatch(zent_Lumo600* sensor, zent_Lumo600Configuration* configuration, zent_ConfigurationMismatches* mismatches) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, configuration::Lumo600Configuration& c, lumo600::Lumo600Base::ConfigurationMismatches& m) { return s.readConfiguration(c, m, nullptr, nullptr); }, sensor, capi::fullConfiguration(configuration), mismatches);
}

// Needs a full configuration, as the read does. This wrapper makes no flash request itself;
// lumo600_Lumo600_saveConfigurationToFlash is a separate call.
SENSOR_RESULT lumo600_Lumo600_writeConfiguration(zent_Lumo600* sensor, zent_Lumo600Configuration* configuration) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, configuration::Lumo600Configuration& c) { return s.writeConfiguration(c, nullptr, nullptr); }, sensor, capi::fullConfiguration(configuration));
}

// As with the read, both the full configuration and the record must be there, otherwise the result
// is SENSOR_ERROR and nothing is written.
SENSOR_RESULT lumo600_Lumo600_writeConfiguration_Mismatch(zent_Lumo600* sensor, zent_Lumo600Configuration* configuration, zent_ConfigurationMismatches* mismatches) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, configuration::Lumo600Configuration& c, lumo600::Lumo600Base::ConfigurationMismatches& m) { return s.writeConfiguration(c, m, nullptr, nullptr); }, sensor, capi::fullConfiguration(configuration), mismatches);
}

SENSOR_RESULT lumo600_Lumo600_saveConfigurationToFlash(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.saveConfigurationToFlash(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_restoreConfigurationFromFlash(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.restoreConfigurationFromFlash(); }, sensor);
}

// This concerns the lock of the sensor. A configuration object has a lock of its own, switched by
// configuration_Lumo600Configuration_unlockImmanentData, and neither wrapper touches the other
// lock. Nothing here locks again after a failed write, so the caller has to pair the calls.
SENSOR_RESULT lumo600_Lumo600_unlockImmanentData(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.unlockImmanentData(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_lockImmanentData(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.lockImmanentData(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_resetDsp(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.resetDsp(); }, sensor);
}

// The byte is cast to the enumeration without a check, so a value outside the vocabulary reaches
// the library as it is. 'C', for example, becomes WorkingMode(67).
SENSOR_RESULT lumo600_Lumo600_setWorkingMode(zent_Lumo600* sensor, uint8_t mode) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [mode](Lumo600& s) { return s.setWorkingMode(lumo600::Lumo600Base::WorkingMode(mode)); }, sensor);
}

// Only data goes through call as a pointer; length and timeoutMs are captured by value. data must
// hold length bytes, which the wrapper cannot check.
SENSOR_RESULT lumo600_Lumo600Base_echoTest(zent_Lumo600* sensor, const char* data, uint16_t length, int32_t timeoutMs) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, const char* d) { return s.echoTest(d, length, timeoutMs); }, sensor, data);
}

SENSOR_RESULT lumo600_Lumo600_enableExposureControl(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.enableExposureControl(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_disableExposureControl(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.disableExposureControl(); }, sensor);
}

// FPGA registers: a getter hands its value on only when the request succeeded.

namespace {
using lumo600::FpgaController;

// Get is a pointer to an FpgaController member applied to a Lumo600, which works because the
// sensor object has that class as a base. T is deduced from the caller's pointer and must be the
// getter's exact type, since a reference to another type would not bind: a uint8_t variable for a
// 16-bit register does not compile.
template <auto Get, class T>
SENSOR_RESULT readRegister(zent_Lumo600* sensor, T* value) {
  // The local copy matters for the 16-bit registers. If the caller's variable holds 7 and the
  // second byte read fails, read may be half filled, but the variable is still 7.
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, T* out) { T read{}; const auto result = (s.*Get)(read); if (result == lumo600::SENSOR_OK) *out = read; return result; }, sensor, value);
}

// Passing by value allows silent conversion, so unlike in readRegister a wrong width compiles:
// 0x1234 given to an 8-bit setter would arrive as 0x34. Keep each wrapper's parameter type equal
// to the setter's.
template <auto Set, class T>
SENSOR_RESULT writeRegister(zent_Lumo600* sensor, T value) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [value](Lumo600& s) { return (s.*Set)(value); }, sensor);
}
} // namespace

SENSOR_RESULT lumo600_FpgaController_setCommandRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setCommandRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getStatusRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getStatusRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getModeRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getModeRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setModeRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setModeRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getFirmwareRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getFirmwareRegister>(s, v); }
// The value is put together from two byte registers, low byte first: 0x34 in register 4 and 0x12
// in register 5 give 0x1234.
SENSOR_RESULT lumo600_FpgaController_getThresholdRegister(zent_Lumo600* s, uint16_t* v) { return readRegister<&FpgaController::getThresholdRegister>(s, v); }
// The two byte writes are not atomic. Going from 0x00FF to 0x0100, a failure after the low byte
// leaves 0x0000 in the sensor, so after an error read the register back or write it again. The
// saturation setter below behaves the same.
SENSOR_RESULT lumo600_FpgaController_setThresholdRegister(zent_Lumo600* s, uint16_t v) { return writeRegister<&FpgaController::setThresholdRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getSaturationRegister(zent_Lumo600* s, uint16_t* v) { return readRegister<&FpgaController::getSaturationRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setSaturationRegister(zent_Lumo600* s, uint16_t v) { return writeRegister<&FpgaController::setSaturationRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getDistanceOffsetRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getDistanceOffsetRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setDistanceOffsetRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setDistanceOffsetRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getExposureTimeRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getExposureTimeRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setExposureTimeRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setExposureTimeRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getMaxTemperatureRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getMaxTemperatureRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setMaxTemperatureRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setMaxTemperatureRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getCurrentTemperatureRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getCurrentTemperatureRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getStatusBitSelectionRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getStatusBitSelectionRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setStatusBitSelectionRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setStatusBitSelectionRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getPicturePeriodRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getPicturePeriodRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setPicturePeriodRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setPicturePeriodRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getIlluminationControlRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getIlluminationControlRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setIlluminationControlRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setIlluminationControlRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_getDebugModeRegister(zent_Lumo600* s, uint8_t* v) { return readRegister<&FpgaController::getDebugModeRegister>(s, v); }
SENSOR_RESULT lumo600_FpgaController_setDebugModeRegister(zent_Lumo600* s, uint8_t v) { return writeRegister<&FpgaController::setDebugModeRegister>(s, v); }
