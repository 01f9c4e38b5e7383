// The door and counter requests of a sensor object and the containers their results travel in.

#include <cstring>

#include "vantel/capi/LiveDataHandles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using lumo600::CounterController;
using lumo600::Lumo600;
using StatusSet = std::set<CounterController::SensorStatus>;
using NotificationList = std::list<utp::_sensorStatusNotification>;
using AreaList = std::list<utp::_functionAreaStatus>;
using CountList = std::list<utp::_category_counts>;
using CategoryList = std::list<utp::_category>;

// The header's records are the payload records, byte for byte.
static_assert(sizeof(lumo600_SensorStatusNotification) == sizeof(utp::_sensorStatusNotification) &&
              sizeof(lumo600_FunctionAreaStatus) == sizeof(utp::_functionAreaStatus) &&
              sizeof(lumo600_CategoryCounts) == sizeof(utp::_category_counts) && sizeof(lumo600_Category) == sizeof(utp::_category));
// Equal sizes would still let two members of the same width trade places, so the offsets of the
// named members are compared as well. If boarding and alighting were swapped in one of the two
// records, the byte copies below would exchange the two counts without any compile error. Members
// not named here are covered by the size check only, so a reordering among them needs its own
// line.
static_assert(offsetof(lumo600_CategoryCounts, boarding) == offsetof(utp::_category_counts, boarding) &&
              offsetof(lumo600_CategoryCounts, alighting) == offsetof(utp::_category_counts, alighting) &&
              offsetof(lumo600_FunctionAreaStatus, status) == offsetof(utp::_functionAreaStatus, status) &&
              offsetof(lumo600_Category, parameters) == offsetof(utp::_category, parameters));

namespace {
// A payload record as the header's record of the same bytes, and back.
template <class To, class From>
To recast(const From& from) {
  // With equal sizes, copying sizeof to bytes neither reads past the source nor leaves a tail of
  // the target unwritten. Trivial copyability of the source is what allows its bytes to be taken
  // with memcpy at all.
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>);
  // Needs no initial value, because the copy that follows writes every byte of it.
  To to;
  // The bytes are copied because reading the source through a pointer cast to the other record
  // type would break the aliasing rules.
  std::memcpy(static_cast<void*>(&to), &from, sizeof to);
  return to;
}

// Record is named by the caller, while List is deduced from the handle. The containers read this
// way are std::list, which has no random access, so an index loop walks the nodes again for each
// element.
template <class Record, class List>
Record recordAt(const List* list, int32_t i) {
  // The fallback is a value-initialized record, not indeterminate bytes. It looks like any other
  // record, so the returned value alone does not tell a caller that the lookup failed.
  return call<Record>(Record{}, [i](const auto& l) { return recast<Record>(capi::elementAt(l, i)); }, list);
}

// One template serves the set and all the lists, because the generic lambda accepts whichever
// container call derives from the handle.
template <class List>
int32_t sizeOf(const List* list) {
  // The qualifier picks the overload that takes a container; the template around this line takes a
  // handle pointer.
  return call(0, [](const auto& l) { return capi::sizeOf(l); }, list);
}

// Handle must be the handle type that belongs to Container. The new object is the caller's, to be
// released with the delete function of the same container.
template <class Handle, class Container>
Handle* newContainer() {
  // The allocation sits inside the lambda so that guarded encloses it. Done outside, a
  // std::bad_alloc would leave through the C interface.
  return capi::guarded<Handle*>(nullptr, [] { return handleOf(new Container()); });
}
} // namespace

// Only the sensor handle travels through call as an argument, since it has to become a Lumo600
// reference. The plain numbers are captured by copy.
SENSOR_RESULT lumo600_DoorController_setDoorState(zent_Lumo600* sensor, uint16_t functionArea, uint16_t door, uint8_t left, uint8_t right) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s) { return s.setDoorState(functionArea, door, left, right); }, sensor);
}

