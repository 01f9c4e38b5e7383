// Configurations, their parameter groups and the parameter values as raw arrays.

#include "vantel/capi/Handles.h"
#include "vantel/lumo600/ConfigurationInterceptorCallbackAdapters.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using configuration::BaseConfiguration;
using configuration::Lumo600Configuration;
using configuration::ParameterGroup;

// Type codes cross the boundary as plain integers: getParamType_1 and getParamType_2 return the
// library's value with no translation. The unary plus turns both enumerators into integers, so
// that codes of two different enum types can be compared. If one of these six drifts from the
// library, the build stops here.
static_assert(+ZENT_TYPE_UBYTE == +ParameterGroup::UBYTE && +ZENT_TYPE_BOOL == +ParameterGroup::BOOL &&
              +ZENT_TYPE_UBYTE_ARRAY == +ParameterGroup::UBYTE_ARRAY && +ZENT_TYPE_BOOL_ARRAY == +ParameterGroup::BOOL_ARRAY &&
              +ZENT_TYPE_ANY == +ParameterGroup::ANY && +ZENT_TYPE_STRING == +ParameterGroup::STRING,
              "the header's type codes are the library's");

namespace {
// Caller value buffers hold this much; a larger parameter is refused rather than overrun.
constexpr uint16_t valueBufferSize = 256;

// Asks the group for the parameter's full description and uses nothing but the size; the other
// outputs are there because the call demands them. A size of 256 passes, 257 is refused. Size
// starts at 0, so if the call leaves it unwritten the id counts as fitting and the verdict falls
// to getArray or setArray.
bool fitsBuffer(const ParameterGroup& group, uint16_t id) {
  ParameterGroup::DataType type{};
  ParameterGroup::UpdateType update{};
  unsigned short count = 0, size = 0;
  int32_t minimum = 0, maximum = 0, standard = 0;
  group.getFullParamInfo(id, type, count, size, update, minimum, maximum, standard);
  return size <= valueBufferSize;
}

// The bytes moved, always with the type "any": the caller's buffer is the raw value.
uint16_t getValue(const ParameterGroup* group, uint16_t id, void* buffer) {
  // The null test has to come first, because fitsBuffer dereferences the group. A lookup that
  // found no group therefore ends here with 0, the same answer as for an oversized parameter.
  if (group == nullptr || !fitsBuffer(*group, id)) return 0;
  // The buffer's length is not passed on, so the caller must provide room for the parameter's
  // whole size.
  return group->getArray(id, buffer, ParameterGroup::ANY);
}

// A write that the configuration dropped (immanent while locked) or replaced by the default
// (a value out of range) moved no bytes.
uint16_t setValue(ParameterGroup* group, uint16_t id, const void* value) {
  // Both tests run before the write, so a refused call leaves the group as it was.
  if (group == nullptr || !fitsBuffer(*group, id)) return 0;
  // The count alone does not tell whether the value was kept, so it is held until the outcome has
  // been read.
  const uint16_t moved = group->setArray(id, value, ParameterGroup::ANY);
  // The outcome describes the group's latest write, so no other write to this group may come
  // between these two calls. If setArray returns 2 but the outcome is not WRITE_STORED, the caller
  // gets 0.
  return group->getLastWriteOutcome() == ParameterGroup::WRITE_STORED ? moved : 0;
}

// A group found by name, and the id of a parameter name in it (0xFFFF for none).
template <class Group>
uint16_t idIn(const Group* group, const std::string& name) {
  // The 0xFFFF for a null group is never used as an id: getValue and setValue get the same null
  // group and return 0 before they look at it.
  return group != nullptr ? group->getParamId(name) : 0xFFFF;
}
} // namespace

// The caller owns the new object and gives it back through the matching _delete. If allocation or
// construction throws, a stored handler is told and the result is null; with no handler the
// exception leaves this function.
zent_Lumo600Configuration* configuration_Lumo600Configuration_new(void) {
  return capi::guarded<zent_Lumo600Configuration*>(nullptr, [] { return handleOf(new Lumo600Configuration()); });
}

