#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

namespace zent::configuration {

class BaseConfiguration;

// Value bytes are kept and moved in the machine's order, which the image and wire formats
// define as little-endian.
static_assert(std::endian::native == std::endian::little);

// A numbered, named set of typed parameters with one value block. Values are read and
// written through the access handler of the configuration the group is registered in.
class ParameterGroup {
public:
  enum DataType : int32_t {
    UBYTE = 0,
    SBYTE = 1,
    USHORT = 2,
    SSHORT = 3,
    ULONG = 4,
    SLONG = 5,
    ULONGLONG = 6,
    SLONGLONG = 7,
    FLOAT = 8,
    DOUBLE = 9,
    BOOL = 10,
    UBYTE_ARRAY = 11,
    SBYTE_ARRAY = 12,
    USHORT_ARRAY = 13,
    SSHORT_ARRAY = 14,
    ULONG_ARRAY = 15,
    SLONG_ARRAY = 16,
    ULONGLONG_ARRAY = 17,
    SLONGLONG_ARRAY = 18,
    FLOAT_ARRAY = 19,
    DOUBLE_ARRAY = 20,
    BOOL_ARRAY = 21,
    // Access type only: matches every parameter.
    ANY = 22,
    // Stored as SBYTE_ARRAY with the string flag.
    STRING = 23,
  };

  // 0 marks immanent (factory) data; 1 to 5 are carried for the code that transfers
  // configurations and have no effect here.
  enum UpdateType : int32_t {
    IMMANENT = 0,
    UPDATE_TYPE_0 = 0,
    UPDATE_TYPE_1 = 1,
    UPDATE_TYPE_2 = 2,
    UPDATE_TYPE_3 = 3,
    UPDATE_TYPE_4 = 4,
    UPDATE_TYPE_5 = 5,
  };

  using IntegerValidityCheckCallback = bool (*)(unsigned short groupId, unsigned short paramId, int32_t value);
  using FloatingPointValidityCheckCallback = bool (*)(unsigned short groupId, unsigned short paramId, double value);
  using ArrayValidityCheckCallback = bool (*)(unsigned short groupId, unsigned short paramId, const void* data,
                                              unsigned short size);
  using ValidityCheckCallback = std::variant<std::monostate, IntegerValidityCheckCallback,
                                             FloatingPointValidityCheckCallback, ArrayValidityCheckCallback>;

  // One parameter: its stored type, shape, limits and where its value lives in the block.
  class _ParameterDefinition {
  public:
    _ParameterDefinition() = default;
    // Takes everything but the value location and the offset.
    _ParameterDefinition(const _ParameterDefinition& other);
    // As the copy, and the current value bytes too (as far as the target's own bytes reach).
    _ParameterDefinition& operator=(const _ParameterDefinition& other);
    virtual ~_ParameterDefinition();

    bool operator==(const _ParameterDefinition& other) const;
    bool operator!=(const _ParameterDefinition& other) const { return !(*this == other); }

    // The array default, made (zero-filled) on first use.
    unsigned char* makeArrayDefault();

    DataType type = UBYTE;
    uint16_t count = 0;
    unsigned char* value = nullptr;
    uint32_t offset = 0;
    uint16_t elementSize = 0;
    uint16_t size = 0;
    UpdateType updateType = IMMANENT;
    int32_t minValue = 0;
    int32_t maxValue = 0;
    int32_t defaultValue = 0;
    bool isString = false;
    // size bytes and one zero more, so that a string default always ends.
    std::unique_ptr<unsigned char[]> arrayDefault;
    ValidityCheckCallback callback;
  };

  ParameterGroup(unsigned short groupId, const std::string& name);
  // Re-registers the source's parameters and copies their values; callbacks are not copied
  // and the copy belongs to no configuration.
  ParameterGroup(const ParameterGroup& source);
  // The same over this group's own parameters; the group stays in its configuration.
  ParameterGroup& operator=(const ParameterGroup& source);
  virtual ~ParameterGroup();

  // Element size of a type: 0 for ANY and for types outside the table.
  static uint16_t getElementSize(DataType type);
  static bool isScalarType(DataType type) { return type >= UBYTE && type <= BOOL; }
  static bool isArrayType(DataType type) { return type >= UBYTE_ARRAY && type <= BOOL_ARRAY; }
  // The scalar type of an array type's elements; other types unchanged.
  static DataType getElementType(DataType type) {
    return isArrayType(type) ? static_cast<DataType>(type - UBYTE_ARRAY) : type;
  }

  static int32_t f2sl(float value) { return std::bit_cast<int32_t>(value); }
  static float sl2f(int32_t value) { return std::bit_cast<float>(value); }

