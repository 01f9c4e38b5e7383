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
/* The datagrams that the system dropped on the way to the driver (its receive buffer full) since
   it was made, over all its starts; 0 for another transport's driver. */
VANTEL1_API uint64_t drivers_udp_UdpDriver_getDroppedDatagrams(const zent_Driver* driver);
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

/* ---- Update file server ----
 * The server and settings functions take texts (NUL-terminated), not string handles. A
 * settings record is the caller's; a server keeps a reference to the record it was made with
 * and reads it at every start, registration and connection: free the settings after the
 * server. An empty listen address listens on all interfaces. */
typedef struct zent_HttpServer zent_HttpServer;
typedef struct zent_HttpServerSettings zent_HttpServerSettings;

/* One status line, readable with string_length/string_read during the call; called on the
 * server's I/O and connection threads. */
typedef void (*zent_HttpStatusCallback)(const zent_string* line);

/* Not listening until started; statusCallback may be null. */
VANTEL1_API zent_HttpServer* fileserver_HttpServer_new(zent_HttpServerSettings* settings,
                                                       zent_HttpStatusCallback statusCallback);
VANTEL1_API void fileserver_HttpServer_delete(zent_HttpServer* server);
/* Throws the server's exception (code 20 "HttpServer::startListening() already listening."
 * when started already; 11, 12 or 21 when the start fails). */
VANTEL1_API void fileserver_HttpServer_startListening(zent_HttpServer* server);
VANTEL1_API void fileserver_HttpServer_stopListening(zent_HttpServer* server);
VANTEL1_API bool fileserver_HttpServer_isListening(const zent_HttpServer* server);
/* The listen address, after a start the address bound to; valid while the server lives and
 * is not started again. */
VANTEL1_API const char* fileserver_HttpServer_getHostName(const zent_HttpServer* server);
/* The settings' port once a start succeeded, 0 before. */
VANTEL1_API uint32_t fileserver_HttpServer_getPort(const zent_HttpServer* server);
/* Registers the page text or the file under "/" + path prefix + "/" + path; nothing when any
 * argument is null. */
VANTEL1_API void fileserver_HttpServer_servePage(zent_HttpServer* server, const char* path, const char* page);
VANTEL1_API void fileserver_HttpServer_serveFile(zent_HttpServer* server, const char* path, const char* fileName);

/* Hosted file, listen address and path prefix empty; port 80, read size maximum 16384, auto
 * start false, read time-out 3000 ms. */
VANTEL1_API zent_HttpServerSettings* fileserver_HttpServerSettings_new(void);
VANTEL1_API void fileserver_HttpServerSettings_setHostedFile(zent_HttpServerSettings* settings, const char* text);
/* Dotted IPv4 address of the interface to listen on. */
VANTEL1_API void fileserver_HttpServerSettings_setListenNicAddress(zent_HttpServerSettings* settings,
                                                                  const char* text);
VANTEL1_API void fileserver_HttpServerSettings_setPathPrefix(zent_HttpServerSettings* settings, const char* text);
/* Only the low 16 bits reach the socket. */
VANTEL1_API void fileserver_HttpServerSettings_setListenPort(zent_HttpServerSettings* settings, int32_t port);
VANTEL1_API void fileserver_HttpServerSettings_setSocketReadSizeMax(zent_HttpServerSettings* settings, int32_t size);
VANTEL1_API void fileserver_HttpServerSettings_setAutoStart(zent_HttpServerSettings* settings, bool autoStart);
VANTEL1_API void fileserver_HttpServerSettings_setTimeoutReadMs(zent_HttpServerSettings* settings, int32_t ms);
VANTEL1_API void fileserver_HttpServerSettings_delete(zent_HttpServerSettings* settings);

/* ---- Firmware update ----
 * The operations block the calling thread for their whole duration (a container update takes
 * minutes) and call their progress callbacks on it. The sensor functions work on the firmware
 * and flash side of the Lumo600 handle. */
typedef struct zent_FirmwareController zent_FirmwareController;
typedef struct zent_FirmwareControllerList zent_FirmwareControllerList;
typedef struct zent_UpdateResultMap zent_UpdateResultMap;
typedef struct zent_FirmwareFitHardwareResultMap zent_FirmwareFitHardwareResultMap;
typedef struct zent_SensorFirmwareList zent_SensorFirmwareList;
typedef struct zent_ParameterUpdateInformationList zent_ParameterUpdateInformationList;
typedef struct zent_UpdateMethodSet zent_UpdateMethodSet;
typedef struct zent_SensorUpdater zent_SensorUpdater;

typedef int32_t UPDATE_METHOD;
enum { UPDATE_METHOD_NONE = 0, UPDATE_METHOD_ADDRESSBASED = 1, UPDATE_METHOD_DOWNLOAD = 2 };

/* The step that a container update reports. */
typedef int32_t CONTAINER_UPDATE_STATE;
enum {
  UNDEFINED_STATE = 0, PERFORM_APPLICATION_UPDATE = 1, PERFORM_APPLICATION_VERIFY = 2,
  PERFORM_COMMUNICATION_UPDATE = 3, PERFORM_COMMUNICATION_VERIFY = 4, PERFORM_FIRST_FPGA_UPDATE = 5,
  PERFORM_FIRST_FPGA_VERIFY = 6, PERFORM_SECOND_FPGA_UPDATE = 7, PERFORM_SECOND_FPGA_VERIFY = 8,
  PERFORM_SENSOR_RESTART = 9, PERFORM_READ_CONFIGURATION = 10, PERFORM_WRITE_CONFIGURATION = 11,
  PERFORM_SAVE_CONFIGURATION = 12, PERFORM_CHANGE_CONFIGURATION = 13
};

/* One sensor's result in a container update. */
typedef int32_t CONTAINER_UPDATE_RESULT;
enum {
  CONTAINER_UPDATE_PASSED = 0, CONTAINER_UPDATE_FAILED = 1, CONTAINER_OPEN_FILE_FAILED = 2,
  CONTAINER_SET_WORKING_MODE_FAILED = 3, CONTAINER_GROUP_INCOMPLETE = 4, CONTAINER_APPLICATION_UPDATE_FAILED = 5,
  CONTAINER_APPLICATION_VERIFY_FAILED = 6, CONTAINER_COMMUNICATION_UPDATE_FAILED = 7,
  CONTAINER_COMMUNICATION_VERIFY_FAILED = 8, CONTAINER_FPGA_UPDATE_FAILED = 9, CONTAINER_FIRST_FPGA_UPDATE_FAILED = 10,
  CONTAINER_SECOND_FPGA_UPDATE_FAILED = 11, CONTAINER_FIRST_FPGA_VERIFY_FAILED = 12,
  CONTAINER_SECOND_FPGA_VERIFY_FAILED = 13, CONTAINER_RESTART_FAILED = 14, CONTAINER_READ_CONFIGURATION_FAILED = 15,
  CONTAINER_CHANGE_CONFIGURATION_FAILED = 16, CONTAINER_GET_UPDATE_PARAMETER_FAILED = 17,
  CONTAINER_WRITE_CONFIG_FAILED = 18, CONTAINER_SAVE_CONFIG_FAILED = 19, CONTAINER_FPGA_FILE_INVALID = 20,
  CONTAINER_TOO_MANY_LOADER_FILES = 21, CONTAINER_FPGA_FILE_COUNT_MISMATCH = 22,
  CONTAINER_RESTORE_CONFIGURATION_FAILED = 23, CONTAINER_READ_FIRMWARE_INFO_FAILED = 24, CONTAINER_PING_FAILED = 25
};

