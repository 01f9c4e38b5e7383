// The bridge's readers of the library's count, sensor-status and function-area-status lists,
// over lists built through the C interface's own push_back and insert from the fuzz bytes: an
// entry read is the entry pushed, a list too long for its record gives false and no entries.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "fuzz/CapiFuzzInput.h"
#include "pendlor/sensorbridge/UnitTavo5ClLists.h"

namespace {

using namespace pendlor::sensorbridge;

// Each round builds one library list from the fuzz bytes and keeps a standard container with the
// same entries, then lets a bridge reader fill a record and compares the two. The lengths drawn
// reach past what each record holds, so both the accepting and the refusing path are run. List,
// container and record are new in every round, so nothing carries over. A mismatch ends in
// std::abort, which works with NDEBUG too and which the fuzzer reports as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

void countList(zent::fuzzing::Input& in) {
  zent_CountList* list = lumo600_CounterController_CountList_new();
  std::vector<lumo600_CategoryCounts> pushed;
  for (int n = in.byte() % 16; n > 0; --n) {
    // Braces evaluate from left to right, so the same input gives the same fields with every
    // compiler.
    const lumo600_CategoryCounts counts{in.byte(), in.word(), in.word()};
    lumo600_CounterController_CountList_push_back(list, &counts);
    pushed.push_back(counts);
  }
  pendlor::foundation::TTavo5CountData data;
  const bool read = ReadVantelCountList(list, data);
  // Up to 15 entries are pushed: 10 are still read, 11 are refused and must leave the count at 0,
  // which also skips the loop below.
  check(read == (pushed.size() <= 10));
  check(data.CountDataCatCnt == (read ? pushed.size() : 0));
  // The record's lists count from 1, the pushed entries from 0.
  for (int k = 1; k <= data.CountDataCatCnt; ++k) {
    const auto& cat = data.CountDataCatList[k];
    const auto& counts = pushed[static_cast<size_t>(k - 1)];
    check(cat.Category_Id == counts.categoryId && cat.Boarding == counts.boarding && cat.Alighting == counts.alighting);
    // Category 255 is delivered but must be marked as not valid; 254 is still valid.
    check(data.CountDataCatValList[k] == (counts.categoryId < 255));
  }
  lumo600_CounterController_CountList_delete(list);
}

void statusSet(zent::fuzzing::Input& in) {
  zent_SensorStatusSet* set = lumo600_CounterController_SensorStatusSet_new();
  // A std::set drops duplicates as the library's set must: codes 7, 7, 9 count as two entries
  // against the limit of 16.
  std::set<uint8_t> inserted;
  for (int n = in.byte() % 24; n > 0; --n) {
    const uint8_t code = in.byte();
    lumo600_CounterController_SensorStatusSet_insert(set, code);
    inserted.insert(code);
  }
  pendlor::foundation::TTavo5SenStatuses statuses;
  const bool read = ReadVantelSensorStatusSet(set, statuses);
  check(read == (inserted.size() <= 16));
  check(statuses.SenStatusCnt == (read ? inserted.size() : 0));
  // The set gives its codes in ascending order.
  int k = 1;
  for (auto code = inserted.begin(); k <= statuses.SenStatusCnt; ++code, ++k) check(statuses.SenStatusList[k] == *code);
  lumo600_CounterController_SensorStatusSet_delete(set);
}

void areaStatusList(zent::fuzzing::Input& in) {
  zent_FunctionAreaStatusList* list = lumo600_CounterController_FunctionAreaStatusList_new();
  std::vector<uint8_t> pushed;
  for (int n = in.byte() % 12; n > 0; --n) {
    const lumo600_FunctionAreaStatus status{in.word(), in.byte()};
    lumo600_CounterController_FunctionAreaStatusList_push_back(list, &status);
    // Only the status is kept, as the record is compared by status alone.
    pushed.push_back(status.status);
  }
  pendlor::foundation::TTavo5FAStatuses statuses;
  const bool read = ReadVantelFAStatusList(list, statuses);
  check(read == (pushed.size() <= 8));
  check(statuses.FAStatusCnt == (read ? pushed.size() : 0));
  for (int k = 1; k <= statuses.FAStatusCnt; ++k) check(statuses.FAStatusList[k] == pushed[static_cast<size_t>(k - 1)]);
  lumo600_CounterController_FunctionAreaStatusList_delete(list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent::fuzzing::Input in(data, size);
  // Each round takes at least the choosing byte, so the loop ends; a byte of 4 gives 4 % 3 = 1, a
  // status set.
  while (!in.empty()) {
    switch (in.byte() % 3) {
    case 0: countList(in); break;
    case 1: statusSet(in); break;
    default: areaStatusList(in); break;
    }
  }
  return 0;
}
