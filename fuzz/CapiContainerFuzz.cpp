// Random sequences of container and string operations of the C interface: new, push_back,
// _at with any index, _size, string_new, string_read with any length, delete.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/CapiFuzzInput.h"
#include "vantel/capi/Vantel1.h"

using zent::fuzzing::Input;


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::vector<zent_string*> strings;
  std::vector<zent_Lumo600List*> lists;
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
        break;
      case 4:
        // Sensor objects are only stored and handed back, never used.
        lumo600_Lumo600List_push_back(pick(lists), reinterpret_cast<zent_Lumo600*>(uintptr_t{in.byte()} + 1));
        break;
      case 5: {
        zent_Lumo600List* list = pick(lists);
        (void)lumo600_Lumo600List_at(list, in.index());
        (void)lumo600_Lumo600List_size(list);
        break;
      }
      case 6:
        if (!lists.empty()) {
          const size_t i = in.byte() % lists.size();
          lumo600_Lumo600List_delete(lists[i]);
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
