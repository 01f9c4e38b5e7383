// Recording test rides into signal files and reading them back.

#include "vantel/capi/LiveDataHandles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::Lumo600;
using uff::UffDecoder;
using uff::UffRecorder;
using lumo600::CountResult;
using lumo600::DoorState;
using Mismatches = lumo600::Lumo600Base::ConfigurationMismatches;

// Records the data of a test ride into a signal file and reads such files back, by forwarding to a
// recorder and a decoder object that hold all the state. For recording, a first recorder is made
// here and further ones on top of it, then each is attached to its sensor, started, stopped,
// closed and deleted, the first one last. For reading, a decoder is made and opened, the counts
// give the index ranges, and the record readers fill variables of the caller. A null handle yields
// false or 0, which looks the same as a failed request or an empty file.
zent_UffRecorder* uff_UffRecorder_new(const zent_string* path, const zent_string* softwareName, const zent_string* softwareVersion,
                                      const zent_string* userName, const zent_string* place, zent_SensorInfoProvider* provider) {
  return call<zent_UffRecorder*>(nullptr, [](const std::string& p, const std::string& name, const std::string& version, const std::string& user, const std::string& at, lumo600::SensorInfoProvider& info) { return handleOf(new UffRecorder(p, name, version, user, at, &info)); }, path, softwareName, softwareVersion, userName, place, provider);
}

// Picks the constructor that takes a parent recorder instead of a path. It takes pointers, but
// neither can be null here, because a null handle already ends the call with a null result.
zent_UffRecorder* uff_UffRecorder_newExisting(zent_UffRecorder* parent, zent_SensorInfoProvider* provider) {
  return call<zent_UffRecorder*>(nullptr, [](UffRecorder& p, lumo600::SensorInfoProvider& info) { return handleOf(new UffRecorder(&p, &info)); }, parent, provider);
}

void uff_UffRecorder_delete(zent_UffRecorder* recorder) { capi::destroy(recorder); }

// Deleting returns nothing, so this is the only way to learn whether the file was written whole.
// Call it before uff_UffRecorder_delete when that matters.
bool uff_UffRecorder_close(zent_UffRecorder* recorder) { return call(false, [](UffRecorder& r) { return r.close(); }, recorder); }

// 0 is also the result for a null recorder, so it shows that nothing was dropped only when the
// handle is valid.
uint64_t uff_UffRecorder_getDroppedCount(const zent_UffRecorder* recorder) {
  return capi::valueResult<&UffRecorder::getDroppedCount>(recorder);
}

// The sensor is captured rather than passed as a handle argument, because null has a meaning here:
// as an argument it would stop the call, and the recorder would stay attached.
void uff_UffRecorder_attachAll(zent_UffRecorder* recorder, zent_Lumo600* sensor) {
  run([sensor](UffRecorder& r) { r.attachAll(capi::objectOf(sensor)); }, recorder);
}

void uff_UffRecorder_detachAll(zent_UffRecorder* recorder) { run([](UffRecorder& r) { r.detachAll(); }, recorder); }

void uff_UffRecorder_startRecording(zent_UffRecorder* recorder, uint32_t unused1, uint64_t unused2) {
  run([=](UffRecorder& r) { r.startRecording(unused1, unused2); }, recorder);
}

void uff_UffRecorder_stopRecording(zent_UffRecorder* recorder) { run([](UffRecorder& r) { r.stopRecording(); }, recorder); }

// A null recorder gives false, whereas one in dummy mode gives true at once.
bool uff_UffRecorder_waitForEndOfRecording(zent_UffRecorder* recorder, int32_t milliseconds) {
  return call(false, [=](UffRecorder& r) { return r.waitForEndOfRecording(milliseconds); }, recorder);
}

void uff_UffRecorder_enableDummyMode(zent_UffRecorder* recorder) { run([](UffRecorder& r) { r.enableDummyMode(); }, recorder); }

bool uff_UffRecorder_writeInitialDoorState(zent_UffRecorder* recorder, uint16_t door, uint8_t left, uint8_t right) {
  return call(false, [=](UffRecorder& r) { return r.writeInitialDoorState(door, left, right); }, recorder);
}

// The bytes of the text are handed on unconverted. Their encoding in the file depends on the
// process-wide UTF-8 switch, so set that before writing texts. The wrapper does not check fieldId.
bool uff_UffRecorder_writeMetadataField(zent_UffRecorder* recorder, int32_t fieldId, const zent_string* text) {
  return call(false, [=](UffRecorder& r, const std::string& t) { return r.writeMetadataField(fieldId, t); }, recorder, text);
}

