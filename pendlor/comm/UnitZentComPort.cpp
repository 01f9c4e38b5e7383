#include "pendlor/comm/UnitZentComPort.h"

#include <algorithm>
#include <exception>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "platform/process/Utf16.h"

namespace pendlor::comm {

using namespace pendlor::foundation;

TZentComPortNames ComPortNames;

namespace {

constexpr int32_t baseRate = 115200;

// The divisor of 115200 nearest to a positive rate, 0 when it lies outside 1..65535.
int32_t Divisor(int32_t rate) {
  const int64_t divisor = RoundHalfEvenToInt64(static_cast<double>(baseRate) / rate);
  return divisor >= 1 && divisor <= 65535 ? static_cast<int32_t>(divisor) : 0;
}

} // namespace

void ComPortNameFromNumber(std::u16string& name) {
  bool digitsOnly = !name.empty();
  for (char16_t c : name) digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
  if (!digitsOnly) return;
  const int32_t number = StrToIntDef(name, 0);
  if (number >= 1 && number <= 255) name = u"COM" + name;
}

int32_t StrToEffectiveComBaudRate(std::u16string_view text, int32_t def) {
  const int32_t rate = StrToIntDef(text, def);
  if (rate <= 0) return rate;
  const int32_t divisor = Divisor(rate);
  return divisor ? baseRate / divisor : 0;
}

std::u16string EffectiveComBaudRateStr(int32_t rate) {
  if (rate <= 0) return {};
  const int32_t divisor = Divisor(rate);
  return divisor ? IntToStr(baseRate / divisor) : std::u16string();
}

std::u16string NormalizeComBaudRateStr(std::u16string_view text) {
  return EffectiveComBaudRateStr(StrToEffectiveComBaudRate(text, 0));
}

void TZentComBaudRateStrs::Assign(const TStringList& source) {
  TStringList::operator=(source);
  if (const auto* other = dynamic_cast<const TZentComBaudRateStrs*>(&source))
    fMaxZentComBaudRateStrLen = other->fMaxZentComBaudRateStrLen;
}

void TZentComBaudRateStrs::DetermineMaxZentComBaudRateStrLen() {
  fMaxZentComBaudRateStrLen = 0;
  for (const auto& s : fItems) fMaxZentComBaudRateStrLen = std::max(fMaxZentComBaudRateStrLen, static_cast<int>(s.size()));
}

bool TZentComPortNames::GetComPortNamesFromRegistry(const zent::platform::serial::DeviceRoots& roots) {
  fRegQueryExceptionMsg.clear();
  Clear();
  try {
    for (const auto& device : zent::platform::serial::listSerialDevices(roots)) {
      if (device.name.compare(0, 4, "ttyS") == 0) Add(u"COM" + IntToStr(std::stoi(device.name.substr(4)) + 1));
      else Add(zent::platform::fromUtf8(device.devicePath));
    }
  } catch (const std::exception& e) {
    fRegQueryExceptionMsg = zent::platform::fromUtf8(e.what());
  }
  Sort();
  return !Empty();
}

void InitializeUnitZentComPort() { ComPortNames.GetComPortNamesFromRegistry(); }

} // namespace pendlor::comm
