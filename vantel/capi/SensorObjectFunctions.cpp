// Sensor objects, their lists and the sensor groups made by the grouping.

#include "vantel/capi/Handles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::Lumo600;
using lumo600::SensorGroup;

zent_Lumo600* lumo600_Lumo600_new(zent_Sensor* sensor) {
  return call<zent_Lumo600*>(nullptr, [](drivers::Sensor& s) { return handleOf(new Lumo600(s)); }, sensor);
}

void lumo600_Lumo600_delete(zent_Lumo600* sensor) { capi::destroy(sensor); }

zent_Lumo600List* lumo600_Lumo600List_new(void) {
  return capi::guarded<zent_Lumo600List*>(nullptr, [] { return handleOf(new std::list<Lumo600*>()); });
}

int32_t lumo600_Lumo600List_size(const zent_Lumo600List* list) {
  return call(0, [](const std::list<Lumo600*>& l) { return capi::sizeOf(l); }, list);
}

zent_Lumo600* lumo600_Lumo600List_at(const zent_Lumo600List* list, int32_t i) {
  return call<zent_Lumo600*>(nullptr, [i](const std::list<Lumo600*>& l) { return handleOf(capi::elementAt(l, i)); }, list);
}

void lumo600_Lumo600List_push_back(zent_Lumo600List* list, zent_Lumo600* sensor) {
  run([](std::list<Lumo600*>& l, Lumo600& s) { l.push_back(&s); }, list, sensor);
}

void lumo600_Lumo600List_delete(zent_Lumo600List* list) { capi::destroy(list); }

uint16_t lumo600_SensorGroup_getGroupNumber(const zent_SensorGroup* group) {
  return call<uint16_t>(0, [](const SensorGroup& g) { return g.getGroupNumber(); }, group);
}

uint16_t lumo600_SensorGroup_getFunctionArea(const zent_SensorGroup* group) {
  return call<uint16_t>(0, [](const SensorGroup& g) { return g.getFunctionArea(); }, group);
}

uint16_t lumo600_SensorGroup_getDoorNumber(const zent_SensorGroup* group) {
  return call<uint16_t>(0, [](const SensorGroup& g) { return g.getDoorNumber(); }, group);
}

int32_t lumo600_SensorGroup_getSlaveCount(const zent_SensorGroup* group) {
  return call(0, [](const SensorGroup& g) { return static_cast<int32_t>(g.getSlaveCount()); }, group);
}

zent_Lumo600* lumo600_SensorGroup_getMasterSensor(const zent_SensorGroup* group) {
  return call<zent_Lumo600*>(nullptr, [](const SensorGroup& g) { return handleOf(g.getMasterSensor()); }, group);
}

zent_Lumo600* lumo600_SensorGroup_getSlaveSensor(const zent_SensorGroup* group, uint32_t i) {
  return call<zent_Lumo600*>(nullptr, [i](const SensorGroup& g) { return handleOf(g.getSlaveSensor(i)); }, group);
}

void lumo600_SensorGroup_delete(zent_SensorGroup* group) { capi::destroy(group); }

// Requests of the sensor object, on the service level.

namespace {
// The value buffer of the parameter read, as the header documents it.
constexpr uint16_t parameterBufferSize = 256;
} // namespace

SENSOR_RESULT lumo600_Lumo600_getConfigurationParameter(zent_Lumo600* sensor, uint16_t groupId, uint16_t parameterId,
                                                        char* buffer, uint16_t* length) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, char* b, uint16_t* l) { return s.getConfigurationParameter(groupId, parameterId, b, parameterBufferSize, *l, false); }, sensor, buffer, length);
}

SENSOR_RESULT lumo600_Lumo600_setConfigurationParameter(zent_Lumo600* sensor, uint16_t groupId, uint16_t parameterId,
                                                        const char* bytes, const uint16_t* length) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, const char* b, const uint16_t* l) { return s.setConfigurationParameter(groupId, parameterId, b, *l, false); }, sensor, bytes, length);
}

SENSOR_RESULT lumo600_Lumo600_saveConfigurationToFlash(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.saveConfigurationToFlash(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_restoreConfigurationFromFlash(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.restoreConfigurationFromFlash(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_unlockImmanentData(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.unlockImmanentData(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_lockImmanentData(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.lockImmanentData(); }, sensor);
}