// Use the recorder made by uff_UffRecorder_new; totals given to one made on a parent do not reach
// the file. The two indices share a type, as do the three counts, so swapped arguments compile
// unnoticed.
bool uff_UffRecorder_writeTotalApcCountResult(zent_UffRecorder* recorder, int32_t intervalIndex, int32_t countIndex, uint16_t category, uint16_t boarding, uint16_t alighting) {
  return call(false, [=](UffRecorder& r) { return r.writeTotalApcCountResult(intervalIndex, countIndex, category, boarding, alighting); }, recorder);
}

// comment is a string handle and must not be null: null gives false and writes no result. For a
// result without a comment pass string_new("") and delete that string afterwards.
bool uff_UffRecorder_writeTotalManualCountResult(zent_UffRecorder* recorder, int32_t intervalIndex, int32_t countIndex, uint16_t category, uint16_t boarding, uint16_t alighting, const zent_string* comment) {
  return call(false, [=](UffRecorder& r, const std::string& c) { return r.writeTotalManualCountResult(intervalIndex, countIndex, category, boarding, alighting, c); }, recorder, comment);
}

// The generic parameter takes whatever list type the handle stands for. sensor counts from 1.
bool uff_UffRecorder_saveDataSourceInfos(zent_UffRecorder* recorder, uint8_t sensor, const zent_DataSourceInfoList* sources) {
  return call(false, [=](UffRecorder& r, const auto& l) { return r.saveDataSourceInfos(sensor, l); }, recorder, sources);
}

// The lambda asks only for InMemoryConfiguration, so the handle is passed without
// fullConfiguration, and a partial configuration from a mismatch record is accepted too. Reading
// it back with uff_UffDecoder_readSensorConfiguration still needs a full one.
bool uff_UffRecorder_writeSensorConfiguration(zent_UffRecorder* recorder, uint8_t sensor, zent_Lumo600Configuration* configuration) {
  return call(false, [=](UffRecorder& r, configuration::InMemoryConfiguration& c) { return r.writeSensorConfiguration(sensor, c); }, recorder, configuration);
}

// The record selects the overload and is required: with a null one nothing is written and the
// result is false.
bool uff_UffRecorder_writeSensorConfiguration_Mismatch(zent_UffRecorder* recorder, uint8_t sensor, zent_Lumo600Configuration* configuration, zent_ConfigurationMismatches* mismatches) {
  return call(false, [=](UffRecorder& r, configuration::InMemoryConfiguration& c, Mismatches& m) { return r.writeSensorConfiguration(sensor, c, m); }, recorder, configuration, mismatches);
}

zent_UffDecoder* uff_UffDecoder_new(void) {
  return capi::guarded<zent_UffDecoder*>(nullptr, [] { return handleOf(new UffDecoder()); });
}

void uff_UffDecoder_delete(zent_UffDecoder* decoder) { capi::destroy(decoder); }

// An open decoder refuses a second file, so call uff_UffDecoder_close before reusing it for
// another path.
bool uff_UffDecoder_open(zent_UffDecoder* decoder, const zent_string* path) {
  return call(false, [](UffDecoder& d, const std::string& p) { return d.open(p); }, decoder, path);
}

void uff_UffDecoder_close(zent_UffDecoder* decoder) { run([](UffDecoder& d) { d.close(); }, decoder); }
// The getters without arguments share valueResult, which gives false or 0 for a null decoder, just
// as for a closed one.
bool uff_UffDecoder_isOpen(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::isOpen>(d); }
uint8_t uff_UffDecoder_getSensorCount(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::getSensorCount>(d); }
uint32_t uff_UffDecoder_getPictureCount(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::getPictureCount>(d); }
uint32_t uff_UffDecoder_getPictureIndex(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::getPictureIndex>(d); }

// position counts from 0, so with 500 pictures the last valid one is 499.
bool uff_UffDecoder_setPictureIndex(zent_UffDecoder* decoder, uint32_t position, bool force) {
  return call(false, [=](UffDecoder& d) { return d.setPictureIndex(position, force); }, decoder);
}

