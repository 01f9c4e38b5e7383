// The sensor's event log, operation time counters and update history: the three requests with
// their kept error texts, and the two maps in which entries travel.

#include "vantel/capi/Handles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::LoggerController;
using lumo600::LogMap;
using lumo600::LogMessage;
using lumo600::Lumo600;
using lumo600::UpdateHistoryEntry;
using lumo600::UpdateHistoryMap;

namespace {

// Library-owned error texts, one per request, each replaced by the next call of its request.
std::string deleteAllLogEntriesText;
std::string getLogEntriesText;
std::string operationTimeCounterText;

// Keeps the request's error text and hands its address out when the caller asked for it.
int32_t keepText(int32_t result, std::string& kept, std::string&& text, const char** errorText) {
  // The text is stored even if the caller passed no errorText, so a pointer from an earlier call
  // of the same request ends here in either case. The move must come before c_str, since
  // assignment may replace the buffer.
  kept = std::move(text);
  if (errorText != nullptr) *errorText = kept.c_str();
  // The result passes through unchanged, which lets a request store its text and return in one
  // statement.
  return result;
}

// One field of the entry with the key; neutral for a null map or a key that the map lacks.
template <class R, class Map, class Get>
R entryField(const Map* map, uint16_t key, R neutral, Get get) {
  // The map is taken by reference, so a text pointer that get returns leads into the caller's own
  // map and outlives this call. With a copy it would dangle.
  return call(neutral, [&](const auto& m) -> R {
        // find leaves the map as it is when the key is absent, where operator[] would add an entry
        // and could not be used on a const map.
        const auto entry = m.find(key);
        return entry != m.end() ? static_cast<R>(get(entry->second)) : neutral;
      }, map);
}

} // namespace

SENSOR_RESULT lumo600_LoggerController_deleteAllLogEntries(zent_Lumo600* sensor, const char** errorText) {
  // A null sensor is handled ahead of call, whose lambda would not run for it. This way the kept
  // text is emptied and *errorText still receives a valid pointer instead of staying unwritten.
  if (sensor == nullptr) return keepText(SENSOR_ERROR, deleteAllLogEntriesText, {}, errorText);
  return call<int32_t>(SENSOR_ERROR, [errorText](LoggerController& s) {
        std::string text;
        const int result = s.deleteAllLogEntries(text);
        // The request writes to a local string, so the kept text, and any pointer to it that a
        // caller still holds, changes only after the request has returned.
        return keepText(result, deleteAllLogEntriesText, std::move(text), errorText);
      }, sensor);
}

SENSOR_RESULT lumo600_LoggerController_getLogEntries(zent_Lumo600* sensor, uint16_t numberOfEntries, uint8_t supportLevel,
                                                     zent_LogMap* entries, const char** errorText) {
  // For a null sensor or null map the lambda does not run: the result is SENSOR_ERROR and
  // *errorText keeps what the caller had in it. The map is handed to the library by reference and
  // is not cleared here, so whatever the request put there stays even when it fails.
  return call<int32_t>(SENSOR_ERROR, [=](LoggerController& s, LogMap& map) {
        std::string text;
        const int result = s.getLogEntries(numberOfEntries, supportLevel, map, text);
        return keepText(result, getLogEntriesText, std::move(text), errorText);
      }, sensor, entries);
}

SENSOR_RESULT lumo600_LoggerController_getOperationTimeCounter(zent_Lumo600* sensor, uint8_t counter, uint64_t* operationTime,
                                                               uint32_t* numberOfEvents, const char** errorText) {
  return call<int32_t>(SENSOR_ERROR, [=](LoggerController& s, uint64_t* time, uint32_t* events) {
        std::string text;
        uint64_t t = 0;
        uint32_t n = 0;
        const int result = s.getOperationTimeCounter(counter, t, n, text);
        // The values arrive in locals and are copied out only on success. If the caller set
        // *operationTime to 7 and the request fails, it is still 7.
        if (result == SENSOR_OK) {
          *time = t;
          *events = n;
        }
        // The text is kept for success and failure alike, so *errorText is renewed whenever the
        // request was made.
        return keepText(result, operationTimeCounterText, std::move(text), errorText);
      }, sensor, operationTime, numberOfEvents);
}

// The caller owns the map, fills it through getLogEntries and ends it with LogMap_delete.
zent_LogMap* lumo600_LoggerController_LogMap_new(void) {
  return capi::guarded<zent_LogMap*>(nullptr, [] { return handleOf(new LogMap()); });
}

int32_t lumo600_LoggerController_LogMap_getSize(const zent_LogMap* map) {
  // This counts entries and says nothing about their keys. With entries under keys 5 and 9 the
  // size is 2, yet the field getters give their neutral value for key 1.
  return call(0, [](const LogMap& m) { return capi::sizeOf(m); }, map);
}

