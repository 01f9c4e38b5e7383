# Build settings of the sensor configuration's defaults. The password is handed to the compiler
# as bytes in a generated header, so that it appears on no command line and in no message.

set(ZENT_ADMIN_PASSWORD_DEFAULT "" CACHE STRING
    "Default administrator password of the sensors' IP services, at most 31 characters")
set(ZENT_MAC_MAKER_PREFIX "02:00:00" CACHE STRING
    "Maker prefix of the default MAC address: three hexadecimal bytes, such as 02:00:00")
mark_as_advanced(ZENT_ADMIN_PASSWORD_DEFAULT)

string(LENGTH "${ZENT_ADMIN_PASSWORD_DEFAULT}" zent_password_length)
if(zent_password_length GREATER 31)
  message(FATAL_ERROR "ZENT_ADMIN_PASSWORD_DEFAULT has more than 31 characters")
endif()
string(HEX "${ZENT_ADMIN_PASSWORD_DEFAULT}" zent_password_hex)
string(REGEX REPLACE "(..)" "0x\\1, " zent_password_bytes "${zent_password_hex}")
set(zent_password_bytes "${zent_password_bytes}0x00")

string(REGEX REPLACE "[-: ]" "" zent_prefix_hex "${ZENT_MAC_MAKER_PREFIX}")
if(NOT zent_prefix_hex MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
  message(FATAL_ERROR "ZENT_MAC_MAKER_PREFIX must be three hexadecimal bytes, such as 02:00:00")
endif()
string(REGEX REPLACE "(..)(..)(..)" "0x\\1, 0x\\2, 0x\\3" zent_prefix_bytes "${zent_prefix_hex}")

set(zent_settings_dir ${PROJECT_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${zent_settings_dir}/vantel/configuration/ConfigurationBuildSettings.h CONTENT
"#pragma once
#define ZENT_MAC_MAKER_PREFIX_BYTES ${zent_prefix_bytes}
#define ZENT_ADMIN_PASSWORD_BYTES ${zent_password_bytes}
" @ONLY)
target_include_directories(vantel_objects PRIVATE ${zent_settings_dir})
unset(zent_password_hex)
unset(zent_password_bytes)
