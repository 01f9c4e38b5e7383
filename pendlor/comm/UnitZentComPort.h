#pragma once

// The serial-port layer's parts that need no event loop: the parameter sets and their texts,
// the baud-rate rules, the COM port names and baud-rate texts, the log's hex form and the
// stripping of a half-duplex adapter's local echo. The port objects are in
// UnitZentComPortObjects.h, the port manager with the log file in UnitZentComPortManager.h.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "platform/serial/PortList.h"

class QComboBox;

namespace pendlor::comm {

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

// "//./" + name, the device namespace form of a port name.
std::u16string ComPortDevicePath(std::u16string_view name);

// The character time factor of the operating system: 2.6 on the NT family, to which Linux
// counts (set at start-up).
extern float OSComChrTimeFactor;

// ---- The log ---------------------------------------------------------------------------------

// "[" + each byte as two upper-case hex digits, separated by blanks + "]"; empty for none.
std::u16string ComLogHexStr(std::string_view bytes);

// Failures of the COM port log file and of the port objects' own checks.
class EZentComPortError : public std::runtime_error {
public:
  explicit EZentComPortError(const std::u16string& message);
  const std::u16string& Message() const { return fMessage; }

private:
  std::u16string fMessage;
};

// The waits that the serial layer fixes itself (the 100 ms send retry, the 40 ms of the echo
// test, the 50 ms deferred close) are multiplied by this; only tests change it.
extern double ComFixedWaitScale;
uint32_t ScaledComFixedWait(uint32_t ms);

// ---- Local echo --------------------------------------------------------------------------------

// A half-duplex adapter hands back every frame it sends. The echo of the last frame is
// collected here until it is whole (or differs), so that only what the peer sent is handed on.
struct TComFrameEcho {
  std::string Frame;     // the frame sent last
  std::string Echo;      // its echo so far
  bool Received = false; // the echo handling of the frame has ended
};

struct TComEchoStep {
  std::string HandOn;     // the bytes for the consumer
  bool EchoError = false; // the echo differed from the frame: HandOn is the whole echo
  bool Ended = false;     // the echo handling ended with this step
};

// One chunk of received bytes while the echo of echo.Frame is awaited (echo.Received false).
// A matching echo is held back, and the bytes after it are handed on; a differing echo ends the
// handling and is handed on whole with the error flag. Over a frame, never more bytes are handed
// on than came.
TComEchoStep StripComFrameEcho(TComFrameEcho& echo, std::string_view received);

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
class TZentComBaudRateStrs : public foundation::TStringList {
public:
  void Assign(const foundation::TStringList& source);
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
class TZentComPortNames : public foundation::TZentStringList {
public:
  // Fills the list from the serial devices, sorted as text; true when it holds a name.
  // (The system's list of ports stands where the original read the registry.)
  bool GetComPortNamesFromRegistry(const zent::platform::serial::DeviceRoots& roots = {});
  bool IsItem(std::u16string_view comPortName) const { return IndexOf(comPortName) >= 0; }
  std::u16string GetFirstComPortName() const { return Empty() ? std::u16string() : (*this)[0]; }
  const std::u16string& RegQueryExceptionMsg() const { return fRegQueryExceptionMsg; }
  // Leaves the list as it is; whether it holds a name.
  bool ReduceToDesired(const foundation::TStringList& desiredZentComPortNames) const { return !Empty(); }
  // Fills the box with the names, selects the preset or else the first; true when not empty.
  bool InitializeComboBoxComPort(QComboBox& comboBox, const std::u16string& presetComPort) const;

private:
  std::u16string fRegQueryExceptionMsg;
};

extern TZentComPortNames ComPortNames;

// Fills ComPortNames and sets OSComChrTimeFactor; the program calls it before the settings
// object is made.
void InitializeUnitZentComPort();

} // namespace pendlor::comm
