/*
 * Offers named, typed access to the firmware parameters, with two access paths. Numbers and enums
 * go by value through readParameter and writeParameter. Strings go through readParameterArray and
 * writeParameterArray in an array that the caller owns, so string getters return an unsigned short
 * result and deliver the text by reference. The array lengths in the signatures repeat the counts
 * in the table of FirmwareGroup.cpp, and the ids repeat its first column; a change to either has
 * to be made in both places.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0300 "firmware": the firmware files installed in the sensor and the firmware that runs.
class FirmwareGroup : public ParameterGroup {
public:
  // The firmware that runs on the DSP.
  enum class DspFirmware : unsigned char { Communication = 0, Application = 1 };

  FirmwareGroup();

  // The parameter is a reference to an array of exactly 32 elements, so a buffer of another
  // length, a pointer or a plain char array does not compile. The returned number is the outcome
  // of the read, not a text length.
  unsigned short getCommunicationName(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0000, value);
  }
  // The whole array is passed, so a short name still needs a 32-element buffer. Initialising it
  // with = {} makes the elements after the text zero. A string literal does not fit, because its
  // elements are char, not signed char.
  unsigned short setCommunicationName(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0000, value);
  }
  // With 16 elements, four groups of three digits and their three dots, 15 characters, still leave
  // room for a terminator.
  unsigned short getCommunicationVersion(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0001, value);
  }
  unsigned short setCommunicationVersion(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0001, value);
  }
  // The form used by the default, 0000-00-00 00:00:00, takes 19 characters and leaves the
  // twentieth element for a terminator.
  unsigned short getCommunicationTime(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0002, value);
  }
  unsigned short setCommunicationTime(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0002, value);
  }
  unsigned short getCommunicationHexFile(signed char (&value)[64]) const {
    return readParameterArray(*this, 0x0003, value);
  }
  unsigned short setCommunicationHexFile(const signed char (&value)[64]) {
    return writeParameterArray(*this, 0x0003, value);
  }
  // Size and checksum are 32-bit numbers returned directly, so unlike the string getters these
  // leave no separate result to check.
  uint32_t getCommunicationSize() const { return readParameter<uint32_t>(*this, 0x0004); }
  unsigned short setCommunicationSize(uint32_t value) { return writeParameter(*this, 0x0004, value); }
  uint32_t getCommunicationChecksum() const { return readParameter<uint32_t>(*this, 0x0005); }
  unsigned short setCommunicationChecksum(uint32_t value) { return writeParameter(*this, 0x0005, value); }
  // The application block repeats the communication block with 0x0100 added to each id: the name
  // moves from 0x0000 to 0x0100, the checksum from 0x0005 to 0x0105.
  unsigned short getApplicationName(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0100, value);
  }
  unsigned short setApplicationName(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0100, value);
  }
  unsigned short getApplicationVersion(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0101, value);
  }
  unsigned short setApplicationVersion(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0101, value);
  }
  unsigned short getApplicationTime(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0102, value);
  }
  unsigned short setApplicationTime(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0102, value);
  }
  unsigned short getApplicationHexFile(signed char (&value)[64]) const {
    return readParameterArray(*this, 0x0103, value);
  }
  unsigned short setApplicationHexFile(const signed char (&value)[64]) {
    return writeParameterArray(*this, 0x0103, value);
  }
  uint32_t getApplicationSize() const { return readParameter<uint32_t>(*this, 0x0104); }
  unsigned short setApplicationSize(uint32_t value) { return writeParameter(*this, 0x0104, value); }
  uint32_t getApplicationChecksum() const { return readParameter<uint32_t>(*this, 0x0105); }
  unsigned short setApplicationChecksum(uint32_t value) { return writeParameter(*this, 0x0105, value); }
  // The two FPGA files have numbered methods in place of an index argument. File 1 uses ids 0x0200
  // to 0x0205, in the same field order as the DSP images.
  unsigned short getFpgaFileName1(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0200, value);
  }
  unsigned short setFpgaFileName1(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0200, value);
  }
  unsigned short getFpgaFileVersion1(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0201, value);
  }
  unsigned short setFpgaFileVersion1(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0201, value);
  }
  unsigned short getFpgaFileTime1(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0202, value);
  }
  unsigned short setFpgaFileTime1(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0202, value);
  }
  unsigned short getFpgaFileHexFile1(signed char (&value)[64]) const {
    return readParameterArray(*this, 0x0203, value);
  }
  unsigned short setFpgaFileHexFile1(const signed char (&value)[64]) {
    return writeParameterArray(*this, 0x0203, value);
  }
  uint32_t getFpgaFileSize1() const { return readParameter<uint32_t>(*this, 0x0204); }
  unsigned short setFpgaFileSize1(uint32_t value) { return writeParameter(*this, 0x0204, value); }
  uint32_t getFpgaFileChecksum1() const { return readParameter<uint32_t>(*this, 0x0205); }
  unsigned short setFpgaFileChecksum1(uint32_t value) { return writeParameter(*this, 0x0205, value); }
  // Each id of file 2 is that of file 1 plus 0x0100, so the size goes from 0x0204 to 0x0304. A
  // field added for one file needs its counterpart here.
  unsigned short getFpgaFileName2(signed char (&value)[32]) const {
    return readParameterArray(*this, 0x0300, value);
  }
  unsigned short setFpgaFileName2(const signed char (&value)[32]) {
    return writeParameterArray(*this, 0x0300, value);
  }
  unsigned short getFpgaFileVersion2(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0301, value);
  }
  unsigned short setFpgaFileVersion2(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0301, value);
  }
  unsigned short getFpgaFileTime2(signed char (&value)[20]) const {
    return readParameterArray(*this, 0x0302, value);
  }
  unsigned short setFpgaFileTime2(const signed char (&value)[20]) {
    return writeParameterArray(*this, 0x0302, value);
  }
  unsigned short getFpgaFileHexFile2(signed char (&value)[64]) const {
    return readParameterArray(*this, 0x0303, value);
  }
  unsigned short setFpgaFileHexFile2(const signed char (&value)[64]) {
    return writeParameterArray(*this, 0x0303, value);
  }
  uint32_t getFpgaFileSize2() const { return readParameter<uint32_t>(*this, 0x0304); }
  unsigned short setFpgaFileSize2(uint32_t value) { return writeParameter(*this, 0x0304, value); }
  uint32_t getFpgaFileChecksum2() const { return readParameter<uint32_t>(*this, 0x0305); }
  unsigned short setFpgaFileChecksum2(uint32_t value) { return writeParameter(*this, 0x0305, value); }
  // The table admits 1 to 9 with a default of 1, so 0 lies outside the limits.
  unsigned short getFpgaBootMode() const { return readParameter<unsigned short>(*this, 0x0400); }
  unsigned short setFpgaBootMode(unsigned short value) { return writeParameter(*this, 0x0400, value); }
  // This choice and the version string at 0x0501 are separate parameters: setting one here does
  // not update the other.
  DspFirmware getActiveDspFirmware() const { return readParameter<DspFirmware>(*this, 0x0500); }
  unsigned short setActiveDspFirmware(DspFirmware value) { return writeParameter(*this, 0x0500, value); }
  unsigned short getActiveDspFirmwareVersion(signed char (&value)[16]) const {
    return readParameterArray(*this, 0x0501, value);
  }
  unsigned short setActiveDspFirmwareVersion(const signed char (&value)[16]) {
    return writeParameterArray(*this, 0x0501, value);
  }
  // A number with a table maximum of 255, although it is held in 16 bits. The versions of the two
  // FPGA files are strings, so comparing them with this one needs a conversion.
  unsigned short getActiveFpgaFirmwareVersion() const { return readParameter<unsigned short>(*this, 0x0502); }
  unsigned short setActiveFpgaFirmwareVersion(unsigned short value) {
    return writeParameter(*this, 0x0502, value);
  }
  // The setter replaces the whole byte. To change a single bit, read the mask first and write back
  // the combination: adding bit 1 to 0x05 gives 0x07, whereas writing 0x02 alone would clear bits
  // 0 and 2.
  unsigned char getActiveUptimeCounterBitmask() const { return readParameter<unsigned char>(*this, 0x0600); }
  unsigned short setActiveUptimeCounterBitmask(unsigned char value) {
    return writeParameter(*this, 0x0600, value);
  }
};

} // namespace zent::configuration