// sensorIndex counts from 0 here, while the configuration and time-base readers count from 1: the
// first sensor is 0 in this call and 1 in those.
bool uff_UffDecoder_readPictureAndData(zent_UffDecoder* decoder, uint8_t sensorIndex, uint32_t position, uint32_t* pictureNumber, uint64_t* time, uint16_t* picture,
                                       uint16_t* integrationTime, int16_t* temperature, uint8_t* left, uint8_t* right) {
  // picture stays a pointer because it is an array of 1000 values; the other outputs are single
  // variables and become references. The handles must follow the lambda's parameter order; left
  // and right have the same type, so the compiler would not notice a swap.
  return call(false, [=](UffDecoder& d, uint32_t* n, uint64_t* t, uint16_t* p, uint16_t* it, int16_t* tp, uint8_t* l, uint8_t* r) { return d.readPictureAndData(sensorIndex, position, *n, *t, p, *it, *tp, *l, *r); },
              decoder, pictureNumber, time, picture, integrationTime, temperature, left, right);
}

uint32_t uff_UffDecoder_getDoorStateCount(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::getDoorStateCount>(d); }

// The record is filled in place. Loop index from 0 to below uff_UffDecoder_getDoorStateCount; past
// that the result is false.
bool uff_UffDecoder_getDoorState(zent_UffDecoder* decoder, uint32_t index, zent_DoorState* record) {
  return call(false, [=](UffDecoder& d, DoorState& r) { return d.getDoorState(index, r); }, decoder, record);
}

uint32_t uff_UffDecoder_getSingleApcEventCount(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::getSingleApcEventCount>(d); }

bool uff_UffDecoder_getSingleApcEvent(zent_UffDecoder* decoder, uint32_t index, zent_CountResult* record) {
  return call(false, [=](UffDecoder& d, CountResult& r) { return d.getSingleApcEvent(index, r); }, decoder, record);
}

uint32_t uff_UffDecoder_getTotalApcResultCount(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::getTotalApcResultCount>(d); }

// The indices and the record come back together, so pass all three even when only the counts are
// of interest; a null record gives false.
bool uff_UffDecoder_getTotalApcResult(zent_UffDecoder* decoder, uint32_t index, int32_t* intervalIndex, int32_t* countIndex, zent_CountResult* record) {
  return call(false, [=](UffDecoder& d, int32_t* i, int32_t* c, CountResult& r) { return d.getTotalApcResult(index, *i, *c, r); }, decoder, intervalIndex, countIndex, record);
}

uint32_t uff_UffDecoder_getTotalManualResultCount(const zent_UffDecoder* d) { return capi::valueResult<&UffDecoder::getTotalManualResultCount>(d); }

// The text is assigned to an existing string, so one handle can be reused for all records. A null
// comment handle makes the whole read give false.
bool uff_UffDecoder_getTotalManualResult(zent_UffDecoder* decoder, uint32_t index, int32_t* intervalIndex, int32_t* countIndex, zent_CountResult* record, zent_string* comment) {
  return call(false, [=](UffDecoder& d, int32_t* i, int32_t* c, CountResult& r, std::string& text) { return d.getTotalManualResult(index, *i, *c, r, text); }, decoder, intervalIndex, countIndex, record, comment);
}

bool uff_UffDecoder_hasSensorConfiguration(zent_UffDecoder* decoder, uint8_t sensor) {
  return call(false, [=](UffDecoder& d) { return d.hasSensorConfiguration(sensor); }, decoder);
}

// Unlike the recorder's write, this needs the full configuration class. A partial configuration
// gives false even if the file has data for the sensor, so uff_UffDecoder_hasSensorConfiguration
// may be true and this false.
bool uff_UffDecoder_readSensorConfiguration(zent_UffDecoder* decoder, uint8_t sensor, zent_Lumo600Configuration* configuration) {
  return call(false, [=](UffDecoder& d, configuration::Lumo600Configuration& c) { return d.readSensorConfiguration(sensor, c); }, decoder, capi::fullConfiguration(configuration));
}

bool uff_UffDecoder_readSensorConfiguration_Mismatch(zent_UffDecoder* decoder, uint8_t sensor, zent_Lumo600Configuration* configuration, zent_ConfigurationMismatches* mismatches) {
  return call(false, [=](UffDecoder& d, configuration::Lumo600Configuration& c, Mismatches& m) { return d.readSensorConfiguration(sensor, c, m); }, decoder, capi::fullConfiguration(configuration), mismatches);
}

// sensor counts from 1: the bases for sensorIndex 0 of uff_UffDecoder_readPictureAndData are those
// of sensor 1 here.
bool uff_UffDecoder_getPictureAndTimeBases(zent_UffDecoder* decoder, uint8_t sensor, uint32_t* basePictureNumber, uint64_t* baseTimestamp) {
  return call(false, [=](UffDecoder& d, uint32_t* n, uint64_t* t) { return d.getPictureAndTimeBases(sensor, *n, *t); }, decoder, basePictureNumber, baseTimestamp);
}
