/*
 * Gives each separation parameter a typed getter and setter that keep no state of their own. An
 * accessor passes its id to readParameter or writeParameter, where the C++ value type picks the
 * matching call on the ParameterGroup base. That type therefore has to agree with the type column
 * of the row with the same id. Getters return the value itself, while setters return the unsigned
 * short that the base's setter gives back.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0E00 "separation": the separation function: monitored volume, person sizes, tolerances.
class SeparationGroup : public ParameterGroup {
public:
  // Values of "persondirectionrestriction", 0 to 2.
  enum class SeparationDirectionRestrictionMode : unsigned char {};
  // Values of "securityseparationsensitivitylevel", 0 to 2.
  enum class SecuritySeparationSensitivityMode : unsigned char {};

  // Registers the rows behind the ids used below, so the accessors have their parameters as soon
  // as construction ends.
  SeparationGroup();

  unsigned short getToleratedErrorFramerate() const { return readParameter<unsigned short>(*this, 0x0000); }
  // No range test happens here; the limits 0 to 100 were handed to the group at registration.
  unsigned short setToleratedErrorFramerate(unsigned short value) {
    return writeParameter(*this, 0x0000, value);
  }
  // The type has to be signed: the default is -350, whose 16 bits read as 65186 in an unsigned
  // short.
  short getMonitoredVolumeLeftBorder() const { return readParameter<short>(*this, 0x0001); }
  unsigned short setMonitoredVolumeLeftBorder(short value) { return writeParameter(*this, 0x0001, value); }
  short getMonitoredVolumeRightBorder() const { return readParameter<short>(*this, 0x0002); }
  unsigned short setMonitoredVolumeRightBorder(short value) { return writeParameter(*this, 0x0002, value); }
  // The defaults of the outside and inside border, -250 and 150, lie 400 apart.
  short getMonitoredVolumeOutsideBorder() const { return readParameter<short>(*this, 0x0003); }
  unsigned short setMonitoredVolumeOutsideBorder(short value) { return writeParameter(*this, 0x0003, value); }
  short getMonitoredVolumeInsideBorder() const { return readParameter<short>(*this, 0x0004); }
  unsigned short setMonitoredVolumeInsideBorder(short value) { return writeParameter(*this, 0x0004, value); }
  // Unsigned, unlike the borders, since the row starts at 0; the default is 150.
  unsigned short getMonitoredVolumeMinDistance() const {
    return readParameter<unsigned short>(*this, 0x0005);
  }
  unsigned short setMonitoredVolumeMinDistance(unsigned short value) {
    return writeParameter(*this, 0x0005, value);
  }
  unsigned short getMonitoredVolumeMaxDistance() const {
    return readParameter<unsigned short>(*this, 0x0006);
  }
  // Sets this one value and leaves the minimum distance as it is, so moving both ends of the range
  // takes two calls. The defaults 150 and 2150 span 2000.
  unsigned short setMonitoredVolumeMaxDistance(unsigned short value) {
    return writeParameter(*this, 0x0006, value);
  }
  // Minimum and maximum height share the limits 0 to 2500 and default to 1400 and 1950.
  unsigned short getMinimumPersonHeight() const { return readParameter<unsigned short>(*this, 0x0007); }
  unsigned short setMinimumPersonHeight(unsigned short value) { return writeParameter(*this, 0x0007, value); }
  unsigned short getMaximumPersonHeight() const { return readParameter<unsigned short>(*this, 0x0008); }
  unsigned short setMaximumPersonHeight(unsigned short value) { return writeParameter(*this, 0x0008, value); }
  unsigned short getMinimumPersonWidth() const { return readParameter<unsigned short>(*this, 0x0009); }
  // The width pair is not compared here: a caller that needs the minimum below the maximum has to
  // see to that itself.
  unsigned short setMinimumPersonWidth(unsigned short value) { return writeParameter(*this, 0x0009, value); }
  unsigned short getMaximumPersonWidth() const { return readParameter<unsigned short>(*this, 0x000A); }
  unsigned short setMaximumPersonWidth(unsigned short value) { return writeParameter(*this, 0x000A, value); }
  unsigned short getMinimumPersonThickness() const { return readParameter<unsigned short>(*this, 0x000B); }
  unsigned short setMinimumPersonThickness(unsigned short value) {
    return writeParameter(*this, 0x000B, value);
  }
  // Thickness has the same limits as width, 0 to 1500, but a lower default maximum, 680 against
  // 870.
  unsigned short getMaximumPersonThickness() const { return readParameter<unsigned short>(*this, 0x000C); }
  unsigned short setMaximumPersonThickness(unsigned short value) {
    return writeParameter(*this, 0x000C, value);
  }
  // bool leads to getBoolValue, in line with the BOOL row and its limits 0 and 1.
  bool getIsSensorInRevolvingDoorDrum() const { return readParameter<bool>(*this, 0x000D); }
  unsigned short setIsSensorInRevolvingDoorDrum(bool value) { return writeParameter(*this, 0x000D, value); }
  // The enumeration is read as its underlying unsigned char, through getUbyteValue, and then
  // converted back.
  SeparationDirectionRestrictionMode getPersonDirectionRestriction() const {
    return readParameter<SeparationDirectionRestrictionMode>(*this, 0x000E);
  }
  // With no named enumerators, a caller writes SeparationDirectionRestrictionMode{2}. The type can
  // also hold 3 to 255, which lie above the row's maximum of 2.
  unsigned short setPersonDirectionRestriction(SeparationDirectionRestrictionMode value) {
    return writeParameter(*this, 0x000E, value);
  }
  unsigned short getMaxToleratedBacktrackingDistance() const {
    return readParameter<unsigned short>(*this, 0x000F);
  }
  unsigned short setMaxToleratedBacktrackingDistance(unsigned short value) {
    return writeParameter(*this, 0x000F, value);
  }
  unsigned short getSecurityMinToleratedObjDistance() const {
    return readParameter<unsigned short>(*this, 0x0010);
  }
  unsigned short setSecurityMinToleratedObjDistance(unsigned short value) {
    return writeParameter(*this, 0x0010, value);
  }
  unsigned char getSecurityMaxToleratedFovOcclusion() const {
    return readParameter<unsigned char>(*this, 0x0011);
  }
  // The value is one byte, up to 100 by the row, but the result is still the unsigned short of the
  // group's setter.
  unsigned short setSecurityMaxToleratedFovOcclusion(unsigned char value) {
    return writeParameter(*this, 0x0011, value);
  }
  // 32 bits are needed, as the row allows 86400000.
  uint32_t getSecurityMaxToleratedOcclusionTime() const { return readParameter<uint32_t>(*this, 0x0012); }
  unsigned short setSecurityMaxToleratedOcclusionTime(uint32_t value) {
    return writeParameter(*this, 0x0012, value);
  }
  // Takes the same byte route as the direction restriction. Being a separate enumeration type, it
  // keeps the two settings from being passed in each other's place.
  SecuritySeparationSensitivityMode getSeparationSensitivityLevel() const {
    return readParameter<SecuritySeparationSensitivityMode>(*this, 0x0013);
  }
  unsigned short setSeparationSensitivityLevel(SecuritySeparationSensitivityMode value) {
    return writeParameter(*this, 0x0013, value);
  }
  // The row with this id is named "securityrigmaxtoleratederrortime"; the id, not the name, ties
  // the accessor to it.
  uint32_t getSecurityRigorousMaxToleratedErrorTime() const { return readParameter<uint32_t>(*this, 0x0014); }
  unsigned short setSecurityRigorousMaxToleratedErrorTime(uint32_t value) {
    return writeParameter(*this, 0x0014, value);
  }
  // Reads "securitypubmaxtoleratederrortime", a value separate from the one at 0x0014 although
  // both default to 500.
  uint32_t getSecurityPublicMaxToleratedErrorTime() const { return readParameter<uint32_t>(*this, 0x0015); }
  unsigned short setSecurityPublicMaxToleratedErrorTime(uint32_t value) {
    return writeParameter(*this, 0x0015, value);
  }
  // The public mode values have ids 0x15 above their counterparts: the left border moves from
  // 0x0001 to 0x0016. No accessor looks at a mode, so the caller picks the set.
  short getMonitoredVolumeLeftBorderInPublicMode() const { return readParameter<short>(*this, 0x0016); }
  unsigned short setMonitoredVolumeLeftBorderInPublicMode(short value) {
    return writeParameter(*this, 0x0016, value);
  }
  short getMonitoredVolumeRightBorderInPublicMode() const { return readParameter<short>(*this, 0x0017); }
  unsigned short setMonitoredVolumeRightBorderInPublicMode(short value) {
    return writeParameter(*this, 0x0017, value);
  }
  short getMonitoredVolumeOutsideBorderInPublicMode() const { return readParameter<short>(*this, 0x0018); }
  unsigned short setMonitoredVolumeOutsideBorderInPublicMode(short value) {
    return writeParameter(*this, 0x0018, value);
  }
  short getMonitoredVolumeInsideBorderInPublicMode() const { return readParameter<short>(*this, 0x0019); }
  unsigned short setMonitoredVolumeInsideBorderInPublicMode(short value) {
    return writeParameter(*this, 0x0019, value);
  }
  // Independent of id 0x0005: writing one minimum distance does not change the other.
  unsigned short getMonitoredVolumeMinDistanceInPublicMode() const {
    return readParameter<unsigned short>(*this, 0x001A);
  }
  unsigned short setMonitoredVolumeMinDistanceInPublicMode(unsigned short value) {
    return writeParameter(*this, 0x001A, value);
  }
  unsigned short getMonitoredVolumeMaxDistanceInPublicMode() const {
    return readParameter<unsigned short>(*this, 0x001B);
  }
  unsigned short setMonitoredVolumeMaxDistanceInPublicMode(unsigned short value) {
    return writeParameter(*this, 0x001B, value);
  }
};

} // namespace zent::configuration
