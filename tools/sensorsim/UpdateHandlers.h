#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/sensorsim/FlashHandlers.h"
#include "tools/sensorsim/HttpFetch.h"
#include "tools/sensorsim/SimulatedSensor.h"

namespace zent::sensorsim {

// An update error reply ('W' 0x10 '!') for one update command: after skip normal answers,
// times error replies (-1: for ever).
struct UpdateError {
  uint16_t code = 0;
  std::string details;
  int skip = 0;
  int times = -1;
};

// What a simulated sensor does during a downloading update. One state may serve several
// simulated sensors that stand for one device at different places (addresses): only the
// sensor at the current place answers, and a restart may move the device to another place.
// Tests set it up and read it back under the mutex.
struct UpdateState {
  std::mutex mutex;

  // The update the sensor knows of: an update left unfinalized by an earlier run is one with a
  // status other than 0.
  std::string updateId;
  uint8_t status = 0;

  // Statuses that the next state requests ('s') answer, one each, before the current status
  // is answered again; the same for the finalize requests ('f'), whose answer otherwise is
  // the current status when it waits for a restart and 5 (then the update is done) else.
  std::deque<uint8_t> pollScript;
  std::deque<uint8_t> finalizeScript;
  // Accept status of an install request; 1 starts the download.
  uint8_t acceptStatus = 1;
  // Error replies instead of the normal ones, by the request's command letter ('s', 'i', 'f', 'r').
  std::map<uint8_t, UpdateError> errors;

  // Download of an accepted update: the status runs 2 while it lasts, then 23 (waiting for a
  // restart) after a download and check that worked, 12 when the download failed and 22 when
  // the file is not a container with an application image.
  bool download = true;
  // A scripted fault: every download breaks off before it is complete.
  bool downloadFails = false;
  RangeForm rangeForm = RangeForm::Whole;
  size_t rangeSize = 64 * 1024;
  uint8_t statusAfterDownload = 23;

  // Restart ('W' 0x10 'r'): answered unless resetAnswered is false; then the device is silent
  // for restartSilentMs and comes back at restartPlace. A status that waited for the restart
  // becomes 5 and the downloaded version becomes the running one, unless restartCompletes is
  // false: then the sensor asks for the next restart.
  bool resetAnswered = true;
  bool restartCompletes = true;
  int restartSilentMs = 0;
  int place = 0;
  int restartPlace = 0;
  std::chrono::steady_clock::time_point silentUntil{};
  int restarts = 0;

  // The IP settings that configuration group 1280 gives; when ipInfoAnswered is false, the
  // reply names another parameter.
  bool ipInfoAnswered = true;
  uint8_t ipConfiguration = 0;
  uint8_t ipAddress[4] = {192, 168, 0, 5};
  uint8_t netmask[4] = {255, 255, 255, 0};
  uint8_t gateway[4] = {192, 168, 0, 1};

  // Working mode ('U' 0x20 's'): echoed unless workingModeRefused, then answered with 'N'.
  bool workingModeRefused = false;
  uint8_t workingMode = 'N';

  // What the sensor received and installed.
  std::vector<std::string> installedUris;
  std::vector<std::string> finalizedIds;
  std::string downloadError;
  int downloadRequests = 0;
  size_t downloadedBytes = 0;
  std::vector<uint8_t> flash;      // the application image written by the last update
  // When set, the image is also written into this flash memory's application area (2 MiB
  // from 0x20200000), which an image must fit.
  std::shared_ptr<FlashState> flashMemory;
  std::string pendingVersion;      // its version, running after the restart
  std::string runningVersion = "1";

  ~UpdateState();

  // Whether the sensor at place answers now.
  bool answersAt(int at) const { return at == place && std::chrono::steady_clock::now() >= silentUntil; }
  // Waits for a download in progress to end.
  void joinDownload();

  std::thread downloader;
};

// Enters the update handlers into the sensor's table: 'W' 0x20 's', 'i' and 'f', 'W' 0x10 'r',
// the IP and firmware-version reads of the configuration, the working mode; and makes the
// ping, the discovery answer and the serial-number read answer only while the device is at
// this sensor's place. The version is read as parameter 0x0501 of group 0x0300.
void addUpdateHandlers(SimulatedSensor& sensor, std::shared_ptr<UpdateState> state, int place = 0);

// The application image of a firmware container's bytes and its version, or none when they
// are not a container with one. The version is the text between the last "_" and the "."
// after "Application_" in the image's name.
struct ApplicationImage {
  std::vector<uint8_t> data;
  std::string version;
};
std::optional<ApplicationImage> applicationImageOf(const std::string& containerBytes);

} // namespace zent::sensorsim