// k is the entry's key in the map, not a position. A 0 from the numeric getters can be the field's
// value or mean that the key is absent.
uint32_t lumo600_LoggerController_LogMap_getMessageId(const zent_LogMap* m, uint16_t k) { return entryField<uint32_t>(m, k, 0, [](const LogMessage& e) { return e.messageId; }); }
uint32_t lumo600_LoggerController_LogMap_getTimestamp(const zent_LogMap* m, uint16_t k) { return entryField<uint32_t>(m, k, 0, [](const LogMessage& e) { return e.timestamp; }); }
uint32_t lumo600_LoggerController_LogMap_getSensorStartCount(const zent_LogMap* m, uint16_t k) { return entryField<uint32_t>(m, k, 0, [](const LogMessage& e) { return e.sensorStartCount; }); }
uint8_t lumo600_LoggerController_LogMap_getLogLevel(const zent_LogMap* m, uint16_t k) { return entryField<uint8_t>(m, k, 0, [](const LogMessage& e) { return e.logLevel.getValue(); }); }
uint8_t lumo600_LoggerController_LogMap_getSupportLevel(const zent_LogMap* m, uint16_t k) { return entryField<uint8_t>(m, k, 0, [](const LogMessage& e) { return e.supportLevel.getValue(); }); }
uint32_t lumo600_LoggerController_LogMap_getInfoCode(const zent_LogMap* m, uint16_t k) { return entryField<uint32_t>(m, k, 0, [](const LogMessage& e) { return e.infoCode.getValue(); }); }
// The pointer belongs to the map entry: it ends when the map is cleared or deleted or the text is
// changed. Null means a null map or an absent key, because an entry with no text still gives a
// valid pointer to an empty string.
const char* lumo600_LoggerController_LogMap_getMessageCategory(const zent_LogMap* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const LogMessage& e) { return e.messageCategory.c_str(); }); }
const char* lumo600_LoggerController_LogMap_getMessageText(const zent_LogMap* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const LogMessage& e) { return e.messageText.c_str(); }); }

// Clearing ends text pointers taken from the entries but keeps the handle usable for another
// request.
void lumo600_LoggerController_LogMap_clear(zent_LogMap* map) { run([](LogMap& m) { m.clear(); }, map); }
void lumo600_LoggerController_LogMap_delete(zent_LogMap* map) { capi::destroy(map); }

zent_UpdateHistoryMap* lumo600_LoggerController_UpdateHistoryMap_new(void) {
  return capi::guarded<zent_UpdateHistoryMap*>(nullptr, [] { return handleOf(new UpdateHistoryMap()); });
}

int32_t lumo600_LoggerController_UpdateHistoryMap_getSize(const zent_UpdateHistoryMap* map) {
  return call(0, [](const UpdateHistoryMap& m) { return capi::sizeOf(m); }, map);
}

using History = zent_UpdateHistoryMap;
using Entry = UpdateHistoryEntry;
// As with the log map, the text stays owned by the entry, so a caller that needs it after clear or
// delete must copy it first.
const char* lumo600_LoggerController_UpdateHistoryMap_getUpdateId(const History* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const Entry& e) { return e.updateId.c_str(); }); }
uint32_t lumo600_LoggerController_UpdateHistoryMap_getUpdateTimestamp(const History* m, uint16_t k) { return entryField<uint32_t>(m, k, 0, [](const Entry& e) { return e.updateTimestamp; }); }
// The neutral value here is 0xFF, while the other numeric getters of this map use 0. A status of 0
// therefore comes from an entry that was found.
uint8_t lumo600_LoggerController_UpdateHistoryMap_getUpdateStatus(const History* m, uint16_t k) { return entryField<uint8_t>(m, k, 0xFF, [](const Entry& e) { return e.updateStatus.getValue(); }); }
// The changed flags are converted to uint8_t. Since 0 also stands for an absent key, the matching
// version getter helps to tell the cases apart: it gives null only when no entry was found.
uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentApplicationVersionChanged(const History* m, uint16_t k) { return entryField<uint8_t>(m, k, 0, [](const Entry& e) { return e.componentApplicationVersionChanged; }); }
const char* lumo600_LoggerController_UpdateHistoryMap_getComponentApplicationVersion(const History* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const Entry& e) { return e.componentApplicationVersion.c_str(); }); }
uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentFpga1VersionChanged(const History* m, uint16_t k) { return entryField<uint8_t>(m, k, 0, [](const Entry& e) { return e.componentFpga1VersionChanged; }); }
const char* lumo600_LoggerController_UpdateHistoryMap_getComponentFpga1Version(const History* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const Entry& e) { return e.componentFpga1Version.c_str(); }); }
uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentFpga2VersionChanged(const History* m, uint16_t k) { return entryField<uint8_t>(m, k, 0, [](const Entry& e) { return e.componentFpga2VersionChanged; }); }
const char* lumo600_LoggerController_UpdateHistoryMap_getComponentFpga2Version(const History* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const Entry& e) { return e.componentFpga2Version.c_str(); }); }
uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentConfigurationVersionChanged(const History* m, uint16_t k) { return entryField<uint8_t>(m, k, 0, [](const Entry& e) { return e.componentConfigurationVersionChanged; }); }
const char* lumo600_LoggerController_UpdateHistoryMap_getComponentConfigurationVersion(const History* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const Entry& e) { return e.componentConfigurationVersion.c_str(); }); }
const char* lumo600_LoggerController_UpdateHistoryMap_getUpdateUrl(const History* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const Entry& e) { return e.updateUrl.c_str(); }); }
const char* lumo600_LoggerController_UpdateHistoryMap_getUpdateDetails(const History* m, uint16_t k) { return entryField<const char*>(m, k, nullptr, [](const Entry& e) { return e.updateDetails.c_str(); }); }

void lumo600_LoggerController_UpdateHistoryMap_clear(zent_UpdateHistoryMap* map) { run([](UpdateHistoryMap& m) { m.clear(); }, map); }
// This ends the map with its entries, so the handle and the text pointers obtained through it must
// not be used afterwards.
void lumo600_LoggerController_UpdateHistoryMap_delete(zent_UpdateHistoryMap* map) { capi::destroy(map); }
