/*
 * Keeps a group's parameter definitions by id, with their values packed into one byte block.
 * Registration only reserves an offset for each parameter; prepareForUse then builds the block,
 * points the definitions into it and fills in defaults, and must run before values can be reset.
 * Reads and writes by callers go to the access handler of the group's configuration. Limits and
 * defaults are held as int32_t, for floating-point types too, and checks and resets decode them by
 * element type.
 */
#include "vantel/configuration/ParameterGroup.h"

#include <algorithm>
#include <cstdio>

#include "vantel/configuration/AbstractParameterAccessHandler.h"
#include "vantel/configuration/BaseConfiguration.h"

namespace zent::configuration {

namespace {

// Stands for an unknown index or name. The overloads by name pass it on as an ordinary id, so they
// rely on no parameter being registered under 0xFFFF.
constexpr unsigned short noId = 0xFFFF;

// Element sizes in DataType order; STRING elements are signed bytes.
constexpr uint16_t elementSizes[] = {
    1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 1, // scalars
    1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 1, // arrays
    0,                               // ANY
    1,                               // STRING
};

// A signed 32-bit word from the first size bytes of a little-endian value.
int32_t integerWord(const unsigned char* bytes, uint16_t size, bool isSigned) {
  // Longer values count by their low four bytes, and an empty one gives 0. A short signed value
  // has its sign bit spread upwards: the bytes FE FF give 0x0000FFFE, then 0xFFFFFFFE, which is
  // -2.
  uint32_t word = 0;
  const uint16_t n = std::min<uint16_t>(size, 4);
  for (uint16_t i = 0; i < n; ++i) word |= uint32_t(bytes[i]) << (8 * i);
  if (isSigned && n > 0 && n < 4 && (bytes[n - 1] & 0x80)) word |= ~uint32_t(0) << (8 * n);
  return static_cast<int32_t>(word);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// _ParameterDefinition

ParameterGroup::_ParameterDefinition::_ParameterDefinition(const _ParameterDefinition& other)
    : type(other.type), count(other.count), elementSize(other.elementSize), size(other.size),
      updateType(other.updateType), minValue(other.minValue), maxValue(other.maxValue),
      defaultValue(other.defaultValue), isString(other.isString), callback(other.callback) {
  // Offset and value pointer are left out, as they belong to the block of the group that holds the
  // definition. The default bytes get a buffer of their own.
  if (other.arrayDefault) {
    arrayDefault = std::make_unique<unsigned char[]>(size_t(size) + 1);
    std::memcpy(arrayDefault.get(), other.arrayDefault.get(), size);
  }
}

ParameterGroup::_ParameterDefinition&
ParameterGroup::_ParameterDefinition::operator=(const _ParameterDefinition& other) {
  if (this == &other) return *this;
  const uint16_t ownSize = size;
  // The allocation happens in this copy, before a member changes, so a failure there leaves the
  // definition as it was.
  _ParameterDefinition copy(other);
  type = copy.type;
  count = copy.count;
  elementSize = copy.elementSize;
  size = copy.size;
  updateType = copy.updateType;
  minValue = copy.minValue;
  maxValue = copy.maxValue;
  defaultValue = copy.defaultValue;
  isString = copy.isString;
  arrayDefault = std::move(copy.arrayDefault);
  callback = copy.callback;
  // The value location keeps its own extent, so no more than it holds is copied.
  if (value && other.value) std::memcpy(value, other.value, std::min(ownSize, other.size));
  return *this;
}

ParameterGroup::_ParameterDefinition::~_ParameterDefinition() = default;

bool ParameterGroup::_ParameterDefinition::operator==(const _ParameterDefinition& other) const {
  // Offset and callback take no part. Equal sizes are settled here, which the memcmp calls below
  // depend on: they read size bytes from both sides.
  if (type != other.type || count != other.count || elementSize != other.elementSize || size != other.size ||
      updateType != other.updateType || minValue != other.minValue || maxValue != other.maxValue ||
      defaultValue != other.defaultValue || isString != other.isString)
    return false;
  if (bool(arrayDefault) != bool(other.arrayDefault)) return false;
  if (arrayDefault && std::memcmp(arrayDefault.get(), other.arrayDefault.get(), size) != 0) return false;
  // A parameter not yet given a place in its block has no value to compare.
  if (bool(value) != bool(other.value)) return false;
  return !value || std::memcmp(value, other.value, size) == 0;
}

unsigned char* ParameterGroup::_ParameterDefinition::makeArrayDefault() {
  // Made once and zero-filled; later calls return the same bytes. One byte beyond size stays zero,
  // so a text default that uses its full length still ends.
  if (!arrayDefault) arrayDefault = std::make_unique<unsigned char[]>(size_t(size) + 1);
  return arrayDefault.get();
}

// ---------------------------------------------------------------------------------------------
// Construction and registration

ParameterGroup::ParameterGroup(unsigned short groupId, const std::string& name) : groupId(groupId), groupName(name) {}

ParameterGroup::ParameterGroup(const ParameterGroup& source) : groupId(source.groupId), groupName(source.groupName) {
  copyFrom(source);
}

ParameterGroup& ParameterGroup::operator=(const ParameterGroup& source) {
  if (this == &source) return *this;
  // The group keeps its own configuration pointer. Everything that describes the block goes
  // together: with old offsets or sizes left, registration would not start at offset 0 and
  // prepareForUse could copy old bytes over the new defaults.
  definitions.clear();
  idsByName.clear();
  namesById.clear();
  valueBlock.reset();
  nextOffset = blockSize = preparedSize = 0;
  groupId = source.groupId;
  groupName = source.groupName;
  copyFrom(source);
  return *this;
}

ParameterGroup::~ParameterGroup() = default;

void ParameterGroup::copyFrom(const ParameterGroup& source) {
  // Definitions come first and values in a second pass, because a copy has no place for values
  // until prepareForUse. Values are copied one by one, not as a block, since the offsets here
  // follow the order of this loop and can differ from the source's.
  for (const auto& [id, definition] : source.definitions) {
    auto name = source.namesById.find(id);
    _ParameterDefinition* copy =
        _registerParameter(id, name == source.namesById.end() ? std::string() : name->second, definition->type,
                           definition->count, definition->updateType, definition->minValue, definition->maxValue,
                           definition->defaultValue);
    if (!copy) continue;
    // A text is stored with the type SBYTE_ARRAY, so registering it by that type loses the mark.
    copy->isString = definition->isString;
    if (definition->arrayDefault) std::memcpy(copy->makeArrayDefault(), definition->arrayDefault.get(), copy->size);
  }
  prepareForUse();
  for (const auto& [id, definition] : source.definitions) {
    _ParameterDefinition* own = _getParameterDefinition(id);
    // Written straight to the block, so IMMANENT values are copied too. A source not yet prepared
    // has no values, and the defaults stay.
    if (own && own->value && definition->value) std::memcpy(own->value, definition->value, own->size);
  }
}

uint16_t ParameterGroup::getElementSize(DataType type) {
  return type >= UBYTE && type <= STRING ? elementSizes[type] : 0;
}

ParameterGroup::_ParameterDefinition*
ParameterGroup::_registerParameter(unsigned short id, std::string name, DataType type, unsigned short count,
                                   UpdateType updateType, int32_t minValue, int32_t maxValue, int32_t defaultValue) {
  if (isScalarType(type) && count != 1) return nullptr;
  // The size check below multiplies in 32 bits: 8192 elements of 8 bytes make 65536 and are
  // refused, 8191 make 65528 and pass.
  const uint16_t elementSize = getElementSize(type);
  // A size that 16 bits cannot hold would make the value bytes overlap the next parameter.
  if (uint32_t(count) * elementSize > 0xFFFF) return nullptr;

  auto definition = std::make_unique<_ParameterDefinition>();
  definition->isString = type == STRING;
  definition->type = definition->isString ? SBYTE_ARRAY : type;
  definition->count = count;
  definition->offset = nextOffset;
  definition->elementSize = elementSize;
  definition->size = static_cast<uint16_t>(count * elementSize);
  definition->updateType = updateType;
  definition->minValue = minValue;
  definition->maxValue = maxValue;
  definition->defaultValue = defaultValue;
  // Values are packed without padding: a USHORT followed by a text of 32 gets offsets 0 and 2, and
  // the block 34 bytes. A value can therefore lie unaligned, which is why the code reaches it with
  // memcpy.
  nextOffset += definition->size;
  blockSize += definition->size;

  // The name is used as a key before it is moved away below. A repeated id replaces the definition
  // but takes new bytes; the earlier ones stay unused in the block.
  idsByName[name] = id;
  _ParameterDefinition* result = definition.get();
  definitions[id] = std::move(definition);
  namesById[id] = std::move(name);
  return result;
}

void ParameterGroup::registerParameter(unsigned short id, std::string name, DataType type, unsigned short count,
                                       UpdateType updateType, int32_t minValue, int32_t maxValue,
                                       int32_t defaultValue) {
  _registerParameter(id, std::move(name), type, count, updateType, minValue, maxValue, defaultValue);
}

void ParameterGroup::registerFloatParameter(unsigned short id, const char* name, UpdateType updateType,
                                            float minValue, float maxValue, float defaultValue) {
  // resetDefinition copies the four default bytes unchanged into a float value, so f2sl must keep
  // the bit pattern.
  _registerParameter(id, name, FLOAT, 1, updateType, f2sl(minValue), f2sl(maxValue), f2sl(defaultValue));
}

void ParameterGroup::registerDoubleParameter(unsigned short id, const char* name, UpdateType updateType,
                                             double minValue, double maxValue, double defaultValue) {
  // Limits and default have float precision only: 0.1 is kept as about 0.1000000015.
  _registerParameter(id, name, DOUBLE, 1, updateType, f2sl(static_cast<float>(minValue)),
                     f2sl(static_cast<float>(maxValue)), f2sl(static_cast<float>(defaultValue)));
}

void ParameterGroup::registerStringParameter(unsigned short id, const char* name, unsigned short length,
                                             UpdateType updateType, const char* defaultText) {
  _ParameterDefinition* definition = _registerParameter(id, name, STRING, length, updateType, 0, 0, 0);
  if (!definition) return;
  unsigned char* bytes = definition->makeArrayDefault();
  if (defaultText) {
    // The ending zero is counted in. With length 4, "abcdef" is copied as "abcd" and
    // normalizeString then cuts it to "abc"; a null text leaves the zeros.
    const size_t textLength = std::strlen(defaultText) + 1;
    std::memcpy(bytes, defaultText, std::min<size_t>(textLength, length));
  }
  normalizeString(reinterpret_cast<char*>(bytes), length);
}

void ParameterGroup::registerParameterArray(unsigned short firstId, unsigned short idStep, unsigned short count,
                                            std::string baseName, DataType type, unsigned short elementCount,
                                            UpdateType updateType, int32_t minValue, int32_t maxValue,
                                            int32_t defaultValue) {
  // Names count from 1 and ids from 0: for i = 10 the name ends in "a" and the id is firstId + 9 *
  // idStep. The counter is wider than count, so a count of 65535 still ends the loop.
  for (unsigned int i = 1; i <= count; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%x", i);
    const auto id = static_cast<unsigned short>(firstId + (i - 1) * idStep);
    _registerParameter(id, baseName + number, type, elementCount, updateType, minValue, maxValue, defaultValue);
  }
}

void ParameterGroup::prepareForUse() {
  // Nothing is rebuilt when the block has not grown since the last call, so calls can be repeated.
  // After a rebuild, pointers into the former block are invalid.
  if (blockSize != 0 && blockSize != preparedSize) {
    auto block = std::make_unique<unsigned char[]>(blockSize);
    std::memset(block.get(), 0, blockSize);
    for (auto& [id, definition] : definitions) {
      definition->value = block.get() + definition->offset;
      // Forced, so that IMMANENT parameters get their defaults as well.
      resetDefinition(*definition, true);
    }
    // Offsets handed out earlier do not change, so the old block fits over the front of the new
    // one. With 34 bytes prepared and a USHORT added, bytes 0 to 33 get their old values back, and
    // 34 and 35 keep the default.
    if (valueBlock && preparedSize != 0) std::memcpy(block.get(), valueBlock.get(), preparedSize);
    valueBlock = std::move(block);
  }
  preparedSize = blockSize;
}

// ---------------------------------------------------------------------------------------------
// Constraints, defaults and callbacks

void ParameterGroup::setParamConstraints(unsigned short id, UpdateType updateType, int32_t minValue,
                                         int32_t maxValue, int32_t defaultValue) {
  // The current value is neither reset nor checked against the new limits.
  if (_ParameterDefinition* d = _getParameterDefinition(id)) {
    d->updateType = updateType;
    d->minValue = minValue;
    d->maxValue = maxValue;
    d->defaultValue = defaultValue;
  }
}

void ParameterGroup::setParamConstraints(const std::string& name, UpdateType updateType, int32_t minValue,
                                         int32_t maxValue, int32_t defaultValue) {
  setParamConstraints(getParamId(name), updateType, minValue, maxValue, defaultValue);
}

void ParameterGroup::setArrayParameterDefault(unsigned short id, const void* bytes) {
  if (_ParameterDefinition* d = _getParameterDefinition(id)) {
    // Reads size bytes from the caller; null changes nothing. The current value stays, and a later
    // reset uses these bytes only when count is not 1.
    if (bytes) std::memcpy(d->makeArrayDefault(), bytes, d->size);
  }
}

void ParameterGroup::setArrayParameterDefault(const std::string& name, const void* bytes) {
  setArrayParameterDefault(getParamId(name), bytes);
}

bool ParameterGroup::getArrayParameterDefault(unsigned short id, void* out) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  // False has two forms: for an unknown id out is untouched, for a parameter without such a
  // default it is filled with zeros.
  if (!d) return false;
  if (!d->arrayDefault) {
    std::memset(out, 0, d->size);
    return false;
  }
  std::memcpy(out, d->arrayDefault.get(), d->size);
  return true;
}

bool ParameterGroup::getArrayParameterDefault(const std::string& name, void* out) const {
  return getArrayParameterDefault(getParamId(name), out);
}

void ParameterGroup::setIntegerParameterValidityCheckCallback(unsigned short id,
                                                              IntegerValidityCheckCallback callback) {
  // All callback kinds share one slot, so setting one replaces another. One whose kind does not
  // fit the parameter is stored, but _isValueValid passes it over.
  if (_ParameterDefinition* d = _getParameterDefinition(id)) d->callback = callback;
}

void ParameterGroup::setIntegerParameterValidityCheckCallback(const std::string& name,
                                                              IntegerValidityCheckCallback callback) {
  setIntegerParameterValidityCheckCallback(getParamId(name), callback);
}

void ParameterGroup::setFloatingPointParameterValidityCheckCallback(unsigned short id,
                                                                    FloatingPointValidityCheckCallback callback) {
  if (_ParameterDefinition* d = _getParameterDefinition(id)) d->callback = callback;
}

void ParameterGroup::setFloatingPointParameterValidityCheckCallback(const std::string& name,
                                                                    FloatingPointValidityCheckCallback callback) {
  setFloatingPointParameterValidityCheckCallback(getParamId(name), callback);
}

void ParameterGroup::setArrayParameterValidityCheckCallback(unsigned short id, ArrayValidityCheckCallback callback) {
  if (_ParameterDefinition* d = _getParameterDefinition(id)) d->callback = callback;
}

void ParameterGroup::setArrayParameterValidityCheckCallback(const std::string& name,
                                                            ArrayValidityCheckCallback callback) {
  setArrayParameterValidityCheckCallback(getParamId(name), callback);
}

// ---------------------------------------------------------------------------------------------
// Queries

unsigned short ParameterGroup::getParamId(unsigned short index) const {
  if (index >= definitions.size()) return noId;
  return std::next(definitions.begin(), index)->first;
}

unsigned short ParameterGroup::getParamId(const std::string& name) const {
  auto it = idsByName.find(name);
  return it == idsByName.end() ? noId : it->second;
}

void ParameterGroup::getParamIds(unsigned short* out) const {
  // The caller sized out by getParamCount, which can be smaller than the number of ids.
  size_t n = 0;
  for (auto it = definitions.begin(); it != definitions.end() && n < getParamCount(); ++it) out[n++] = it->first;
}

std::string ParameterGroup::getParamName(unsigned short id) const {
  auto it = namesById.find(id);
  return it == namesById.end() ? std::string() : it->second;
}

ParameterGroup::DataType ParameterGroup::getParamType(unsigned short id) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  // UBYTE is also a real type, so this result does not show that the id is missing.
  if (!d) return UBYTE;
  return d->isString ? STRING : d->type;
}

unsigned short ParameterGroup::getArraySize(unsigned short id) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  return d ? d->count : 0;
}

