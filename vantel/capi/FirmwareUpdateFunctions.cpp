// The firmware update: versions and update methods, the settings and callbacks of downloading
// updates, the result containers, raw flash access and the sensor updater.

#include <atomic>

#include "vantel/capi/Handles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::FirmwareController;
using lumo600::FlashController;
using lumo600::Lumo600;
using lumo600::SensorUpdater;
using Controller = FirmwareController;

// The unary plus turns each enumerator into an integer, so that codes of two different enumeration
// types can be compared. Each enumeration is represented by a single code: if the codes count up,
// an entry inserted before it on one side stops the build. The size check matters because that
// record is returned to C by value.
static_assert(sizeof(zent_ParameterUpdateInformation) == 8 && +CONTAINER_PING_FAILED == +lumo600::CONTAINER_PING_FAILED &&
                  +DL_UPDATE_STATE_FAILED == +lumo600::DL_UPDATE_STATE_FAILED &&
                  +PERFORM_CHANGE_CONFIGURATION == +lumo600::PERFORM_CHANGE_CONFIGURATION &&
                  +UPDATE_METHOD_DOWNLOAD == +lumo600::UPDATE_METHOD_DOWNLOAD &&
                  +CONTAINER_PARAMETER_WRONG_UPDATE_STATE == +lumo600::CONTAINER_PARAMETER_WRONG_UPDATE_STATE &&
                  +FPGA2_FIRMWARE == +Controller::FPGA2_FIRMWARE,
              "the header's codes are the library's");

namespace {

// Library-owned results of UpdateResultMap_find, overwritten by each call.
Controller::SensorFirmwareList keptFirmware;
// These are copies, so the lists handed out stay readable after the map they came from has been
// deleted.
Controller::ParameterUpdateInformationList keptParameters;

// The header's callback types are the library's with references and class pointers spelled as
// handles and enumerations as int32: the same calling convention, so the address passes as it is.
// Used where the callback runs on the caller's thread only.
template <class To, class From>
To libraryCallback(From callback) {
  // The step through void (*)() is the usual neutral form for converting between function pointer
  // types, which compilers accept without a mismatch warning. A null callback stays null, so the
  // library can still test for it.
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(callback));
}

} // namespace

bool lumo600_FirmwareController_getFirmwareVersion(zent_Lumo600* sensor, uint32_t* first, uint32_t* second, uint32_t* third,
                                                   uint32_t* fourth) {
  // The version is fetched as four parts. Either all four outputs are written or, on failure, none
  // of them is, so a caller may keep earlier values in them.
  return call(false, [](Lumo600& s, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) {
        // The library takes references to unsigned int, so the parts are collected in variables of
        // exactly that type and not through the caller's uint32_t pointers.
        unsigned int v[4] = {0, 0, 0, 0};
        if (!Controller::getFirmwareVersion(s, v[0], v[1], v[2], v[3])) return false;
        *a = v[0], *b = v[1], *c = v[2], *d = v[3];
        return true;
      }, sensor, first, second, third, fourth);
}

bool lumo600_FirmwareController_getSupportedUpdateMethodsForSensors(zent_Lumo600* sensor, zent_Lumo600List* sensors,
                                                                    zent_UpdateMethodSet* methods) {
  // The sensor takes no part in the query and its parameter is unnamed. The answer depends on the
  // list alone and is received in the caller's set.
  return call(false, [](Lumo600&, Controller::Lumo600List& l, Controller::UpdateMethodSet& m) {
        return Controller::getSupportedUpdateMethodsForSensors(l, m);
      }, sensor, sensors, methods);
}

bool lumo600_FirmwareController_getApplicationVersionFromFile(const char* path, uint32_t* version) {
  return call(false, [](const char* p, uint32_t* v) {
        // The same pattern as for the sensor's version: the local has the library's type, and the
        // caller's variable is written only once the file has been read successfully.
        unsigned int read = 0;
        if (!Controller::getApplicationVersionFromFile(p, read)) return false;
        *v = read;
        return true;
      }, path, version);
}

