/*
 * Gives typed access to three ports, passed by value, and one password, passed as a whole array.
 * Each call goes through a fixed id that must match the table.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0C00 "ipservices": ports and administrator password of the sensor's HTTP, Telnet and FTP services.
class IpServicesGroup : public ParameterGroup {
public:
  // Registers the rows behind the accessors below.
  IpServicesGroup();

  unsigned short getHttpPort() const { return readParameter<unsigned short>(*this, 0x0000); }
  unsigned short setHttpPort(unsigned short value) { return writeParameter(*this, 0x0000, value); }
  unsigned short getTelnetPort() const { return readParameter<unsigned short>(*this, 0x0001); }
  unsigned short setTelnetPort(unsigned short value) { return writeParameter(*this, 0x0001, value); }
  unsigned short getFtpPort() const { return readParameter<unsigned short>(*this, 0x0002); }
  unsigned short setFtpPort(unsigned short value) { return writeParameter(*this, 0x0002, value); }
  // The array reference makes the compiler insist on exactly 32 elements, the count in the table,
  // so a smaller buffer cannot be passed by mistake.
  unsigned short getAdminPasswort(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0100, value);
  }
  unsigned short setAdminPasswort(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0100, value);
  }
};

} // namespace zent::configuration
