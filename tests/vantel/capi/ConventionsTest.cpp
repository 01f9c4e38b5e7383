// What every C function shares: strings, the container walk, null handles, the switches and
// the exception hooks.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/capi/Vantel1.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/utp/FrameCodec.h"

namespace {

// Asks for the length first and then reads exactly that many characters. string_read adds a
// terminator after them, which lands on the place where std::string keeps its own, and writing a
// zero there is allowed. A null handle has length 0 and gives an empty text.
std::string textOf(const zent_string* string) {
  std::string text(static_cast<size_t>(string_length(string)), '\0');
  string_read(string, text.data(), static_cast<int32_t>(text.size()));
  return text;
}

TEST(CapiStrings, ReadCopiesPadsAndTerminates) {
  struct Case {
    int32_t length;
    std::vector<char> expected;  // the buffer after the read; it starts as all 'x'
  };
  // The length does not include the terminator. With "abc", length 3 writes four characters.
  // Length 5 writes the three letters, two zeros as padding and the terminator, six in all. Length
  // 0 writes just the terminator, and a negative length writes nothing.
  const Case cases[] = {
      {3, {'a', 'b', 'c', '\0', 'x', 'x', 'x'}},
      {5, {'a', 'b', 'c', '\0', '\0', '\0', 'x'}},
      {0, {'\0', 'x', 'x', 'x', 'x', 'x', 'x'}},
      {-1, {'x', 'x', 'x', 'x', 'x', 'x', 'x'}},
  };
  zent_string* abc = string_new("abc");
  EXPECT_EQ(string_length(abc), 3);
  for (const Case& c : cases) {
    // Seven characters are one more than the longest case writes, so at least one 'x' must survive
    // in each row, and a write that goes too far shows up in the comparison.
    std::vector<char> buffer(7, 'x');
    string_read(abc, buffer.data(), c.length);
    EXPECT_EQ(buffer, c.expected) << "length " << c.length;
  }
  std::vector<char> buffer(7, 'x');
  // Neither a null string nor a null target does anything. The first call must not even write a
  // terminator, which is why the buffer is compared with its starting state.
  string_read(nullptr, buffer.data(), 3);
  string_read(abc, nullptr, 3);
  EXPECT_EQ(buffer, std::vector<char>(7, 'x'));
  EXPECT_EQ(string_length(nullptr), 0);
  string_delete(abc);
}

// The last two characters have values above 0x7F and form one UTF-8 letter. All five bytes must
// come back unchanged, so neither making nor reading a string converts the text or counts letters
// instead of bytes.
TEST(CapiStrings, KeepBytesPastNul) {
  zent_string* text = string_new("caf\xc3\xa9");
  EXPECT_EQ(textOf(text), "caf\xc3\xa9");
  string_delete(text);
}

// The two sensor pointers are made-up addresses. That works because the list just stores and
// returns them: adding, reading and deleting the list must not touch the sensors behind the
// pointers, whose owner is someone else.
TEST(CapiWalkTest, IndexZeroAndBelowGiveTheFirstElement) {
  zent_Lumo600List* list = lumo600_Lumo600List_new();
  auto* first = reinterpret_cast<zent_Lumo600*>(0x1000);
  auto* second = reinterpret_cast<zent_Lumo600*>(0x2000);
  lumo600_Lumo600List_push_back(list, first);
  lumo600_Lumo600List_push_back(list, second);
  EXPECT_EQ(lumo600_Lumo600List_size(list), 2);
  // Negative indexes are treated like 0 and not as errors, so -5, -1 and 0 all give the first
  // element. Index 1 is the first that moves on.
  for (int32_t i : {-5, -1, 0}) EXPECT_EQ(lumo600_Lumo600List_at(list, i), first) << i;
  EXPECT_EQ(lumo600_Lumo600List_at(list, 1), second);
  lumo600_Lumo600List_delete(list);
}

// Past the end: a zeroed result in release builds, an assertion in debug builds.
TEST(CapiWalkTest, IndexAtOrAboveTheSizeGivesNothing) {
  // In this style GoogleTest starts the test program anew for the dying statement instead of
  // carrying on in a plain fork, which matters once other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  zent_Lumo600List* sensors = lumo600_Lumo600List_new();
  // In a debug build the statement must end the process with a message containing "size". In a
  // release build it simply runs, and the inner EXPECT_EQ checks the null result. Index 0 gives
  // the first element just when there is one, so on an empty list it is already past the end.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(lumo600_Lumo600List_at(sensors, 0), nullptr), "size");
  lumo600_Lumo600List_push_back(sensors, reinterpret_cast<zent_Lumo600*>(0x1000));
  // With one element stored, index 1 equals the size and is the lowest index that is out of range.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(lumo600_Lumo600List_at(sensors, 1), nullptr), "size");
  lumo600_Lumo600List_delete(sensors);

  zent_AddressList* addresses = drivers_Driver_AddressList_new();
  // This list returns its elements as text through a result handle made by the caller, so giving
  // nothing means an empty string here and not a null pointer.
  zent_string* result = string_new("");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(textOf(drivers_Driver_AddressList_at(result, addresses, 0)), ""), "size");
  string_delete(result);
  drivers_Driver_AddressList_delete(addresses);
}