  // Refused (null) for a scalar type with a count other than 1 and for a size above 65535.
  _ParameterDefinition* _registerParameter(unsigned short id, std::string name, DataType type, unsigned short count,
                                           UpdateType updateType, int32_t minValue, int32_t maxValue,
                                           int32_t defaultValue);
  void registerParameter(unsigned short id, std::string name, DataType type, unsigned short count,
                         UpdateType updateType, int32_t minValue, int32_t maxValue, int32_t defaultValue);
  void registerFloatParameter(unsigned short id, const char* name, UpdateType updateType, float minValue,
                              float maxValue, float defaultValue);
  // The limits and the default are kept in single precision.
  void registerDoubleParameter(unsigned short id, const char* name, UpdateType updateType, double minValue,
                               double maxValue, double defaultValue);
  void registerStringParameter(unsigned short id, const char* name, unsigned short length, UpdateType updateType,
                               const char* defaultText);
  // Names baseName1, baseName2, ... with the number in lower-case hex; ids firstId + (i-1) * idStep.
  void registerParameterArray(unsigned short firstId, unsigned short idStep, unsigned short count,
                              std::string baseName, DataType type, unsigned short elementCount,
                              UpdateType updateType, int32_t minValue, int32_t maxValue, int32_t defaultValue);

  // Makes room for parameters registered since the last call; earlier values are kept and
  // new parameters start at their defaults.
  void prepareForUse();

  void setParamConstraints(unsigned short id, UpdateType updateType, int32_t minValue, int32_t maxValue,
                           int32_t defaultValue);
  void setParamConstraints(const std::string& name, UpdateType updateType, int32_t minValue, int32_t maxValue,
                           int32_t defaultValue);
  void setArrayParameterDefault(unsigned short id, const void* bytes);
  void setArrayParameterDefault(const std::string& name, const void* bytes);
  bool getArrayParameterDefault(unsigned short id, void* out) const;
  bool getArrayParameterDefault(const std::string& name, void* out) const;

  void setIntegerParameterValidityCheckCallback(unsigned short id, IntegerValidityCheckCallback callback);
  void setIntegerParameterValidityCheckCallback(const std::string& name, IntegerValidityCheckCallback callback);
  void setFloatingPointParameterValidityCheckCallback(unsigned short id, FloatingPointValidityCheckCallback callback);
  void setFloatingPointParameterValidityCheckCallback(const std::string& name,
                                                      FloatingPointValidityCheckCallback callback);
  void setArrayParameterValidityCheckCallback(unsigned short id, ArrayValidityCheckCallback callback);
  void setArrayParameterValidityCheckCallback(const std::string& name, ArrayValidityCheckCallback callback);

  unsigned short getGroupId() const { return groupId; }
  std::string getGroupName() const { return groupName; }
  unsigned short getParamCount() const { return static_cast<unsigned short>(idsByName.size()); }
  // 0xFFFF past the end or for an unknown name.
  unsigned short getParamId(unsigned short index) const;
  unsigned short getParamId(const std::string& name) const;
  void getParamIds(unsigned short* out) const;
  std::string getParamName(unsigned short id) const;
  bool isParamKnown(unsigned short id) const { return definitions.count(id) != 0; }
  bool isParamKnown(const std::string& name) const { return isParamKnown(getParamId(name)); }
  // STRING for a string-flagged parameter.
  DataType getParamType(unsigned short id) const;
  DataType getParamType(const std::string& name) const { return getParamType(getParamId(name)); }
  unsigned short getArraySize(unsigned short id) const;
  unsigned short getArraySize(const std::string& name) const { return getArraySize(getParamId(name)); }
  UpdateType getUpdateType(unsigned short id) const;
  UpdateType getUpdateType(const std::string& name) const { return getUpdateType(getParamId(name)); }
  int32_t getMinValue(unsigned short id) const;
  int32_t getMinValue(const std::string& name) const { return getMinValue(getParamId(name)); }
  int32_t getMaxValue(unsigned short id) const;
  int32_t getMaxValue(const std::string& name) const { return getMaxValue(getParamId(name)); }
  int32_t getDefaultValue(unsigned short id) const;
  int32_t getDefaultValue(const std::string& name) const { return getDefaultValue(getParamId(name)); }
  float getFloatMinValue(unsigned short id) const { return sl2f(getMinValue(id)); }
  float getFloatMinValue(const std::string& name) const { return getFloatMinValue(getParamId(name)); }
  float getFloatMaxValue(unsigned short id) const { return sl2f(getMaxValue(id)); }
  float getFloatMaxValue(const std::string& name) const { return getFloatMaxValue(getParamId(name)); }
  float getFloatDefaultValue(unsigned short id) const { return sl2f(getDefaultValue(id)); }
  float getFloatDefaultValue(const std::string& name) const { return getFloatDefaultValue(getParamId(name)); }
  double getDoubleMinValue(unsigned short id) const { return getFloatMinValue(id); }
  double getDoubleMinValue(const std::string& name) const { return getDoubleMinValue(getParamId(name)); }
  double getDoubleMaxValue(unsigned short id) const { return getFloatMaxValue(id); }
  double getDoubleMaxValue(const std::string& name) const { return getDoubleMaxValue(getParamId(name)); }
  double getDoubleDefaultValue(unsigned short id) const { return getFloatDefaultValue(id); }
  double getDoubleDefaultValue(const std::string& name) const { return getDoubleDefaultValue(getParamId(name)); }
  // The array default of a string parameter, zero-terminated; null for any other parameter.
  const char* getStringDefaultValue(unsigned short id) const;
  const char* getStringDefaultValue(const std::string& name) const { return getStringDefaultValue(getParamId(name)); }
  // For an unknown id only count and size are written (0).
  void getFullParamInfo(unsigned short id, DataType& type, unsigned short& count, unsigned short& size,
                        UpdateType& updateType, int32_t& minValue, int32_t& maxValue, int32_t& defaultValue) const;
  void getFullParamInfo(const std::string& name, DataType& type, unsigned short& count, unsigned short& size,
                        UpdateType& updateType, int32_t& minValue, int32_t& maxValue, int32_t& defaultValue) const;

