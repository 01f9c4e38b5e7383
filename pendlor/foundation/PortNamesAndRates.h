#pragma once

// The plain data of serial ports that the settings, the analyzers' device model and the serial
// layer share: the parameter sets and their texts, the baud-rate rules, the COM port names and
// baud-rate texts, and the CAN adapters' bit rates. The serial layer (pendlor/comm) opens the
// ports; the settings only read and check these values, so they lie below both.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "platform/serial/PortList.h"

class QComboBox;

namespace pendlor::foundation {

// ---- Parameter sets ------------------------------------------------------------------------

enum TDataBits : uint8_t { dbFive, dbSix, dbSeven, dbEight };
enum TParityBits : uint8_t { prNone, prOdd, prEven, prMark, prSpace };
enum TStopBits : uint8_t { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };

struct TComParamSet {
  uint8_t DataBits = dbEight;     // TDataBits, 0..3
  uint8_t ParityBits = prNone;    // TParityBits, 0..4
  uint8_t StopBits = sbOneStopBit; // TStopBits, 0..2
  int32_t BaudRate = 0;           // always applied as the port's custom rate
};

// The character's index in "5678", "NOE10" or "1/2" ('/' is 1.5 stop bits); false when absent.
bool DataBitsFromChar(char16_t ch, uint8_t& value);
bool ParityBitsFromChar(char16_t ch, uint8_t& value);
bool StopBitsFromChar(char16_t ch, uint8_t& value);
// "8N1", "7E2"; a value out of its range gives a blank in its place.
std::u16string ComParamSetToStr(const TComParamSet& set);
// Bits per character (start, data, parity, stop bits; 1.5 counts as 2) and the data mask.
uint8_t ComBitCntAndMask(const TComParamSet& set, uint8_t& mask);
// The character time in ms that the port waits per character: (Trunc(1000 / rate) + 1) x 11,
// 0 for a rate below 1.
int32_t ComCharTimeMs(int32_t baudRate);

// ---- Baud rates: the divisors of 115200 -------------------------------------------------------

// The divisor nearest to 115200 / rate (halves to the even one) must lie in 1..65535. True when
// the rate it reaches is within 1 % of rate; realRate is that rate rounded (0 when none).
bool ComBaudRateByDivisor(float rate, int32_t& realRate);
// The divisor reaches rate exactly.
bool IsExactComBaudRate(int32_t rate);
// The next standard rate at or above rate: 110, 300, ... 115200; 0 above 115200 and below 0.
int32_t UpperStdComBaudRate(int32_t rate);
// The rate the nearest divisor reaches, fraction cut; 0 when no divisor 1..65535 is nearest.
int32_t EffectiveComBaudRate(float rate);

// The CAN adapters' bit rates in kbit/s: 125, 250, 500 and 1000.
bool IsValidCanBitRate(int32_t rate);

// ---- Port names ------------------------------------------------------------------------------

// A decimal number 1..255 gets "COM" before it ("3" becomes "COM3"); other texts stay.
void ComPortNameFromNumber(std::u16string& name);

// The rate that the divisor of 115200 nearest to the text's rate reaches (halves to the even
// divisor); only divisors 1..65535 are rates. A text that is no number gives def, a value of 0
// or less is returned as it is, a positive value that is no rate gives 0.
int32_t StrToEffectiveComBaudRate(std::u16string_view text, int32_t def);
// The decimal text of the rate reached; empty for 0 or less and for a value that is no rate.
std::u16string EffectiveComBaudRateStr(int32_t rate);
std::u16string NormalizeComBaudRateStr(std::u16string_view text);

// Baud-rate texts for combo boxes, with the length of the longest.
class TZentComBaudRateStrs : public TStringList {
public:
  void Assign(const TStringList& source);
  void DetermineMaxZentComBaudRateStrLen();
  int MaxZentComBaudRateStrLen() const { return fMaxZentComBaudRateStrLen; }
  // The decimal text padded on the left with blanks to the longest length.
  std::u16string FormattedComBaudRateStr(int32_t comBaudRate) const;
  // The padded entries sorted (so by value) into the box; the padded preset or else the first
  // is selected. True when the list is not empty.
  bool InitializeComboBoxComBaudRate(QComboBox& comboBox, const std::u16string& presetComBaudRateStr) const;

private:
  int fMaxZentComBaudRateStrLen = 0;
};

// The PC's COM port names: "COMn" for a ttyS port with a UART (COM1 is ttyS0), the device path
// for USB and ACM ports, and the device paths that ZENT_COM_PORTS names (a pty can so be a COM
// port of the running program).
class TZentComPortNames : public TZentStringList {
public:
  // Fills the list from the serial devices, sorted as text; true when it holds a name.
  // (The system's list of ports stands where the original read the registry.)
  bool GetComPortNamesFromRegistry(const zent::platform::serial::DeviceRoots& roots = {});
  bool IsItem(std::u16string_view comPortName) const { return IndexOf(comPortName) >= 0; }
  std::u16string GetFirstComPortName() const { return Empty() ? std::u16string() : (*this)[0]; }
  const std::u16string& RegQueryExceptionMsg() const { return fRegQueryExceptionMsg; }
  // Leaves the list as it is; whether it holds a name.
  bool ReduceToDesired(const TStringList& desiredZentComPortNames) const { return !Empty(); }
  // Fills the box with the names, selects the preset or else the first; true when not empty.
  bool InitializeComboBoxComPort(QComboBox& comboBox, const std::u16string& presetComPort) const;

private:
  std::u16string fRegQueryExceptionMsg;
};

extern TZentComPortNames ComPortNames;

// The texts into a combo box, with the preset or else the first selected; true when not empty.
bool FillComboBox(QComboBox& comboBox, const std::vector<std::u16string>& items, const std::u16string& preset);

} // namespace pendlor::foundation