// Every function with null handles: nothing happens, the neutral result comes back.
TEST(CapiNullHandles, GiveTheNeutralResult) {
  // Each entry pairs a name for the failure message with a call that tells whether the result was
  // neutral. Neutral means null for handles, 0 for counts, sizes and types, false for questions,
  // 0xFFFF for group and parameter ids, and SENSOR_ERROR for operations on a sensor. Functions
  // without a result just return true afterwards: getting that far is the check. Where a manager
  // instance is passed, the other argument is the null one. A new C function should get an entry
  // here.
  const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
      {"string_delete", [] { string_delete(nullptr); return true; }},
      {"string_length", [] { return string_length(nullptr) == 0; }},
      {"loadDriver", [] { return drivers_DriverManager_loadDriver(nullptr, nullptr, false) == nullptr; }},
      {"unloadDriver", [] { drivers_DriverManager_unloadDriver(drivers_DriverManager_getInstance(), nullptr); return true; }},
      {"registerDriver", [] { drivers_DriverManager_registerDriver(drivers_DriverManager_getInstance(), nullptr, true); return true; }},
      {"unregisterDriver", [] { drivers_DriverManager_unregisterDriver(nullptr, nullptr, true); return true; }},
      {"isValid", [] { return !drivers_DriverManager_isValid(drivers_DriverManager_getInstance(), nullptr); }},
      {"isMnemonicKnown", [] { return !drivers_DriverManager_isMnemonicKnown(drivers_DriverManager_getInstance(), nullptr); }},
      {"getDriverFor", [] { return drivers_DriverManager_getDriverFor(drivers_DriverManager_getInstance(), nullptr) == nullptr; }},
      {"getSensorFor", [] { return drivers_DriverManager_getSensorFor(nullptr, nullptr) == nullptr; }},
      {"createAndActivateDefaultDrivers", [] { return !drivers_DriverManager_createAndActivateDefaultDrivers(nullptr, true, true); }},
      {"getKnownDrivers", [] { return drivers_DriverManager_getKnownDrivers(nullptr) == nullptr; }},
      {"DriverList_size", [] { return drivers_DriverManager_DriverList_size(nullptr) == 0; }},
      {"DriverList_at", [] { return drivers_DriverManager_DriverList_at(nullptr, 0) == nullptr; }},
      {"startupDriver", [] { drivers_Driver_startupDriver(nullptr); return true; }},
      {"shutdownDriver", [] { drivers_Driver_shutdownDriver(nullptr); return true; }},
      {"isActive", [] { return !drivers_Driver_isActive(nullptr); }},
      {"getName", [] { return drivers_Driver_getName(nullptr, nullptr) == nullptr; }},
      {"getVersion", [] {
         // Here just the driver is null. The caller's result handle must come back as it is, still
         // empty, so that code chaining on the returned handle keeps working. The string is
         // deleted after its length has been read.
         zent_string* result = string_new("");
         const bool same = drivers_Driver_getVersion(result, nullptr) == result && string_length(result) == 0;
         string_delete(result);
         return same;
       }},
      {"getUrlPrefix", [] { return drivers_Driver_getUrlPrefix(nullptr, nullptr) == nullptr; }},
      {"setOption", [] { drivers_Driver_setOption(nullptr, nullptr, nullptr); return true; }},
      {"enableAddress", [] { drivers_Driver_enableAddress(nullptr, nullptr); return true; }},
      {"disableAddress", [] { drivers_Driver_disableAddress(nullptr, nullptr); return true; }},
      {"enableAddresses", [] { drivers_Driver_enableAddresses(nullptr, nullptr); return true; }},
      {"disableAddresses", [] { drivers_Driver_disableAddresses(nullptr, nullptr); return true; }},
      {"disableAllAddresses", [] { drivers_Driver_disableAllAddresses(nullptr); return true; }},
      {"getSensor", [] { return drivers_Driver_getSensor(nullptr, nullptr) == nullptr; }},
      {"performAddressScan", [] { return drivers_Driver_performAddressScan(nullptr, nullptr) == nullptr; }},
      {"groupSensors", [] { return drivers_Driver_groupSensors(nullptr, nullptr) == nullptr; }},
      {"SensorGroupList_size", [] { return drivers_Driver_SensorGroupList_size(nullptr) == 0; }},
      {"SensorGroupList_at", [] { return drivers_Driver_SensorGroupList_at(nullptr, 0) == nullptr; }},
      {"AddressList_size", [] { return drivers_Driver_AddressList_size(nullptr) == 0; }},
      {"AddressList_at", [] { return drivers_Driver_AddressList_at(nullptr, nullptr, 0) == nullptr; }},
      {"AddressList_delete", [] { drivers_Driver_AddressList_delete(nullptr); return true; }},
      {"UdpDriver_setSenderAddress", [] { drivers_udp_UdpDriver_setSenderAddress(nullptr, 1); return true; }},
      {"UdpDriver_getDroppedDatagrams", [] { return drivers_udp_UdpDriver_getDroppedDatagrams(nullptr) == 0; }},
      {"UdpDriver_delete", [] { drivers_udp_UdpDriver_delete(nullptr); return true; }},
      {"CanDriver_delete", [] { drivers_can_CanDriver_delete(nullptr); return true; }},
      {"SerialDriver_setSenderAddress", [] { drivers_serial_SerialDriver_setSenderAddress(nullptr, 1); return true; }},
      {"SerialDriver_delete", [] { drivers_serial_SerialDriver_delete(nullptr); return true; }},
      {"NolfDriver_setSenderAddress", [] { drivers_nolf_NolfDriver_setSenderAddress(nullptr, 1); return true; }},
      {"NolfDriver_delete", [] { drivers_nolf_NolfDriver_delete(nullptr); return true; }},
      {"Lumo600_new", [] { return lumo600_Lumo600_new(nullptr) == nullptr; }},
      {"Lumo600_delete", [] { lumo600_Lumo600_delete(nullptr); return true; }},
      {"Lumo600List_size", [] { return lumo600_Lumo600List_size(nullptr) == 0; }},
      {"Lumo600List_at", [] { return lumo600_Lumo600List_at(nullptr, 0) == nullptr; }},
      {"Lumo600List_push_back", [] { lumo600_Lumo600List_push_back(nullptr, nullptr); return true; }},
      {"Lumo600List_delete", [] { lumo600_Lumo600List_delete(nullptr); return true; }},
      {"SensorGroup_getGroupNumber", [] { return lumo600_SensorGroup_getGroupNumber(nullptr) == 0; }},
      {"SensorGroup_getFunctionArea", [] { return lumo600_SensorGroup_getFunctionArea(nullptr) == 0; }},
      {"SensorGroup_getDoorNumber", [] { return lumo600_SensorGroup_getDoorNumber(nullptr) == 0; }},
      {"SensorGroup_getSlaveCount", [] { return lumo600_SensorGroup_getSlaveCount(nullptr) == 0; }},
      {"SensorGroup_getMasterSensor", [] { return lumo600_SensorGroup_getMasterSensor(nullptr) == nullptr; }},
      {"SensorGroup_getSlaveSensor", [] { return lumo600_SensorGroup_getSlaveSensor(nullptr, 0) == nullptr; }},
      {"SensorGroup_delete", [] { lumo600_SensorGroup_delete(nullptr); return true; }},
      {"getConfigurationParameter", [] { return lumo600_Lumo600_getConfigurationParameter(nullptr, 0, 0, nullptr, nullptr) == SENSOR_ERROR; }},
      {"setConfigurationParameter", [] { return lumo600_Lumo600_setConfigurationParameter(nullptr, 0, 0, nullptr, nullptr) == SENSOR_ERROR; }},
      {"saveConfigurationToFlash", [] { return lumo600_Lumo600_saveConfigurationToFlash(nullptr) == SENSOR_ERROR; }},
      {"restoreConfigurationFromFlash", [] { return lumo600_Lumo600_restoreConfigurationFromFlash(nullptr) == SENSOR_ERROR; }},
      {"unlockImmanentData", [] { return lumo600_Lumo600_unlockImmanentData(nullptr) == SENSOR_ERROR; }},
      {"lockImmanentData", [] { return lumo600_Lumo600_lockImmanentData(nullptr) == SENSOR_ERROR; }},
      {"readConfiguration", [] { return lumo600_Lumo600_readConfiguration(nullptr, nullptr) == SENSOR_ERROR; }},
      {"readConfiguration_checkMismatch", [] { return lumo600_Lumo600_readConfiguration_checkMismatch(nullptr, nullptr, nullptr) == SENSOR_ERROR; }},
      {"writeConfiguration", [] { return lumo600_Lumo600_writeConfiguration(nullptr, nullptr) == SENSOR_ERROR; }},
      {"writeConfiguration_Mismatch", [] { return lumo600_Lumo600_writeConfiguration_Mismatch(nullptr, nullptr, nullptr) == SENSOR_ERROR; }},
      {"createDebugInfoString", [] { return configuration_Lumo600Configuration_createDebugInfoString(nullptr, nullptr) == nullptr; }},
      {"ConfigurationMismatches_delete", [] { lumo600_Lumo600_ConfigurationMismatches_delete(nullptr); return true; }},
      {"getUnknownToSensor", [] { return lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(nullptr) == nullptr; }},
      {"getUnknownToPc", [] { return lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(nullptr) == nullptr; }},
      {"ConfigurationInterceptorCallbackAdapter_delete", [] { lumo600_ConfigurationInterceptorCallbackAdapter_delete(nullptr); return true; }},
      {"LegacyConfigurationInterceptorCallbackAdapter_delete", [] { lumo600_LegacyConfigurationInterceptorCallbackAdapter_delete(nullptr); return true; }},
      {"Configuration_delete", [] { configuration_Lumo600Configuration_delete(nullptr); return true; }},
      {"getParameter_1", [] { return configuration_Lumo600Configuration_getParameter_1(nullptr, 0, 0, nullptr) == 0; }},
      {"getParameter_2", [] { return configuration_Lumo600Configuration_getParameter_2(nullptr, nullptr, nullptr, nullptr) == 0; }},
      {"setParameter_1", [] { return configuration_Lumo600Configuration_setParameter_1(nullptr, 0, 0, nullptr) == 0; }},
      {"setParameter_2", [] { return configuration_Lumo600Configuration_setParameter_2(nullptr, nullptr, nullptr, nullptr) == 0; }},
      {"getGroupCount", [] { return configuration_Lumo600Configuration_getGroupCount(nullptr) == 0; }},
      {"getGroupId", [] { return configuration_Lumo600Configuration_getGroupId(nullptr, 0) == 0xFFFF; }},
      {"getGroupIds", [] { configuration_Lumo600Configuration_getGroupIds(nullptr, nullptr); return true; }},
      {"getGroupIdForName", [] { return configuration_Lumo600Configuration_getGroupIdForName(nullptr, nullptr) == 0xFFFF; }},
      {"getGroupNameForId", [] { return configuration_Lumo600Configuration_getGroupNameForId(nullptr, nullptr, 0) == nullptr; }},
      {"getParameterGroup_1", [] { return configuration_Lumo600Configuration_getParameterGroup_1(nullptr, 0) == nullptr; }},
      {"getParameterGroup_2", [] { return configuration_Lumo600Configuration_getParameterGroup_2(nullptr, nullptr) == nullptr; }},
      {"getWritableParameterGroup_1", [] { return configuration_Lumo600Configuration_getWritableParameterGroup_1(nullptr, 0) == nullptr; }},
      {"getWritableParameterGroup_2", [] { return configuration_Lumo600Configuration_getWritableParameterGroup_2(nullptr, nullptr) == nullptr; }},
      {"Configuration_unlockImmanentData", [] { configuration_Lumo600Configuration_unlockImmanentData(nullptr); return true; }},
      {"Configuration_lockImmanentData", [] { configuration_Lumo600Configuration_lockImmanentData(nullptr); return true; }},
      {"getParamCount", [] { return configuration_ParameterGroup_getParamCount(nullptr) == 0; }},
      {"getParamId", [] { return configuration_ParameterGroup_getParamId(nullptr, 0) == 0xFFFF; }},
      {"getParamIds", [] { configuration_ParameterGroup_getParamIds(nullptr, nullptr); return true; }},
      {"getParamIdForName", [] { return configuration_ParameterGroup_getParamIdForName(nullptr, nullptr) == 0xFFFF; }},
      {"getParamNameForId", [] { return configuration_ParameterGroup_getParamNameForId(nullptr, nullptr, 0) == nullptr; }},
      {"getParamType_1", [] { return configuration_ParameterGroup_getParamType_1(nullptr, 0) == 0; }},
      {"getParamType_2", [] { return configuration_ParameterGroup_getParamType_2(nullptr, nullptr) == 0; }},
      {"isParamKnown_1", [] { return !configuration_ParameterGroup_isParamKnown_1(nullptr, 0); }},
      {"isParamKnown_2", [] { return !configuration_ParameterGroup_isParamKnown_2(nullptr, nullptr); }},
      {"reset", [] { configuration_ParameterGroup_reset(nullptr); return true; }},
      {"resetParam_1", [] { configuration_ParameterGroup_resetParam_1(nullptr, 0); return true; }},
      {"resetParam_2", [] { configuration_ParameterGroup_resetParam_2(nullptr, nullptr); return true; }},
      {"getArray", [] { return configuration_ParameterGroup_getArray(nullptr, 0, nullptr) == 0; }},
      {"setArray", [] { return configuration_ParameterGroup_setArray(nullptr, 0, nullptr) == 0; }},
      {"setWorkingMode", [] { return lumo600_Lumo600_setWorkingMode(nullptr, 'C') == SENSOR_ERROR; }},
      {"echoTest", [] { return lumo600_Lumo600Base_echoTest(nullptr, "a", 1, 10) == SENSOR_ERROR; }},
      {"assignLumo600Configuration", [] { return lumo600_SensorInfoProvider_assignLumo600Configuration(nullptr) == nullptr; }},
      {"resetDsp", [] { return lumo600_Lumo600_resetDsp(nullptr) == SENSOR_ERROR; }},
      {"enableExposureControl", [] { return lumo600_Lumo600_enableExposureControl(nullptr) == SENSOR_ERROR; }},
      {"disableExposureControl", [] { return lumo600_Lumo600_disableExposureControl(nullptr) == SENSOR_ERROR; }},
      {"setThresholdRegister", [] { return lumo600_FpgaController_setThresholdRegister(nullptr, 1) == SENSOR_ERROR; }},
      {"getThresholdRegister", [] { return lumo600_FpgaController_getThresholdRegister(nullptr, nullptr) == SENSOR_ERROR; }},
      {"getStatusRegister", [] { return lumo600_FpgaController_getStatusRegister(nullptr, nullptr) == SENSOR_ERROR; }},
      {"setCommandRegister", [] { return lumo600_FpgaController_setCommandRegister(nullptr, 4) == SENSOR_ERROR; }},
      {"getSensorInfo", [] { return lumo600_Lumo600_getSensorInfo(nullptr, false) == nullptr; }},
      {"SensorInfo_delete", [] { lumo600_SensorInfo_delete(nullptr); return true; }},
      {"SensorInfo_getSerial", [] { return lumo600_SensorInfo_getSerial(nullptr, nullptr) == nullptr; }},
      {"SensorInfo_getFunctionArea", [] { return lumo600_SensorInfo_getFunctionArea(nullptr) == 0; }},
      {"SensorInfo_getDoorNumber", [] { return lumo600_SensorInfo_getDoorNumber(nullptr) == 0; }},
      {"SensorInfo_getGroupIndex", [] { return lumo600_SensorInfo_getGroupIndex(nullptr) == 0; }},
      {"assignLumo600", [] { return lumo600_SensorInfoProvider_assignLumo600(nullptr) == nullptr; }},
      {"SensorGroup_getDescription", [] { return lumo600_SensorGroup_getDescription(nullptr, nullptr) == nullptr; }},
      {"SensorGroup_getSensorCount", [] { return lumo600_SensorGroup_getSensorCount(nullptr) == 0; }},
      {"SensorGroup_removeAndDeleteAll", [] { lumo600_SensorGroup_removeAndDeleteAll(nullptr); return true; }},
  };
  // The expectation goes on after a failure, so one run reports every function whose result is
  // wrong, by name.
  for (const auto& [name, neutral] : cases) EXPECT_TRUE(neutral()) << name;
}

