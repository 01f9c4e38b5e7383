/*
 * Simulates the sensor side of a firmware update: install request, download, state polling,
 * finalize and restart, together with the configuration reads and working mode that change along
 * the way. addUpdateHandlers enters the handlers into a sensor's table, each wrapped by atPlace so
 * that it stays silent while the device is elsewhere or restarting. All handlers share one
 * UpdateState under its mutex. An accepted install starts runDownload on a thread, which leaves
 * image, version and status in the state; the restart then makes the downloaded version the
 * running one, and a finalize answered with 5 ends the update.
 */
#include "tools/sensorsim/UpdateHandlers.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>

#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"
#include "vantel/utp/UtpConfigMessages.h"
#include "vantel/utp/UtpErrorMessages.h"
#include "vantel/utp/UtpUpdateMessages.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::sensorsim {

using namespace utp;
using Status = TypedEnum<__update_status_enumeration, unsigned char>;
using Accept = TypedEnum<__update_accept_enumeration, unsigned char>;

namespace {

// The state, install and finalize requests come under version 0x20, while the restart request 'r'
// and its reply 'R' come under 0x10.
constexpr uint8_t updateType = 'W';
constexpr uint8_t resetVersion = 0x10;
constexpr uint8_t updateVersion = 0x20;
// Group 1280 is answered from the IP settings in the state; a parameter of it that is not listed
// here falls through to the handler that was there before.
constexpr uint16_t communicationGroup = 1280;
constexpr uint16_t ipConfigurationParameter = 515;
constexpr uint16_t ipAddressParameter = 256;
constexpr uint16_t netmaskParameter = 257;
constexpr uint16_t gatewayParameter = 258;
constexpr uint16_t firmwareGroup = 0x0300;
constexpr uint16_t firmwareVersionParameter = 0x0501;

// The area is 2 MiB, so it ends at 0x203FFFFF. Both values are absolute or in bytes; runDownload
// subtracts FlashState::base to get an index into the simulated memory.
constexpr uint32_t applicationAreaBase = 0x20200000;
constexpr size_t applicationAreaSize = 0x200000;

// The statuses this code sets by itself. The one after a good download is not among them, because
// it comes from statusAfterDownload and a test may choose it.
constexpr uint8_t statusDownloading = 2;
constexpr uint8_t statusSuccessful = 5;
constexpr uint8_t statusDownloadFailed = 12;
constexpr uint8_t statusCorrupted = 22;

// While the status is one of these, a finalize request gets it back unchanged and the update stays
// open; a restart that completes turns it into 5.
bool asksForRestart(uint8_t status) { return status == 14 || status == 23 || status == 24; }

// A handler's result with a single message. An empty vector instead means that the request gets no
// reply.
std::vector<Reply> one(int level, std::unique_ptr<Utp20Message> message) {
  std::vector<Reply> replies;
  replies.push_back(Reply{level, 0, std::move(message)});
  return replies;
}

// The scripted error reply for the request's command, if one is due; under the state's mutex.
std::optional<UpdateError> dueError(UpdateState& state, uint8_t command) {
  // Counts down as it goes, so each call stands for one request. With skip 2 and times 1, two
  // requests are answered normally, the third gets the error, and later ones are normal again.
  auto found = state.errors.find(command);
  if (found == state.errors.end()) return std::nullopt;
  UpdateError& error = found->second;
  if (error.skip > 0) {
    --error.skip;
    return std::nullopt;
  }
  // A negative times is never counted down, which is what makes -1 last for ever.
  if (error.times == 0) return std::nullopt;
  if (error.times > 0) --error.times;
  return error;
}

// The reply repeats the command letter of the request, so the requester can tell which of its
// update commands failed.
std::vector<Reply> errorReply(const SimulatedSensor& sensor, const Utp20Message& request, int level,
                              const UpdateError& error) {
  return one(level, std::make_unique<UtpUpdateErrorMessage>(
                        request.getSender(), sensor.getUtpAddress(), request.getCommand(), error.code,
                        static_cast<uint16_t>(error.details.size()),
                        reinterpret_cast<const uint8_t*>(error.details.data())));
}

// A fixed-size text field for the protocol: shorter ids are padded with zeros, longer ones are cut
// at updateTextLength. An id that fills the field has no terminating zero.
struct IdField {
  char bytes[updateTextLength] = {};
  explicit IdField(const std::string& id) { std::memcpy(bytes, id.data(), std::min(id.size(), sizeof bytes)); }
};

// The counterpart of IdField: strnlen stops at the field's end, so an id that fills it without a
// terminating zero is read whole and not beyond.
std::string idOf(const char (&field)[updateTextLength]) {
  return std::string(field, strnlen(field, updateTextLength));
}

// Runs on a thread of its own, so that the install request is answered at once.
void runDownload(UpdateState* state, std::string uri, RangeForm form, size_t rangeSize, bool breaksOff) {
  // Fetching and unpacking happen before the mutex is taken, so state requests can still be
  // answered with status 2 during a long download.
  FetchResult fetched = fetchHttp(uri, form, rangeSize);
  // The fetch has really run by now, so its requests and bytes are still counted below; just the
  // outcome is turned into a failure.
  if (breaksOff) {
    fetched.ok = false;
    fetched.error = "the download broke off";
  }
  std::optional<ApplicationImage> image;
  if (fetched.ok) image = applicationImageOf(fetched.body);
  std::lock_guard<std::mutex> guard(state->mutex);
  state->downloadRequests += fetched.requests;
  state->downloadedBytes = fetched.body.size();
  if (!fetched.ok) {
    state->downloadError = fetched.error;
    state->status = statusDownloadFailed;
  } else if (!image) {
    state->downloadError = "not a container with an application image";
    state->status = statusCorrupted;
  } else if (state->flashMemory && image->data.size() > applicationAreaSize) {
    state->downloadError = "the application image does not fit its flash area";
    state->status = statusCorrupted;
  } else {
    if (state->flashMemory) {
      // Taken while the state's mutex is held. Code that needs both mutexes must keep this order,
      // state first and flash second, or the two threads can block each other.
      std::lock_guard<std::mutex> flashGuard(state->flashMemory->mutex);
      auto area = state->flashMemory->memory.begin() + (applicationAreaBase - FlashState::base);
      // The whole area is erased first, so that a shorter image leaves nothing of a longer earlier
      // one behind it.
      std::fill(area, area + applicationAreaSize, FlashState::erased);
      std::copy(image->data.begin(), image->data.end(), area);
    }
    // This move empties image->data, so it has to come after the copy into the flash memory.
    state->flash = std::move(image->data);
    state->pendingVersion = image->version;
    // Set under the same lock as the image and version, so a requester that sees this status and
    // restarts the device finds the pending version in place.
    state->status = state->statusAfterDownload;
  }
}

// The handler, answering only while the device is at this place.
SimulatedSensor::Handler atPlace(std::shared_ptr<UpdateState> state, int place, SimulatedSensor::Handler handler) {
  // The lambda holds the shared pointer and so keeps the state alive for as long as the sensor's
  // table holds the handler.
  return [state, place, handler](SimulatedSensor& sensor, const Utp20Message& request, int level) {
    {
      // The lock ends before the handler is called, because the handlers lock the same mutex
      // themselves and it is not recursive.
      std::lock_guard<std::mutex> guard(state->mutex);
      if (!state->answersAt(place)) return std::vector<Reply>{};
    }
    return handler ? handler(sensor, request, level) : std::vector<Reply>{};
  };
}

// A scripted error is looked at before the poll script, so it uses up no entry of it. The script
// changes the answer but not state.status: with status 23 and a script of 2, 2 the polls give 2,
// 2, 23, 23.
std::vector<Reply> retrieveState(UpdateState& state, SimulatedSensor& sensor, const Utp20Message& request,
                                 int level) {
  std::lock_guard<std::mutex> guard(state.mutex);
  if (auto error = dueError(state, 's')) return errorReply(sensor, request, level, *error);
  uint8_t status = state.status;
  if (!state.pollScript.empty()) {
    status = state.pollScript.front();
    state.pollScript.pop_front();
  }
  const IdField id(state.updateId);
  // Gives the message a valid pointer to go with the details length of 0.
  const uint8_t noDetails = 0;
  return one(level, std::make_unique<UtpUpdateRetrieveUpdateStateResponseMessage>(
                        request.getSender(), sensor.getUtpAddress(), id.bytes, 0u, Status(status), 0, &noDetails));
}

std::vector<Reply> installUpdate(UpdateState& state, SimulatedSensor& sensor, const Utp20Message& request,
                                 int level) {
  // Waits for an earlier download before taking the mutex, since runDownload needs that mutex to
  // finish and would otherwise never end. It is also needed before the assignment to downloader
  // below: assigning to a thread that is still joinable terminates the program.
  state.joinDownload();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (auto error = dueError(state, 'i')) return errorReply(sensor, request, level, *error);
  const UtpUpdateInstallUpdateRequestMessage install(&request);
  char id[updateTextLength] = {};
  uint16_t length = 0;
  std::vector<uint8_t> uri(Utp20Message::capacity);
  uint16_t copied = 0;
  // A request whose URL does not come out at its stated length is dropped without a reply and
  // changes nothing in the state.
  if (!install.getUpdateID(id) || !install.getUrlLength(length) ||
      !install.getUpdateURL(uri.data(), static_cast<uint16_t>(uri.size()), &copied) || copied != length) {
    return {};
  }
  // With another accept status the answer is sent but id, status and URI list stay as they were.
  if (state.acceptStatus == 1) {
    state.updateId = idOf(id);
    state.installedUris.emplace_back(uri.begin(), uri.begin() + copied);
    if (state.download) {
      // Set before the thread starts and under the lock, so the download's final status cannot be
      // overwritten by this one.
      state.status = statusDownloading;
      state.downloadError.clear();
      // The thread gets copies of the URI and the settings, so changes made by a test during the
      // download do not reach it. The pointer to the state stays valid because the destructor
      // joins the thread.
      state.downloader =
          std::thread(runDownload, &state, state.installedUris.back(), state.rangeForm, state.rangeSize,
                      state.downloadFails);
    }
  }
  return one(level, std::make_unique<UtpUpdateInstallUpdateResponseMessage>(request.getSender(), sensor.getUtpAddress(),
                                                                           Accept(state.acceptStatus)));
}

std::vector<Reply> finalizeUpdate(UpdateState& state, SimulatedSensor& sensor, const Utp20Message& request,
                                  int level) {
  std::lock_guard<std::mutex> guard(state.mutex);
  if (auto error = dueError(state, 'f')) return errorReply(sensor, request, level, *error);
  char id[updateTextLength] = {};
  if (!UtpUpdateFinalizeUpdateRequestMessage(&request).getUpdateID(id)) return {};
  // The id is recorded as received and not compared with updateId.
  state.finalizedIds.push_back(idOf(id));
  // At status 23 the answer is 23 and nothing is cleared, so the restart can still complete the
  // update. After that restart the status is 5, the next finalize answers 5, and the state goes
  // back to 0 with no id.
  uint8_t status = asksForRestart(state.status) ? state.status : statusSuccessful;
  // A scripted status replaces the computed one, and a scripted 5 ends the update even when it was
  // still waiting for a restart.
  if (!state.finalizeScript.empty()) {
    status = state.finalizeScript.front();
    state.finalizeScript.pop_front();
  }
  // A finalized update is over.
  if (status == statusSuccessful) {
    state.status = 0;
    state.updateId.clear();
  }
  return one(level, std::make_unique<UtpUpdateFinalizeUpdateResponseMessage>(request.getSender(), sensor.getUtpAddress(),
                                                                            Status(status)));
}

std::vector<Reply> resetDsp(UpdateState& state, SimulatedSensor& sensor, const Utp20Message& request, int level) {
  std::lock_guard<std::mutex> guard(state.mutex);
  if (auto error = dueError(state, 'r')) return errorReply(sensor, request, level, *error);
  // An unanswered restart request does not restart the device: the counter, place and status keep
  // their values.
  if (!state.resetAnswered) return {};
  ++state.restarts;
  // The reply below still goes out, because atPlace checked the silence before calling this
  // handler. With restartSilentMs 500, requests of the next half second get no answer.
  state.silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(state.restartSilentMs);
  state.place = state.restartPlace;
  // When restartCompletes is false, the status stays as it is and so does the running version, and
  // the next finalize asks for a restart again.
  if (asksForRestart(state.status) && state.restartCompletes) {
    state.status = statusSuccessful;
    if (!state.pendingVersion.empty()) state.runningVersion = state.pendingVersion;
  }
  return one(level, sensor.makeReply(request, updateType, resetVersion, 'R', nullptr, 0));
}

// The IP settings and the firmware version; other parameters go to the sensor's own read.
std::vector<Reply> readParameter(UpdateState& state, const SimulatedSensor::Handler& otherwise, SimulatedSensor& sensor,
                                 const Utp20Message& request, int level) {
  const UtpGetConfigFromRamRequestMessage read(&request);
  uint16_t group = 0, parameter = 0;
  if (!read.getGroupId(group) || !read.getParamId(parameter)) return {};
  std::vector<uint8_t> value;
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    if (group == communicationGroup) {
      if (!state.ipInfoAnswered) {
        // The reply carries one zero byte under the next parameter number: a read of 256 is
        // answered as 257.
        const uint8_t other = 0;
        return one(level, std::make_unique<UtpGetConfigFromRamResponseMessage>(
                              request.getSender(), sensor.getUtpAddress(), group, uint16_t(parameter + 1), 1, &other));
      }
      switch (parameter) {
        case ipConfigurationParameter: value = {state.ipConfiguration}; break;
        case ipAddressParameter: value.assign(state.ipAddress, state.ipAddress + 4); break;
        case netmaskParameter: value.assign(state.netmask, state.netmask + 4); break;
        case gatewayParameter: value.assign(state.gateway, state.gateway + 4); break;
        default: break;
      }
    } else if (group == firmwareGroup && parameter == firmwareVersionParameter) {
      value.assign(state.runningVersion.begin(), state.runningVersion.end());
      // The terminating zero also keeps value from being empty, so an empty version is still
      // answered here and not by the earlier handler.
      value.push_back(0);
    }
  }
  // Outside the lock, so the earlier handler runs without the update's mutex held.
  if (value.empty()) return otherwise ? otherwise(sensor, request, level) : std::vector<Reply>{};
  return one(level, std::make_unique<UtpGetConfigFromRamResponseMessage>(request.getSender(), sensor.getUtpAddress(),
                                                                        group, parameter,
                                                                        static_cast<uint16_t>(value.size()), value.data()));
}