/* Why a container parameter was not applied. */
typedef int32_t CONTAINER_PARAMETER_RESULT;
enum {
  CONTAINER_WRONG_PARAMETER_VALUE = 0, CONTAINER_UNKNOWN_PARAMETER = 1, CONTAINER_UNKNOWN_SENSOR_PARAMETER = 2,
  CONTAINER_PARAMETER_NOT_WRITE = 3, CONTAINER_PARAMETER_WRONG_UPDATE_STATE = 4
};

/* The download state that a downloading update reports with its progress. */
typedef int32_t DOWNLOADING_UPDATE_STATE;
enum {
  DL_UPDATE_STATE_UNDEFINED = 0, DL_UPDATE_STATE_INITIAL = 1, DL_UPDATE_STATE_DOWNLOADING = 2,
  DL_UPDATE_STATE_ANALYZING = 3, DL_UPDATE_STATE_UPDATE_FIRMWARE = 4, DL_UPDATE_STATE_UPDATE_CONFIGURATION = 5,
  DL_UPDATE_STATE_DONE = 6, DL_UPDATE_STATE_FAILED = 7
};

/* The firmware parts of a sensor, as the sensor-firmware list holds them. */
enum { APPLICATION_FIRMWARE = 0, COMMUNICATION_FIRMWARE = 1, FPGA1_FIRMWARE = 2, FPGA2_FIRMWARE = 3 };

/* A container parameter that was not applied. */
typedef struct zent_ParameterUpdateInformation {
  uint16_t groupId;
  uint16_t parameterId;
  CONTAINER_PARAMETER_RESULT result;
} zent_ParameterUpdateInformation;
#ifdef __cplusplus
static_assert(sizeof(zent_ParameterUpdateInformation) == 8, "uint16, uint16, int32");
#else
_Static_assert(sizeof(zent_ParameterUpdateInformation) == 8, "uint16, uint16, int32");
#endif

/* Progress of one part (HEX, FPGA, verification): step of steps, percent of the part and of
 * the whole. */
typedef void (*zent_PartProgressCallback)(void* context, uint32_t step, uint32_t steps, double partPercent,
                                          double totalPercent);
/* Progress of a container update: the sensor being updated and its step. */
typedef void (*zent_ContainerUpdateCallback)(void* user, zent_Lumo600* sensor, CONTAINER_UPDATE_STATE state,
                                             uint32_t step, uint32_t steps, double stepPercent, double totalPercent);
/* One log line of a downloading update, readable during the call. */
typedef void (*zent_StatusLineCallback)(const zent_string* line);
typedef void (*zent_DownloadingProgressCallback)(DOWNLOADING_UPDATE_STATE state, float progress);

/* The active application firmware's version; the four outs are written only when it could be
 * read. */
VANTEL1_API bool lumo600_FirmwareController_getFirmwareVersion(zent_Lumo600* sensor, uint32_t* first,
                                                               uint32_t* second, uint32_t* third, uint32_t* fourth);
/* The update methods that every sensor of the list supports, into methods; false, and methods
 * left alone, for a null sensor handle (which is only tested). */
VANTEL1_API bool lumo600_FirmwareController_getSupportedUpdateMethodsForSensors(zent_Lumo600* sensor,
                                                                                zent_Lumo600List* sensors,
                                                                                zent_UpdateMethodSet* methods);
/* The application version of a firmware file; written only on success. */
VANTEL1_API bool lumo600_FirmwareController_getApplicationVersionFromFile(const char* path, uint32_t* version);
/* Whether the firmware file fits the sensor's hardware: the check's result code. */
VANTEL1_API int32_t lumo600_FirmwareController_firmwareFitsHardware_single(zent_Lumo600* sensor,
                                                                           const zent_string* path, void* pointer);
VANTEL1_API bool lumo600_FirmwareController_firmwareFitsHardware(zent_Lumo600* sensor, const zent_string* path,
                                                                 zent_Lumo600List* sensors,
                                                                 zent_FirmwareFitHardwareResultMap* results,
                                                                 void* pointer);
VANTEL1_API bool lumo600_FirmwareController_firmwareFitsHardwareForSensors(const zent_string* path,
                                                                           zent_Lumo600List* sensors,
                                                                           zent_FirmwareFitHardwareResultMap* results,
                                                                           void* pointer);
/* The container update of the sensor and the others; results receives one entry per sensor. */
VANTEL1_API bool lumo600_FirmwareController_performContainerUpdateDefaults(
    zent_Lumo600* sensor, const zent_string* path, zent_Lumo600List* others, zent_UpdateResultMap* results,
    bool checkConsistency, bool resetToDefaults, void* user, zent_ContainerUpdateCallback callback);
/* A HEX file into the application or the boot loader area. */
VANTEL1_API SENSOR_RESULT lumo600_FirmwareController_performApplicationFirmwareUpdate(
    zent_Lumo600* sensor, const zent_string* path, void* context, zent_PartProgressCallback callback);
VANTEL1_API SENSOR_RESULT lumo600_FirmwareController_performBootloaderFirmwareUpdate(
    zent_Lumo600* sensor, const zent_string* path, void* context, zent_PartProgressCallback callback);
/* The network settings (each address four bytes) for the sensor as master of the others, or
 * alone; the interceptor may change each configuration before it is written. */
VANTEL1_API SENSOR_RESULT lumo600_FirmwareController_configureSensorGroup(
    zent_Lumo600* sensor, zent_FirmwareControllerList* others, const uint8_t* ipAddress, const uint8_t* netMask,
    const uint8_t* gateway, uint16_t port, const uint8_t* firstSntpServer, const uint8_t* secondSntpServer,
    zent_ConfigurationInterceptor* interceptor);
VANTEL1_API SENSOR_RESULT lumo600_FirmwareController_configureStandalone(
    zent_Lumo600* sensor, const uint8_t* ipAddress, const uint8_t* netMask, const uint8_t* gateway, uint16_t port,
    const uint8_t* firstSntpServer, const uint8_t* secondSntpServer, zent_ConfigurationInterceptor* interceptor);
/* Copies the settings for the file server of downloading updates; nothing when either handle
 * is null (the sensor handle is only tested). Set before an update starts. */
VANTEL1_API void lumo600_FirmwareController_setHttpServerSettings(zent_Lumo600* sensor,
                                                                  const zent_HttpServerSettings* settings);
/* The updaters' lines, the file server's lines (also on its threads) and the progress of
 * downloading updates; null clears one. Nothing for a null sensor handle (only tested). Set
 * before an update starts. */
VANTEL1_API void lumo600_FirmwareController_setDownloadingUpdateCallbacks(zent_Lumo600* sensor,
                                                                          zent_StatusLineCallback updaterLines,
                                                                          zent_StatusLineCallback serverLines,
                                                                          zent_DownloadingProgressCallback progress);