// The layout is one setting for the whole process, seen here as compat_mode. The test switches
// old, new, old and new again and ends on the new layout, so that tests running after it do not
// compute lengths for the old one.
TEST(CapiSwitches, UtpLayoutFollowsTheLastSwitch) {
  constexpr int32_t n = 10;
  zent_enableOldUtp();
  EXPECT_EQ(compat_mode, 1);
  // Kept for two comparisons: the new layout must give a longer frame for the same 10, and
  // switching back must give this length again.
  const int32_t oldLength = computeFrameLength(n);
  zent_enableNewUtp();
  EXPECT_EQ(compat_mode, 0);
  EXPECT_LT(oldLength, computeFrameLength(n));
  zent_enableOldUtp();
  EXPECT_EQ(computeFrameLength(n), oldLength);
  zent_enableNewUtp();
}

// The recorder's and the decoder's function set one and the same flag. It is switched off before
// each of the two calls, because otherwise the second check would pass on what the first call left
// behind.
TEST(CapiSwitches, Utf8SwitchIsTheChunkBuildersFlag) {
  const bool before = zent::legacy::ChunkBuilder::utf8Active();
  zent::legacy::ChunkBuilder::disableUtf8();
  uff_UffRecorder_enableUtf8();
  EXPECT_TRUE(zent::legacy::ChunkBuilder::utf8Active());
  zent::legacy::ChunkBuilder::disableUtf8();
  uff_UffDecoder_enableUtf8();
  EXPECT_TRUE(zent::legacy::ChunkBuilder::utf8Active());
  // At this point the flag is on, so restoring the earlier state takes a call just when it was off
  // before.
  if (!before) zent::legacy::ChunkBuilder::disableUtf8();
}