std::vector<Reply> setWorkingMode(UpdateState& state, SimulatedSensor& sensor, const Utp20Message& request,
                                  int level) {
  TypedEnum<__working_mode, unsigned char> mode;
  if (!UtpSetWorkingModeRequestMessage(&request).getType(mode)) return {};
  std::lock_guard<std::mutex> guard(state.mutex);
  uint8_t answered = mode.getValue();
  if (state.workingModeRefused) {
    // A refusal answers with a mode other than the requested one, 'C' for 'N' and 'N' for the
    // rest, and leaves the stored mode alone.
    answered = answered == 'N' ? 'C' : 'N';
  } else {
    state.workingMode = answered;
  }
  return one(level, std::make_unique<UtpSetWorkingModeResponseMessage>(request.getSender(), sensor.getUtpAddress(),
                                                                      TypedEnum<__working_mode, unsigned char>(answered)));
}

} // namespace

// The download thread works through a plain pointer to this state, so it must have ended before
// the members go.
UpdateState::~UpdateState() { joinDownload(); }

void UpdateState::joinDownload() {
  if (downloader.joinable()) downloader.join();
}

void addUpdateHandlers(SimulatedSensor& sensor, std::shared_ptr<UpdateState> state, int place) {
  using std::placeholders::_1;
  using std::placeholders::_2;
  using std::placeholders::_3;
  // The bound handlers hold just a reference; the shared pointer in each atPlace wrapper owns the
  // state for them.
  UpdateState& s = *state;
  sensor.setHandler(updateType, updateVersion, 's', atPlace(state, place, std::bind(retrieveState, std::ref(s), _1, _2, _3)));
  sensor.setHandler(updateType, updateVersion, 'i', atPlace(state, place, std::bind(installUpdate, std::ref(s), _1, _2, _3)));
  sensor.setHandler(updateType, updateVersion, 'f', atPlace(state, place, std::bind(finalizeUpdate, std::ref(s), _1, _2, _3)));
  sensor.setHandler(updateType, resetVersion, 'r', atPlace(state, place, std::bind(resetDsp, std::ref(s), _1, _2, _3)));
  sensor.setHandler('U', 0x20, 's', atPlace(state, place, std::bind(setWorkingMode, std::ref(s), _1, _2, _3)));
  // Fetched before the next call replaces it, so that reads not answered from the state still
  // reach it. Handlers to be wrapped must therefore be in the table before this function runs.
  const SimulatedSensor::Handler serialRead = sensor.getHandler('K', 0x10, 'g');
  sensor.setHandler('K', 0x10, 'g',
                    atPlace(state, place, std::bind(readParameter, std::ref(s), serialRead, _1, _2, _3)));
  sensor.setHandler('p', 0x10, 'p', atPlace(state, place, sensor.getHandler('p', 0x10, 'p')));
  sensor.setHandler('c', 0x10, 'b', atPlace(state, place, sensor.getHandler('c', 0x10, 'b')));
}