// Only for configurations made by _new. The handles given by the mismatch records and to
// interceptor callbacks are addresses of objects the caller did not allocate, and must not come
// here.
void configuration_Lumo600Configuration_delete(zent_Lumo600Configuration* configuration) { capi::destroy(configuration); }

// The ids are captured by value, while the two pointers go through call, which tests them for
// null. The result 0 covers a null argument, a group not found, an oversized parameter and a
// reported exception alike, so the caller can't tell these apart by it.
uint16_t configuration_Lumo600Configuration_getParameter_1(const zent_Lumo600Configuration* configuration, uint16_t groupId, uint16_t parameterId, void* buffer) {
  return call<uint16_t>(0, [=](const BaseConfiguration& c, void* b) { return getValue(c.getParameterGroup(groupId), parameterId, b); }, configuration, buffer);
}

// The group has to be resolved first, because the parameter name is looked up within that group.
// Both string handles arrive in the body as std::string references, so no text is copied here.
uint16_t configuration_Lumo600Configuration_getParameter_2(const zent_Lumo600Configuration* configuration, const zent_string* groupName, const zent_string* parameterName, void* buffer) {
  return call<uint16_t>(0, [](const BaseConfiguration& c, const std::string& g, const std::string& p, void* b) { const ParameterGroup* group = c.getParameterGroup(g); return getValue(group, idIn(group, p), b); }, configuration, groupName, parameterName, buffer);
}

// Takes the writable lookup, which needs a non-const configuration. A nonzero result means that
// the value was stored as given; see setValue for the writes that report 0.
uint16_t configuration_Lumo600Configuration_setParameter_1(zent_Lumo600Configuration* configuration, uint16_t groupId, uint16_t parameterId, const void* value) {
  return call<uint16_t>(0, [=](BaseConfiguration& c, const void* v) { return setValue(c.getWritableParameterGroup(groupId), parameterId, v); }, configuration, value);
}

// The group is fetched once and serves both the name lookup and the write, so the id and the value
// are sure to concern the same group.
uint16_t configuration_Lumo600Configuration_setParameter_2(zent_Lumo600Configuration* configuration, const zent_string* groupName, const zent_string* parameterName, const void* value) {
  return call<uint16_t>(0, [](BaseConfiguration& c, const std::string& g, const std::string& p, const void* v) { ParameterGroup* group = c.getWritableParameterGroup(g); return setValue(group, idIn(group, p), v); }, configuration, groupName, parameterName, value);
}

// A null configuration counts as one without groups, so a loop up to this count does nothing for
// it.
uint32_t configuration_Lumo600Configuration_getGroupCount(const zent_Lumo600Configuration* configuration) {
  return call<uint32_t>(0, [](const BaseConfiguration& c) { return c.getGroupCount(); }, configuration);
}

// The index is a position among the groups, not a group id. The neutral result is 0xFFFF here, as
// for the other functions that return an id, and not 0 as for counts and sizes.
uint16_t configuration_Lumo600Configuration_getGroupId(const zent_Lumo600Configuration* configuration, uint16_t index) {
  return call<uint16_t>(0xFFFF, [=](const BaseConfiguration& c) { return c.getGroupId(index); }, configuration);
}

// No length goes with the array, so the caller must size it beforehand, by getGroupCount, for one
// uint16_t per group.
void configuration_Lumo600Configuration_getGroupIds(const zent_Lumo600Configuration* configuration, uint16_t* ids) {
  run([](const BaseConfiguration& c, uint16_t* out) { c.getGroupIds(out); }, configuration, ids);
}

// The string argument selects the overload that searches by name; the function above uses the one
// that takes a position.
uint16_t configuration_Lumo600Configuration_getGroupIdForName(const zent_Lumo600Configuration* configuration, const zent_string* name) {
  return call<uint16_t>(0xFFFF, [](const BaseConfiguration& c, const std::string& n) { return c.getGroupId(n); }, configuration, name);
}

