#pragma once

// The serial-port layer's COM port names and baud-rate texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "platform/serial/PortList.h"

namespace pendlor::comm {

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
class TZentComBaudRateStrs : public foundation::TStringList {
public:
  void Assign(const foundation::TStringList& source);
  void DetermineMaxZentComBaudRateStrLen();
  int MaxZentComBaudRateStrLen() const { return fMaxZentComBaudRateStrLen; }

private:
  int fMaxZentComBaudRateStrLen = 0;
};

// The PC's COM port names: "COMn" for a ttyS port with a UART (COM1 is ttyS0), the device path
// for USB and ACM ports.
class TZentComPortNames : public foundation::TZentStringList {
public:
  // Fills the list from the serial devices, sorted as text; true when it holds a name.
  // (The system's list of ports stands where the original read the registry.)
  bool GetComPortNamesFromRegistry(const zent::platform::serial::DeviceRoots& roots = {});
  bool IsItem(std::u16string_view comPortName) const { return IndexOf(comPortName) >= 0; }
  std::u16string GetFirstComPortName() const { return Empty() ? std::u16string() : (*this)[0]; }
  const std::u16string& RegQueryExceptionMsg() const { return fRegQueryExceptionMsg; }

private:
  std::u16string fRegQueryExceptionMsg;
};

extern TZentComPortNames ComPortNames;

// Fills ComPortNames; the program calls it before the settings object is made.
void InitializeUnitZentComPort();

} // namespace pendlor::comm
