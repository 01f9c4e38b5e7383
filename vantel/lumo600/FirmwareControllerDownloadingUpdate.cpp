/*
 * Updates sensors by letting them fetch the firmware file from an HTTP server that lives only for
 * the duration of the call. Sensors are first switched to update mode, then each one at address 1
 * runs its own SensorUpdater, one after another. The remaining sensors get no updater and inherit
 * the result of their master. Progress travels from the updater through a free function to the
 * callbacks held in static members, which callbackMutex guards.
 */
#include "vantel/lumo600/FirmwareController.h"

#include <map>
#include <memory>
#include <set>
#include <string>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/Sensor.h"
#include "vantel/firmware/FirmwareSleep.h"
#include "vantel/firmware/fileserver/HttpServer.h"
#include "vantel/lumo600/DownloadingUpdateUri.h"
#include "vantel/lumo600/FirmwareParameterIds.h"
#include "vantel/lumo600/Lumo600.h"
#include "vantel/lumo600/SensorUpdater.h"
#include "vantel/runtime/Lock.h"

namespace zent::lumo600 {

namespace {

constexpr char serialDriverName[] = "UTP-over-Serial";
constexpr int serverStartWaitMs = 500;
constexpr unsigned int downloadSteps = 6;
// The total reported with every downloading progress report, as the single-precision 0.3.
constexpr double downloadTotalPercent = static_cast<double>(0.3f);

} // namespace

// Both callbacks run with callbackMutex held, so callback, user value and sensor are read as one
// matching set while performDownloadingUpdate may be replacing them.
void redirectingUpdateProgressCallback(DOWNLOADING_UPDATE_STATE state, float progress) {
  synchronization::Lock lock(callbackMutex);
  if (FirmwareController::m_containerCallback != nullptr) {
    FirmwareController::m_containerCallback(FirmwareController::m_instanceForContainerCallback,
                                            FirmwareController::m_sensorForContainerCallback, UNDEFINED_STATE,
                                            static_cast<unsigned int>(state), downloadSteps, progress,
                                            downloadTotalPercent);
  }
  if (FirmwareController::m_cbUpdateProgress != nullptr) FirmwareController::m_cbUpdateProgress(state, progress);
}

bool FirmwareController::performDownloadingUpdate(const std::string& path, Lumo600List& sensors,
                                                  UpdateResultMap& results, void* user,
                                                  ContainerUpdateCallback callback) {
  // Sensors that fail below are erased from this copy, so the caller's list keeps its contents.
  Lumo600List working = sensors;
  {
    synchronization::Lock lock(callbackMutex);
    m_containerCallback = callback;
    m_instanceForContainerCallback = user;
    m_sensorForContainerCallback = working.empty() ? nullptr : working.front();
  }
  // Destroyed on every way out, which stops it and ends its connections.
  auto server = std::make_unique<fileserver::HttpServer>(
      httpServerSettings, [](const std::string& line) {
        if (m_cbStatusServer != nullptr) m_cbStatusServer(line);
      });

  for (auto it = working.begin(); it != working.end();) {
    Lumo600* sensor = *it;
    const drivers::Driver* driver = sensor->getSensor()->getDriver();
    // The name test comes first, so a sensor on the serial driver is never asked to change mode. A
    // sensor that refuses the mode leaves the list, and its slaves then find no master below and
    // fail too.
    if ((driver == nullptr || driver->getName() != serialDriverName) &&
        sensor->setWorkingMode(firmwareparameters::updateWorkingMode) != SENSOR_OK) {
      results[sensor].result = CONTAINER_SET_WORKING_MODE_FAILED;
      it = working.erase(it);
    } else {
      ++it;
    }
  }

  server->serveFile(downloadingUpdateFileName(path), path);
  server->startListening();
  firmware::sleepMs(serverStartWaitMs);
  // The port the server listens on, which the system picked when the settings name port 0.
  fileserver::HttpServerSettings listening = httpServerSettings;
  // Read only after startListening, because a port picked by the system isn't known earlier. The
  // URI handed to the sensors must carry this number.
  listening.listenPort = static_cast<int32_t>(server->getPort());
  const std::string uri = downloadingUpdateFileUri(listening, path);

  bool passed = true;
  std::map<std::string, Lumo600*> byUrl;
  std::set<Lumo600*> slaves;
  std::map<Lumo600*, CONTAINER_UPDATE_RESULT> masterResults;
  for (Lumo600* sensor : working) {
    byUrl[sensor->getSensor()->getUrl()] = sensor;
    // Slaves are set aside until all masters have run, since a slave may stand before its master
    // in the list.
    if (sensor->getUtpAddress() != 1) {
      slaves.insert(sensor);
      continue;
    }
    {
      // The lock ends with this block, before runUpdate, because the progress callback takes the
      // same mutex during the update.
      synchronization::Lock lock(callbackMutex);
      m_sensorForContainerCallback = sensor;
    }
    SensorUpdater updater(*sensor->getSensor());
    if (m_cbStatusUpdater != nullptr) updater.m_cbStatusMessage = m_cbStatusUpdater;
    updater.m_cbProgress = redirectingUpdateProgressCallback;
    updater.setFileUri(uri);
    updater.runUpdate(1);
    // Each master is judged by its own updater; the returned flag is the conjunction.
    const bool finalized = updater.m_done && updater.m_state == UPDATER_STATE_FINALIZED;
    // A failed master clears the flag but doesn't end the loop, so later masters are still
    // updated.
    passed = passed && finalized;
    masterResults[sensor] = finalized ? CONTAINER_UPDATE_PASSED : CONTAINER_UPDATE_FAILED;
    results[sensor].result = masterResults[sensor];
  }
  for (Lumo600* slave : slaves) {
    auto master = byUrl.find(masterUrlOf(slave->getSensor()->getUrl()));
    // The lookup has two steps: URL to sensor, then sensor to result. byUrl also holds slaves, so
    // a URL that leads to another slave finds nothing in masterResults.
    auto masterResult = master == byUrl.end() ? masterResults.end() : masterResults.find(master->second);
    // A slave without its master in the list fails.
    results[slave].result = masterResult == masterResults.end() ? CONTAINER_UPDATE_FAILED : masterResult->second;
  }
  server.reset();
  return passed;
}

} // namespace zent::lumo600
