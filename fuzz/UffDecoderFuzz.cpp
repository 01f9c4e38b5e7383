// Opens arbitrary bytes as a movie with the UFF decoder, with sinks attached, and replays it:
// every position, forced and not, then the configuration of every sensor (and one more) into
// a sensor configuration, every debug datum, and the filtered reads just outside their counts.
// Nothing may read or write outside a buffer, and every copied datum must own its bytes.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "fuzz/SignalFileSupport.h"
#include "vantel/configuration/Lumo600Configuration.h"
#include "vantel/lumo600/Aggregator.h"
#include "vantel/signalfiles/UffDecoder.h"

namespace {

using namespace zent::lumo600;
using zent::uff::UffDecoder;

// Positions and indexed reads per kind: enough to reach every path.
constexpr uint32_t most = 64;

class Counts : public CountResultSink, public DoorStateSink, public RegisterValuesSink {
public:
  void processNewCountResult(CountResult* r, uint32_t, uint32_t) override { sum += r->getBoarding(); }
  void processNewDoorState(DoorState* d, uint32_t, uint32_t) override { sum += d->getLeft(); }
  void processNewRegisterValues(RegisterValues* r, uint32_t, uint32_t) override { sum += r->getRegisterValue(1); }
  uint64_t sum = 0;
};

void readConfiguration(UffDecoder& d) {
  for (int sensor = 0; sensor <= d.getSensorCount() + 1 && sensor < 8; ++sensor) {
    const auto s = static_cast<uint8_t>(sensor);
    zent::configuration::Lumo600Configuration configuration;
    Lumo600Base::ConfigurationMismatches mismatches;
    (void)d.readSensorConfiguration(s, configuration, mismatches);
    (void)d.readSensorConfiguration(s, configuration, mismatches);
    uint16_t group = 0, parameter = 0, size = 0, count = 0;
    int32_t type = 0, update = 0, minimum = 0, maximum = 0, defaultValue = 0;
    unsigned char value[256];
    char name[128], small[2];
    for (uint32_t k = 0; k <= d.getConfigurationParameterCount(s) && k < most; ++k) {
      (void)d.getConfigurationParameter(s, k, group, parameter, size, value);
    }
    for (uint32_t k = 0; k <= d.getConfigurationParameterDefinitionCount(s) && k < most; ++k) {
      (void)d.getConfigurationParameterDefinition(s, k, group, parameter, small, sizeof small, type, count, update,
                                                  minimum, maximum, defaultValue, size, value);
    }
    for (uint32_t k = 0; k <= d.getConfigurationParameterGroupDefinitionCount(s) && k < most; ++k) {
      (void)d.getConfigurationParameterGroupDefinition(s, k, group, name, sizeof name);
    }
    std::list<InstallationModeController::DataSourceInfo> sources;
    (void)d.readDataSourceInfos(s, sources);
    uint32_t base = 0;
    uint64_t time = 0;
    (void)d.getPictureAndTimeBases(s, base, time);
  }
  d.clearConfigurationCache();
}

void readRecords(UffDecoder& d) {
  for (uint32_t i = 0; i <= d.getDebugDataCount() && i < most; ++i) {
    std::unique_ptr<DebugData> data(d.readDebugData(static_cast<int32_t>(i)));
    if (data && data->getDataSize() > 0) (void)static_cast<volatile uint8_t*>(data->getData())[data->getDataSize() - 1];
  }
  CountResult result;
  DoorState door;
  int32_t interval = 0, index = 0;
  std::string comment;
  for (uint32_t i = 0; i <= d.getSingleApcEventCount() && i < most; ++i) (void)d.getSingleApcEvent(i, result);
  for (uint32_t i = 0; i <= d.getDoorStateCount() && i < most; ++i) (void)d.getDoorState(i, door);
  for (uint32_t i = 0; i <= d.getTotalApcResultCount() && i < most; ++i) {
    (void)d.getTotalApcResult(i, interval, index, result);
  }
  for (uint32_t i = 0; i <= d.getTotalManualResultCount() && i < most; ++i) {
    (void)d.getTotalManualResult(i, interval, index, result, comment);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The size chooses how texts are read.
  if (size % 2) {
    UffDecoder::enableUtf8();
  } else {
    UffDecoder::disableUtf8();
  }
  zent::fuzzing::MemoryFile file(data, size);
  UffDecoder d;
  zent::metrology::Aggregator pictures;
  Counts counts;
  d.PictureSource::attachSink(&pictures);
  d.CountResultSource::attachSink(&counts);
  d.DoorStateSource::attachSink(&counts);
  d.RegisterValuesSource::attachSink(&counts);
  if (!d.open(file.path)) return 0;
  for (uint32_t p = 0; p <= d.getPictureCount() && p < most; ++p) {
    (void)d.setPictureIndex(p, p % 3 == 0);
    (void)d.setPictureIndex(p, true);
  }
  (void)d.setPictureIndex(0, false);
  (void)d.repushData(2);
  readConfiguration(d);
  readRecords(d);
  d.close();
  return 0;
}
