// Recording test rides into signal files.

#include "vantel/capi/LiveDataHandles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::Lumo600;
using uff::UffRecorder;
using Mismatches = lumo600::Lumo600Base::ConfigurationMismatches;

zent_UffRecorder* uff_UffRecorder_new(const zent_string* path, const zent_string* softwareName, const zent_string* softwareVersion,
                                      const zent_string* userName, const zent_string* place, zent_SensorInfoProvider* provider) {
  return call<zent_UffRecorder*>(nullptr, [](const std::string& p, const std::string& name, const std::string& version, const std::string& user, const std::string& at, lumo600::SensorInfoProvider& info) { return handleOf(new UffRecorder(p, name, version, user, at, &info)); }, path, softwareName, softwareVersion, userName, place, provider);
}

zent_UffRecorder* uff_UffRecorder_newExisting(zent_UffRecorder* parent, zent_SensorInfoProvider* provider) {
  return call<zent_UffRecorder*>(nullptr, [](UffRecorder& p, lumo600::SensorInfoProvider& info) { return handleOf(new UffRecorder(&p, &info)); }, parent, provider);
}

void uff_UffRecorder_delete(zent_UffRecorder* recorder) { capi::destroy(recorder); }

void uff_UffRecorder_attachAll(zent_UffRecorder* recorder, zent_Lumo600* sensor) {
  run([sensor](UffRecorder& r) { r.attachAll(capi::objectOf(sensor)); }, recorder);
}

void uff_UffRecorder_detachAll(zent_UffRecorder* recorder) { run([](UffRecorder& r) { r.detachAll(); }, recorder); }

void uff_UffRecorder_startRecording(zent_UffRecorder* recorder, uint32_t unused1, uint64_t unused2) {
  run([=](UffRecorder& r) { r.startRecording(unused1, unused2); }, recorder);
}

void uff_UffRecorder_stopRecording(zent_UffRecorder* recorder) { run([](UffRecorder& r) { r.stopRecording(); }, recorder); }

bool uff_UffRecorder_waitForEndOfRecording(zent_UffRecorder* recorder, int32_t milliseconds) {
  return call(false, [=](UffRecorder& r) { return r.waitForEndOfRecording(milliseconds); }, recorder);
}

void uff_UffRecorder_enableDummyMode(zent_UffRecorder* recorder) { run([](UffRecorder& r) { r.enableDummyMode(); }, recorder); }

bool uff_UffRecorder_writeInitialDoorState(zent_UffRecorder* recorder, uint16_t door, uint8_t left, uint8_t right) {
  return call(false, [=](UffRecorder& r) { return r.writeInitialDoorState(door, left, right); }, recorder);
}

bool uff_UffRecorder_writeMetadataField(zent_UffRecorder* recorder, int32_t fieldId, const zent_string* text) {
  return call(false, [=](UffRecorder& r, const std::string& t) { return r.writeMetadataField(fieldId, t); }, recorder, text);
}

bool uff_UffRecorder_writeTotalApcCountResult(zent_UffRecorder* recorder, int32_t intervalIndex, int32_t countIndex, uint16_t category, uint16_t boarding, uint16_t alighting) {
  return call(false, [=](UffRecorder& r) { return r.writeTotalApcCountResult(intervalIndex, countIndex, category, boarding, alighting); }, recorder);
}

bool uff_UffRecorder_writeTotalManualCountResult(zent_UffRecorder* recorder, int32_t intervalIndex, int32_t countIndex, uint16_t category, uint16_t boarding, uint16_t alighting, const zent_string* comment) {
  return call(false, [=](UffRecorder& r, const std::string& c) { return r.writeTotalManualCountResult(intervalIndex, countIndex, category, boarding, alighting, c); }, recorder, comment);
}

bool uff_UffRecorder_saveDataSourceInfos(zent_UffRecorder* recorder, uint8_t sensor, const zent_DataSourceInfoList* sources) {
  return call(false, [=](UffRecorder& r, const auto& l) { return r.saveDataSourceInfos(sensor, l); }, recorder, sources);
}

bool uff_UffRecorder_writeSensorConfiguration(zent_UffRecorder* recorder, uint8_t sensor, zent_Lumo600Configuration* configuration) {
  return call(false, [=](UffRecorder& r, configuration::Lumo600Configuration& c) { return r.writeSensorConfiguration(sensor, c); }, recorder, configuration);
}

bool uff_UffRecorder_writeSensorConfiguration_Mismatch(zent_UffRecorder* recorder, uint8_t sensor, zent_Lumo600Configuration* configuration, zent_ConfigurationMismatches* mismatches) {
  return call(false, [=](UffRecorder& r, configuration::Lumo600Configuration& c, Mismatches& m) { return r.writeSensorConfiguration(sensor, c, m); }, recorder, configuration, mismatches);
}