/* Firmware-controller addresses for configureSensorGroup, not Lumo600 handles: the address of
 * a sensor object's FirmwareController part, which only C++ code can take. */
VANTEL1_API zent_FirmwareControllerList* lumo600_Lumo600_FirmwareController_FirmwareControllerList_new(void);
VANTEL1_API void lumo600_Lumo600_FirmwareController_FirmwareControllerList_push_back(
    zent_FirmwareControllerList* list, zent_FirmwareController* controller);
VANTEL1_API void lumo600_Lumo600_FirmwareController_FirmwareControllerList_delete(zent_FirmwareControllerList* list);

VANTEL1_API zent_UpdateResultMap* lumo600_FirmwareController_UpdateResultMap_new(void);
/* False, result 1 and two null lists when the sensor has no entry. Else the entry's result and
 * its two lists, library-owned and overwritten by the next call. */
VANTEL1_API bool lumo600_FirmwareController_UpdateResultMap_find(const zent_UpdateResultMap* map,
                                                                 const zent_Lumo600* sensor, int32_t* result,
                                                                 const zent_SensorFirmwareList** unchangedFirmware,
                                                                 const zent_ParameterUpdateInformationList** notApplied);
VANTEL1_API void lumo600_FirmwareController_UpdateResultMap_delete(zent_UpdateResultMap* map);
VANTEL1_API int32_t lumo600_FirmwareController_SensorFirmwareList_size(const zent_SensorFirmwareList* list);
VANTEL1_API int32_t lumo600_FirmwareController_SensorFirmwareList_at(const zent_SensorFirmwareList* list, int32_t i);
VANTEL1_API int32_t lumo600_FirmwareController_ParameterUpdateInformationList_size(
    const zent_ParameterUpdateInformationList* list);
VANTEL1_API zent_ParameterUpdateInformation lumo600_FirmwareController_ParameterUpdateInformationList_at(
    const zent_ParameterUpdateInformationList* list, int32_t i);

VANTEL1_API zent_FirmwareFitHardwareResultMap* lumo600_FirmwareController_FirmwareFitHardwareResultMap_new(void);
/* False and result 1 when the sensor has no entry. */
VANTEL1_API bool lumo600_FirmwareController_FirmwareFitHardwareResultMap_find(
    const zent_FirmwareFitHardwareResultMap* map, const zent_Lumo600* sensor, int32_t* result);
VANTEL1_API void lumo600_FirmwareController_FirmwareFitHardwareResultMap_delete(zent_FirmwareFitHardwareResultMap* map);

/* An ordered set of UPDATE_METHOD; a null set is empty. */
VANTEL1_API zent_UpdateMethodSet* lumo600_FirmwareController_UpdateMethodSet_new(void);
VANTEL1_API int32_t lumo600_FirmwareController_UpdateMethodSet_size(const zent_UpdateMethodSet* set);
VANTEL1_API bool lumo600_FirmwareController_UpdateMethodSet_empty(const zent_UpdateMethodSet* set);
VANTEL1_API bool lumo600_FirmwareController_UpdateMethodSet_count(const zent_UpdateMethodSet* set, UPDATE_METHOD method);
VANTEL1_API void lumo600_FirmwareController_UpdateMethodSet_insert(zent_UpdateMethodSet* set, UPDATE_METHOD method);
VANTEL1_API void lumo600_FirmwareController_UpdateMethodSet_clear(zent_UpdateMethodSet* set);
VANTEL1_API void lumo600_FirmwareController_UpdateMethodSet_delete(zent_UpdateMethodSet* set);

/* Raw flash access: erase the sector at the address; write length bytes (verify: the
 * acknowledgement expected); read up to length bytes. */
VANTEL1_API SENSOR_RESULT lumo600_FlashController_eraseMemory(zent_Lumo600* sensor, uint32_t address);
VANTEL1_API SENSOR_RESULT lumo600_FlashController_writeMemory(zent_Lumo600* sensor, uint32_t address,
                                                              const uint8_t* data, uint16_t length, bool verify);
VANTEL1_API SENSOR_RESULT lumo600_FlashController_readMemory(zent_Lumo600* sensor, uint32_t address, uint8_t* buffer,
                                                             uint16_t length);

/* The downloading update of one sensor, the caller's; null for a null sensor. The whole update
 * runs inside runUpdate, with the callbacks on the calling thread. */
VANTEL1_API zent_SensorUpdater* lumo600_SensorUpdater_new(zent_Sensor* sensor);
VANTEL1_API void lumo600_SensorUpdater_delete(zent_SensorUpdater* updater);
VANTEL1_API void lumo600_SensorUpdater_setFileUri(zent_SensorUpdater* updater, const char* uri);
VANTEL1_API void lumo600_SensorUpdater_setStatusMessageCallback(zent_SensorUpdater* updater,
                                                                zent_StatusLineCallback callback);
VANTEL1_API void lumo600_SensorUpdater_setProgressCallback(zent_SensorUpdater* updater,
                                                           zent_DownloadingProgressCallback callback);
/* At most retries + 1 attempts. */
VANTEL1_API void lumo600_SensorUpdater_runUpdate(zent_SensorUpdater* updater, uint32_t retries);
/* True for a null updater. */
VANTEL1_API bool lumo600_SensorUpdater_isDone(const zent_SensorUpdater* updater);
/* True once the update ended finalized; false for a null updater. */
VANTEL1_API bool lumo600_SensorUpdater_isSuccess(const zent_SensorUpdater* updater);
/* The updater's own texts, valid while it lives; null for a null updater. */
VANTEL1_API const char* lumo600_SensorUpdater_getUpdateId(const zent_SensorUpdater* updater);
VANTEL1_API const char* lumo600_SensorUpdater_getUpdateLog(const zent_SensorUpdater* updater);

/* ---- Sensor log ----
 * Each request hands out its error text (empty: none) through errorText when that is not
 * null: library-owned, one per function, valid until the next call of the same function. */
typedef struct zent_LogMap zent_LogMap;
typedef struct zent_UpdateHistoryMap zent_UpdateHistoryMap;

/* 1 and an empty error text for a null sensor. */
VANTEL1_API SENSOR_RESULT lumo600_LoggerController_deleteAllLogEntries(zent_Lumo600* sensor, const char** errorText);
/* Adds the entries read to the map, by entry number. 1, and errorText not written, for a null
 * sensor or map. */
VANTEL1_API SENSOR_RESULT lumo600_LoggerController_getLogEntries(zent_Lumo600* sensor, uint16_t numberOfEntries,
                                                                 uint8_t supportLevel, zent_LogMap* entries,
                                                                 const char** errorText);
/* The two numbers are written only when the result is 0; 1 and nothing written for a null
 * sensor. */
VANTEL1_API SENSOR_RESULT lumo600_LoggerController_getOperationTimeCounter(zent_Lumo600* sensor, uint8_t counter,
                                                                           uint64_t* operationTime,
                                                                           uint32_t* numberOfEvents,
                                                                           const char** errorText);

/* Map of entry number to log message, the caller's. A getter gives the field of the entry
 * with that key; 0 (null for a text) for a null map or a key the map lacks. Texts stay valid
 * while the entry is in the map. */
