// Installation mode, test-ride mode and the debug data sources of a sensor object.

#include "vantel/capi/LiveDataHandles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::InstallationModeController;
using lumo600::Lumo600;
using DataSourceInfo = InstallationModeController::DataSourceInfo;
using DataSourceSelector = InstallationModeController::DataSourceSelector;
using InfoList = std::list<DataSourceInfo>;

// The type argument of enableInstallationMode goes to the library unconverted, so the C constants
// must have the library's numbers. The unary plus turns each enumerator into a plain integer,
// which lets two different enumeration types be compared. If either of these two pairs drifts
// apart, the build stops here.
static_assert(+ZENT_INSTALLATION_FULL16 == +InstallationModeController::Full16 &&
                  +ZENT_INSTALLATION_AMPLITUDE8 == +InstallationModeController::Amplitude8,
              "the header's installation mode types are the library's");

// A null sensor gives SENSOR_ERROR. The sensor alone is an argument of call; type, context, both
// callbacks and the limits are captured by value and reach the library just as the caller gave
// them.
SENSOR_RESULT lumo600_Lumo600_enableInstallationMode(zent_Lumo600* sensor, int32_t type, void* context, zent_InstallationStateCallback stateCallback,
                                                     zent_InstallationProgressCallback progressCallback, uint32_t pictureLimit, uint64_t timeLimit) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s) { return s.enableInstallationMode(type, context, stateCallback, progressCallback, pictureLimit, timeLimit); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_disableInstallationMode(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.disableInstallationMode(); }, sensor);
}

// The retrigger switches return nothing, so a caller learns nothing here from a null sensor.
void lumo600_Lumo600_enableInstallationModeRetrigger(zent_Lumo600* sensor) {
  run([](Lumo600& s) { s.enableInstallationModeRetrigger(); }, sensor);
}

void lumo600_Lumo600_disableInstallationModeRetrigger(zent_Lumo600* sensor) {
  run([](Lumo600& s) { s.disableInstallationModeRetrigger(); }, sensor);
}

// The result type is spelled out because the literal 0 is an int, narrower than the 64-bit value
// returned. A null sensor also gives 0, so 0 alone does not show that a sensor was asked.
uint64_t lumo600_InstallationModeController_getRetriggerUnansweredSince(zent_Lumo600* sensor) {
  return call<uint64_t>(0, [](Lumo600& s) { return s.getRetriggerUnansweredSince(); }, sensor);
}

SENSOR_RESULT lumo600_Lumo600_getImage(zent_Lumo600* sensor, uint32_t* pictureNumber, uint64_t* timestamp, uint16_t* pixels) {
  // pictureNumber and timestamp are dereferenced before singleShot runs, so both need valid
  // storage behind them even if the caller has no use for the values; pixels is passed on as an
  // address.
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, uint32_t* n, uint64_t* t, uint16_t* p) { return s.singleShot(*n, *t, p); }, sensor, pictureNumber, timestamp, pixels);
}

SENSOR_RESULT lumo600_InstallationModeController_enableTestrideMode(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.enableTestrideMode(); }, sensor);
}

SENSOR_RESULT lumo600_InstallationModeController_disableTestrideMode(zent_Lumo600* sensor) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s) { return s.disableTestrideMode(); }, sensor);
}

SENSOR_RESULT lumo600_InstallationModeController_listDebugDataSources(zent_Lumo600* sensor, zent_DataSourceInfoList* list) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, InfoList& l) { return s.listDebugDataSources(l); }, sensor, list);
}

SENSOR_RESULT lumo600_InstallationModeController_selectDebugDataSources(zent_Lumo600* sensor, const zent_DataSourceSelectorList* list) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, const std::list<DataSourceSelector>& l) { return s.selectDebugDataSources(l); }, sensor, list);
}

// The data-source lists. The three readers copy element i into one scratch record of the
// library and read it there.

namespace {
// One record serves all lists and the three readers, so it holds the element read last. Nothing
// may keep a reference into it across two reads.
DataSourceInfo scratchInfo;

template <class Read>
auto readInfo(const zent_DataSourceInfoList* list, int32_t i, Read read) {
  using R = decltype(read(scratchInfo));
  // R is the type that read returns, found without running it, and R{} is the result for a null
  // list: for the two int32_t readers below that is 0. The copy has to come before read, which
  // looks at the scratch record and not at the list.
  return call<R>(R{}, [&](const InfoList& l) { scratchInfo = capi::elementAt(l, i); return read(scratchInfo); }, list);
}
} // namespace

// The new list is empty and belongs to the caller, who passes it to listDebugDataSources and ends
// it with DataSourceInfoList_delete.
zent_DataSourceInfoList* lumo600_InstallationModeController_DataSourceInfoList_new(void) {
  return capi::guarded<zent_DataSourceInfoList*>(nullptr, [] { return handleOf(new InfoList()); });
}

int32_t lumo600_InstallationModeController_DataSourceInfoList_size(const zent_DataSourceInfoList* list) {
  return call(0, [](const InfoList& l) { return capi::sizeOf(l); }, list);
}

int32_t lumo600_InstallationModeController_DataSourceInfo_getSourceId(const zent_DataSourceInfoList* list, int32_t i) {
  // The braces refuse a narrowing conversion, so a source id type that might not fit into int32_t
  // would fail to compile instead of being cut.
  return readInfo(list, i, [](const DataSourceInfo& info) { return int32_t{info.getSourceId()}; });
}

zent_string* lumo600_InstallationModeController_DataSourceInfo_getName(zent_string* result, const zent_DataSourceInfoList* list, int32_t i) {
  // This reader does not use readInfo because it needs two objects, the caller's string and the
  // list. The result handle is also the neutral value: a null list gives the caller's own handle
  // back, and a null result gives null.
  return call(result, [=](std::string& r, const InfoList& l) { scratchInfo = capi::elementAt(l, i); return capi::fill(result, r, scratchInfo.getName()); }, result, list);
}

int32_t lumo600_InstallationModeController_DataSourceInfo_getMaxDataSize(const zent_DataSourceInfoList* list, int32_t i) {
  return readInfo(list, i, [](const DataSourceInfo& info) { return int32_t{info.getMaxDataSize()}; });
}

void lumo600_InstallationModeController_DataSourceInfoList_delete(zent_DataSourceInfoList* list) { capi::destroy(list); }

zent_DataSourceSelectorList* lumo600_InstallationModeController_DataSourceSelectorList_new(void) {
  return capi::guarded<zent_DataSourceSelectorList*>(nullptr, [] { return handleOf(new std::list<DataSourceSelector>()); });
}

void lumo600_InstallationModeController_DataSourceSelectorList_push_back(zent_DataSourceSelectorList* list, int32_t sourceId, bool enabled, int32_t notificationFlags) {
  // The selector is built in place at the end of the list, so the order of calls is the order of
  // the list. Pushing the same sourceId twice leaves two entries; nothing is merged here.
  run([=](std::list<DataSourceSelector>& l) { l.emplace_back(sourceId, enabled, notificationFlags); }, list);
}

void lumo600_InstallationModeController_DataSourceSelectorList_delete(zent_DataSourceSelectorList* list) { capi::destroy(list); }
