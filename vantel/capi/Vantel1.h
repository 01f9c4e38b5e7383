#ifndef VANTEL1_H
#define VANTEL1_H

/*
 * The C interface of the Vantel1 sensor library. Usable from C11 and C++; it needs only the
 * standard C headers.
 *
 * Conventions
 * - Handles are addresses of library objects behind opaque types. A handle made by a `_new`
 *   function belongs to the caller and is freed by the matching `_delete`; every `_delete`
 *   ignores null. Borrowed handles (the registry, a driver's sensor, a group inside a
 *   configuration) are never freed by the caller.
 * - Strings cross as string handles (`zent_string`). A function whose result is a text takes a
 *   result handle first (made with string_new("")), fills it and returns it.
 * - `_at(c, i)` walks the container from its first element: i of 0 or below gives the first
 *   element. An index at or above the size gives a zeroed result (null, 0 or an empty text);
 *   debug builds of the library stop there with an assertion.
 * - Library-owned results (the known-driver list, the sensor-group list) are kept inside the
 *   library, overwritten by the next call of the function that fills them, never freed.
 * - A null handle never crashes a function: it gives the neutral result of the function's
 *   kind (0, false, null, SENSOR_ERROR, or nothing done).
 *
 * Errors
 * - The library signals failures by C++ exceptions (zent::exceptions::Exception with a code
 *   and a text, std::out_of_range, the standard library's errors). By default they pass every
 *   function unchanged, so a C++ caller catches them by type. No function is noexcept.
 * - A caller that cannot receive exceptions (a C program) stores a handler with
 *   setZentExceptionHandler. While one is stored, every function catches at the boundary,
 *   calls the handler with the code (0 for an exception that is not the library's) and the
 *   text, readable with string_length/string_read during the call, and returns its neutral
 *   result.
 * - `_delete` functions, string_length, string_read and the getters never throw.
 */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define VANTEL1_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle types. */
typedef struct zent_string zent_string;
typedef struct zent_DriverManager zent_DriverManager;
typedef struct zent_Driver zent_Driver;
typedef struct zent_Sensor zent_Sensor;
typedef struct zent_DriverList zent_DriverList;
typedef struct zent_AddressList zent_AddressList;
typedef struct zent_SensorGroupList zent_SensorGroupList;
typedef struct zent_SensorGroup zent_SensorGroup;
typedef struct zent_Lumo600 zent_Lumo600;
typedef struct zent_Lumo600List zent_Lumo600List;
typedef struct zent_Lumo600Configuration zent_Lumo600Configuration;
typedef struct zent_ParameterGroup zent_ParameterGroup;
typedef struct zent_SensorInfo zent_SensorInfo;
typedef struct zent_SensorInfoProvider zent_SensorInfoProvider;
typedef struct zent_ConfigurationMismatches zent_ConfigurationMismatches;
typedef struct zent_ConfigurationInterceptor zent_ConfigurationInterceptor;

/* Result of sensor operations: 0 success, 1 an error reply or a rejected value, 2 an
 * unexpected reply, 3 no reply. */
typedef int32_t SENSOR_RESULT;
enum {
  SENSOR_OK = 0,
  SENSOR_ERROR = 1,
  SENSOR_UNEXPECTED_REPLY = 2,
  SENSOR_NO_REPLY = 3,
  SENSOR_INCOMPLETE_REPLY = 4,
  SENSOR_INCONSISTENT_REPLY = 5,
  SENSOR_CHECK_FAILED = 8
};

/* ---- Strings ---- */

/* A copy of the text up to its NUL; text must not be null (the standard library's error). */
VANTEL1_API zent_string* string_new(const char* text);
VANTEL1_API void string_delete(zent_string* string);
/* The length in bytes; 0 for null. */
VANTEL1_API int32_t string_length(const zent_string* string);
/* Copies the first len bytes (NUL-filled past the end of the text) and a NUL at position len:
 * buffer holds len + 1 bytes. Nothing for a null handle or buffer or a negative len. */
