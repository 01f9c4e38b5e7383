/*
 * Holds the serial layer's scaling factors and the small helpers around them: device path, hex
 * text, error type and echo stripping. The echo state lives in the caller's TComFrameEcho and
 * grows from chunk to chunk, so the caller must empty Echo and reset Received before the next
 * frame is sent.
 */
#include "pendlor/comm/UnitZentComPort.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace pendlor::comm {

using namespace pendlor::foundation;

float OSComChrTimeFactor = 1.0f;
double ComFixedWaitScale = 1.0;
double ComAnswerWaitScale = 1.0;

std::u16string ComPortDevicePath(std::u16string_view name) { return u"//./" + std::u16string(name); }

std::u16string ComLogHexStr(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::u16string text = u"[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += u' ';
    text += ByteToHex(static_cast<uint8_t>(bytes[i]));
  }
  return text + u"]";
}

EZentComPortError::EZentComPortError(const std::u16string& message)
    : std::runtime_error(zent::platform::toUtf8(message)), fMessage(message) {}

uint32_t ScaledComFixedWait(uint32_t ms) { return static_cast<uint32_t>(std::lround(ms * ComFixedWaitScale)); }
uint32_t ScaledComAnswerWait(uint32_t ms) { return static_cast<uint32_t>(std::lround(ms * ComAnswerWaitScale)); }

// With frame "AB", a chunk "A" matches so far and hands on nothing; a following "BX" completes the
// echo and hands on "X".
TComEchoStep StripComFrameEcho(TComFrameEcho& echo, std::string_view received) {
  TComEchoStep step;
  echo.Echo.append(received);
  const size_t length = echo.Echo.size();
  const size_t frameLength = echo.Frame.size();
  if (length >= frameLength) {
    if (echo.Echo.compare(0, frameLength, echo.Frame) == 0) step.HandOn = echo.Echo.substr(frameLength);
    else step.EchoError = true;
    step.Ended = true;
  } else if (echo.Frame.compare(0, length, echo.Echo) != 0) {
    // Comparing only the part received so far finds a wrong echo at its first differing byte,
    // without waiting for the full length.
    step.EchoError = true;
    step.Ended = true;
  }
  // A differing echo ends the handling too: the next chunk is no echo, and handing the
  // collected echo on a second time would duplicate it.
  if (step.EchoError) step.HandOn = echo.Echo;
  echo.Received = step.Ended;
  return step;
}

void InitializeUnitZentComPort() {
  ComPortNames.GetComPortNamesFromRegistry();
  // IsWinNT must have its value before this runs.
  OSComChrTimeFactor = IsWinNT ? 2.6f : 1.0f;
}

} // namespace pendlor::comm