// The fallback is the code for a failed check, so a call that could not be carried out is not
// mistaken for a verdict about the firmware.
int32_t lumo600_FirmwareController_firmwareFitsHardware_single(zent_Lumo600* sensor, const zent_string* path, void* pointer) {
  // The lambda asks for a Controller although the handle is a sensor's. The parameter type selects
  // which side of the sensor the call works on, as with FlashController further down.
  return call<int32_t>(Controller::FIT_CHECK_FAILED, [pointer](Controller& c, const std::string& p) { return c.firmwareFitsHardware(p, pointer); },
                       sensor, path);
}

// The verdicts are received in a map keyed by sensor, to be read with
// FirmwareFitHardwareResultMap_find. The returned bool is the outcome of the whole check, not that
// of one sensor.
bool lumo600_FirmwareController_firmwareFitsHardware(zent_Lumo600* sensor, const zent_string* path, zent_Lumo600List* sensors,
                                                     zent_FirmwareFitHardwareResultMap* results, void* pointer) {
  return call(false, [pointer](Controller& c, const std::string& p, Controller::Lumo600List& l, Controller::FirmwareFitHardwareResultMap& r) {
        return c.firmwareFitsHardware(p, l, r, pointer);
      }, sensor, path, sensors, results);
}

// The static form of the check: it needs no leading sensor, only the list.
bool lumo600_FirmwareController_firmwareFitsHardwareForSensors(const zent_string* path, zent_Lumo600List* sensors,
                                                               zent_FirmwareFitHardwareResultMap* results, void* pointer) {
  return call(false, [pointer](const std::string& p, Controller::Lumo600List& l, Controller::FirmwareFitHardwareResultMap& r) {
        return Controller::firmwareFitsHardwareForSensors(p, l, r, pointer);
      }, path, sensors, results);
}

SENSOR_RESULT lumo600_FirmwareController_performApplicationFirmwareUpdate(zent_Lumo600* sensor, const zent_string* path, void* context,
                                                                          zent_PartProgressCallback callback) {
  // Context and callback are handed on unchanged, so this callback type needs no conversion. The
  // context must stay valid until the update has returned, since the callback may be given it.
  return call<int32_t>(SENSOR_ERROR, [=](Controller& c, const std::string& p) { return c.performApplicationFirmwareUpdate(p, context, callback); },
                       sensor, path);
}

SENSOR_RESULT lumo600_FirmwareController_performBootloaderFirmwareUpdate(zent_Lumo600* sensor, const zent_string* path, void* context,
                                                                         zent_PartProgressCallback callback) {
  return call<int32_t>(SENSOR_ERROR, [=](Controller& c, const std::string& p) { return c.performBootloaderFirmwareUpdate(p, context, callback); },
                       sensor, path);
}

bool lumo600_FirmwareController_performContainerUpdateDefaults(zent_Lumo600* sensor, const zent_string* path, zent_Lumo600List* others,
                                                               zent_UpdateResultMap* results, bool checkConsistency, bool resetToDefaults,
                                                               void* user, zent_ContainerUpdateCallback callback) {
  // The four handles travel through call, while the flags, the user pointer and the callback are
  // captured. Per-sensor outcomes are received in the result map and read with
  // UpdateResultMap_find.
  return call(false, [=](Controller& c, const std::string& p, Controller::Lumo600List& o, Controller::UpdateResultMap& r) {
        return c.performContainerUpdateDefaults(p, o, r, checkConsistency, resetToDefaults, user,
                                                libraryCallback<Controller::ContainerUpdateCallback>(callback));
      }, sensor, path, others, results);
}

namespace {
using Address = const unsigned char (&)[4];
// An array parameter decays to a pointer in C and loses its length; this gives the library back
// the reference to four bytes it asks for. Nothing is copied or checked, so the caller's buffer
// must hold at least four bytes and stay alive during the call.
Address address(const uint8_t* bytes) { return *reinterpret_cast<const unsigned char(*)[4]>(bytes); }
} // namespace