VANTEL1_API void string_read(const zent_string* string, char* buffer, int32_t len);

/* ---- Switches ---- */

/* The frame layout of every frame built from now on: old UTP (short frames) or UTP 2.0, the
 * default. */
VANTEL1_API void zent_enableOldUtp(void);
VANTEL1_API void zent_enableNewUtp(void);
/* Texts in signal files as UTF-8 from now on (one process-wide switch, off at load). */
VANTEL1_API void uff_UffRecorder_enableUtf8(void);
VANTEL1_API void uff_UffDecoder_enableUtf8(void);

/* ---- Exception hooks ---- */

/* code: the library's code, 0 for other exceptions; text valid during the call only. */
typedef void (*zent_ExceptionHandler)(int32_t code, const zent_string* text);
typedef void (*zent_GeneralExceptionHandler)(const zent_string* text);
typedef void (*zent_UnexpectedExceptionHandler)(void);
typedef void* (*zent_ExceptionFactory)(int32_t code, int32_t kind, const zent_string* text, int32_t flags);

/* Stores the factory and returns it; only bla calls it. */
VANTEL1_API zent_ExceptionFactory setDelphiZentExceptionFactory(zent_ExceptionFactory factory);
/* Stores the handler (null: exceptions pass again) and returns the one stored before. */
VANTEL1_API zent_ExceptionHandler setZentExceptionHandler(zent_ExceptionHandler handler);
/* Stores the handler that zentHandler calls; returns the one stored before. */
VANTEL1_API zent_GeneralExceptionHandler setGeneralExceptionHandler(zent_GeneralExceptionHandler handler);
/* Installs the run time's handler for exceptions thrown past a dynamic throw() list;
 * returns the previous one. */
VANTEL1_API zent_UnexpectedExceptionHandler setUnexpectedExceptionHandler(zent_UnexpectedExceptionHandler handler);
/* Writes "Unhandled exception" as caption and text to standard error, then calls the general
 * handler, when one is stored, with a string holding "Unhandled exception". */
VANTEL1_API void zentHandler(void);
/* Test entry: 0 without a factory; else the factory's result for (1, 2, "hallo", 4). */
VANTEL1_API void* bla(void);

/* ---- Driver registry ---- */

VANTEL1_API zent_DriverManager* drivers_DriverManager_getInstance(void);
/* A plug-in driver library ("x", "x.dll" or a path); the registry owns the driver. */
VANTEL1_API zent_Driver* drivers_DriverManager_loadDriver(zent_DriverManager* registry, const zent_string* library,
                                                          bool startup);
VANTEL1_API void drivers_DriverManager_unloadDriver(zent_DriverManager* registry, zent_Driver* driver);
VANTEL1_API void drivers_DriverManager_registerDriver(zent_DriverManager* registry, zent_Driver* driver, bool startup);
VANTEL1_API void drivers_DriverManager_unregisterDriver(zent_DriverManager* registry, zent_Driver* driver,
                                                        bool shutdown);
VANTEL1_API bool drivers_DriverManager_isValid(zent_DriverManager* registry, const zent_Driver* driver);
VANTEL1_API bool drivers_DriverManager_isMnemonicKnown(zent_DriverManager* registry, const zent_string* prefix);
/* Throws "No driver registered for prefix " and the prefix. */
VANTEL1_API zent_Driver* drivers_DriverManager_getDriverFor(zent_DriverManager* registry, const zent_string* prefix);
/* Throws for an address that is not enabled and cannot be. */
VANTEL1_API zent_Sensor* drivers_DriverManager_getSensorFor(zent_DriverManager* registry, const zent_string* url);
/* True when the CAN driver was started. */
VANTEL1_API bool drivers_DriverManager_createAndActivateDefaultDrivers(zent_DriverManager* registry, bool alsoUdp,
                                                                       bool canRegisterOnly);