SENSOR_RESULT lumo600_DoorController_getDoorState(zent_Lumo600* sensor, uint16_t functionArea, uint16_t door, uint8_t* left, uint8_t* right) {
  // The two output pointers are passed through call and not captured, so they take the same route
  // as the handle before the lambda dereferences them.
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, uint8_t* l, uint8_t* r) { return s.getDoorState(functionArea, door, *l, *r); }, sensor, left, right);
}

// The caller supplies the set, and the same set can afterwards be passed to resetSensorStatuses.
SENSOR_RESULT lumo600_CounterController_getSensorStatuses(zent_Lumo600* sensor, zent_SensorStatusSet* statuses) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, StatusSet& set) { return s.getSensorStatuses(set); }, sensor, statuses);
}

// The set is input and is taken as const; the notification list is the output. Both must exist
// before the call.
SENSOR_RESULT lumo600_CounterController_resetSensorStatuses(zent_Lumo600* sensor, const zent_SensorStatusSet* statuses, zent_SensorStatusNotificationList* notifications) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, const StatusSet& set, NotificationList& n) { return s.resetSensorStatuses(set, n); }, sensor, statuses, notifications);
}

SENSOR_RESULT lumo600_CounterController_getFunctionAreaStatuses(zent_Lumo600* sensor, zent_FunctionAreaStatusList* statuses) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [](Lumo600& s, AreaList& l) { return s.getFunctionAreaStatuses(l); }, sensor, statuses);
}

// The list is the output here, whereas setCountResults takes the same list type as const input. A
// result read here can therefore be passed on to the setter without conversion.
SENSOR_RESULT lumo600_CounterController_getCountResults(zent_Lumo600* sensor, uint16_t functionArea, uint8_t counterType, bool flag, uint8_t category, zent_CountList* counts) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, CountList& l) { return s.getCountResults(functionArea, counterType, flag, category, l); }, sensor, counts);
}

SENSOR_RESULT lumo600_CounterController_setCountResults(zent_Lumo600* sensor, uint16_t functionArea, uint8_t counterType, uint8_t countingFinished, const zent_CountList* counts) {
  // The C side passes a byte where the library takes a bool. Comparing with 0 makes any nonzero
  // value true, so 1 and 2 both arrive as true.
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, const CountList& l) { return s.setCountResults(functionArea, counterType, countingFinished != 0, l); }, sensor, counts);
}

SENSOR_RESULT lumo600_CounterController_resetCounts(zent_Lumo600* sensor, uint16_t functionArea, uint8_t counterType) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s) { return s.resetCounts(functionArea, counterType); }, sensor);
}

SENSOR_RESULT lumo600_CounterController_getCountCategories(zent_Lumo600* sensor, uint16_t functionArea, zent_CategoryList* categories) {
  return call<SENSOR_RESULT>(SENSOR_ERROR, [=](Lumo600& s, CategoryList& l) { return s.getCountCategories(functionArea, l); }, sensor, categories);
}

zent_SensorStatusSet* lumo600_CounterController_SensorStatusSet_new(void) { return newContainer<zent_SensorStatusSet, StatusSet>(); }
int32_t lumo600_CounterController_SensorStatusSet_size(const zent_SensorStatusSet* set) { return sizeOf(set); }

// A set has no insertion order: position i follows the set's own ordering, so an insert can shift
// the positions behind it. 0 is also the fallback, so compare i with the size first.
uint8_t lumo600_CounterController_SensorStatusSet_at(const zent_SensorStatusSet* set, int32_t i) {
  return call<uint8_t>(0, [i](const StatusSet& s) { return capi::elementAt(s, i).getValue(); }, set);
}

void lumo600_CounterController_SensorStatusSet_insert(zent_SensorStatusSet* set, uint8_t code) {
  // The byte is converted to a SensorStatus on the way in. Inserting a code that is already
  // present leaves the set and its size unchanged.
  run([code](StatusSet& s) { s.insert(code); }, set);
}

// The handle is dangling afterwards and must not be passed to any function of this set again.
void lumo600_CounterController_SensorStatusSet_delete(zent_SensorStatusSet* set) { capi::destroy(set); }