SENSOR_RESULT lumo600_FirmwareController_configureSensorGroup(zent_Lumo600* sensor, zent_FirmwareControllerList* others,
                                                              const uint8_t* ipAddress, const uint8_t* netMask, const uint8_t* gateway,
                                                              uint16_t port, const uint8_t* firstSntpServer,
                                                              const uint8_t* secondSntpServer, zent_ConfigurationInterceptor* interceptor) {
  // The port is the only plain value and is captured; the five byte pointers go through call, so
  // that they are not turned into references before call has handled them.
  return call<int32_t>(SENSOR_ERROR, [port](Controller& c, const Controller::FirmwareControllerList& o, const uint8_t* ip, const uint8_t* mask,
                                            const uint8_t* gw, const uint8_t* sntp1, const uint8_t* sntp2, Controller::ConfigurationInterceptor& i) {
        // All five addresses have the same type, so a swapped pair would still compile. The order
        // of address, mask, gateway and the two time servers has to be kept by hand.
        return c.configureSensorGroup(o, address(ip), address(mask), address(gw), port, address(sntp1), address(sntp2), i);
      }, sensor, others, ipAddress, netMask, gateway, firstSntpServer, secondSntpServer, interceptor);
}

SENSOR_RESULT lumo600_FirmwareController_configureStandalone(zent_Lumo600* sensor, const uint8_t* ipAddress, const uint8_t* netMask,
                                                             const uint8_t* gateway, uint16_t port, const uint8_t* firstSntpServer,
                                                             const uint8_t* secondSntpServer, zent_ConfigurationInterceptor* interceptor) {
  // The same chain as for a group, without the list of other controllers.
  return call<int32_t>(SENSOR_ERROR, [port](Controller& c, const uint8_t* ip, const uint8_t* mask, const uint8_t* gw, const uint8_t* sntp1,
                                            const uint8_t* sntp2, Controller::ConfigurationInterceptor& i) {
        return c.configureStandalone(address(ip), address(mask), address(gw), port, address(sntp1), address(sntp2), i);
      }, sensor, ipAddress, netMask, gateway, firstSntpServer, secondSntpServer, interceptor);
}

void lumo600_FirmwareController_setHttpServerSettings(zent_Lumo600* sensor, const zent_HttpServerSettings* settings) {
  // The settings are a static member, so one record applies to all sensors and the last caller
  // wins. They are assigned by value; the sensor handle does not select whose settings are
  // changed.
  run([](Lumo600&, const fileserver::HttpServerSettings& s) { Controller::httpServerSettings = s; }, sensor, settings);
}

namespace {
// The C callbacks of downloading updates. The file server's threads call theirs while the
// caller's thread may set them, so the library's statics hold these forwarders and the
// forwarders read the C callbacks atomically.
std::atomic<zent_StatusLineCallback> updaterLinesCallback{nullptr};
// Each callback has its own atomic, because the address of the atomic is what tells one line
// forwarder from the other.
std::atomic<zent_StatusLineCallback> serverLinesCallback{nullptr};
std::atomic<zent_DownloadingProgressCallback> progressCallback{nullptr};

// The library takes a plain function without a context pointer, so the forwarder cannot be told at
// run time which callback it serves. Making the atomic a template parameter produces a separate
// function for each one.
template <std::atomic<zent_StatusLineCallback>& Stored>
void forwardLine(const std::string& line) {
  // The pointer is loaded once, and the same value is both tested and called. Loading it twice
  // would let another thread store null between the test and the call.
  if (const zent_StatusLineCallback c = Stored.load()) c(handleOf(&line));
}

void forwardProgress(lumo600::DOWNLOADING_UPDATE_STATE state, float progress) {
  // Loaded once for the same reason as the line callbacks. The state is passed on as its integer
  // code.
  if (const zent_DownloadingProgressCallback c = progressCallback.load()) c(state, progress);
}

// Sets one C callback and returns what the library should hold for it.
template <class Forwarder, class C>
Forwarder store(std::atomic<C>& stored, C callback, Forwarder forwarder) {
  // The callback is stored before the forwarder is returned, so the library cannot call a newly
  // installed forwarder that still finds the old value.
  stored.store(callback);
  // For a null callback the library gets null and not a forwarder that would do nothing. A
  // forwarder already running on a server thread loads either the old callback or null and copes
  // with both.
  return callback != nullptr ? forwarder : nullptr;
}
} // namespace

