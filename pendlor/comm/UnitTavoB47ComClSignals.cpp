// The installation mode's parts that need no port: the rates and cycle times, the cycle table
// of one FA as the analyzer takes it, and the hand-over of cycles and receive codes to the FA
// windows. Builds without Qt.

#include <algorithm>
#include <cstdint>

#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"
#include "pendlor/comm/UnitTavoB47ComDev.h"
#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/UnitTavoC.h"

namespace pendlor::comm {

using namespace analyzer;

namespace {

// One cycle message of n elements: two 12-bit values in three bytes, twelve bytes around them.
int64_t BytesPerInstModeCycle(uint8_t elemCnt) { return 12 + 3 * ((int64_t{elemCnt} + 1) / 2); }

const TTavoFAClass& ComFAClass() {
  static const TTavoFAClass cls = TTavoFAClass::Of<TTavoFACom>();
  return cls;
}

// Every character carries one byte.
std::u16string BytesToText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char c : bytes) text += static_cast<char16_t>(static_cast<uint8_t>(c));
  return text;
}

// The events in the status words of the FA's CAN sensors.
void CanSenStatusEventsToFAWins(std::u16string_view portName, uint8_t faAddr, const std::string& values) {
  TTavoFAB47* fa = FindTavoFAB47(ComFAClass(), portName, faAddr);
  if (!fa) return;
  fa->InitSignValueStrEval(values);
  for (int n = 0; n < fa->FASenCount(); ++n) {
    uint8_t senIdx = 0;
    uint16_t word = 0;
    if (!fa->ExtractNextCanSenStatusFromSignValueStr(senIdx, word)) break;
    bool event = false;
    uint16_t value = 0;
    if ((word & 0xE00) == 0x800) {
      event = (word & 0x100) != 0;
      value = word;
    } else {
      event = (word & 0x80) != 0;
      value = word & 0x7F;
    }
    if (!event) continue;
    uint8_t kind = 0;
    std::u16string text;
    foundation::SenTemperatureEventStr(senIdx, static_cast<uint8_t>(value), kind, text);
    DispatchMessageToFAWins(ComFAClass(), portName, faAddr, kind, text);
  }
}

} // namespace

int32_t RequiredInstBaudRate(uint8_t elemCnt, uint16_t cycleTime, int32_t addBytesPerSecond) {
  if (cycleTime == 0) return 0;
  const int64_t perCycle = BytesPerInstModeCycle(elemCnt) * 1000000;
  const int64_t bytesPerSecond = (perCycle + cycleTime - 1) / cycleTime + addBytesPerSecond;
  // Ten bits per byte and a tenth to spare, in whole bits.
  const int64_t bits = bytesPerSecond * 11;
  return bits <= 0 || bits > INT32_MAX ? 0 : UpperStdComBaudRate(static_cast<int32_t>(bits));
}

uint16_t InstCycleTimeForBaudRate(uint8_t elemCnt, int32_t maxInstBaudRate, bool isB47COrCL, uint16_t faCycleTime,
                                  int32_t addBytesPerSecond) {
  const int64_t bytesPerSecond = int64_t{maxInstBaudRate} * 9 / 10 / 10;
  const int64_t cyclesPerSecond = (bytesPerSecond - addBytesPerSecond) / BytesPerInstModeCycle(elemCnt);
  if (cyclesPerSecond <= 0) return 0;
  int64_t cycleTime = 1000000 / cyclesPerSecond;
  if (isB47COrCL && faCycleTime > 0) cycleTime = (cycleTime + faCycleTime - 1) / faCycleTime * faCycleTime;
  return cycleTime > UINT16_MAX ? 0 : static_cast<uint16_t>(cycleTime);
}

uint16_t TTavoAnaCom::GetB47CycleTimeUTPInstMode() const {
  const uint16_t cycleTime = B47CycleTime();
  if (IsB47COrCL()) {
    if (cycleTime == 8000) return 24000;
    if (cycleTime == 4000) return 20000;
  }
  return cycleTime;
}

std::string TTavoAnaCom::SignValueStrForSingleFA(uint8_t faAddr, std::string_view signValueStr) const {
  const std::string& sequence = B47FACycleSequence();
  const size_t positions = std::min<size_t>(B47CycleTabElemCnt(), sequence.size());
  std::string values;
  for (size_t i = 0; i < positions && 2 * i + 2 <= signValueStr.size(); ++i)
    if (static_cast<uint8_t>(sequence[i]) == faAddr) values += signValueStr.substr(2 * i, 2);
  return values;
}

std::string TTavoFACom::FACycleTabStr() const {
  std::string text;
  if (const TTavoCycleTab* tab = FACycleTab()) {
    for (int i = 0; i < tab->ElemCount() && text.size() < 255; ++i) {
      const TTavoCycleTabElem* elem = tab->GetCycleTabElem(i);
      text += static_cast<char>(elem ? elem->TavoElemAddr() | 0x0C : 0xFF);
      text += static_cast<char>(elem ? elem->SAddr() : 0xFF);
    }
  }
  text.resize(255, '\xFF');
  return text;
}

void B47InstModeSignValuesToFAWins(const TTavoAnaCom& ana, std::u16string_view portName, uint8_t faAddr,
                                   uint32_t cycleCount, const std::string& signValueStr) {
  const auto toFA = [&](uint8_t addr, std::string values) {
    if (ana.UsingCanSensors()) CanSenStatusEventsToFAWins(portName, addr, values);
    DispatchSignValuesToFAWin(ComFAClass(), portName, addr, values, cycleCount);
  };
  if (faAddr != 0xFF) {
    toFA(faAddr, signValueStr);
    return;
  }
  // After a gap the text holds that many cycles, the missing ones first; each is split alike.
  const size_t cycleLen = 2 * size_t{ana.B47CycleTabElemCnt()};
  const uint32_t cycles = std::max<uint32_t>(cycleCount, 1);
  const TB47FAAddrs addrs = ana.B47FAAddrs();
  const size_t faCnt = std::min<size_t>(ana.AnaFACount(), addrs.size());
  for (size_t n = 0; n < faCnt; ++n) {
    std::string values;
    for (uint32_t k = 0; k < cycles && k * cycleLen < signValueStr.size(); ++k) {
      const std::string_view cycle = std::string_view(signValueStr).substr(k * cycleLen);
      values += ana.SignValueStrForSingleFA(addrs[n], k + 1 < cycles ? cycle.substr(0, cycleLen) : cycle);
    }
    toFA(addrs[n], std::move(values));
  }
}

void B47InstModeErrMsgToFAWins(const TTavoAnaCom& ana, std::u16string_view portName, uint8_t faAddr, int32_t code,
                               std::string_view msg) {
  if (faAddr != 0xFF) {
    std::u16string text = BytesToText(msg);
    DispatchMessageToFAWins(ComFAClass(), portName, faAddr, code, text);
    return;
  }
  // Door and count-data states are one character per FA, count results seven.
  const size_t width = code == 1 || code == 2 ? 1 : code == 3 ? 7 : 0;
  const TB47FAAddrs addrs = ana.B47FAAddrs();
  const size_t faCnt = std::min<size_t>(ana.AnaFACount(), addrs.size());
  size_t pos = 0;
  for (size_t n = 0; n < faCnt && pos < msg.size(); ++n) {
    std::u16string part = BytesToText(msg.substr(pos, width));
    pos += width;
    DispatchMessageToFAWins(ComFAClass(), portName, addrs[n], code, part);
  }
}

} // namespace pendlor::comm
