/*
 * Checks and converts serial port settings: parameter characters, baud rates and port names. The
 * baud-rate conversions share one helper, which finds the divisor of 115200 nearest to a rate; its
 * callers differ in whether they round or cut the rate that this divisor reaches. The port list is
 * rebuilt from the system's serial devices on request. The list of rate texts keeps its longest
 * length as separate state, which must be determined again after the texts change.
 */
#include "pendlor/foundation/PortNamesAndRates.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "platform/process/Utf16.h"

namespace pendlor::foundation {

TZentComPortNames ComPortNames;

namespace {

constexpr int32_t baseRate = 115200;
// The position in each string is the value of the matching enum, so the order must stay that of
// TDataBits, TParityBits and TStopBits.
constexpr char16_t dataBitsChars[] = u"5678";
constexpr char16_t parityChars[] = u"NOE10";
constexpr char16_t stopBitsChars[] = u"1/2";

// The divisor of 115200 nearest to a positive rate in single precision (halves to the even
// one), 0 when it lies outside 1..65535. For whole rates the single quotient never crosses a
// half that the exact one would not.
int32_t Divisor(float rate) {
  if (!(rate > 0)) return 0;
  // 76800 gives 1.5 and so divisor 2, but 230400 gives 0.5 and so 0, which is no divisor.
  const int64_t divisor = RoundHalfEvenToInt64(static_cast<float>(baseRate) / rate);
  return divisor >= 1 && divisor <= 65535 ? static_cast<int32_t>(divisor) : 0;
}

bool IndexOfChar(const char16_t* chars, char16_t ch, uint8_t& value) {
  for (uint8_t i = 0; chars[i]; ++i) {
    if (chars[i] == ch) {
      value = i;
      return true;
    }
  }
  return false;
}

char16_t CharOfIndex(const char16_t* chars, size_t count, uint8_t index) { return index < count ? chars[index] : u' '; }

} // namespace

bool DataBitsFromChar(char16_t ch, uint8_t& value) { return IndexOfChar(dataBitsChars, ch, value); }
bool ParityBitsFromChar(char16_t ch, uint8_t& value) { return IndexOfChar(parityChars, ch, value); }
bool StopBitsFromChar(char16_t ch, uint8_t& value) { return IndexOfChar(stopBitsChars, ch, value); }

std::u16string ComParamSetToStr(const TComParamSet& set) {
  return {CharOfIndex(dataBitsChars, 4, set.DataBits), CharOfIndex(parityChars, 5, set.ParityBits),
          CharOfIndex(stopBitsChars, 3, set.StopBits)};
}

uint8_t ComBitCntAndMask(const TComParamSet& set, uint8_t& mask) {
  // 8N1 gives 10 bits and mask 0xFF, 7E2 gives 11 bits and mask 0x7F. A DataBits value above 3
  // counts as eight bits.
  const uint8_t dataBits = static_cast<uint8_t>(5 + std::min<uint8_t>(set.DataBits, dbEight));
  mask = static_cast<uint8_t>((1u << dataBits) - 1);
  return static_cast<uint8_t>(1 + dataBits + (set.ParityBits != prNone ? 1 : 0) + (set.StopBits == sbOneStopBit ? 1 : 2));
}

// 9600 gives (0 + 1) * 11 = 11 ms, 300 gives (3 + 1) * 11 = 44 ms.
int32_t ComCharTimeMs(int32_t baudRate) { return baudRate >= 1 ? (static_cast<int32_t>(1000.0 / baudRate) + 1) * 11 : 0; }

bool ComBaudRateByDivisor(float rate, int32_t& realRate) {
  realRate = 0;
  if (!(rate > 0)) return false;
  const int32_t divisor = Divisor(rate);
  if (divisor == 0) return false;
  const float reached = static_cast<float>(baseRate) / static_cast<float>(divisor);
  realRate = static_cast<int32_t>(RoundHalfEvenToInt64(reached));
  // The deviation is measured against the rate reached, and realRate is set even when it is too
  // large: 14000 gives divisor 8 and 14400, 2.8 % off, so false.
  return std::fabs((reached - rate) / reached) < 0.01f;
}

bool IsExactComBaudRate(int32_t rate) {
  int32_t realRate = 0;
  // The rate reached is compared after rounding: 16457 passes, though divisor 7 reaches 16457.14.
  return ComBaudRateByDivisor(static_cast<float>(rate), realRate) && realRate == rate;
}

int32_t UpperStdComBaudRate(int32_t rate) {
  static constexpr int32_t standard[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
  if (rate < 0) return 0;
  for (int32_t s : standard) {
    if (rate <= s) return s;
  }
  return 0;
}

int32_t EffectiveComBaudRate(float rate) {
  const int32_t divisor = Divisor(rate);
  // Cut, not rounded as in ComBaudRateByDivisor: divisor 11 gives 10472 here and 10473 there.
  return divisor ? baseRate / divisor : 0;
}

bool IsValidCanBitRate(int32_t rate) { return rate == 125 || rate == 250 || rate == 500 || rate == 1000; }

void ComPortNameFromNumber(std::u16string& name) {
  bool digitsOnly = !name.empty();
  for (char16_t c : name) digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
  if (!digitsOnly) return;
  const int32_t number = StrToIntDef(name, 0);
  if (number >= 1 && number <= 255) name = u"COM" + name;
}

int32_t StrToEffectiveComBaudRate(std::u16string_view text, int32_t def) {
  const int32_t rate = StrToIntDef(text, def);
  // A positive def takes the same way as a rate that was read: 10000 gives divisor 12 and so 9600.
  return rate <= 0 ? rate : EffectiveComBaudRate(static_cast<float>(rate));
}

std::u16string EffectiveComBaudRateStr(int32_t rate) {
  const int32_t reached = rate > 0 ? EffectiveComBaudRate(static_cast<float>(rate)) : 0;
  return reached ? IntToStr(reached) : std::u16string();
}

std::u16string NormalizeComBaudRateStr(std::u16string_view text) {
  return EffectiveComBaudRateStr(StrToEffectiveComBaudRate(text, 0));
}

void TZentComBaudRateStrs::Assign(const TStringList& source) {
  TStringList::operator=(source);
  // A plain list brings no longest length; the old one then stays until
  // DetermineMaxZentComBaudRateStrLen is called.
  if (const auto* other = dynamic_cast<const TZentComBaudRateStrs*>(&source))
    fMaxZentComBaudRateStrLen = other->fMaxZentComBaudRateStrLen;
}

void TZentComBaudRateStrs::DetermineMaxZentComBaudRateStrLen() {
  fMaxZentComBaudRateStrLen = 0;
  for (const auto& s : fItems) fMaxZentComBaudRateStrLen = std::max(fMaxZentComBaudRateStrLen, static_cast<int>(s.size()));
}

std::u16string TZentComBaudRateStrs::FormattedComBaudRateStr(int32_t comBaudRate) const {
  return PadLeftWithBlanks(IntToStr(comBaudRate), fMaxZentComBaudRateStrLen);
}

bool TZentComPortNames::GetComPortNamesFromRegistry(const zent::platform::serial::DeviceRoots& roots) {
  fRegQueryExceptionMsg.clear();
  Clear();
  try {
    for (const auto& device : zent::platform::serial::listSerialDevices(roots)) {
      if (device.name.compare(0, 4, "ttyS") == 0) Add(u"COM" + IntToStr(std::stoi(device.name.substr(4)) + 1));
      else Add(zent::platform::fromUtf8(device.devicePath));
    }
    for (const auto& path : zent::platform::serial::namedPortPaths()) {
      const std::u16string name = zent::platform::fromUtf8(path);
      if (!IsItem(name)) Add(name);
    }
  } catch (const std::exception& e) {
    // Names found before the exception stay in the list, so the result can be true with a message
    // set.
    fRegQueryExceptionMsg = zent::platform::fromUtf8(e.what());
  }
  Sort();
  return !Empty();
}

} // namespace pendlor::foundation