ParameterGroup::UpdateType ParameterGroup::getUpdateType(unsigned short id) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  return d ? d->updateType : IMMANENT;
}

int32_t ParameterGroup::getMinValue(unsigned short id) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  return d ? d->minValue : 0;
}

int32_t ParameterGroup::getMaxValue(unsigned short id) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  return d ? d->maxValue : 0;
}

int32_t ParameterGroup::getDefaultValue(unsigned short id) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  return d ? d->defaultValue : 0;
}

const char* ParameterGroup::getStringDefaultValue(unsigned short id) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  // The pointer leads into the definition and lasts no longer than its default bytes. A text
  // registered without default bytes gives null, as does a parameter that is not a text.
  if (!d || !d->isString || d->type != SBYTE_ARRAY || !d->arrayDefault) return nullptr;
  return reinterpret_cast<const char*>(d->arrayDefault.get());
}

void ParameterGroup::getFullParamInfo(unsigned short id, DataType& type, unsigned short& count, unsigned short& size,
                                      UpdateType& updateType, int32_t& minValue, int32_t& maxValue,
                                      int32_t& defaultValue) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  if (!d) {
    // Count 0 and size 0 mark an unknown id; the other outputs keep what the caller had in them.
    count = 0;
    size = 0;
    return;
  }
  type = d->isString ? STRING : d->type;
  count = d->count;
  size = d->size;
  updateType = d->updateType;
  minValue = d->minValue;
  maxValue = d->maxValue;
  defaultValue = d->defaultValue;
}