zent_SensorStatusNotificationList* lumo600_CounterController_SensorStatusNotificationList_new(void) { return newContainer<zent_SensorStatusNotificationList, NotificationList>(); }
int32_t lumo600_CounterController_SensorStatusNotificationList_size(const zent_SensorStatusNotificationList* list) { return sizeOf(list); }

// Returns the whole notification as one number, while the get function below fills a record with
// members.
uint32_t lumo600_CounterController_SensorStatusNotificationList_at(const zent_SensorStatusNotificationList* list, int32_t i) {
  // The second recast compiles only while the record is exactly two bytes long. Its bytes are read
  // in host order and then widened, so on a little-endian machine the bytes 0x34 0x12 become
  // 0x1234 and the upper 16 bits of the result are 0.
  return recast<uint16_t>(recordAt<lumo600_SensorStatusNotification>(list, i));
}

void lumo600_CounterController_SensorStatusNotificationList_get(const zent_SensorStatusNotificationList* list, int32_t i, lumo600_SensorStatusNotification* out) {
  // The assignment is the last step, so the caller's record keeps its old content if the element
  // cannot be fetched.
  run([i](const NotificationList& l, lumo600_SensorStatusNotification* o) { *o = recast<lumo600_SensorStatusNotification>(capi::elementAt(l, i)); }, list, out);
}

void lumo600_CounterController_SensorStatusNotificationList_delete(zent_SensorStatusNotificationList* list) { capi::destroy(list); }

zent_FunctionAreaStatusList* lumo600_CounterController_FunctionAreaStatusList_new(void) { return newContainer<zent_FunctionAreaStatusList, AreaList>(); }
int32_t lumo600_CounterController_FunctionAreaStatusList_size(const zent_FunctionAreaStatusList* list) { return sizeOf(list); }
// The record is returned by value and stays usable after the list is changed or deleted.
lumo600_FunctionAreaStatus lumo600_CounterController_FunctionAreaStatusList_at(const zent_FunctionAreaStatusList* list, int32_t i) { return recordAt<lumo600_FunctionAreaStatus>(list, i); }

void lumo600_CounterController_FunctionAreaStatusList_push_back(zent_FunctionAreaStatusList* list, const lumo600_FunctionAreaStatus* status) {
  // This is the opposite direction of recordAt: the header's record becomes a payload record. The
  // list stores its own copy, so the caller may reuse the record at once.
  run([](AreaList& l, const lumo600_FunctionAreaStatus* s) { l.push_back(recast<utp::_functionAreaStatus>(*s)); }, list, status);
}

void lumo600_CounterController_FunctionAreaStatusList_delete(zent_FunctionAreaStatusList* list) { capi::destroy(list); }

// The list serves both ways: getCountResults receives into it, and push_back builds one for
// setCountResults.
zent_CountList* lumo600_CounterController_CountList_new(void) { return newContainer<zent_CountList, CountList>(); }
int32_t lumo600_CounterController_CountList_size(const zent_CountList* list) { return sizeOf(list); }
lumo600_CategoryCounts lumo600_CounterController_CountList_at(const zent_CountList* list, int32_t i) { return recordAt<lumo600_CategoryCounts>(list, i); }

void lumo600_CounterController_CountList_push_back(zent_CountList* list, const lumo600_CategoryCounts* counts) {
  // Entries are appended, so the library sees them in the order of the calls.
  run([](CountList& l, const lumo600_CategoryCounts* c) { l.push_back(recast<utp::_category_counts>(*c)); }, list, counts);
}

void lumo600_CounterController_CountList_delete(zent_CountList* list) { capi::destroy(list); }

// There is no push_back for this list, because categories are only read: getCountCategories is the
// function that takes it.
zent_CategoryList* lumo600_CounterController_CategoryList_new(void) { return newContainer<zent_CategoryList, CategoryList>(); }
int32_t lumo600_CounterController_CategoryList_size(const zent_CategoryList* list) { return sizeOf(list); }
lumo600_Category lumo600_CounterController_CategoryList_at(const zent_CategoryList* list, int32_t i) { return recordAt<lumo600_Category>(list, i); }
void lumo600_CounterController_CategoryList_delete(zent_CategoryList* list) { capi::destroy(list); }