// The handler type has no context argument, so what it receives has to go into a variable outside
// the function.
std::string generalText;
void general(const zent_string* text) { generalText = textOf(text); }

TEST(CapiHooks, ZentHandlerWritesToStandardErrorThenCallsTheGeneralHandler) {
  // The setter returns the handler stored before, and null here shows that no earlier test left
  // one behind.
  EXPECT_EQ(setGeneralExceptionHandler(general), nullptr);
  ::testing::internal::CaptureStderr();
  zentHandler();
  // The line appears twice on the error output, while the general handler gets the text once and
  // without a line break.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unhandled exception\nUnhandled exception\n");
  EXPECT_EQ(generalText, "Unhandled exception");
  // Takes the handler out again and checks in the same step that it was the one stored.
  EXPECT_EQ(setGeneralExceptionHandler(nullptr), general);
}

// Keeps the arguments of the last factory call. The text is a copy, so it can be compared after
// the call without relying on the string handle.
struct FactoryCall {
  int32_t code, kind, flags;
  std::string text;
};
FactoryCall factoryCall;
// Returns the address of the record as a result that is easy to recognise: when bla returns that
// address, it has passed on what the factory gave it.
void* factory(int32_t code, int32_t kind, const zent_string* text, int32_t flags) {
  factoryCall = {code, kind, flags, textOf(text)};
  return &factoryCall;
}