void ParameterGroup::getFullParamInfo(const std::string& name, DataType& type, unsigned short& count,
                                      unsigned short& size, UpdateType& updateType, int32_t& minValue,
                                      int32_t& maxValue, int32_t& defaultValue) const {
  getFullParamInfo(getParamId(name), type, count, size, updateType, minValue, maxValue, defaultValue);
}

const ParameterGroup::_ParameterDefinition* ParameterGroup::_getParameterDefinition(unsigned short id) const {
  auto it = definitions.find(id);
  return it == definitions.end() ? nullptr : it->second.get();
}

ParameterGroup::_ParameterDefinition* ParameterGroup::_getParameterDefinition(unsigned short id) {
  auto it = definitions.find(id);
  return it == definitions.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------
// Values

unsigned short ParameterGroup::getArray(unsigned short id, void* out, DataType accessType) const {
  // Where the value lives is up to the configuration's handler, so the same group class serves a
  // live sensor too. A group outside a configuration moves nothing, even when its block holds
  // values.
  if (!configuration) return 0;
  return configuration->getParameterAccessHandler()->getArray(this, id, out, accessType);
}

unsigned short ParameterGroup::setArray(unsigned short id, const void* in, DataType accessType) {
  if (!configuration) return 0;
  return configuration->getParameterAccessHandler()->setArray(this, id, in, accessType);
}

ParameterGroup::WriteOutcome ParameterGroup::getLastWriteOutcome() const {
  // The outcome is kept by the handler, which belongs to the configuration and not to this group,
  // so a write through another group there replaces it.
  if (!configuration) return WRITE_NONE;
  return configuration->getParameterAccessHandler()->getLastWriteOutcome();
}

unsigned short ParameterGroup::getBoolArray(unsigned short id, bool* values) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  if (!d) return 0;
  // Stored bytes may be anything a raw write put there; a bool may hold only 0 or 1.
  auto bytes = std::make_unique<unsigned char[]>(size_t(d->size) + 1);
  const unsigned short moved = getArray(id, bytes.get(), BOOL_ARRAY);
  // A BOOL element takes one byte, so the number of bytes moved is also the number of elements.
  for (unsigned short i = 0; i < moved; ++i) values[i] = bytes[i] != 0;
  return moved;
}