VANTEL1_API zent_LogMap* lumo600_LoggerController_LogMap_new(void);
VANTEL1_API int32_t lumo600_LoggerController_LogMap_getSize(const zent_LogMap* map);
VANTEL1_API uint32_t lumo600_LoggerController_LogMap_getMessageId(const zent_LogMap* map, uint16_t key);
VANTEL1_API uint32_t lumo600_LoggerController_LogMap_getTimestamp(const zent_LogMap* map, uint16_t key);
VANTEL1_API uint32_t lumo600_LoggerController_LogMap_getSensorStartCount(const zent_LogMap* map, uint16_t key);
VANTEL1_API uint8_t lumo600_LoggerController_LogMap_getLogLevel(const zent_LogMap* map, uint16_t key);
VANTEL1_API uint8_t lumo600_LoggerController_LogMap_getSupportLevel(const zent_LogMap* map, uint16_t key);
VANTEL1_API uint32_t lumo600_LoggerController_LogMap_getInfoCode(const zent_LogMap* map, uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_LogMap_getMessageCategory(const zent_LogMap* map, uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_LogMap_getMessageText(const zent_LogMap* map, uint16_t key);
VANTEL1_API void lumo600_LoggerController_LogMap_clear(zent_LogMap* map);
VANTEL1_API void lumo600_LoggerController_LogMap_delete(zent_LogMap* map);

/* Map of entry number to update-history entry, the caller's, filled by the library; getters as
 * above, with 0xFF for the update status of a null map or a missing key. */
VANTEL1_API zent_UpdateHistoryMap* lumo600_LoggerController_UpdateHistoryMap_new(void);
VANTEL1_API int32_t lumo600_LoggerController_UpdateHistoryMap_getSize(const zent_UpdateHistoryMap* map);
VANTEL1_API const char* lumo600_LoggerController_UpdateHistoryMap_getUpdateId(const zent_UpdateHistoryMap* map,
                                                                             uint16_t key);
VANTEL1_API uint32_t lumo600_LoggerController_UpdateHistoryMap_getUpdateTimestamp(const zent_UpdateHistoryMap* map,
                                                                                 uint16_t key);
VANTEL1_API uint8_t lumo600_LoggerController_UpdateHistoryMap_getUpdateStatus(const zent_UpdateHistoryMap* map,
                                                                             uint16_t key);
VANTEL1_API uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentApplicationVersionChanged(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_UpdateHistoryMap_getComponentApplicationVersion(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentFpga1VersionChanged(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_UpdateHistoryMap_getComponentFpga1Version(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentFpga2VersionChanged(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_UpdateHistoryMap_getComponentFpga2Version(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API uint8_t lumo600_LoggerController_UpdateHistoryMap_getComponentConfigurationVersionChanged(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_UpdateHistoryMap_getComponentConfigurationVersion(
    const zent_UpdateHistoryMap* map, uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_UpdateHistoryMap_getUpdateUrl(const zent_UpdateHistoryMap* map,
                                                                              uint16_t key);
VANTEL1_API const char* lumo600_LoggerController_UpdateHistoryMap_getUpdateDetails(const zent_UpdateHistoryMap* map,
                                                                                  uint16_t key);
VANTEL1_API void lumo600_LoggerController_UpdateHistoryMap_clear(zent_UpdateHistoryMap* map);
VANTEL1_API void lumo600_LoggerController_UpdateHistoryMap_delete(zent_UpdateHistoryMap* map);

/* ==== Live data: records, sink adapters and sources ====
 * A sensor object publishes door states, count results, register values and pictures. An
 * adapter made with a callback and a context, attached to a sensor object, calls
 * callback(context, record, index, count) for every record of that kind: live door states,
 * count results and register values come with index and count 0; installation-mode pictures
 * with the pictures delivered before in the run and the run's picture limit; replayed records
 * with the picture index and count of the file.
 * A callback runs on the pushing thread (the driver's receive thread for live data) while the
 * source is locked. It must be quick and must not attach, detach or delete an adapter of its
 * own source, nor delete the sensor object. The record is the source's and is reused: copy
 * what is needed during the call and keep no record address. */

typedef struct zent_DoorState zent_DoorState;
typedef struct zent_CountResult zent_CountResult;
typedef struct zent_RegisterValues zent_RegisterValues;
typedef struct zent_Picture zent_Picture;
/* Anything that takes pictures: a picture adapter, an aggregator, a recorder (cast). */
typedef struct zent_PictureSink zent_PictureSink;
typedef struct zent_DoorStateSinkCallbackAdapter zent_DoorStateSinkCallbackAdapter;
typedef struct zent_CountResultSinkCallbackAdapter zent_CountResultSinkCallbackAdapter;
typedef struct zent_RegisterValuesSinkCallbackAdapter zent_RegisterValuesSinkCallbackAdapter;
typedef struct zent_PictureSinkCallbackAdapter zent_PictureSinkCallbackAdapter;

typedef void (*zent_DoorStateCallback)(void* context, const zent_DoorState* record, uint32_t index, uint32_t count);
typedef void (*zent_CountResultCallback)(void* context, const zent_CountResult* record, uint32_t index, uint32_t count);
typedef void (*zent_RegisterValuesCallback)(void* context, const zent_RegisterValues* record, uint32_t index,
                                            uint32_t count);
typedef void (*zent_PictureCallback)(void* context, const zent_Picture* record, uint32_t index, uint32_t count);

VANTEL1_API uint16_t lumo600_DoorState_getDoor(const zent_DoorState* record);
VANTEL1_API uint16_t lumo600_DoorState_getFunctionArea(const zent_DoorState* record);
VANTEL1_API uint8_t lumo600_DoorState_getLeft(const zent_DoorState* record);
VANTEL1_API uint8_t lumo600_DoorState_getRight(const zent_DoorState* record);
VANTEL1_API uint16_t lumo600_CountResult_getCategory(const zent_CountResult* record);
VANTEL1_API uint16_t lumo600_CountResult_getBoarding(const zent_CountResult* record);
VANTEL1_API uint16_t lumo600_CountResult_getAlighting(const zent_CountResult* record);
/* True for one counting event, false for a category's accumulated count. */
VANTEL1_API bool lumo600_CountResult_isSingleEvent(const zent_CountResult* record);
/* At most 32. */
VANTEL1_API uint16_t lumo600_RegisterValues_getNumRegisters(const zent_RegisterValues* record);
/* 0 for an index at or above the record's number of registers. */
VANTEL1_API uint16_t lumo600_RegisterValues_getRegisterNumber(const zent_RegisterValues* record, uint16_t index);
VANTEL1_API uint16_t lumo600_RegisterValues_getRegisterValue(const zent_RegisterValues* record, uint16_t index);
VANTEL1_API uint32_t lumo600_Picture_getPictureNumber(const zent_Picture* record);
VANTEL1_API uint64_t lumo600_Picture_getTimestamp(const zent_Picture* record);
/* The picture's 1000 pixel values (40 columns of 25), valid while the record is. */
VANTEL1_API const uint16_t* lumo600_Picture_getPicture(const zent_Picture* record);
/* For a door-state, count-result or register-values record. */
VANTEL1_API uint32_t lumo600_PictureBoundData_getPictureNumber(const void* record);
VANTEL1_API uint64_t lumo600_PictureBoundData_getTimestamp(const void* record);

/* _new refuses a null callback (code 0, "Callback must not be NULL"). _attachSource attaches
 * to the sensor object's source of the adapter's kind, leaving the one before; null only
 * detaches; attaching twice to one sensor changes nothing. _delete detaches first: once it
 * (or _detach) has returned, no further call comes. */
VANTEL1_API zent_DoorStateSinkCallbackAdapter* lumo600_DoorStateSinkCallbackAdapter_new(zent_DoorStateCallback callback,
                                                                                       void* context);
VANTEL1_API void lumo600_DoorStateSinkCallbackAdapter_delete(zent_DoorStateSinkCallbackAdapter* adapter);
VANTEL1_API void lumo600_DoorStateSinkCallbackAdapter_attachSource(zent_DoorStateSinkCallbackAdapter* adapter,
                                                                   zent_Lumo600* sensor);
VANTEL1_API void lumo600_DoorStateSinkCallbackAdapter_detach(zent_DoorStateSinkCallbackAdapter* adapter);
VANTEL1_API zent_CountResultSinkCallbackAdapter* lumo600_CountResultSinkCallbackAdapter_new(
    zent_CountResultCallback callback, void* context);
VANTEL1_API void lumo600_CountResultSinkCallbackAdapter_delete(zent_CountResultSinkCallbackAdapter* adapter);
VANTEL1_API void lumo600_CountResultSinkCallbackAdapter_attachSource(zent_CountResultSinkCallbackAdapter* adapter,
                                                                     zent_Lumo600* sensor);
VANTEL1_API void lumo600_CountResultSinkCallbackAdapter_detach(zent_CountResultSinkCallbackAdapter* adapter);
VANTEL1_API zent_RegisterValuesSinkCallbackAdapter* lumo600_RegisterValuesSinkCallbackAdapter_new(
    zent_RegisterValuesCallback callback, void* context);
VANTEL1_API void lumo600_RegisterValuesSinkCallbackAdapter_delete(zent_RegisterValuesSinkCallbackAdapter* adapter);
VANTEL1_API void lumo600_RegisterValuesSinkCallbackAdapter_attachSource(zent_RegisterValuesSinkCallbackAdapter* adapter,
                                                                        zent_Lumo600* sensor);
VANTEL1_API void lumo600_RegisterValuesSinkCallbackAdapter_detach(zent_RegisterValuesSinkCallbackAdapter* adapter);
VANTEL1_API zent_PictureSinkCallbackAdapter* lumo600_PictureSinkCallbackAdapter_new(zent_PictureCallback callback,
                                                                                   void* context);
VANTEL1_API void lumo600_PictureSinkCallbackAdapter_delete(zent_PictureSinkCallbackAdapter* adapter);
VANTEL1_API void lumo600_PictureSinkCallbackAdapter_attachSource(zent_PictureSinkCallbackAdapter* adapter,
                                                                 zent_Lumo600* sensor);
VANTEL1_API void lumo600_PictureSinkCallbackAdapter_detach(zent_PictureSinkCallbackAdapter* adapter);

/* The sensor object's picture source takes a picture sink: a picture adapter, an aggregator
 * or a recorder, cast to zent_PictureSink. These lock the source before the sink: never run
 * them on one sink at the same time as that sink's adapter functions. */
VANTEL1_API void lumo600_PictureSource_attachSink(zent_Lumo600* sensor, zent_PictureSink* sink);
VANTEL1_API void lumo600_PictureSource_detachSink(zent_Lumo600* sensor, zent_PictureSink* sink);

/* ==== Installation mode, test-ride mode and debug data sources ==== */

typedef struct zent_DataSourceInfoList zent_DataSourceInfoList;
typedef struct zent_DataSourceSelectorList zent_DataSourceSelectorList;

enum {
  ZENT_INSTALLATION_FULL16 = 0, ZENT_INSTALLATION_DISTANCE16 = 1, ZENT_INSTALLATION_AMPLITUDE16 = 2,
  ZENT_INSTALLATION_FULL8 = 3, ZENT_INSTALLATION_DISTANCE8 = 4, ZENT_INSTALLATION_AMPLITUDE8 = 5
};

/* on: true when installation mode runs. Called on the caller's thread when it is switched on
 * or off, on the receive thread when a limit ends it. */
typedef void (*zent_InstallationStateCallback)(void* context, bool on);
/* delivered counts the picture just delivered; elapsed is the time since the run's first
 * picture in picture time-stamp units. On the receive thread, for every picture but the one
 * that reaches a limit. */
typedef void (*zent_InstallationProgressCallback)(void* context, int32_t delivered, int32_t pictureLimit,
                                                  uint64_t elapsed, uint64_t timeLimit);

/* Either callback may be null; a limit of 0 is none. With re-triggering on (the default) a
 * running installation mode is continued rather than started anew. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_enableInstallationMode(zent_Lumo600* sensor, int32_t type, void* context,
                                                                 zent_InstallationStateCallback stateCallback,
                                                                 zent_InstallationProgressCallback progressCallback,
                                                                 uint32_t pictureLimit, uint64_t timeLimit);
/* Always SENSOR_OK: the sensor's reply is not examined. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_disableInstallationMode(zent_Lumo600* sensor);
VANTEL1_API void lumo600_Lumo600_enableInstallationModeRetrigger(zent_Lumo600* sensor);
VANTEL1_API void lumo600_Lumo600_disableInstallationModeRetrigger(zent_Lumo600* sensor);
/* The time (ms since 1970-01-01 00:00 UTC) of the first re-trigger that the sensor left unanswered,
 * while nothing has answered since (a re-trigger or a new enabling); 0 while it answers, and for
 * null. Not a failure: the re-triggers go on. */
VANTEL1_API uint64_t lumo600_InstallationModeController_getRetriggerUnansweredSince(zent_Lumo600* sensor);
/* pixels holds 1000 values; all three are written only when the whole picture arrived. */
VANTEL1_API SENSOR_RESULT lumo600_Lumo600_getImage(zent_Lumo600* sensor, uint32_t* pictureNumber, uint64_t* timestamp,
                                                   uint16_t* pixels);
VANTEL1_API SENSOR_RESULT lumo600_InstallationModeController_enableTestrideMode(zent_Lumo600* sensor);
VANTEL1_API SENSOR_RESULT lumo600_InstallationModeController_disableTestrideMode(zent_Lumo600* sensor);
/* Empties the list, then fills it with the sensor's sources. */
VANTEL1_API SENSOR_RESULT lumo600_InstallationModeController_listDebugDataSources(zent_Lumo600* sensor,
                                                                                  zent_DataSourceInfoList* list);
/* Sends the selectors in list order (an empty list sends none). */
VANTEL1_API SENSOR_RESULT lumo600_InstallationModeController_selectDebugDataSources(
    zent_Lumo600* sensor, const zent_DataSourceSelectorList* list);

VANTEL1_API zent_DataSourceInfoList* lumo600_InstallationModeController_DataSourceInfoList_new(void);
VANTEL1_API int32_t lumo600_InstallationModeController_DataSourceInfoList_size(const zent_DataSourceInfoList* list);
/* The readers of element i share one record of the library: one thread at a time. */
VANTEL1_API int32_t lumo600_InstallationModeController_DataSourceInfo_getSourceId(const zent_DataSourceInfoList* list,
                                                                                  int32_t i);
VANTEL1_API zent_string* lumo600_InstallationModeController_DataSourceInfo_getName(zent_string* result,
                                                                                   const zent_DataSourceInfoList* list,
                                                                                   int32_t i);
VANTEL1_API int32_t lumo600_InstallationModeController_DataSourceInfo_getMaxDataSize(const zent_DataSourceInfoList* list,
                                                                                     int32_t i);
VANTEL1_API void lumo600_InstallationModeController_DataSourceInfoList_delete(zent_DataSourceInfoList* list);
VANTEL1_API zent_DataSourceSelectorList* lumo600_InstallationModeController_DataSourceSelectorList_new(void);
VANTEL1_API void lumo600_InstallationModeController_DataSourceSelectorList_push_back(zent_DataSourceSelectorList* list,
                                                                                     int32_t sourceId, bool enabled,
                                                                                     int32_t notificationFlags);
VANTEL1_API void lumo600_InstallationModeController_DataSourceSelectorList_delete(zent_DataSourceSelectorList* list);

/* ==== Doors and counters ====
 * Results: SENSOR_OK, SENSOR_NO_REPLY, and for a reply of the wrong kind or size
 * SENSOR_UNEXPECTED_REPLY (setDoorState, getDoorState, resetCounts, resetSensorStatuses) or
 * SENSOR_ERROR (the other counter requests). A request empties its result container before it
 * fills it; after a failure the container stays empty or partly filled. The records are the
 * protocol's payload records, byte for byte. */

#if defined(__cplusplus)
#define VANTEL1_STATIC_ASSERT static_assert
#else
#define VANTEL1_STATIC_ASSERT _Static_assert
#endif

typedef struct __attribute__((packed)) lumo600_SensorStatusNotification {
  uint8_t notification;
  uint8_t sensorStatus;
} lumo600_SensorStatusNotification;
VANTEL1_STATIC_ASSERT(sizeof(lumo600_SensorStatusNotification) == 2, "2-byte notification");

typedef struct __attribute__((packed)) lumo600_FunctionAreaStatus {
  uint16_t functionArea;
  uint8_t status;
} lumo600_FunctionAreaStatus;
VANTEL1_STATIC_ASSERT(sizeof(lumo600_FunctionAreaStatus) == 3, "3-byte function-area status");

typedef struct __attribute__((packed)) lumo600_CategoryCounts {
  uint8_t categoryId;
  uint16_t boarding;
  uint16_t alighting;
} lumo600_CategoryCounts;
VANTEL1_STATIC_ASSERT(sizeof(lumo600_CategoryCounts) == 5, "5-byte category counts");

typedef struct __attribute__((packed)) lumo600_Category {
  uint8_t categoryId;
  uint8_t categoryType;
  uint16_t parameters[4];
} lumo600_Category;
VANTEL1_STATIC_ASSERT(sizeof(lumo600_Category) == 10, "10-byte count category");

typedef struct zent_SensorStatusSet zent_SensorStatusSet;
typedef struct zent_SensorStatusNotificationList zent_SensorStatusNotificationList;
typedef struct zent_FunctionAreaStatusList zent_FunctionAreaStatusList;
typedef struct zent_CountList zent_CountList;
typedef struct zent_CategoryList zent_CategoryList;

VANTEL1_API SENSOR_RESULT lumo600_DoorController_setDoorState(zent_Lumo600* sensor, uint16_t functionArea, uint16_t door,
                                                              uint8_t left, uint8_t right);
/* The leaves of the first door of the reply, written on success only. */
VANTEL1_API SENSOR_RESULT lumo600_DoorController_getDoorState(zent_Lumo600* sensor, uint16_t functionArea, uint16_t door,
                                                              uint8_t* left, uint8_t* right);
VANTEL1_API SENSOR_RESULT lumo600_CounterController_getSensorStatuses(zent_Lumo600* sensor,
                                                                      zent_SensorStatusSet* statuses);
/* SENSOR_UNEXPECTED_REPLY too when the reply names other codes than the set. */
VANTEL1_API SENSOR_RESULT lumo600_CounterController_resetSensorStatuses(zent_Lumo600* sensor,
                                                                        const zent_SensorStatusSet* statuses,
                                                                        zent_SensorStatusNotificationList* notifications);
VANTEL1_API SENSOR_RESULT lumo600_CounterController_getFunctionAreaStatuses(zent_Lumo600* sensor,
                                                                            zent_FunctionAreaStatusList* statuses);
/* counterType: a letter of the counting vocabulary ('B' results, 'T' totals, 'S' single
 * events); flag and category (255: all) go into the request as they are. */
VANTEL1_API SENSOR_RESULT lumo600_CounterController_getCountResults(zent_Lumo600* sensor, uint16_t functionArea,
                                                                    uint8_t counterType, bool flag, uint8_t category,
                                                                    zent_CountList* counts);
/* countingFinished: any non-zero byte is true. The entries go out in list order. */
VANTEL1_API SENSOR_RESULT lumo600_CounterController_setCountResults(zent_Lumo600* sensor, uint16_t functionArea,
                                                                    uint8_t counterType, uint8_t countingFinished,
                                                                    const zent_CountList* counts);
VANTEL1_API SENSOR_RESULT lumo600_CounterController_resetCounts(zent_Lumo600* sensor, uint16_t functionArea,
                                                                uint8_t counterType);
VANTEL1_API SENSOR_RESULT lumo600_CounterController_getCountCategories(zent_Lumo600* sensor, uint16_t functionArea,
                                                                       zent_CategoryList* categories);

/* Status codes in ascending order. */
VANTEL1_API zent_SensorStatusSet* lumo600_CounterController_SensorStatusSet_new(void);
VANTEL1_API int32_t lumo600_CounterController_SensorStatusSet_size(const zent_SensorStatusSet* set);
VANTEL1_API uint8_t lumo600_CounterController_SensorStatusSet_at(const zent_SensorStatusSet* set, int32_t i);
VANTEL1_API void lumo600_CounterController_SensorStatusSet_insert(zent_SensorStatusSet* set, uint8_t code);
VANTEL1_API void lumo600_CounterController_SensorStatusSet_delete(zent_SensorStatusSet* set);
VANTEL1_API zent_SensorStatusNotificationList* lumo600_CounterController_SensorStatusNotificationList_new(void);
VANTEL1_API int32_t lumo600_CounterController_SensorStatusNotificationList_size(
    const zent_SensorStatusNotificationList* list);
/* The two bytes of notification i in the low half, in memory order. */
VANTEL1_API uint32_t lumo600_CounterController_SensorStatusNotificationList_at(
    const zent_SensorStatusNotificationList* list, int32_t i);
VANTEL1_API void lumo600_CounterController_SensorStatusNotificationList_get(const zent_SensorStatusNotificationList* list,
                                                                            int32_t i,
                                                                            lumo600_SensorStatusNotification* out);
VANTEL1_API void lumo600_CounterController_SensorStatusNotificationList_delete(zent_SensorStatusNotificationList* list);
VANTEL1_API zent_FunctionAreaStatusList* lumo600_CounterController_FunctionAreaStatusList_new(void);
VANTEL1_API int32_t lumo600_CounterController_FunctionAreaStatusList_size(const zent_FunctionAreaStatusList* list);
VANTEL1_API lumo600_FunctionAreaStatus lumo600_CounterController_FunctionAreaStatusList_at(
    const zent_FunctionAreaStatusList* list, int32_t i);
VANTEL1_API void lumo600_CounterController_FunctionAreaStatusList_push_back(zent_FunctionAreaStatusList* list,
                                                                            const lumo600_FunctionAreaStatus* status);
VANTEL1_API void lumo600_CounterController_FunctionAreaStatusList_delete(zent_FunctionAreaStatusList* list);
VANTEL1_API zent_CountList* lumo600_CounterController_CountList_new(void);
VANTEL1_API int32_t lumo600_CounterController_CountList_size(const zent_CountList* list);
VANTEL1_API lumo600_CategoryCounts lumo600_CounterController_CountList_at(const zent_CountList* list, int32_t i);
VANTEL1_API void lumo600_CounterController_CountList_push_back(zent_CountList* list, const lumo600_CategoryCounts* counts);
VANTEL1_API void lumo600_CounterController_CountList_delete(zent_CountList* list);
VANTEL1_API zent_CategoryList* lumo600_CounterController_CategoryList_new(void);
VANTEL1_API int32_t lumo600_CounterController_CategoryList_size(const zent_CategoryList* list);
VANTEL1_API lumo600_Category lumo600_CounterController_CategoryList_at(const zent_CategoryList* list, int32_t i);
VANTEL1_API void lumo600_CounterController_CategoryList_delete(zent_CategoryList* list);

/* ==== Picture statistics ====
 * Per-pixel figures over the pictures an aggregator receives; feed it with
 * lumo600_PictureSource_attachSink(sensor, (zent_PictureSink*)aggregator). Every result has
 * 1000 values, one per pixel in the picture's order. A saturated value (bit 0x4000) is only
 * counted as such; of the others the low 12 bits count. A pixel without valid values has the
 * minimum and maximum -1 and the mean -1.0. */

typedef struct zent_Aggregator zent_Aggregator;
typedef struct zent_AggregatorV2 zent_AggregatorV2;

/* The records of AggregatorV2: 40 columns of 25 values. */
typedef struct metrology_DoubleMatrix { double values[40][25]; } metrology_DoubleMatrix;
typedef struct metrology_Uint32Matrix { uint32_t values[40][25]; } metrology_Uint32Matrix;
typedef struct metrology_Int16Matrix { int16_t values[40][25]; } metrology_Int16Matrix;
typedef struct lumo600_Pic { uint16_t pixels[40][25]; } lumo600_Pic;
VANTEL1_STATIC_ASSERT(sizeof(metrology_DoubleMatrix) == 8000 && sizeof(metrology_Uint32Matrix) == 4000 &&
                          sizeof(metrology_Int16Matrix) == 2000 && sizeof(lumo600_Pic) == 2000,
                      "1000 values each");

VANTEL1_API zent_Aggregator* metrology_Aggregator_new(void);
VANTEL1_API void metrology_Aggregator_delete(zent_Aggregator* aggregator);
VANTEL1_API void metrology_Aggregator_reset(zent_Aggregator* aggregator);
VANTEL1_API void metrology_Aggregator_getMeans(zent_Aggregator* aggregator, double* out);
/* Sample deviations (divisor count - 1) over the kept pictures. */
VANTEL1_API void metrology_Aggregator_getDeviations(zent_Aggregator* aggregator, double* out);
VANTEL1_API void metrology_Aggregator_getCounts(zent_Aggregator* aggregator, uint32_t* out);
VANTEL1_API void metrology_Aggregator_getSatCounts(zent_Aggregator* aggregator, uint32_t* out);
VANTEL1_API void metrology_Aggregator_getMinima(zent_Aggregator* aggregator, int16_t* out);
VANTEL1_API void metrology_Aggregator_getMaxima(zent_Aggregator* aggregator, int16_t* out);
/* The received picture with that number (from 0) unchanged; an index not below the number
 * kept throws std::out_of_range (with a handler stored: reported, nothing written). */
VANTEL1_API void metrology_Aggregator_getPicture(zent_Aggregator* aggregator, uint32_t index, uint16_t* out);
VANTEL1_API zent_AggregatorV2* metrology_AggregatorV2_new(void);
VANTEL1_API void metrology_AggregatorV2_delete(zent_AggregatorV2* aggregator);
VANTEL1_API void metrology_AggregatorV2_reset(zent_AggregatorV2* aggregator);
VANTEL1_API void metrology_AggregatorV2_getMeans(zent_AggregatorV2* aggregator, metrology_DoubleMatrix* out);
VANTEL1_API void metrology_AggregatorV2_getDeviations(zent_AggregatorV2* aggregator, metrology_DoubleMatrix* out);
VANTEL1_API void metrology_AggregatorV2_getCounts(zent_AggregatorV2* aggregator, metrology_Uint32Matrix* out);
VANTEL1_API void metrology_AggregatorV2_getSatCounts(zent_AggregatorV2* aggregator, metrology_Uint32Matrix* out);
VANTEL1_API void metrology_AggregatorV2_getMinima(zent_AggregatorV2* aggregator, metrology_Int16Matrix* out);
VANTEL1_API void metrology_AggregatorV2_getMaxima(zent_AggregatorV2* aggregator, metrology_Int16Matrix* out);
VANTEL1_API void metrology_AggregatorV2_getPicture(zent_AggregatorV2* aggregator, uint32_t index, lumo600_Pic* out);

/* ==== Signal files: recorder ====
 * One file per function area: a recorder made with uff_UffRecorder_new for the first sensor,
 * one made with uff_UffRecorder_newExisting on it for each further sensor; delete those before
 * the first, whose deletion finishes the file (a recorder whose parent is gone writes nothing
 * and its writers give false). Count results are the file's: only the first recorder's reach
 * it. Sensor numbers in the file count from 1. Paths are UTF-8 once uff_UffRecorder_enableUtf8
 * has been called, before that ANSI text (Windows-1252), which names the file of its UTF-8
 * form. */

typedef struct zent_UffRecorder zent_UffRecorder;

/* The provider gives the sensor's serial number and firmware name; it must not be null. */
VANTEL1_API zent_UffRecorder* uff_UffRecorder_new(const zent_string* path, const zent_string* softwareName,
                                                  const zent_string* softwareVersion, const zent_string* userName,
                                                  const zent_string* place, zent_SensorInfoProvider* provider);
VANTEL1_API zent_UffRecorder* uff_UffRecorder_newExisting(zent_UffRecorder* parent, zent_SensorInfoProvider* provider);
VANTEL1_API void uff_UffRecorder_delete(zent_UffRecorder* recorder);
/* Stops, detaches and finishes this recorder's part of the file (for the first recorder the whole
 * file, after everything queued); false when the file was not written whole or data were dropped
 * for a full queue. Later calls repeat the result; delete stays valid afterwards. */
VANTEL1_API bool uff_UffRecorder_close(zent_UffRecorder* recorder);
/* Data of the whole file dropped because its queue to the disk was full. */
VANTEL1_API uint64_t uff_UffRecorder_getDroppedCount(const zent_UffRecorder* recorder);
/* To all five data sources of the sensor object; null detaches. */
VANTEL1_API void uff_UffRecorder_attachAll(zent_UffRecorder* recorder, zent_Lumo600* sensor);
VANTEL1_API void uff_UffRecorder_detachAll(zent_UffRecorder* recorder);
/* Both numbers are ignored; pass 0. */
VANTEL1_API void uff_UffRecorder_startRecording(zent_UffRecorder* recorder, uint32_t unused1, uint64_t unused2);
VANTEL1_API void uff_UffRecorder_stopRecording(zent_UffRecorder* recorder);
/* True at once in dummy mode. */
VANTEL1_API bool uff_UffRecorder_waitForEndOfRecording(zent_UffRecorder* recorder, int32_t milliseconds);
/* From now on the recorder writes nothing (the file keeps its header and declarations). */
VANTEL1_API void uff_UffRecorder_enableDummyMode(zent_UffRecorder* recorder);
VANTEL1_API bool uff_UffRecorder_writeInitialDoorState(zent_UffRecorder* recorder, uint16_t door, uint8_t left,
                                                       uint8_t right);
VANTEL1_API bool uff_UffRecorder_writeMetadataField(zent_UffRecorder* recorder, int32_t fieldId, const zent_string* text);
VANTEL1_API bool uff_UffRecorder_writeTotalApcCountResult(zent_UffRecorder* recorder, int32_t intervalIndex,
                                                          int32_t countIndex, uint16_t category, uint16_t boarding,
                                                          uint16_t alighting);
VANTEL1_API bool uff_UffRecorder_writeTotalManualCountResult(zent_UffRecorder* recorder, int32_t intervalIndex,
                                                             int32_t countIndex, uint16_t category, uint16_t boarding,
                                                             uint16_t alighting, const zent_string* comment);
VANTEL1_API bool uff_UffRecorder_saveDataSourceInfos(zent_UffRecorder* recorder, uint8_t sensor,
                                                     const zent_DataSourceInfoList* sources);
VANTEL1_API bool uff_UffRecorder_writeSensorConfiguration(zent_UffRecorder* recorder, uint8_t sensor,
                                                          zent_Lumo600Configuration* configuration);
VANTEL1_API bool uff_UffRecorder_writeSensorConfiguration_Mismatch(zent_UffRecorder* recorder, uint8_t sensor,
                                                                   zent_Lumo600Configuration* configuration,
                                                                   zent_ConfigurationMismatches* mismatches);


/* ==== Signal files: decoder ====
 * Reads a recorded file back on the caller's thread. Sensor numbers count from 1, except the
 * sensor index of uff_UffDecoder_readPictureAndData, which counts from 0. The record readers
 * fill records of the caller's (DoorState, CountResult), which only a C++ caller of the
 * library's classes can make. Readers give false for a closed file or an index out of range;
 * the counts are 0 before a file is open. */

typedef struct zent_UffDecoder zent_UffDecoder;

VANTEL1_API zent_UffDecoder* uff_UffDecoder_new(void);
VANTEL1_API void uff_UffDecoder_delete(zent_UffDecoder* decoder);
/* Also pushes the data of picture position 0 to attached sinks. False when already open or
 * when the file is no recording. */
VANTEL1_API bool uff_UffDecoder_open(zent_UffDecoder* decoder, const zent_string* path);
VANTEL1_API void uff_UffDecoder_close(zent_UffDecoder* decoder);
VANTEL1_API bool uff_UffDecoder_isOpen(const zent_UffDecoder* decoder);
VANTEL1_API uint8_t uff_UffDecoder_getSensorCount(const zent_UffDecoder* decoder);
VANTEL1_API uint32_t uff_UffDecoder_getPictureCount(const zent_UffDecoder* decoder);
VANTEL1_API uint32_t uff_UffDecoder_getPictureIndex(const zent_UffDecoder* decoder);
VANTEL1_API bool uff_UffDecoder_setPictureIndex(zent_UffDecoder* decoder, uint32_t position, bool force);
/* picture holds 1000 values. */
VANTEL1_API bool uff_UffDecoder_readPictureAndData(zent_UffDecoder* decoder, uint8_t sensorIndex, uint32_t position,
                                                   uint32_t* pictureNumber, uint64_t* time, uint16_t* picture,
                                                   uint16_t* integrationTime, int16_t* temperature, uint8_t* left,
                                                   uint8_t* right);
VANTEL1_API uint32_t uff_UffDecoder_getDoorStateCount(const zent_UffDecoder* decoder);
VANTEL1_API bool uff_UffDecoder_getDoorState(zent_UffDecoder* decoder, uint32_t index, zent_DoorState* record);
VANTEL1_API uint32_t uff_UffDecoder_getSingleApcEventCount(const zent_UffDecoder* decoder);
VANTEL1_API bool uff_UffDecoder_getSingleApcEvent(zent_UffDecoder* decoder, uint32_t index, zent_CountResult* record);
VANTEL1_API uint32_t uff_UffDecoder_getTotalApcResultCount(const zent_UffDecoder* decoder);
VANTEL1_API bool uff_UffDecoder_getTotalApcResult(zent_UffDecoder* decoder, uint32_t index, int32_t* intervalIndex,
                                                  int32_t* countIndex, zent_CountResult* record);
VANTEL1_API uint32_t uff_UffDecoder_getTotalManualResultCount(const zent_UffDecoder* decoder);
/* The comment is assigned to the string handle given, which may hold text before. */
VANTEL1_API bool uff_UffDecoder_getTotalManualResult(zent_UffDecoder* decoder, uint32_t index, int32_t* intervalIndex,
                                                     int32_t* countIndex, zent_CountResult* record,
                                                     zent_string* comment);
VANTEL1_API bool uff_UffDecoder_hasSensorConfiguration(zent_UffDecoder* decoder, uint8_t sensor);
/* The recorded values of the parameters the configuration knows go into it; the _Mismatch
 * form also records the parameters that only one side knows. */
VANTEL1_API bool uff_UffDecoder_readSensorConfiguration(zent_UffDecoder* decoder, uint8_t sensor,
                                                        zent_Lumo600Configuration* configuration);
VANTEL1_API bool uff_UffDecoder_readSensorConfiguration_Mismatch(zent_UffDecoder* decoder, uint8_t sensor,
                                                                 zent_Lumo600Configuration* configuration,
                                                                 zent_ConfigurationMismatches* mismatches);
VANTEL1_API bool uff_UffDecoder_getPictureAndTimeBases(zent_UffDecoder* decoder, uint8_t sensor,
                                                       uint32_t* basePictureNumber, uint64_t* baseTimestamp);

#ifdef __cplusplus
}
#endif

#endif /* VANTEL1_H */