// The result handle is used twice: opened as r it receives the text, and as captured it is the
// return value. It is also the neutral result, so on a null configuration or a reported exception
// in the getter the caller gets its own string back with the old text.
zent_string* configuration_Lumo600Configuration_getGroupNameForId(zent_string* result, const zent_Lumo600Configuration* configuration, uint16_t groupId) {
  return call(result, [=](std::string& r, const BaseConfiguration& c) { return capi::fill(result, r, c.getGroupName(groupId)); }, result, configuration);
}

// The handle is the group's own address, not a copy, and a null group becomes a null handle.
// handleOf drops const, so the const in the return type is what keeps this handle out of the
// functions that write.
const zent_ParameterGroup* configuration_Lumo600Configuration_getParameterGroup_1(const zent_Lumo600Configuration* configuration, uint16_t groupId) {
  return call<const zent_ParameterGroup*>(nullptr, [=](const BaseConfiguration& c) { return handleOf(c.getParameterGroup(groupId)); }, configuration);
}

// As above, but a null name also gives null, since the string handle is tested together with the
// configuration.
const zent_ParameterGroup* configuration_Lumo600Configuration_getParameterGroup_2(const zent_Lumo600Configuration* configuration, const zent_string* name) {
  return call<const zent_ParameterGroup*>(nullptr, [](const BaseConfiguration& c, const std::string& n) { return handleOf(c.getParameterGroup(n)); }, configuration, name);
}

// The returned handle is accepted by setArray, reset and resetParam as well as by the reading
// functions, because a non-const handle converts to a const one.
zent_ParameterGroup* configuration_Lumo600Configuration_getWritableParameterGroup_1(zent_Lumo600Configuration* configuration, uint16_t groupId) {
  return call<zent_ParameterGroup*>(nullptr, [=](BaseConfiguration& c) { return handleOf(c.getWritableParameterGroup(groupId)); }, configuration);
}

// The same group can be reached here by name; the string is only read during the call.
zent_ParameterGroup* configuration_Lumo600Configuration_getWritableParameterGroup_2(zent_Lumo600Configuration* configuration, const zent_string* name) {
  return call<zent_ParameterGroup*>(nullptr, [](BaseConfiguration& c, const std::string& n) { return handleOf(c.getWritableParameterGroup(n)); }, configuration, name);
}

// While the data are locked, setParameter and setArray return 0 for an immanent parameter. To
// change one, unlock, write, check the returned count, then lock again.
void configuration_Lumo600Configuration_unlockImmanentData(zent_Lumo600Configuration* configuration) {
  run([](BaseConfiguration& c) { c.unlockImmanentData(); }, configuration);
}

// Ends the span opened by unlockImmanentData; values written in between are not touched by this
// function itself.
void configuration_Lumo600Configuration_lockImmanentData(zent_Lumo600Configuration* configuration) {
  run([](BaseConfiguration& c) { c.lockImmanentData(); }, configuration);
}

uint32_t configuration_ParameterGroup_getParamCount(const zent_ParameterGroup* group) {
  return call<uint32_t>(0, [](const ParameterGroup& g) { return g.getParamCount(); }, group);
}

// Takes a position and gives the id found there. The functions below that take a parameterId
// expect that id, not the position.
uint16_t configuration_ParameterGroup_getParamId(const zent_ParameterGroup* group, uint16_t index) {
  return call<uint16_t>(0xFFFF, [=](const ParameterGroup& g) { return g.getParamId(index); }, group);
}

// As with getGroupIds, the caller sizes the array, here by getParamCount.
void configuration_ParameterGroup_getParamIds(const zent_ParameterGroup* group, uint16_t* ids) {
  run([](const ParameterGroup& g, uint16_t* out) { g.getParamIds(out); }, group, ids);
}

// A null name gives 0xFFFF, the same value that idIn uses for a missing group.
uint16_t configuration_ParameterGroup_getParamIdForName(const zent_ParameterGroup* group, const zent_string* name) {
  return call<uint16_t>(0xFFFF, [](const ParameterGroup& g, const std::string& n) { return g.getParamId(n); }, group, name);
}