void ParameterGroup::reset() {
  // Works on the group's own block and does not go through the access handler.
  for (auto& [id, definition] : definitions) resetDefinition(*definition, false);
}

void ParameterGroup::_resetParam(unsigned short id, bool force) {
  if (_ParameterDefinition* d = _getParameterDefinition(id)) resetDefinition(*d, force);
}

void ParameterGroup::resetDefinition(_ParameterDefinition& d, bool force) {
  if (!d.value) return;
  // IMMANENT values stay unless the configuration allows overwriting or the caller forces it. A
  // group without a configuration has no lock, so they are reset there.
  if (!force && d.updateType == IMMANENT && configuration && !configuration->isImmanentDataOverwriteAllowed()) return;
  if (d.count != 1) {
    if (d.arrayDefault)
      std::memcpy(d.value, d.arrayDefault.get(), d.size);
    else
      std::memset(d.value, 0, d.size);
    return;
  }
  // A one-element array is reset as its element type would be.
  switch (getElementType(d.type)) {
  case ULONGLONG:
  case SLONGLONG: {
    // Widened with its sign: a default of -1 fills all eight bytes with FF. Copying only the four
    // bytes of defaultValue would leave half of the old value in place.
    const int64_t wide = d.defaultValue;
    std::memcpy(d.value, &wide, std::min<size_t>(d.size, sizeof wide));
    break;
  }
  case DOUBLE: {
    const double wide = sl2f(d.defaultValue);
    std::memcpy(d.value, &wide, std::min<size_t>(d.size, sizeof wide));
    break;
  }
  default:
    // The low bytes come first on a little-endian machine, so a USHORT default of 400 (0x0190) is
    // written as 90 01. A float default is already a bit pattern and goes in whole.
    std::memcpy(d.value, &d.defaultValue, std::min<size_t>(d.size, sizeof d.defaultValue));
    break;
  }
}