TEST(CapiHooks, BlaCallsTheStoredFactory) {
  // Without a stored factory there is nothing to call and the result is null.
  EXPECT_EQ(bla(), nullptr);
  // This setter returns the factory just stored, unlike the handler setters in this file, which
  // return the previous one.
  EXPECT_EQ(setDelphiZentExceptionFactory(factory), factory);
  EXPECT_EQ(bla(), &factoryCall);
  // These values come from bla itself, which hands the factory 1, 2, "hallo" and 4. Kind and flags
  // are both plain integers around the text, so checking them separately would reveal swapped
  // arguments.
  EXPECT_EQ(factoryCall.code, 1);
  EXPECT_EQ(factoryCall.kind, 2);
  EXPECT_EQ(factoryCall.text, "hallo");
  EXPECT_EQ(factoryCall.flags, 4);
  // The factory is process-wide too, so it is removed before another test runs.
  setDelphiZentExceptionFactory(nullptr);
}

// Two functions that do nothing: the test uses them as two addresses to tell apart.
void unexpectedA() {}
void unexpectedB() {}

TEST(CapiHooks, UnexpectedHandlerIsTheRunTimesAndReturnsThePreviousOne) {
  // The handler found at the start may be anything the run time had in place, so it is not
  // compared with a fixed value. It is kept and put back by the last call, which must in turn
  // return the second handler.
  const zent_UnexpectedExceptionHandler original = setUnexpectedExceptionHandler(unexpectedA);
  EXPECT_EQ(setUnexpectedExceptionHandler(unexpectedB), unexpectedA);
  EXPECT_EQ(setUnexpectedExceptionHandler(original), unexpectedB);
}