void lumo600_FirmwareController_setDownloadingUpdateCallbacks(zent_Lumo600* sensor, zent_StatusLineCallback updaterLines,
                                                              zent_StatusLineCallback serverLines,
                                                              zent_DownloadingProgressCallback progress) {
  run([=](Lumo600&) {
        // All three are replaced on each call, so passing null for one switches it off, and a
        // caller who wants to change a single callback must repeat the others. The order in which
        // the three arguments are evaluated is unspecified, which does no harm because each
        // touches only its own atomic.
        Controller::setDownloadingUpdateCallbacks(store(updaterLinesCallback, updaterLines, &forwardLine<updaterLinesCallback>),
                                                  store(serverLinesCallback, serverLines, &forwardLine<serverLinesCallback>),
                                                  store(progressCallback, progress, &forwardProgress));
      }, sensor);
}

zent_FirmwareControllerList* lumo600_Lumo600_FirmwareController_FirmwareControllerList_new(void) {
  return capi::guarded<zent_FirmwareControllerList*>(nullptr, [] { return handleOf(new Controller::FirmwareControllerList()); });
}

void lumo600_Lumo600_FirmwareController_FirmwareControllerList_push_back(zent_FirmwareControllerList* list,
                                                                         zent_FirmwareController* controller) {
  // Only the address is stored. The controller must live as long as the list is used, and deleting
  // the list leaves it alone.
  run([](Controller::FirmwareControllerList& l, Controller& c) { l.push_back(&c); }, list, controller);
}

void lumo600_Lumo600_FirmwareController_FirmwareControllerList_delete(zent_FirmwareControllerList* list) { capi::destroy(list); }

zent_UpdateResultMap* lumo600_FirmwareController_UpdateResultMap_new(void) {
  return capi::guarded<zent_UpdateResultMap*>(nullptr, [] { return handleOf(new Controller::UpdateResultMap()); });
}

bool lumo600_FirmwareController_UpdateResultMap_find(const zent_UpdateResultMap* map, const zent_Lumo600* sensor, int32_t* result,
                                                     const zent_SensorFirmwareList** unchangedFirmware,
                                                     const zent_ParameterUpdateInformationList** notApplied) {
  // The three outputs are first set to a failed update and null lists, so after a sensor is not
  // found the caller reads defined values and not leftovers of an earlier lookup.
  return call(false, [](const Controller::UpdateResultMap& m, const Lumo600& s, int32_t* r, const zent_SensorFirmwareList** f,
                        const zent_ParameterUpdateInformationList** p) {
        *r = lumo600::CONTAINER_UPDATE_FAILED;
        *f = nullptr;
        *p = nullptr;
        // The map's keys are pointers to non-const sensors. The cast only makes the types agree:
        // the lookup compares addresses and does not touch the sensor.
        const auto entry = m.find(const_cast<Lumo600*>(&s));
        if (entry == m.end()) return false;
        // The lists are copied into the library-owned variables and handles to those are given
        // out. After looking up sensor A and then sensor B, the handles received for A show the
        // lists of B, so read or copy the first before the second lookup.
        keptFirmware = entry->second.unchangedFirmware;
        keptParameters = entry->second.notAppliedParameters;
        *r = entry->second.result;
        *f = handleOf(&keptFirmware);
        *p = handleOf(&keptParameters);
        return true;
      }, map, sensor, result, unchangedFirmware, notApplied);
}

// The lists last handed out by find are separate copies and survive this.
void lumo600_FirmwareController_UpdateResultMap_delete(zent_UpdateResultMap* map) { capi::destroy(map); }

int32_t lumo600_FirmwareController_SensorFirmwareList_size(const zent_SensorFirmwareList* list) {
  return call(0, [](const Controller::SensorFirmwareList& l) { return capi::sizeOf(l); }, list);
}

int32_t lumo600_FirmwareController_SensorFirmwareList_at(const zent_SensorFirmwareList* list, int32_t i) {
  // The list's code is returned as an integer. 0 is the fallback, so an index should be checked
  // against the size before the value is trusted.
  return call<int32_t>(0, [i](const Controller::SensorFirmwareList& l) { return capi::elementAt(l, i); }, list);
}