bool ParameterGroup::_isValueValid(unsigned short id, const void* data) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  if (!d) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Limits of 0 and 0 mean no range, so a parameter cannot be held to exactly 0 this way.
  const bool ranged = !(d->minValue == 0 && d->maxValue == 0);
  // Only the callback form that fits the parameter is called.
  if (d->count != 1) {
    // Array elements are not compared with the limits; only the callback judges them, and without
    // one the contents pass.
    auto* check = std::get_if<ArrayValidityCheckCallback>(&d->callback);
    return !check || !*check || (*check)(groupId, id, data, d->size);
  }
  const DataType element = getElementType(d->type);
  if (element == FLOAT || element == DOUBLE) {
    double v;
    if (element == FLOAT) {
      float f;
      std::memcpy(&f, bytes, sizeof f);
      v = f;
    } else {
      std::memcpy(&v, bytes, sizeof v);
    }
    // Written so that NaN fails.
    if (ranged && !(double(sl2f(d->minValue)) <= v && v <= double(sl2f(d->maxValue)))) return false;
    auto* check = std::get_if<FloatingPointValidityCheckCallback>(&d->callback);
    return !check || !*check || (*check)(groupId, id, v);
  }
  const bool isSigned = element == SBYTE || element == SSHORT || element == SLONG;
  const int32_t w = integerWord(bytes, d->size, isSigned);
  if (ranged && !(d->minValue <= w && w <= d->maxValue)) return false;
  auto* check = std::get_if<IntegerValidityCheckCallback>(&d->callback);
  return !check || !*check || (*check)(groupId, id, w);
}

