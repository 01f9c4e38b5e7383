// Sensor information: the library-owned record of the last request, caller-made records, and
// the information-provider view of a sensor object.

#include "vantel/capi/Handles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using lumo600::Lumo600;
using lumo600::SensorInfo;

namespace {
// Library-owned result: built at load, overwritten by every getSensorInfo, destroyed at unload.
SensorInfo keptSensorInfo;

} // namespace

// A successful call returns the address of the one kept record. After a request to sensor A and
// then one to sensor B, both pointers are equal and show B's data. The record is not on the heap,
// so its handle must not go to SensorInfo_delete. A null sensor gives null and leaves the record
// as it was.
zent_SensorInfo* lumo600_Lumo600_getSensorInfo(zent_Lumo600* sensor, bool refresh) {
  // The kept record changes only once the controller has answered.
  return call<zent_SensorInfo*>(nullptr, [refresh](Lumo600& s) { keptSensorInfo = static_cast<lumo600::FirmwareController&>(s).getSensorInfo(refresh); return handleOf(&keptSensorInfo); }, sensor);
}

// A record made here belongs to the caller and is not touched by getSensorInfo; it is ended with
// SensorInfo_delete.
zent_SensorInfo* lumo600_SensorInfo_new(void) {
  return capi::guarded<zent_SensorInfo*>(nullptr, [] { return handleOf(new SensorInfo()); });
}

void lumo600_SensorInfo_delete(zent_SensorInfo* info) { capi::destroy(info); }

// In the eleven text getters r is the caller's string object and i the record to read, kept or
// caller-made. The member is a template argument, so a wrong name is caught at build time.
zent_string* lumo600_SensorInfo_getSerial(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getSerial>(r, i); }
zent_string* lumo600_SensorInfo_getTypeName(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getTypeName>(r, i); }
zent_string* lumo600_SensorInfo_getUrl(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getUrl>(r, i); }
zent_string* lumo600_SensorInfo_getDriverName(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getDriverName>(r, i); }
zent_string* lumo600_SensorInfo_getDriverVersion(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getDriverVersion>(r, i); }
zent_string* lumo600_SensorInfo_getFirmwareName(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getFirmwareName>(r, i); }
zent_string* lumo600_SensorInfo_getFirmwareVersion(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getFirmwareVersion>(r, i); }
// The timestamp is delivered as text, like the versions, and not as a number.
zent_string* lumo600_SensorInfo_getFirmwareTimestamp(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getFirmwareTimestamp>(r, i); }
zent_string* lumo600_SensorInfo_getLocation(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getLocation>(r, i); }
zent_string* lumo600_SensorInfo_getUsage(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getUsage>(r, i); }
zent_string* lumo600_SensorInfo_getIconName(zent_string* r, const zent_SensorInfo* i) { return capi::textResult<&SensorInfo::getIconName>(r, i); }

uint16_t lumo600_SensorInfo_getFunctionArea(const zent_SensorInfo* info) {
  // A null record gives 0 in the three numeric getters, the same as a record whose field is 0.
  return call<uint16_t>(0, [](const SensorInfo& i) { return i.getFunctionArea(); }, info);
}

uint16_t lumo600_SensorInfo_getDoorNumber(const zent_SensorInfo* info) {
  return call<uint16_t>(0, [](const SensorInfo& i) { return i.getDoorNumber(); }, info);
}

uint16_t lumo600_SensorInfo_getGroupIndex(const zent_SensorInfo* info) {
  return call<uint16_t>(0, [](const SensorInfo& i) { return i.getGroupIndex(); }, info);
}

zent_SensorInfoProvider* lumo600_SensorInfoProvider_assignLumo600(zent_Lumo600* sensor) {
  // The cast is made on the typed object because a base part may lie at another address than the
  // whole sensor; reinterpreting the handle would miss that shift. The result is a view into the
  // sensor: it owns nothing and is valid only as long as the sensor.
  return call<zent_SensorInfoProvider*>(nullptr, [](Lumo600& s) { return handleOf(static_cast<lumo600::SensorInfoProvider*>(&s)); }, sensor);
}

zent_SensorInfoProvider* lumo600_SensorInfoProvider_assignLumo600Configuration(zent_Lumo600Configuration* configuration) {
  // fullConfiguration checks the object's real type and gives null for another kind, so one side
  // of a mismatch record yields null here, just as a null handle does. Otherwise the result points
  // into the caller's configuration and must not outlive it.
  return call<zent_SensorInfoProvider*>(nullptr, [](configuration::Lumo600Configuration& c) { return handleOf(static_cast<lumo600::SensorInfoProvider*>(&c)); }, capi::fullConfiguration(configuration));
}
