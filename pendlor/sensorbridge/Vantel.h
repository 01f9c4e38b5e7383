#pragma once

// The sensor library's C interface as the program binds it: the library's own header, and the
// names the program gives its enumerations. Every value the program names is checked against
// the header's constant; nothing of the header is declared a second time.

#include <cstdint>
#include <type_traits>

#include "vantel/capi/Vantel1.h"

namespace pendlor::sensorbridge {

// Success of a sensor request is SENSOR_OK and nothing else; the result is 32 bits wide.
static_assert(std::is_same_v<SENSOR_RESULT, int32_t>);
inline bool SensorOk(SENSOR_RESULT result) { return result == SENSOR_OK; }

// ---- Installation-mode picture kinds ------------------------------------------------------
using InstallationModeType = int32_t;
inline constexpr InstallationModeType Full16 = ZENT_INSTALLATION_FULL16;
inline constexpr InstallationModeType Distance16 = ZENT_INSTALLATION_DISTANCE16;
inline constexpr InstallationModeType Amplitude16 = ZENT_INSTALLATION_AMPLITUDE16;
inline constexpr InstallationModeType Full8 = ZENT_INSTALLATION_FULL8;
inline constexpr InstallationModeType Distance8 = ZENT_INSTALLATION_DISTANCE8;
inline constexpr InstallationModeType Amplitude8 = ZENT_INSTALLATION_AMPLITUDE8;
static_assert(Full16 == 0 && Distance16 == 1 && Amplitude16 == 2 && Full8 == 3 && Distance8 == 4 && Amplitude8 == 5);

// ---- Container update: its steps and the results per sensor --------------------------------
static_assert(std::is_same_v<CONTAINER_UPDATE_STATE, int32_t>);
static_assert(UNDEFINED_STATE == 0 && PERFORM_APPLICATION_UPDATE == 1 && PERFORM_APPLICATION_VERIFY == 2 &&
              PERFORM_COMMUNICATION_UPDATE == 3 && PERFORM_COMMUNICATION_VERIFY == 4 &&
              PERFORM_FIRST_FPGA_UPDATE == 5 && PERFORM_FIRST_FPGA_VERIFY == 6 && PERFORM_SECOND_FPGA_UPDATE == 7 &&
              PERFORM_SECOND_FPGA_VERIFY == 8 && PERFORM_SENSOR_RESTART == 9 && PERFORM_READ_CONFIGURATION == 10 &&
              PERFORM_WRITE_CONFIGURATION == 11 && PERFORM_SAVE_CONFIGURATION == 12 &&
              PERFORM_CHANGE_CONFIGURATION == 13);

static_assert(std::is_same_v<CONTAINER_UPDATE_RESULT, int32_t>);
static_assert(CONTAINER_UPDATE_PASSED == 0 && CONTAINER_UPDATE_FAILED == 1 && CONTAINER_OPEN_FILE_FAILED == 2 &&
              CONTAINER_SET_WORKING_MODE_FAILED == 3 && CONTAINER_GROUP_INCOMPLETE == 4 &&
              CONTAINER_APPLICATION_UPDATE_FAILED == 5 && CONTAINER_APPLICATION_VERIFY_FAILED == 6 &&
              CONTAINER_COMMUNICATION_UPDATE_FAILED == 7 && CONTAINER_COMMUNICATION_VERIFY_FAILED == 8 &&
              CONTAINER_FPGA_UPDATE_FAILED == 9 && CONTAINER_FIRST_FPGA_UPDATE_FAILED == 10 &&
              CONTAINER_SECOND_FPGA_UPDATE_FAILED == 11 && CONTAINER_FIRST_FPGA_VERIFY_FAILED == 12 &&
              CONTAINER_SECOND_FPGA_VERIFY_FAILED == 13 && CONTAINER_RESTART_FAILED == 14 &&
              CONTAINER_READ_CONFIGURATION_FAILED == 15 && CONTAINER_CHANGE_CONFIGURATION_FAILED == 16 &&
              CONTAINER_GET_UPDATE_PARAMETER_FAILED == 17 && CONTAINER_WRITE_CONFIG_FAILED == 18 &&
              CONTAINER_SAVE_CONFIG_FAILED == 19);
// The library knows six further results beyond the program's own list; the last is the highest.
inline constexpr CONTAINER_UPDATE_RESULT HighestContainerUpdateResult = CONTAINER_PING_FAILED;
static_assert(HighestContainerUpdateResult == 25);

// ---- Downloading update -------------------------------------------------------------------
static_assert(std::is_same_v<DOWNLOADING_UPDATE_STATE, int32_t>);
static_assert(DL_UPDATE_STATE_UNDEFINED == 0 && DL_UPDATE_STATE_INITIAL == 1 && DL_UPDATE_STATE_DOWNLOADING == 2 &&
              DL_UPDATE_STATE_ANALYZING == 3 && DL_UPDATE_STATE_UPDATE_FIRMWARE == 4 &&
              DL_UPDATE_STATE_UPDATE_CONFIGURATION == 5 && DL_UPDATE_STATE_DONE == 6 && DL_UPDATE_STATE_FAILED == 7);

// ---- Firmware parts, container parameters, update methods ------------------------------------
// The sensor-firmware list gives its entries as 32-bit numbers.
using SensorFirmware = int32_t;
static_assert(std::is_same_v<decltype(lumo600_FirmwareController_SensorFirmwareList_at(nullptr, 0)), SensorFirmware>);
static_assert(APPLICATION_FIRMWARE == 0 && COMMUNICATION_FIRMWARE == 1 && FPGA1_FIRMWARE == 2 && FPGA2_FIRMWARE == 3);

static_assert(std::is_same_v<CONTAINER_PARAMETER_RESULT, int32_t>);
static_assert(CONTAINER_WRONG_PARAMETER_VALUE == 0 && CONTAINER_UNKNOWN_PARAMETER == 1 &&
              CONTAINER_UNKNOWN_SENSOR_PARAMETER == 2 && CONTAINER_PARAMETER_NOT_WRITE == 3 &&
              CONTAINER_PARAMETER_WRONG_UPDATE_STATE == 4);

static_assert(std::is_same_v<UPDATE_METHOD, int32_t>);
static_assert(UPDATE_METHOD_NONE == 0 && UPDATE_METHOD_ADDRESSBASED == 1 && UPDATE_METHOD_DOWNLOAD == 2);

// A container parameter that was not applied: the header's aligned record of 8 bytes.
using ParameterUpdateInformation = zent_ParameterUpdateInformation;
static_assert(sizeof(ParameterUpdateInformation) == 8);

} // namespace pendlor::sensorbridge