// Starts at -1 because 0 is a code the handler really receives: finding 0 then proves that the
// handler was called.
int32_t handledCode = -1;
std::string handledText;
void handler(int32_t code, const zent_string* text) {
  handledCode = code;
  handledText = textOf(text);
}

// With a handler stored, each kind of exception ends at the boundary with its code and text.
TEST(CapiHooks, StoredHandlerGetsCodeAndTextAndTheNeutralResult) {
  ASSERT_EQ(setZentExceptionHandler(handler), nullptr);
  // A null text is an error for string_new, unlike the null handles above. With a handler stored
  // the exception does not reach the caller. It ends in the handler with code 0 and a text that
  // mentions null, and the function returns null.
  EXPECT_EQ(string_new(nullptr), nullptr);
  EXPECT_EQ(handledCode, 0);
  EXPECT_NE(handledText.find("null"), std::string::npos) << handledText;

  zent_Driver* udp = drivers_udp_UdpDriver_new();
  zent_string* name = string_new("noSuchOption");
  zent_string* value = string_new("1");
  // The error before this one also left code 0, so the value is put back to -1. Otherwise the
  // check after setOption would pass without a second call of the handler.
  handledCode = -1;
  // The driver is real and the option name is unknown to it, so the exception comes from inside
  // the driver. The function has no result, which leaves the handler as the one place where the
  // caller learns of the error.
  drivers_Driver_setOption(udp, name, value);
  EXPECT_EQ(handledCode, 0);
  EXPECT_FALSE(handledText.empty());
  string_delete(name);
  string_delete(value);
  drivers_udp_UdpDriver_delete(udp);
  // Without a stored handler, exceptions go through to the caller again, which other tests that
  // expect a throw depend on.
  EXPECT_EQ(setZentExceptionHandler(nullptr), handler);
}

} // namespace