// The decoder opens a path and not a buffer, so the bytes take a detour through a temporary file,
// which is removed again on the way out.
std::optional<ApplicationImage> applicationImageOf(const std::string& containerBytes) {
  char path[] = "/tmp/sensorsim-update-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  std::optional<ApplicationImage> image;
  {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file when the decoder opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << containerBytes;
    legacy::Lumo600FirmwareContainerDecoder decoder;
    if (decoder.open(path)) {
      // The first file whose name fits wins; an image without data still counts as found.
      for (int i = 0; i < decoder.getLumo600FirmwareCount() && !image; ++i) {
        legacy::_EMBEDDED_FILE file{};
        if (!decoder.getLumo600FirmwareFile(i, &file)) continue;
        const std::string name = file.fileName != nullptr ? file.fileName : "";
        if (name.find("Application") != std::string::npos && name.find(".ldr") != std::string::npos) {
          image.emplace();
          const auto* bytes = static_cast<const uint8_t*>(file.data);
          if (bytes != nullptr && file.size > 0) image->data.assign(bytes, bytes + file.size);
          // For "Application_E_12.ldr" the marker is at 0, the dot at 16 and the last underscore
          // before it at 13, which gives "12". The first dot ends the version, so
          // "Application_3.1.ldr" gives "3". Without the marker the version stays empty.
          const size_t marker = name.find("Application_");
          const size_t dot = marker == std::string::npos ? std::string::npos : name.find('.', marker);
          const size_t underscore = dot == std::string::npos ? std::string::npos : name.rfind('_', dot);
          if (underscore != std::string::npos) image->version = name.substr(underscore + 1, dot - underscore - 1);
        }
        // The texts and the data handed out by the decoder are freed here for files that did not
        // fit too; name and image hold copies by now.
        for (char* text : {file.fileName, file.secondText, file.thirdText}) delete[] text;
        delete[] static_cast<unsigned char*>(file.data);
      }
      decoder.close();
    }
  }
  ::unlink(path);
  return image;
}

} // namespace zent::sensorsim