/* Library-owned, rebuilt by each call. */
VANTEL1_API zent_DriverList* drivers_DriverManager_getKnownDrivers(zent_DriverManager* registry);
VANTEL1_API int32_t drivers_DriverManager_DriverList_size(const zent_DriverList* list);
VANTEL1_API zent_Driver* drivers_DriverManager_DriverList_at(const zent_DriverList* list, int32_t i);

/* ---- Drivers ---- */

VANTEL1_API void drivers_Driver_startupDriver(zent_Driver* driver);
VANTEL1_API void drivers_Driver_shutdownDriver(zent_Driver* driver);
VANTEL1_API bool drivers_Driver_isActive(const zent_Driver* driver);
VANTEL1_API zent_string* drivers_Driver_getName(zent_string* result, const zent_Driver* driver);
VANTEL1_API zent_string* drivers_Driver_getVersion(zent_string* result, const zent_Driver* driver);
VANTEL1_API zent_string* drivers_Driver_getUrlPrefix(zent_string* result, const zent_Driver* driver);
VANTEL1_API void drivers_Driver_setOption(zent_Driver* driver, const zent_string* name, const zent_string* value);
VANTEL1_API void drivers_Driver_enableAddress(zent_Driver* driver, const zent_string* address);
VANTEL1_API void drivers_Driver_disableAddress(zent_Driver* driver, const zent_string* address);
VANTEL1_API void drivers_Driver_enableAddresses(zent_Driver* driver, const zent_AddressList* addresses);
VANTEL1_API void drivers_Driver_disableAddresses(zent_Driver* driver, const zent_AddressList* addresses);
VANTEL1_API void drivers_Driver_disableAllAddresses(zent_Driver* driver);
/* Throws for an address that is not enabled. */
VANTEL1_API zent_Sensor* drivers_Driver_getSensor(const zent_Driver* driver, const zent_string* address);
/* Fills result (made with drivers_Driver_AddressList_new) with the addresses found. */
VANTEL1_API zent_AddressList* drivers_Driver_performAddressScan(zent_AddressList* result, const zent_Driver* driver);
/* The groups (the caller's, freed with lumo600_SensorGroup_delete) in a library-owned list
 * that the next call replaces; the first argument is not used. */
VANTEL1_API zent_SensorGroupList* drivers_Driver_groupSensors(const zent_Driver* unused, const zent_Lumo600List* sensors);
VANTEL1_API int32_t drivers_Driver_SensorGroupList_size(const zent_SensorGroupList* list);
VANTEL1_API zent_SensorGroup* drivers_Driver_SensorGroupList_at(const zent_SensorGroupList* list, int32_t i);

VANTEL1_API zent_AddressList* drivers_Driver_AddressList_new(void);
VANTEL1_API int32_t drivers_Driver_AddressList_size(const zent_AddressList* list);
VANTEL1_API zent_string* drivers_Driver_AddressList_at(zent_string* result, const zent_AddressList* list, int32_t i);
VANTEL1_API void drivers_Driver_AddressList_delete(zent_AddressList* list);

/* ---- Transport drivers: new, inactive, unregistered, the caller's ---- */

VANTEL1_API zent_Driver* drivers_udp_UdpDriver_new(void);
VANTEL1_API void drivers_udp_UdpDriver_setSenderAddress(zent_Driver* driver, uint8_t address);
VANTEL1_API void drivers_udp_UdpDriver_delete(zent_Driver* driver);
VANTEL1_API zent_Driver* drivers_can_CanDriver_new(void);
VANTEL1_API void drivers_can_CanDriver_delete(zent_Driver* driver);
VANTEL1_API zent_Driver* drivers_serial_SerialDriver_new(void);
VANTEL1_API void drivers_serial_SerialDriver_setSenderAddress(zent_Driver* driver, uint8_t address);
VANTEL1_API void drivers_serial_SerialDriver_delete(zent_Driver* driver);
VANTEL1_API zent_Driver* drivers_nolf_NolfDriver_new(void);
VANTEL1_API void drivers_nolf_NolfDriver_setSenderAddress(zent_Driver* driver, uint8_t address);
VANTEL1_API void drivers_nolf_NolfDriver_delete(zent_Driver* driver);