int32_t lumo600_FirmwareController_ParameterUpdateInformationList_size(const zent_ParameterUpdateInformationList* list) {
  return call(0, [](const Controller::ParameterUpdateInformationList& l) { return capi::sizeOf(l); }, list);
}

// The fallback is a value-initialized record, which does not by itself show that the index was
// bad.
zent_ParameterUpdateInformation lumo600_FirmwareController_ParameterUpdateInformationList_at(
    const zent_ParameterUpdateInformationList* list, int32_t i) {
  return call(zent_ParameterUpdateInformation{}, [i](const Controller::ParameterUpdateInformationList& l) {
        const auto e = capi::elementAt(l, i);
        // The record is built member by member, not by copying bytes, so the library's layout may
        // differ from the header's. The braces follow the declaration order of the header's
        // record, which must not be changed without changing this line.
        return zent_ParameterUpdateInformation{e.groupId, e.parameterId, e.result};
      }, list);
}

zent_FirmwareFitHardwareResultMap* lumo600_FirmwareController_FirmwareFitHardwareResultMap_new(void) {
  return capi::guarded<zent_FirmwareFitHardwareResultMap*>(nullptr, [] { return handleOf(new Controller::FirmwareFitHardwareResultMap()); });
}

bool lumo600_FirmwareController_FirmwareFitHardwareResultMap_find(const zent_FirmwareFitHardwareResultMap* map,
                                                                  const zent_Lumo600* sensor, int32_t* result) {
  // A sensor that is not in the map leaves 1 in the result and returns false. The result is
  // meaningful as a verdict only when the function returns true.
  return call(false, [](const Controller::FirmwareFitHardwareResultMap& m, const Lumo600& s, int32_t* r) {
        *r = 1;
        // As in the other map, the cast serves only to match the key type.
        const auto entry = m.find(const_cast<Lumo600*>(&s));
        if (entry == m.end()) return false;
        *r = entry->second;
        return true;
      }, map, sensor, result);
}

void lumo600_FirmwareController_FirmwareFitHardwareResultMap_delete(zent_FirmwareFitHardwareResultMap* map) { capi::destroy(map); }

using MethodSet = Controller::UpdateMethodSet;

zent_UpdateMethodSet* lumo600_FirmwareController_UpdateMethodSet_new(void) {
  return capi::guarded<zent_UpdateMethodSet*>(nullptr, [] { return handleOf(new MethodSet()); });
}

int32_t lumo600_FirmwareController_UpdateMethodSet_size(const zent_UpdateMethodSet* set) {
  return call(0, [](const MethodSet& s) { return capi::sizeOf(s); }, set);
}

// The fallback is true, in agreement with the 0 that the size function falls back to, so a caller
// does not go on to use a set it could not read.
bool lumo600_FirmwareController_UpdateMethodSet_empty(const zent_UpdateMethodSet* set) {
  return call(true, [](const MethodSet& s) { return s.empty(); }, set);
}

bool lumo600_FirmwareController_UpdateMethodSet_count(const zent_UpdateMethodSet* set, UPDATE_METHOD method) {
  // The header's enumeration is converted by value, which relies on both sides using the same
  // numbers; the assertion at the top checks one of them. A set holds a value at most once, so the
  // count is 0 or 1.
  return call(false, [method](const MethodSet& s) { return s.count(lumo600::UPDATE_METHOD(method)) > 0; }, set);
}

void lumo600_FirmwareController_UpdateMethodSet_insert(zent_UpdateMethodSet* set, UPDATE_METHOD method) {
  // Inserting a method that is already there changes nothing.
  run([method](MethodSet& s) { s.insert(lumo600::UPDATE_METHOD(method)); }, set);
}

void lumo600_FirmwareController_UpdateMethodSet_clear(zent_UpdateMethodSet* set) { run([](MethodSet& s) { s.clear(); }, set); }
void lumo600_FirmwareController_UpdateMethodSet_delete(zent_UpdateMethodSet* set) { capi::destroy(set); }

SENSOR_RESULT lumo600_FlashController_eraseMemory(zent_Lumo600* sensor, uint32_t address) {
  return call<int32_t>(SENSOR_ERROR, [address](FlashController& f) { return f.eraseMemory(address); }, sensor);
}