// The text is assigned only after getParamName has returned, so an exception reported from it
// leaves the caller's string unchanged.
zent_string* configuration_ParameterGroup_getParamNameForId(zent_string* result, const zent_ParameterGroup* group, uint16_t parameterId) {
  return call(result, [=](std::string& r, const ParameterGroup& g) { return capi::fill(result, r, g.getParamName(parameterId)); }, result, group);
}

// The library's enum value converts to int32_t unchanged and can be compared with the ZENT_TYPE
// codes checked at the top. A null group gives 0.
int32_t configuration_ParameterGroup_getParamType_1(const zent_ParameterGroup* group, uint16_t parameterId) {
  return call<int32_t>(0, [=](const ParameterGroup& g) { return g.getParamType(parameterId); }, group);
}

int32_t configuration_ParameterGroup_getParamType_2(const zent_ParameterGroup* group, const zent_string* name) {
  return call<int32_t>(0, [](const ParameterGroup& g, const std::string& n) { return g.getParamType(n); }, group, name);
}

// The neutral value false also fixes the result type, so no template argument is needed; a null
// group knows no parameter.
bool configuration_ParameterGroup_isParamKnown_1(const zent_ParameterGroup* group, uint16_t parameterId) {
  return call(false, [=](const ParameterGroup& g) { return g.isParamKnown(parameterId); }, group);
}

bool configuration_ParameterGroup_isParamKnown_2(const zent_ParameterGroup* group, const zent_string* name) {
  return call(false, [](const ParameterGroup& g, const std::string& n) { return g.isParamKnown(n); }, group, name);
}

// Needs a handle from getWritableParameterGroup; a null handle is ignored and nothing is reported
// back.
void configuration_ParameterGroup_reset(zent_ParameterGroup* group) {
  run([](ParameterGroup& g) { g.reset(); }, group);
}

void configuration_ParameterGroup_resetParam_1(zent_ParameterGroup* group, uint16_t parameterId) {
  run([=](ParameterGroup& g) { g.resetParam(parameterId); }, group);
}

void configuration_ParameterGroup_resetParam_2(zent_ParameterGroup* group, const zent_string* name) {
  run([](ParameterGroup& g, const std::string& n) { g.resetParam(n); }, group, name);
}

// The group can't be null inside the body, since call has already tested the handle. Going through
// getValue keeps the size limit the same as for getParameter.
uint16_t configuration_ParameterGroup_getArray(const zent_ParameterGroup* group, uint16_t parameterId, void* buffer) {
  return call<uint16_t>(0, [=](const ParameterGroup& g, void* b) { return getValue(&g, parameterId, b); }, group, buffer);
}

// Shares setValue with setParameter, so a dropped or replaced value gives 0 here too.
uint16_t configuration_ParameterGroup_setArray(zent_ParameterGroup* group, uint16_t parameterId, const void* value) {
  return call<uint16_t>(0, [=](ParameterGroup& g, const void* v) { return setValue(&g, parameterId, v); }, group, value);
}

// The getter belongs to the base class and is applied to the derived object behind the handle,
// which a pointer to a base member allows.
zent_string* configuration_Lumo600Configuration_createDebugInfoString(zent_string* r, const zent_Lumo600Configuration* c) { return capi::textResult<&BaseConfiguration::createDebugInfoString>(r, c); }

// Mismatch records and the configuration interceptors.

namespace {
using lumo600::ConfigurationInterceptorCallbackAdapter;
using lumo600::LegacyConfigurationInterceptorCallbackAdapter;
using Mismatches = lumo600::Lumo600Base::ConfigurationMismatches;

// The C callback and its context, handed the configuration as a handle.
struct CCallback {
  // CAdapter fills these two by position, so their order must stay callback first, then context.
  zent_ConfigurationInterceptorCallback callback;
  void* context;

