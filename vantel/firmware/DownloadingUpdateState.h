#pragma once

#include <cstdint>

namespace zent::lumo600 {

// The download state that a sensor updater reports with its progress.
enum DOWNLOADING_UPDATE_STATE : uint32_t {
  DL_UPDATE_STATE_UNDEFINED = 0,
  DL_UPDATE_STATE_INITIAL = 1,
  DL_UPDATE_STATE_DOWNLOADING = 2,
  DL_UPDATE_STATE_ANALYZING = 3,
  DL_UPDATE_STATE_UPDATE_FIRMWARE = 4,
  DL_UPDATE_STATE_UPDATE_CONFIGURATION = 5,
  DL_UPDATE_STATE_DONE = 6,
  DL_UPDATE_STATE_FAILED = 7,
};

} // namespace zent::lumo600
