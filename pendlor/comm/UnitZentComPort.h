#pragma once

// The serial-port layer's parts that need no event loop: the device path, the log's hex form,
// its error and fixed waits and the stripping of a half-duplex adapter's local echo. The
// parameter sets, baud-rate rules and COM port names lie in the foundation (the settings read
// them too) and keep their names here. The port objects are in UnitZentComPortObjects.h, the
// port manager with the log file in UnitZentComPortManager.h.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pendlor/foundation/PortNamesAndRates.h"

namespace pendlor::comm {

// The foundation's port data under the names that the serial layer's callers use.
using enum foundation::TDataBits;
using enum foundation::TParityBits;
using enum foundation::TStopBits;
using foundation::TDataBits;
using foundation::TParityBits;
using foundation::TStopBits;
using foundation::TComParamSet;
using foundation::DataBitsFromChar;
using foundation::ParityBitsFromChar;
using foundation::StopBitsFromChar;
using foundation::ComParamSetToStr;
using foundation::ComBitCntAndMask;
using foundation::ComCharTimeMs;
using foundation::ComBaudRateByDivisor;
using foundation::IsExactComBaudRate;
using foundation::UpperStdComBaudRate;
using foundation::EffectiveComBaudRate;
using foundation::ComPortNameFromNumber;
using foundation::StrToEffectiveComBaudRate;
using foundation::EffectiveComBaudRateStr;
using foundation::NormalizeComBaudRateStr;
using foundation::TZentComBaudRateStrs;
using foundation::TZentComPortNames;
using foundation::ComPortNames;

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
// The waits for a peer's answer (a query's time-out, the window in which a relayed CAN
// exchange collects its answers) are multiplied by this; only tests change it.
extern double ComAnswerWaitScale;
uint32_t ScaledComAnswerWait(uint32_t ms);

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

// Fills ComPortNames and sets OSComChrTimeFactor; the program calls it before the settings
// object is made.
void InitializeUnitZentComPort();

} // namespace pendlor::comm
