/*
 * Gives typed get and set calls for the parameters of the group. The accessors keep no values
 * themselves: each hands the group and a fixed parameter id to readParameter or writeParameter.
 * The C++ type follows the stored type of the table row, which is unsigned short or an enum over
 * it for USHORT, bool for BOOL and float for FLOAT. Setters do not check their argument here and
 * return the result of writeParameter; ranges and defaults stand in the table of the source file.
 */
#pragma once

#include <cstdint>

#include "vantel/configuration/ParameterGroup.h"
#include "vantel/configuration/TypedParameterAccess.h"

namespace zent::configuration {

// Group 0x0600 "fpgapicture": how the picture hardware takes pictures, with the exposure control.
class FpgaPictureGroup : public ParameterGroup {
public:
  // Values of "frequency" and "uploadfrequency", 0 to 4.
  enum class Frequency : unsigned short {};
  // Values of "hdrmode", 0 to 2.
  enum class HdrMode : unsigned short {};

  // Registers the table rows whose ids the accessors below use; a new accessor needs a row with
  // its id there.
  FpgaPictureGroup();

  // Frequency has no named values, so callers build one from a number, such as Frequency{2}, and
  // cast back to unsigned short to compare with the table's 0 to 4.
  Frequency getFrequency() const { return readParameter<Frequency>(*this, 0x0000); }
  unsigned short setFrequency(Frequency value) { return writeParameter(*this, 0x0000, value); }
  unsigned short getOffset() const { return readParameter<unsigned short>(*this, 0x0001); }
  unsigned short setOffset(unsigned short value) { return writeParameter(*this, 0x0001, value); }
  // The parameter's registered name is "illumination"; the id, not the method name, links the two.
  // Its range is 0 to 255 with default 3.
  unsigned short getIlluminationControl() const { return readParameter<unsigned short>(*this, 0x0002); }
  unsigned short setIlluminationControl(unsigned short value) { return writeParameter(*this, 0x0002, value); }
  // Shares the range 0 to 4095 with the saturation at 0x0004, but starts at the lower end, 0,
  // where the saturation starts at the upper end, 4095.
  unsigned short getThreshold() const { return readParameter<unsigned short>(*this, 0x0003); }
  unsigned short setThreshold(unsigned short value) { return writeParameter(*this, 0x0003, value); }
  unsigned short getSaturation() const { return readParameter<unsigned short>(*this, 0x0004); }
  unsigned short setSaturation(unsigned short value) { return writeParameter(*this, 0x0004, value); }
  // The range starts at 1, so 0 is not a valid integration time; the default 128 lies near the
  // middle of 1 to 255.
  unsigned short getIntegrationTime() const { return readParameter<unsigned short>(*this, 0x0005); }
  unsigned short setIntegrationTime(unsigned short value) { return writeParameter(*this, 0x0005, value); }
  // Uses the same enum as getFrequency but its own id, so the two frequencies are set
  // independently.
  Frequency getUploadFrequency() const { return readParameter<Frequency>(*this, 0x0006); }
  unsigned short setUploadFrequency(Frequency value) { return writeParameter(*this, 0x0006, value); }
  // The smallest period in the table is 4 and the default is 5, just one step above it.
  unsigned short getPicturePeriod() const { return readParameter<unsigned short>(*this, 0x0100); }
  unsigned short setPicturePeriod(unsigned short value) { return writeParameter(*this, 0x0100, value); }
  // Registered as "maxtemp", with a range of 0 to 125 and a default of 85.
  unsigned short getMaxTemperature() const { return readParameter<unsigned short>(*this, 0x0101); }
  unsigned short setMaxTemperature(unsigned short value) { return writeParameter(*this, 0x0101, value); }
  bool getLedPermanentRunning() const { return readParameter<bool>(*this, 0x0102); }
  unsigned short setLedPermanentRunning(bool value) { return writeParameter(*this, 0x0102, value); }
  // A plain number from 0 to 3 rather than a bool, so it tells four settings apart; 0 is the
  // default.
  unsigned short getMirroring() const { return readParameter<unsigned short>(*this, 0x0200); }
  unsigned short setMirroring(unsigned short value) { return writeParameter(*this, 0x0200, value); }
  // Heads the 0x0300 block, whose other ids up to 0x030C are float values; it is on by default.
  bool getExposureControl() const { return readParameter<bool>(*this, 0x0300); }
  unsigned short setExposureControl(bool value) { return writeParameter(*this, 0x0300, value); }
  // Ranges up to 2000 with default 1800, far above the neighbouring kp, ki and kd, which end at 2.
  float getW() const { return readParameter<float>(*this, 0x0301); }
  unsigned short setW(float value) { return writeParameter(*this, 0x0301, value); }
  float getKp() const { return readParameter<float>(*this, 0x0302); }
  unsigned short setKp(float value) { return writeParameter(*this, 0x0302, value); }
  float getKi() const { return readParameter<float>(*this, 0x0303); }
  unsigned short setKi(float value) { return writeParameter(*this, 0x0303, value); }
  float getKd() const { return readParameter<float>(*this, 0x0304); }
  unsigned short setKd(float value) { return writeParameter(*this, 0x0304, value); }
  float getKs() const { return readParameter<float>(*this, 0x0305); }
  unsigned short setKs(float value) { return writeParameter(*this, 0x0305, value); }
  float getMaxSatPix() const { return readParameter<float>(*this, 0x0306); }
  unsigned short setMaxSatPix(float value) { return writeParameter(*this, 0x0306, value); }
  float getKwdec() const { return readParameter<float>(*this, 0x0307); }
  unsigned short setKwdec(float value) { return writeParameter(*this, 0x0307, value); }
  float getKwinc() const { return readParameter<float>(*this, 0x0308); }
  unsigned short setKwinc(float value) { return writeParameter(*this, 0x0308, value); }
  // The table bounds this by the fixed limits 1 and 255, not by the current maxexpv, which has a
  // row of its own.
  float getMinexpv() const { return readParameter<float>(*this, 0x0309); }
  unsigned short setMinexpv(float value) { return writeParameter(*this, 0x0309, value); }
  float getMaxexpv() const { return readParameter<float>(*this, 0x030A); }
  unsigned short setMaxexpv(float value) { return writeParameter(*this, 0x030A, value); }
  // A separate parameter from getMinexpv, with default 26 instead of 16; setting one leaves the
  // other's id untouched.
  float getMinexpvR2() const { return readParameter<float>(*this, 0x030B); }
  unsigned short setMinexpvR2(float value) { return writeParameter(*this, 0x030B, value); }
  float getMaxexpvR2() const { return readParameter<float>(*this, 0x030C); }
  unsigned short setMaxexpvR2(float value) { return writeParameter(*this, 0x030C, value); }
  float getOffsetTemperature() const { return readParameter<float>(*this, 0x0400); }
  unsigned short setOffsetTemperature(float value) { return writeParameter(*this, 0x0400, value); }
  // Starts at 4.5, while the R2 counterpart at 0x0402 starts at 2.4; both range from 0 to 10.
  float getTemperatureCoefficient() const { return readParameter<float>(*this, 0x0401); }
  unsigned short setTemperatureCoefficient(float value) { return writeParameter(*this, 0x0401, value); }
  float getTemperatureCoefficientR2() const { return readParameter<float>(*this, 0x0402); }
  unsigned short setTemperatureCoefficientR2(float value) { return writeParameter(*this, 0x0402, value); }
  // HdrMode has no named values either, so a mode is written as a number, such as HdrMode{1}; 0 is
  // the default.
  HdrMode getHdrMode() const { return readParameter<HdrMode>(*this, 0x0500); }
  unsigned short setHdrMode(HdrMode value) { return writeParameter(*this, 0x0500, value); }
  float getHdrFactor() const { return readParameter<float>(*this, 0x0501); }
  unsigned short setHdrFactor(float value) { return writeParameter(*this, 0x0501, value); }
  // Its default 3.5 is half of the 7.0 of getHdrFactor, but nothing here derives one from the
  // other, so a caller changing both must set both.
  float getHdrFactorR2() const { return readParameter<float>(*this, 0x0502); }
  unsigned short setHdrFactorR2(float value) { return writeParameter(*this, 0x0502, value); }
};

} // namespace zent::configuration