  BaseConfiguration* getConfiguration() const { return configuration; }
  void setConfiguration(BaseConfiguration* owner) { configuration = owner; }

  // Through the configuration's access handler: the bytes moved (the parameter's size), or 0
  // when refused or when the group is in no configuration.
  unsigned short getArray(unsigned short id, void* out, DataType accessType) const;
  unsigned short setArray(unsigned short id, const void* in, DataType accessType);
  unsigned short getRawArray(unsigned short id, void* out) const { return getArray(id, out, ANY); }
  unsigned short getRawArray(const std::string& name, void* out) const { return getRawArray(getParamId(name), out); }
  unsigned short setRawArray(unsigned short id, const void* in) { return setArray(id, in, ANY); }
  unsigned short setRawArray(const std::string& name, const void* in) { return setRawArray(getParamId(name), in); }

  // How the configuration's handler dealt with the last write (none when the group is in no
  // configuration): a write can return the size and still have been dropped or reset.
  enum WriteOutcome : int32_t {
    WRITE_NONE = 0,
    WRITE_STORED = 1,
    WRITE_REFUSED = 2,
    WRITE_DROPPED_IMMANENT = 3,
    WRITE_RESET_TO_DEFAULT = 4,
  };
  WriteOutcome getLastWriteOutcome() const;

  // Every parameter with its id, name, type, sizes and current value as hexadecimal bytes.
  // The stream keeps hexadecimal output and the '0' fill afterwards.
  void writeDebugInfoToStream(std::ostream& out) const;
  void writeDebugInfoToConsole() const;
  std::string createDebugInfoString() const;

#define ZENT_PARAMETER_VALUE_ACCESSORS(Name, T, SCALAR, ARRAY)                                                   \
  T get##Name##Value(unsigned short id) const { return getValue<T>(id, SCALAR); }                              \
  T get##Name##Value(const std::string& name) const { return get##Name##Value(getParamId(name)); }             \
  unsigned short set##Name##Value(unsigned short id, T value) { return setValue<T>(id, SCALAR, value); }       \
  unsigned short set##Name##Value(const std::string& name, T value) {                                          \
    return set##Name##Value(getParamId(name), value);                                                           \
  }                                                                                                             \
  unsigned short set##Name##Array(unsigned short id, const T* values) { return setArray(id, values, ARRAY); }  \
  unsigned short set##Name##Array(const std::string& name, const T* values) {                                  \
    return set##Name##Array(getParamId(name), values);                                                          \
  }