bool ParameterGroup::isIntegerValueValid(unsigned short id, int32_t value) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  if (!d || d->type < UBYTE || d->type > SLONGLONG) return false;
  const int64_t bytes = value; // room for the 64-bit types, whose check reads the low word
  return _isValueValid(id, &bytes);
}

bool ParameterGroup::isFloatingPointValueValid(unsigned short id, double value) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  if (!d) return false;
  if (d->type == FLOAT) {
    // Narrowed first, so the check sees the rounded value that a float parameter would hold.
    const float f = static_cast<float>(value);
    return _isValueValid(id, &f);
  }
  if (d->type == DOUBLE) return _isValueValid(id, &value);
  return false;
}

bool ParameterGroup::isArrayValueValid(unsigned short id, const void* data) const {
  const _ParameterDefinition* d = _getParameterDefinition(id);
  // A one-element array is treated like a scalar here and gets false.
  if (!d || d->count == 1) return false;
  return _isValueValid(id, data);
}

bool ParameterGroup::operator==(const ParameterGroup& other) const {
  if (definitions.size() != other.definitions.size() || groupId != other.groupId || groupName != other.groupName)
    return false;
  // With equal counts, finding each id of this group in the other proves the id sets equal, since
  // an id occurs once per group.
  for (const auto& [id, definition] : definitions) {
    const _ParameterDefinition* match = other._getParameterDefinition(id);
    if (!match || *definition != *match) return false;
  }
  return true;
}

void ParameterGroup::normalizeString(char* text, unsigned short length) {
  if (length == 0) return;
  // Clearing everything after the first zero lets equal texts compare equal byte by byte. Without
  // a zero the last character is given up: "abcd" in 4 bytes becomes "abc".
  char* end = text + length;
  char* zero = std::find(text, end, '\0');
  if (zero == end)
    end[-1] = '\0';
  else
    std::fill(zero, end, '\0');
}

} // namespace zent::configuration