  // Static, so that its address is a plain function pointer the adapter can store. Self must be
  // the address of a CCallback, as CAdapter passes it. The handle refers to the configuration
  // being intercepted, not to a copy, so changes made by the C callback act on that object.
  static void forward(void* self, unsigned char index, unsigned char count, Lumo600Configuration& configuration) {
    const auto* c = static_cast<const CCallback*>(self);
    c->callback(c->context, index, count, handleOf(&configuration));
  }
};

// An adapter calling a C callback; a null callback reaches the adapter, which refuses it.
template <class Adapter>
struct CAdapter : CCallback, Adapter {
  // CCallback is the first base, so its fields are set before the adapter's constructor sees their
  // address. The cast to CCallback* matters: the pointer travels as void* and forward casts it
  // straight back, so it must be the address of that part and not of the whole object, which may
  // differ. The door settings come before the callback, as the adapter's constructor expects.
  template <class... Door>
  CAdapter(zent_ConfigurationInterceptorCallback c, void* context, Door... door)
      : CCallback{c, context}, Adapter(door..., c != nullptr ? &CCallback::forward : nullptr, static_cast<CCallback*>(this)) {}
};

// Callback and context come first here so that the door settings, none or several, can be deduced
// as the trailing pack.
template <class Adapter, class... Door>
zent_ConfigurationInterceptor* newAdapter(zent_ConfigurationInterceptorCallback callback, void* context, Door... door) {
  // handleOf takes the new object as the base type behind the handle, and the delete functions
  // later destroy it through that base. An exception from the constructor goes to the stored
  // handler and gives null.
  return capi::guarded<zent_ConfigurationInterceptor*>(nullptr, [&] { return handleOf(new CAdapter<Adapter>(callback, context, door...)); });
}
} // namespace

zent_ConfigurationMismatches* lumo600_Lumo600_ConfigurationMismatches_new(void) {
  return capi::guarded<zent_ConfigurationMismatches*>(nullptr, [] { return handleOf(new Mismatches()); });
}

void lumo600_Lumo600_ConfigurationMismatches_delete(zent_ConfigurationMismatches* mismatches) { capi::destroy(mismatches); }

// The getter returns a reference, so the handle points to the configuration itself and the caller
// has nothing to delete. It works with the configuration functions above.
zent_Lumo600Configuration* lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(zent_ConfigurationMismatches* mismatches) {
  return call<zent_Lumo600Configuration*>(nullptr, [](Mismatches& m) { return handleOf(&m.getUnknownToSensor()); }, mismatches);
}

zent_Lumo600Configuration* lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(zent_ConfigurationMismatches* mismatches) {
  return call<zent_Lumo600Configuration*>(nullptr, [](Mismatches& m) { return handleOf(&m.getUnknownToPc()); }, mismatches);
}

// With no door settings the pack is empty, and the adapter gets only the function and its context.
zent_ConfigurationInterceptor* lumo600_ConfigurationInterceptorCallbackAdapter_new(zent_ConfigurationInterceptorCallback callback, void* context) {
  return newAdapter<ConfigurationInterceptorCallbackAdapter>(callback, context);
}

// Both kinds of adapter share one handle type, so this and the legacy delete below do the same
// thing.
void lumo600_ConfigurationInterceptorCallbackAdapter_delete(zent_ConfigurationInterceptor* adapter) { capi::destroy(adapter); }

zent_ConfigurationInterceptor* lumo600_LegacyConfigurationInterceptorCallbackAdapter_new(
    uint16_t functionArea, int16_t doorAddress, uint16_t doorDelay, int32_t doorPolarity, int16_t xSpacing, uint16_t mountingHeight,
    uint16_t minObjectHeight, int16_t yCountCurtain, uint16_t thresholdChildAdult, zent_ConfigurationInterceptorCallback callback, void* context) {
  // The C signature ends with callback and context while newAdapter wants them first; the other
  // arguments keep their order. The polarity arrives as an integer and is cast to the enum without
  // a range test, so the caller must pass one of its values.
  return newAdapter<LegacyConfigurationInterceptorCallbackAdapter>(callback, context, functionArea, doorAddress, doorDelay, configuration::DoorGroup::DoorPolarity(doorPolarity), xSpacing, mountingHeight, minObjectHeight, yCountCurtain, thresholdChildAdult);
}

void lumo600_LegacyConfigurationInterceptorCallbackAdapter_delete(zent_ConfigurationInterceptor* adapter) { capi::destroy(adapter); }