#define ZENT_PARAMETER_ARRAY_GETTERS(Name, T, ARRAY)                                                             \
  unsigned short get##Name##Array(unsigned short id, T* values) const { return getArray(id, values, ARRAY); }  \
  unsigned short get##Name##Array(const std::string& name, T* values) const {                                  \
    return get##Name##Array(getParamId(name), values);                                                          \
  }

  ZENT_PARAMETER_VALUE_ACCESSORS(Ubyte, unsigned char, UBYTE, UBYTE_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Ubyte, unsigned char, UBYTE_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Sbyte, signed char, SBYTE, SBYTE_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Sbyte, signed char, SBYTE_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Ushort, unsigned short, USHORT, USHORT_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Ushort, unsigned short, USHORT_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Sshort, short, SSHORT, SSHORT_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Sshort, short, SSHORT_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Ulong, uint32_t, ULONG, ULONG_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Ulong, uint32_t, ULONG_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Slong, int32_t, SLONG, SLONG_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Slong, int32_t, SLONG_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Ulonglong, uint64_t, ULONGLONG, ULONGLONG_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Ulonglong, uint64_t, ULONGLONG_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Slonglong, int64_t, SLONGLONG, SLONGLONG_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Slonglong, int64_t, SLONGLONG_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Float, float, FLOAT, FLOAT_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Float, float, FLOAT_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Double, double, DOUBLE, DOUBLE_ARRAY)
  ZENT_PARAMETER_ARRAY_GETTERS(Double, double, DOUBLE_ARRAY)
  ZENT_PARAMETER_VALUE_ACCESSORS(Bool, bool, BOOL, BOOL_ARRAY)
  // Any non-zero byte reads as true. It has no name form.
  unsigned short getBoolArray(unsigned short id, bool* values) const;

#undef ZENT_PARAMETER_VALUE_ACCESSORS
#undef ZENT_PARAMETER_ARRAY_GETTERS

  // To the default; an immanent parameter only while its configuration allows overwriting.
  void resetParam(unsigned short id) { _resetParam(id, false); }
  void resetParam(const std::string& name) { resetParam(getParamId(name)); }
  void reset();

  // The check that an in-memory write makes, on the bytes of value; false for an unknown id
  // or a stored type outside UBYTE to SLONGLONG.
  bool isIntegerValueValid(unsigned short id, int32_t value) const;
  bool isIntegerValueValid(const std::string& name, int32_t value) const {
    return isIntegerValueValid(getParamId(name), value);
  }
  // The same for a FLOAT or DOUBLE parameter, with the value in the parameter's own type.
  bool isFloatingPointValueValid(unsigned short id, double value) const;
  bool isFloatingPointValueValid(const std::string& name, double value) const {
    return isFloatingPointValueValid(getParamId(name), value);
  }
  // The same for a parameter whose count is not 1; data holds the parameter's size bytes.
  bool isArrayValueValid(unsigned short id, const void* data) const;
  bool isArrayValueValid(const std::string& name, const void* data) const {
    return isArrayValueValid(getParamId(name), data);
  }

  // Parameter names are not compared.
  bool operator==(const ParameterGroup& other) const;
  bool operator!=(const ParameterGroup& other) const { return !(*this == other); }

  // Zeroes everything from the first zero byte on, or the last byte when there is none.
  static void normalizeString(char* text, unsigned short length);

  // For access handlers: the definition of a registered id, or null.
  const _ParameterDefinition* _getParameterDefinition(unsigned short id) const;
  _ParameterDefinition* _getParameterDefinition(unsigned short id);
  // Every definition in ascending id order; their number can differ from getParamCount.
  const std::map<unsigned short, std::unique_ptr<_ParameterDefinition>>& _getParameterDefinitions() const {
    return definitions;
  }
  // The validity check on a candidate value of the parameter's size.
  bool _isValueValid(unsigned short id, const void* data) const;
  // To the default; forced also for an immanent parameter whose configuration is locked.
  void _resetParam(unsigned short id, bool force);

private:
  template <typename T>
  T getValue(unsigned short id, DataType type) const {
    unsigned char bytes[sizeof(T)] = {};
    if (getArray(id, bytes, type) != sizeof(T)) return T{};
    if constexpr (std::is_same_v<T, bool>) {
      return bytes[0] != 0;
    } else {
      T value;
      std::memcpy(&value, bytes, sizeof(T));
      return value;
    }
  }
  template <typename T>
  unsigned short setValue(unsigned short id, DataType type, T value) {
    return setArray(id, &value, type);
  }

  void resetDefinition(_ParameterDefinition& definition, bool force);
  void copyFrom(const ParameterGroup& source);

  std::map<unsigned short, std::unique_ptr<_ParameterDefinition>> definitions;
  std::map<std::string, unsigned short> idsByName;
  std::map<unsigned short, std::string> namesById;
  unsigned short groupId;
  std::string groupName;
  std::unique_ptr<unsigned char[]> valueBlock;
  uint32_t nextOffset = 0;
  uint32_t blockSize = 0;
  uint32_t preparedSize = 0;
  BaseConfiguration* configuration = nullptr;
};

} // namespace zent::configuration
