// Random sequences over the record containers of the C interface (count, function-area,
// category and notification lists, status sets, selector and data-source lists) and the
// register getters: any index, any value, the walk's bounds and the records' byte layout.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/CapiFuzzInput.h"
#include "vantel/capi/LiveDataHandles.h"

namespace {

using zent::fuzzing::Input;

// Mostly indices near the sizes; the walk past the end only where the assertion is off.
int32_t near(Input& in, int32_t size) {
  // The byte is read as signed, so 0xFF gives -1 and the values run from -128 to 127.
  const int32_t value = static_cast<int8_t>(in.byte());
#ifdef NDEBUG
  (void)size;
  return value;
#else
  // A negative index passes through and the others wrap below the size: 7 in a list of three gives
  // 1. An empty list gets -1, which also avoids a modulo by zero.
  return size > 0 ? (value < 0 ? value : value % size) : -1;
#endif
}

} // namespace

// The containers live across operations, so a later index meets whatever earlier pushes left. Each
// turn of the loop reads at least its operation byte, so it ends with the input; an operation cut
// short gets zeros for its remaining arguments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  zent_CountList* counts = lumo600_CounterController_CountList_new();
  zent_FunctionAreaStatusList* areas = lumo600_CounterController_FunctionAreaStatusList_new();
  zent_SensorStatusSet* set = lumo600_CounterController_SensorStatusSet_new();
  zent_DataSourceSelectorList* selectors = lumo600_InstallationModeController_DataSourceSelectorList_new();
  // These three lists belong to this function and are only viewed through handleOf, so unlike the
  // containers above they have no matching delete call.
  std::list<zent::utp::_sensorStatusNotification> notifications;
  std::list<zent::utp::_category> categories;
  std::list<zent::lumo600::InstallationModeController::DataSourceInfo> sources;
  zent_string* name = string_new("");
  while (!in.empty()) {
    switch (in.byte() % 10) {
      case 0: {
        // Braces fix the reading order: one byte for the first field, then two words, five bytes
        // in all.
        const lumo600_CategoryCounts entry{in.byte(), in.word(), in.word()};
        lumo600_CounterController_CountList_push_back(counts, &entry);
        break;
      }
      case 1:
        (void)lumo600_CounterController_CountList_at(counts, near(in, lumo600_CounterController_CountList_size(counts)));
        break;
      case 2: {
        const lumo600_FunctionAreaStatus status{in.word(), in.byte()};
        lumo600_CounterController_FunctionAreaStatusList_push_back(areas, &status);
        (void)lumo600_CounterController_FunctionAreaStatusList_at(areas, near(in, lumo600_CounterController_FunctionAreaStatusList_size(areas)));
        break;
      }
      case 3:
        lumo600_CounterController_SensorStatusSet_insert(set, in.byte());
        (void)lumo600_CounterController_SensorStatusSet_at(set, near(in, lumo600_CounterController_SensorStatusSet_size(set)));
        break;
      case 4: {
        notifications.push_back({in.byte(), in.byte()});
        lumo600_SensorStatusNotification out{};
        const auto* list = zent::capi::handleOf(&notifications);
        const int32_t n = lumo600_CounterController_SensorStatusNotificationList_size(list);
        // near reads a fresh byte on each call, so get and at may look at different positions of
        // the same list.
        lumo600_CounterController_SensorStatusNotificationList_get(list, near(in, n), &out);
        (void)lumo600_CounterController_SensorStatusNotificationList_at(list, near(in, n));
        break;
      }
      case 5: {
        // Only the id and the fourth parameter take input; the empty braces give the other fields
        // a defined value.
        zent::utp::_category category{};
        category.categoryId = in.byte();
        category.parameters[3] = in.word();
        categories.push_back(category);
        const auto* list = zent::capi::handleOf(&categories);
        (void)lumo600_CounterController_CategoryList_at(list, near(in, lumo600_CounterController_CategoryList_size(list)));
        break;
      }
      case 6:
        lumo600_InstallationModeController_DataSourceSelectorList_push_back(selectors, in.word(), in.byte() & 1, in.word());
        break;
      case 7: {
        // The name is 0 to 7 letters long, so an empty name comes up too.
        sources.emplace_back(in.word(), std::string(in.byte() % 8, 'n'), in.word());
        const auto* list = zent::capi::handleOf(&sources);
        const int32_t n = lumo600_InstallationModeController_DataSourceInfoList_size(list);
        (void)lumo600_InstallationModeController_DataSourceInfo_getSourceId(list, near(in, n));
        (void)lumo600_InstallationModeController_DataSourceInfo_getName(name, list, near(in, n));
        (void)lumo600_InstallationModeController_DataSourceInfo_getMaxDataSize(list, near(in, n));
        break;
      }
      case 8: {
        uint16_t numbers[64], values[64];
        for (int i = 0; i < 64; ++i) numbers[i] = values[i] = static_cast<uint16_t>(i);
        // At most 39 of the 64 filled slots are announced, while the index below can be as high as
        // 65535. A byte of 45 gives a count of 5, so an index of 5 or more lies past the announced
        // registers.
        const uint16_t n = in.byte() % 40;
        zent::lumo600::RegisterValues record(1, 2, n, numbers, values);
        const uint16_t i = in.word();
        (void)lumo600_RegisterValues_getRegisterNumber(zent::capi::handleOf(&record), i);
        (void)lumo600_RegisterValues_getRegisterValue(zent::capi::handleOf(&record), i);
        break;
      }
      case 9:
        lumo600_CounterController_CountList_delete(counts);
        // Replaces the deleted handle at once, since later operations and the final delete use
        // counts again.
        counts = lumo600_CounterController_CountList_new();
        break;
    }
  }
  string_delete(name);
  lumo600_InstallationModeController_DataSourceSelectorList_delete(selectors);
  lumo600_CounterController_SensorStatusSet_delete(set);
  lumo600_CounterController_FunctionAreaStatusList_delete(areas);
  lumo600_CounterController_CountList_delete(counts);
  return 0;
}