/* ---- Sensor objects ---- */

/* Delete the sensor object before its address is disabled or its driver shut down. */
VANTEL1_API zent_Lumo600* lumo600_Lumo600_new(zent_Sensor* sensor);
VANTEL1_API void lumo600_Lumo600_delete(zent_Lumo600* sensor);

/* A list of sensor objects; deleting it leaves the sensor objects alone. */
VANTEL1_API zent_Lumo600List* lumo600_Lumo600List_new(void);
VANTEL1_API int32_t lumo600_Lumo600List_size(const zent_Lumo600List* list);
VANTEL1_API zent_Lumo600* lumo600_Lumo600List_at(const zent_Lumo600List* list, int32_t i);
VANTEL1_API void lumo600_Lumo600List_push_back(zent_Lumo600List* list, zent_Lumo600* sensor);
VANTEL1_API void lumo600_Lumo600List_delete(zent_Lumo600List* list);

/* Requests of the sensor object. Each returns SENSOR_RESULT and leaves its out-arguments
 * alone unless it succeeded. */
/* buffer holds 256 bytes: a longer value is refused with SENSOR_UNEXPECTED_REPLY and nothing
 * is written; length receives the number of value bytes. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_getConfigurationParameter(zent_Lumo600* sensor, uint16_t groupId,
                                                                    uint16_t parameterId, char* buffer,
                                                                    uint16_t* length);
/* The value's length is read from the address given. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_setConfigurationParameter(zent_Lumo600* sensor, uint16_t groupId,
                                                                    uint16_t parameterId, const char* bytes,
                                                                    const uint16_t* length);
/* The whole configuration from or to the sensor; the _checkMismatch and _Mismatch forms also
 * fill the record with the parameters that only one side knows. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_readConfiguration(zent_Lumo600* sensor,
                                                            zent_Lumo600Configuration* configuration);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_readConfiguration_checkMismatch(
    zent_Lumo600* sensor, zent_Lumo600Configuration* configuration, zent_ConfigurationMismatches* mismatches);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_writeConfiguration(zent_Lumo600* sensor,
                                                             zent_Lumo600Configuration* configuration);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_writeConfiguration_Mismatch(zent_Lumo600* sensor,
                                                                      zent_Lumo600Configuration* configuration,
                                                                      zent_ConfigurationMismatches* mismatches);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_saveConfigurationToFlash(zent_Lumo600* sensor);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_restoreConfigurationFromFlash(zent_Lumo600* sensor);
/* Through the host's key solver of the library; without one SENSOR_ERROR and nothing sent. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_unlockImmanentData(zent_Lumo600* sensor);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_lockImmanentData(zent_Lumo600* sensor);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_resetDsp(zent_Lumo600* sensor);
/* One byte of the UTP working-mode vocabulary ('C' configuration, 'N' normal, ...); SENSOR_OK
 * only when the sensor echoes it. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_setWorkingMode(zent_Lumo600* sensor, uint8_t mode);
/* The sensor echoes length bytes of data: SENSOR_OK when the echo is the same, SENSOR_ERROR
 * when it differs, SENSOR_NO_REPLY without an echo within timeoutMs. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600Base_echoTest(zent_Lumo600* sensor, const char* data, uint16_t length,
                                                       int32_t timeoutMs);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_enableExposureControl(zent_Lumo600* sensor);
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_disableExposureControl(zent_Lumo600* sensor);

/* FPGA registers (register numbers in brackets). The 16-bit registers are two byte registers,
 * low byte first: a setter stops at the first failed write, a getter writes the caller's
 * variable only when both reads succeeded. */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setCommandRegister(zent_Lumo600* sensor, uint8_t value);      /* 0 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getStatusRegister(zent_Lumo600* sensor, uint8_t* value);      /* 1 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getModeRegister(zent_Lumo600* sensor, uint8_t* value);        /* 2 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setModeRegister(zent_Lumo600* sensor, uint8_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getFirmwareRegister(zent_Lumo600* sensor, uint8_t* value);    /* 3 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getThresholdRegister(zent_Lumo600* sensor, uint16_t* value);  /* 4, 5 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setThresholdRegister(zent_Lumo600* sensor, uint16_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getSaturationRegister(zent_Lumo600* sensor, uint16_t* value); /* 6, 7 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setSaturationRegister(zent_Lumo600* sensor, uint16_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getDistanceOffsetRegister(zent_Lumo600* sensor, uint8_t* value); /* 8 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setDistanceOffsetRegister(zent_Lumo600* sensor, uint8_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getExposureTimeRegister(zent_Lumo600* sensor, uint8_t* value);   /* 9 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setExposureTimeRegister(zent_Lumo600* sensor, uint8_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getMaxTemperatureRegister(zent_Lumo600* sensor, uint8_t* value); /* 10 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setMaxTemperatureRegister(zent_Lumo600* sensor, uint8_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getCurrentTemperatureRegister(zent_Lumo600* sensor, uint8_t* value); /* 11 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getStatusBitSelectionRegister(zent_Lumo600* sensor, uint8_t* value); /* 12 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setStatusBitSelectionRegister(zent_Lumo600* sensor, uint8_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getPicturePeriodRegister(zent_Lumo600* sensor, uint8_t* value);  /* 13 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setPicturePeriodRegister(zent_Lumo600* sensor, uint8_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getIlluminationControlRegister(zent_Lumo600* sensor, uint8_t* value); /* 14 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setIlluminationControlRegister(zent_Lumo600* sensor, uint8_t value);
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_getDebugModeRegister(zent_Lumo600* sensor, uint8_t* value);  /* 31 */
VANTEL1_API SENSOR_RESULT lumo600_FpgaController_setDebugModeRegister(zent_Lumo600* sensor, uint8_t value);

