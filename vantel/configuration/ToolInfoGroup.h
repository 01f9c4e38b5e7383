/*
 * Moves the upload texts as whole arrays of signed chars, whose lengths, 16 or 32, are fixed in
 * the signatures. An accessor only adds its id; readParameterArray and writeParameterArray then
 * call the signed byte array functions of the base. The three sets of accessors differ just in the
 * high byte of the id, and each length has to equal the count of its row.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0400 "toolinfo": the tools, PCs and users that uploaded each firmware.
class ToolInfoGroup : public ParameterGroup {
public:
  ToolInfoGroup();

  // The text arrives in the caller's array; the return value is the unsigned short result of
  // getSbyteArray.
  unsigned short getCommunicationUploadTool(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0000, value);
  }
  // The full 32 elements go to the group, so a 10-character text leaves 22 elements that the
  // caller has to fill too.
  unsigned short setCommunicationUploadTool(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0000, value);
  }
  // Takes 16 elements, not 32: a buffer declared for the tool name does not compile here.
  unsigned short getCommunicationUploadVersion(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0001, value);
  }
  unsigned short setCommunicationUploadVersion(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0001, value);
  }
  // Also 16 elements, so the compiler cannot tell a mix-up of this buffer with the version's.
  unsigned short getCommunicationUploadPc(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0002, value);
  }
  unsigned short setCommunicationUploadPc(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0002, value);
  }
  unsigned short getCommunicationUploadAddress(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0003, value);
  }
  // Stored as text like the other fields; its form is not examined here.
  unsigned short setCommunicationUploadAddress(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0003, value);
  }
  unsigned short getCommunicationUploadUser(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0004, value);
  }
  unsigned short setCommunicationUploadUser(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0004, value);
  }
  // The application block starts at 0x0100, and its fields keep the order and lengths of the
  // communication block.
  unsigned short getApplicationUploadTool(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0100, value);
  }
  unsigned short setApplicationUploadTool(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0100, value);
  }
  unsigned short getApplicationUploadVersion(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0101, value);
  }
  // Writes "appluploadtoolversion" alone. The tool name at 0x0100 stays as it was, so recording a
  // new upload takes one call per field.
  unsigned short setApplicationUploadVersion(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0101, value);
  }
  unsigned short getApplicationUploadPc(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0102, value);
  }
  unsigned short setApplicationUploadPc(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0102, value);
  }
  unsigned short getApplicationUploadAddress(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0103, value);
  }
  unsigned short setApplicationUploadAddress(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0103, value);
  }
  unsigned short getApplicationUploadUser(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0104, value);
  }
  unsigned short setApplicationUploadUser(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0104, value);
  }
  // The FPGA block starts at 0x0200. It has one set of fields, whereas the timestamp group keeps
  // two FPGA dates.
  unsigned short getFpgaFileUploadTool(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0200, value);
  }
  unsigned short setFpgaFileUploadTool(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0200, value);
  }
  unsigned short getFpgaFileUploadVersion(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0201, value);
  }
  unsigned short setFpgaFileUploadVersion(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0201, value);
  }
  // Id 0x0202 is block 2, field 2, with 16 elements as in the other blocks.
  unsigned short getFpgaFileUploadPc(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0202, value);
  }
  unsigned short setFpgaFileUploadPc(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0202, value);
  }
  unsigned short getFpgaFileUploadAddress(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0203, value);
  }
  unsigned short setFpgaFileUploadAddress(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0203, value);
  }
  unsigned short getFpgaFileUploadUser(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0204, value);
  }
  // The last id of the table, 0x0204; the length is back at 32.
  unsigned short setFpgaFileUploadUser(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0204, value);
  }
};

} // namespace zent::configuration