// data must hold at least length bytes. The length has 16 bits, so one call covers at most 65535
// bytes: an image of 100000 bytes needs two, for example 65535 and then 34465, with the address
// advanced by the first length.
SENSOR_RESULT lumo600_FlashController_writeMemory(zent_Lumo600* sensor, uint32_t address, const uint8_t* data, uint16_t length,
                                                  bool verify) {
  return call<int32_t>(SENSOR_ERROR, [=](FlashController& f, const uint8_t* d) { return f.writeMemory(address, d, length, verify); },
                       sensor, data);
}

// The buffer is the caller's and must have room for length bytes, which are limited to 65535 per
// call as for writing.
SENSOR_RESULT lumo600_FlashController_readMemory(zent_Lumo600* sensor, uint32_t address, uint8_t* buffer, uint16_t length) {
  return call<int32_t>(SENSOR_ERROR, [=](FlashController& f, uint8_t* b) { return f.readMemory(address, b, length); }, sensor, buffer);
}

// The updater is made from a general sensor handle, not from the Lumo600 handle that the other
// functions here take. Callbacks and file URI are set on it before runUpdate.
zent_SensorUpdater* lumo600_SensorUpdater_new(zent_Sensor* sensor) {
  return call<zent_SensorUpdater*>(nullptr, [](drivers::Sensor& s) { return handleOf(new SensorUpdater(s)); }, sensor);
}

void lumo600_SensorUpdater_delete(zent_SensorUpdater* updater) { capi::destroy(updater); }

void lumo600_SensorUpdater_setFileUri(zent_SensorUpdater* updater, const char* uri) {
  run([](SensorUpdater& u, const char* text) { u.setFileUri(text); }, updater, uri);
}

void lumo600_SensorUpdater_setStatusMessageCallback(zent_SensorUpdater* updater, zent_StatusLineCallback callback) {
  // The C function is stored in the updater directly, without an atomic forwarder like those of
  // the downloading updates. It should therefore be set before runUpdate and not from another
  // thread while an update runs.
  run([callback](SensorUpdater& u) { u.m_cbStatusMessage = libraryCallback<SensorUpdater::StatusMessageCallback>(callback); }, updater);
}

void lumo600_SensorUpdater_setProgressCallback(zent_SensorUpdater* updater, zent_DownloadingProgressCallback callback) {
  // The conversion passes the state as an int32, which works because the library's enumeration is
  // passed the same way under the calling convention.
  run([callback](SensorUpdater& u) { u.m_cbProgress = libraryCallback<SensorUpdater::ProgressCallback>(callback); }, updater);
}

// Returns no outcome. Ask isDone and isSuccess afterwards, and getUpdateLog for the details.
void lumo600_SensorUpdater_runUpdate(zent_SensorUpdater* updater, uint32_t retries) {
  run([retries](SensorUpdater& u) { u.runUpdate(retries); }, updater);
}

bool lumo600_SensorUpdater_isDone(const zent_SensorUpdater* updater) {
  // The fallback is true so that a loop waiting for the end does not spin forever on an updater
  // that cannot be read. Done does not mean successful.
  return call(true, [](const SensorUpdater& u) { return u.m_done; }, updater);
}

bool lumo600_SensorUpdater_isSuccess(const zent_SensorUpdater* updater) {
  // Only the finalized state counts as success; every other state, including those of an update
  // that has not started or is still running, gives false.
  return call(false, [](const SensorUpdater& u) { return u.m_state == lumo600::UPDATER_STATE_FINALIZED; }, updater);
}

const char* lumo600_SensorUpdater_getUpdateId(const zent_SensorUpdater* updater) {
  // The pointer leads into the updater's own string. It is valid until that string changes or the
  // updater is deleted, and the caller must not free it.
  return call<const char*>(nullptr, [](const SensorUpdater& u) { return u.m_updateId.c_str(); }, updater);
}

const char* lumo600_SensorUpdater_getUpdateLog(const zent_SensorUpdater* updater) {
  // The log can grow during an update, and growing may move the text to new memory. Fetch the
  // pointer again after each step and copy the text before the updater is deleted.
  return call<const char*>(nullptr, [](const SensorUpdater& u) { return u.m_updateLog.c_str(); }, updater);
}