/* ---- Sensor information ----
 * The record that getSensorInfo returns is the library's: the next call, for any sensor,
 * overwrites it; never free it. One made by lumo600_SensorInfo_new is the caller's. */
VANTEL1_API zent_SensorInfo* lumo600_Lumo600_getSensorInfo(zent_Lumo600* sensor, bool refresh);
VANTEL1_API zent_SensorInfo* lumo600_SensorInfo_new(void);
VANTEL1_API void lumo600_SensorInfo_delete(zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getSerial(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getTypeName(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getUrl(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getDriverName(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getDriverVersion(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getFirmwareName(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getFirmwareVersion(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getFirmwareTimestamp(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getLocation(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getUsage(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API zent_string* lumo600_SensorInfo_getIconName(zent_string* result, const zent_SensorInfo* info);
VANTEL1_API uint16_t lumo600_SensorInfo_getFunctionArea(const zent_SensorInfo* info);
VANTEL1_API uint16_t lumo600_SensorInfo_getDoorNumber(const zent_SensorInfo* info);
VANTEL1_API uint16_t lumo600_SensorInfo_getGroupIndex(const zent_SensorInfo* info);

/* The sensor object seen as the information provider that recorders take; null for null. */
VANTEL1_API zent_SensorInfoProvider* lumo600_SensorInfoProvider_assignLumo600(zent_Lumo600* sensor);
/* The configuration seen as an information provider, from its own values; null for null. */
VANTEL1_API zent_SensorInfoProvider* lumo600_SensorInfoProvider_assignLumo600Configuration(
    zent_Lumo600Configuration* configuration);

/* ---- Sensor groups (the caller's; their sensors stay the caller's) ---- */

VANTEL1_API uint16_t lumo600_SensorGroup_getGroupNumber(const zent_SensorGroup* group);
VANTEL1_API uint16_t lumo600_SensorGroup_getFunctionArea(const zent_SensorGroup* group);
VANTEL1_API uint16_t lumo600_SensorGroup_getDoorNumber(const zent_SensorGroup* group);
VANTEL1_API zent_string* lumo600_SensorGroup_getDescription(zent_string* result, const zent_SensorGroup* group);
VANTEL1_API zent_string* lumo600_SensorGroup_getLocation(zent_string* result, const zent_SensorGroup* group);
VANTEL1_API zent_string* lumo600_SensorGroup_getSubLocation(zent_string* result, const zent_SensorGroup* group);
/* The slaves plus one. */
VANTEL1_API int32_t lumo600_SensorGroup_getSensorCount(const zent_SensorGroup* group);
VANTEL1_API int32_t lumo600_SensorGroup_getSlaveCount(const zent_SensorGroup* group);
VANTEL1_API zent_Lumo600* lumo600_SensorGroup_getMasterSensor(const zent_SensorGroup* group);
/* Null when i is not below the slave count. */
VANTEL1_API zent_Lumo600* lumo600_SensorGroup_getSlaveSensor(const zent_SensorGroup* group, uint32_t i);
/* Destroys the group's sensor objects (which the caller must not use or delete again) and
 * empties the group. */
VANTEL1_API void lumo600_SensorGroup_removeAndDeleteAll(zent_SensorGroup* group);
/* Frees the group, not its sensor objects. */
VANTEL1_API void lumo600_SensorGroup_delete(zent_SensorGroup* group);

/* ---- Configurations ----
 * A configuration holds every parameter group of a Lumo600 at its defaults when new; it is
 * the caller's. Group and parameter ids are 16 bits; a name that nothing has gives 0xFFFF.
 * Values are raw arrays of the parameter's type and count, in caller buffers of 256 bytes:
 * the getters write exactly the parameter's size. The value functions return the number of
 * bytes moved, 0 when the group is missing or the access refused (an unknown id, an immanent
 * parameter while locked, a value out of range). */

VANTEL1_API zent_Lumo600Configuration* configuration_Lumo600Configuration_new(void);
VANTEL1_API void configuration_Lumo600Configuration_delete(zent_Lumo600Configuration* configuration);
VANTEL1_API uint16_t configuration_Lumo600Configuration_getParameter_1(const zent_Lumo600Configuration* configuration,
                                                                       uint16_t groupId, uint16_t parameterId,
                                                                       void* buffer);
VANTEL1_API uint16_t configuration_Lumo600Configuration_getParameter_2(const zent_Lumo600Configuration* configuration,
                                                                       const zent_string* groupName,
                                                                       const zent_string* parameterName, void* buffer);
VANTEL1_API uint16_t configuration_Lumo600Configuration_setParameter_1(zent_Lumo600Configuration* configuration,
                                                                       uint16_t groupId, uint16_t parameterId,
                                                                       const void* value);
VANTEL1_API uint16_t configuration_Lumo600Configuration_setParameter_2(zent_Lumo600Configuration* configuration,
                                                                       const zent_string* groupName,
                                                                       const zent_string* parameterName,
                                                                       const void* value);
VANTEL1_API uint32_t configuration_Lumo600Configuration_getGroupCount(const zent_Lumo600Configuration* configuration);
/* In ascending id order; 0xFFFF past the end. */
VANTEL1_API uint16_t configuration_Lumo600Configuration_getGroupId(const zent_Lumo600Configuration* configuration,
                                                                   uint16_t index);
/* ids holds getGroupCount elements. */
VANTEL1_API void configuration_Lumo600Configuration_getGroupIds(const zent_Lumo600Configuration* configuration,
                                                                uint16_t* ids);
VANTEL1_API uint16_t configuration_Lumo600Configuration_getGroupIdForName(
    const zent_Lumo600Configuration* configuration, const zent_string* name);
VANTEL1_API zent_string* configuration_Lumo600Configuration_getGroupNameForId(
    zent_string* result, const zent_Lumo600Configuration* configuration, uint16_t groupId);
/* Groups inside the configuration, valid while it lives; null when there is none. */
VANTEL1_API const zent_ParameterGroup* configuration_Lumo600Configuration_getParameterGroup_1(
    const zent_Lumo600Configuration* configuration, uint16_t groupId);
VANTEL1_API const zent_ParameterGroup* configuration_Lumo600Configuration_getParameterGroup_2(
    const zent_Lumo600Configuration* configuration, const zent_string* name);
VANTEL1_API zent_ParameterGroup* configuration_Lumo600Configuration_getWritableParameterGroup_1(
    zent_Lumo600Configuration* configuration, uint16_t groupId);
VANTEL1_API zent_ParameterGroup* configuration_Lumo600Configuration_getWritableParameterGroup_2(
    zent_Lumo600Configuration* configuration, const zent_string* name);
/* Immanent parameters may be set in this configuration until it is locked again. */
VANTEL1_API void configuration_Lumo600Configuration_unlockImmanentData(zent_Lumo600Configuration* configuration);
VANTEL1_API void configuration_Lumo600Configuration_lockImmanentData(zent_Lumo600Configuration* configuration);

/* Every group and parameter with its value in hexadecimal, in the caller's result handle. */
VANTEL1_API zent_string* configuration_Lumo600Configuration_createDebugInfoString(
    zent_string* result, const zent_Lumo600Configuration* configuration);

/* ---- Mismatch records and configuration interceptors ----
 * A mismatch record is the caller's; the read and write functions fill it. */
VANTEL1_API zent_ConfigurationMismatches* lumo600_Lumo600_ConfigurationMismatches_new(void);
VANTEL1_API void lumo600_Lumo600_ConfigurationMismatches_delete(zent_ConfigurationMismatches* mismatches);
/* The parameters that the sensor lacks, and those that only the sensor has: configurations owned
 * by the record (never deleted by the caller) that hold only the groups found, none when fresh.
 * The configuration functions above take them; the sensor object's configuration reads and
 * writes and the sensor-information view of a configuration need a configuration of
 * configuration_Lumo600Configuration_new and give their neutral result for them. */
VANTEL1_API zent_Lumo600Configuration* lumo600_Lumo600_ConfigurationMismatches_getUnknownToSensor(
    zent_ConfigurationMismatches* mismatches);
VANTEL1_API zent_Lumo600Configuration* lumo600_Lumo600_ConfigurationMismatches_getUnknownToPc(
    zent_ConfigurationMismatches* mismatches);

/* Called on the configuring thread with the index of the configuration under review, the number
 * of configurations and the configuration itself, which it may change. */
typedef void (*zent_ConfigurationInterceptorCallback)(void* context, uint8_t index, uint8_t count,
                                                      zent_Lumo600Configuration* configuration);
/* A null callback is refused: code 0, "Callback must not be NULL". */
VANTEL1_API zent_ConfigurationInterceptor* lumo600_ConfigurationInterceptorCallbackAdapter_new(
    zent_ConfigurationInterceptorCallback callback, void* context);
VANTEL1_API void lumo600_ConfigurationInterceptorCallbackAdapter_delete(zent_ConfigurationInterceptor* adapter);
/* The legacy door set is written into each configuration before the callback sees it; the
 * polarity is the character code of the door polarity ('+', ',', '-'). */
VANTEL1_API zent_ConfigurationInterceptor* lumo600_LegacyConfigurationInterceptorCallbackAdapter_new(
    uint16_t functionArea, int16_t doorAddress, uint16_t doorDelay, int32_t doorPolarity, int16_t xSpacing,
    uint16_t mountingHeight, uint16_t minObjectHeight, int16_t yCountCurtain, uint16_t thresholdChildAdult,
    zent_ConfigurationInterceptorCallback callback, void* context);
VANTEL1_API void lumo600_LegacyConfigurationInterceptorCallbackAdapter_delete(zent_ConfigurationInterceptor* adapter);

/* Data type codes of parameters. */
enum {
  ZENT_TYPE_UBYTE = 0, ZENT_TYPE_SBYTE = 1, ZENT_TYPE_USHORT = 2, ZENT_TYPE_SSHORT = 3, ZENT_TYPE_ULONG = 4,
  ZENT_TYPE_SLONG = 5, ZENT_TYPE_ULONGLONG = 6, ZENT_TYPE_SLONGLONG = 7, ZENT_TYPE_FLOAT = 8, ZENT_TYPE_DOUBLE = 9,
  ZENT_TYPE_BOOL = 10, ZENT_TYPE_UBYTE_ARRAY = 11, ZENT_TYPE_SBYTE_ARRAY = 12, ZENT_TYPE_USHORT_ARRAY = 13,
  ZENT_TYPE_SSHORT_ARRAY = 14, ZENT_TYPE_ULONG_ARRAY = 15, ZENT_TYPE_SLONG_ARRAY = 16, ZENT_TYPE_ULONGLONG_ARRAY = 17,
  ZENT_TYPE_SLONGLONG_ARRAY = 18, ZENT_TYPE_FLOAT_ARRAY = 19, ZENT_TYPE_DOUBLE_ARRAY = 20, ZENT_TYPE_BOOL_ARRAY = 21,
  ZENT_TYPE_ANY = 22, ZENT_TYPE_STRING = 23
};

VANTEL1_API uint32_t configuration_ParameterGroup_getParamCount(const zent_ParameterGroup* group);
/* In ascending id order; 0xFFFF past the end. */
VANTEL1_API uint16_t configuration_ParameterGroup_getParamId(const zent_ParameterGroup* group, uint16_t index);
/* ids holds getParamCount elements. */
VANTEL1_API void configuration_ParameterGroup_getParamIds(const zent_ParameterGroup* group, uint16_t* ids);
VANTEL1_API uint16_t configuration_ParameterGroup_getParamIdForName(const zent_ParameterGroup* group,
                                                                    const zent_string* name);
VANTEL1_API zent_string* configuration_ParameterGroup_getParamNameForId(zent_string* result,
                                                                        const zent_ParameterGroup* group,
                                                                        uint16_t parameterId);
/* A data type code; 0 for an id that no parameter has. */
VANTEL1_API int32_t configuration_ParameterGroup_getParamType_1(const zent_ParameterGroup* group, uint16_t parameterId);
VANTEL1_API int32_t configuration_ParameterGroup_getParamType_2(const zent_ParameterGroup* group,
                                                                const zent_string* name);
VANTEL1_API bool configuration_ParameterGroup_isParamKnown_1(const zent_ParameterGroup* group, uint16_t parameterId);
VANTEL1_API bool configuration_ParameterGroup_isParamKnown_2(const zent_ParameterGroup* group, const zent_string* name);
VANTEL1_API void configuration_ParameterGroup_reset(zent_ParameterGroup* group);
VANTEL1_API void configuration_ParameterGroup_resetParam_1(zent_ParameterGroup* group, uint16_t parameterId);
VANTEL1_API void configuration_ParameterGroup_resetParam_2(zent_ParameterGroup* group, const zent_string* name);
VANTEL1_API uint16_t configuration_ParameterGroup_getArray(const zent_ParameterGroup* group, uint16_t parameterId,
                                                           void* buffer);
VANTEL1_API uint16_t configuration_ParameterGroup_setArray(zent_ParameterGroup* group, uint16_t parameterId,
                                                           const void* value);

#ifdef __cplusplus
}
#endif

#endif /* VANTEL1_H */
