// Random sequences of container and string operations of the C interface: new, push_back,
// _at with any index, _size, string_new, string_read with any length, delete. A sensor list is
// fed only handles the library gave out (its sensor objects of a driver without transport, or
// what another list hands back), and it must hand back what it was fed, in order.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/CapiFuzzInput.h"
#include "vantel/capi/Handles.h"
#include "vantel/capi/Vantel1.h"
#include "vantel/drivers/Driver.h"

using zent::fuzzing::Input;

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Sensors on a driver without transport: nothing is ever sent.
class SensorsWithoutPeer : public zent::drivers::Driver {
public:
  SensorsWithoutPeer() : Driver("fuzz", "fuzz", "1", ipAddressPattern) {
    for (int i = 1; i <= 4; ++i) enableAddress("10.0.0.9#" + std::to_string(i), nullptr);
  }
  ~SensorsWithoutPeer() override { disableAllAddresses(); }
};

// The sensor objects, made once through the C interface and kept for the whole run.
const std::vector<zent_Lumo600*>& sensorObjects() {
  static const auto* objects = [] {
    auto* driver = new SensorsWithoutPeer();
    auto* made = new std::vector<zent_Lumo600*>();
    for (int i = 1; i <= 4; ++i) {
      zent_string* address = string_new(("10.0.0.9#" + std::to_string(i)).c_str());
      zent_Sensor* sensor = drivers_Driver_getSensor(zent::capi::handleOf(driver), address);
      string_delete(address);
      require(sensor != nullptr);
      made->push_back(lumo600_Lumo600_new(sensor));
    }
    return made;
  }();
  return *objects;
}

// What list.at(i) must give: the first element at or below 0, null past the end.
zent_Lumo600* expectedAt(const std::vector<zent_Lumo600*>& fed, int32_t i) {
  if (fed.empty() || i >= static_cast<int32_t>(fed.size())) return nullptr;
  return fed[static_cast<size_t>(i < 0 ? 0 : i)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::vector<zent_string*> strings;
  std::vector<zent_Lumo600List*> lists;
  std::map<zent_Lumo600List*, std::vector<zent_Lumo600*>> fed;  // what each list was given
  const std::vector<zent_Lumo600*>& objects = sensorObjects();
  zent_AddressList* addresses = drivers_Driver_AddressList_new();
  std::vector<char> buffer;
  auto pick = [&](auto& pool) { return pool.empty() ? nullptr : pool[in.byte() % pool.size()]; };
  while (!in.empty()) {
    switch (in.byte() % 9) {
      case 0: {
        char text[16] = {};
        const size_t n = in.byte() % sizeof text;
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(in.byte() | 1);
        strings.push_back(string_new(text));
        break;
      }
      case 1: {
        zent_string* s = pick(strings);
        const int32_t length = in.index() % 64;
        buffer.assign(static_cast<size_t>(length < 0 ? 1 : length + 1), 'x');
        string_read(s, buffer.data(), length);
        (void)string_length(s);
        break;
      }
      case 2:
        if (!strings.empty()) {
          const size_t i = in.byte() % strings.size();
          string_delete(strings[i]);
          strings.erase(strings.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 3:
        lists.push_back(lumo600_Lumo600List_new());
        fed[lists.back()];
        break;
      case 4: {
        // One of the sensor objects, or what a list hands back (null past its end, or no list).
        zent_Lumo600List* list = pick(lists);
        const uint8_t choice = in.byte();
        zent_Lumo600* sensor = nullptr;
        if (choice % 5 < 4) {
          sensor = objects[choice % 5];
        } else if (zent_Lumo600List* source = pick(lists)) {
          sensor = lumo600_Lumo600List_at(source, in.index());
        }
        lumo600_Lumo600List_push_back(list, sensor);
        if (list != nullptr && sensor != nullptr) fed[list].push_back(sensor);
        break;
      }
      case 5: {
        zent_Lumo600List* list = pick(lists);
        const int32_t i = in.index();
        zent_Lumo600* got = lumo600_Lumo600List_at(list, i);
        const int32_t size = lumo600_Lumo600List_size(list);
        if (list != nullptr) {
          require(got == expectedAt(fed[list], i));
          require(size == static_cast<int32_t>(fed[list].size()));
        } else {
          require(got == nullptr && size == 0);
        }
        break;
      }
      case 6:
        if (!lists.empty()) {
          const size_t i = in.byte() % lists.size();
          lumo600_Lumo600List_delete(lists[i]);
          fed.erase(lists[i]);
          lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 7: {
        zent_string* result = string_new("");
        string_delete(drivers_Driver_AddressList_at(result, addresses, in.index()));
        (void)drivers_Driver_AddressList_size(addresses);
        break;
      }
      case 8:
        drivers_Driver_AddressList_delete(addresses);
        addresses = drivers_Driver_AddressList_new();
        break;
    }
  }
  for (zent_string* s : strings) string_delete(s);
  for (zent_Lumo600List* l : lists) lumo600_Lumo600List_delete(l);
  drivers_Driver_AddressList_delete(addresses);
  return 0;
}
