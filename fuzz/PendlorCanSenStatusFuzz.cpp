// The reading of CAN sensors' status words from a cycle's signal values. The input makes the
// function area: a byte with the CAN flag and the number of sensors in its list (of 8 made),
// a byte with the element count, per element a byte whose bit 7 marks a status element and
// whose low bits choose its sensor (some outside the list, some none); the rest is the signal
// value string. The calls return at most one status word per status element, each of a sensor
// in the list, and end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"

using namespace pendlor::analyzer;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class CanFA : public TTavoFAB47 {
public:
  CanFA(const TTavoDeviceHeader& h, bool usingCan) : TTavoFAB47(h) { fUsingCanSensors = usingCan; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TTavoDeviceHeader header;
  header.DevClass = TavoDevClassFA;
  CanFA fa(header, (data[0] & 0x80) != 0);
  std::vector<std::unique_ptr<TTavoSenB47>> sensors;
  for (int i = 0; i < 8; ++i) sensors.push_back(std::make_unique<TTavoSenB47>(header));
  const int listed = data[0] & 0x07;
  for (int i = 0; i < listed; ++i) fa.SenList().Set(i + 1, sensors[static_cast<size_t>(i)].get());
  fa.SetFASenCount(static_cast<uint8_t>(listed));
  const size_t elemCnt = std::min<size_t>(data[1], size - 2);
  fa.FACycleTab()->SetElemCount(static_cast<uint16_t>(elemCnt));
  int statusElems = 0;
  for (size_t i = 0; i < elemCnt; ++i) {
    const uint8_t b = data[2 + i];
    TTavoCycleTabElem* e = fa.FACycleTab()->GetCycleTabElem(static_cast<int>(i));
    const int sen = b & 0x0F;
    e->SetTavoSen(sen < 8 ? sensors[static_cast<size_t>(sen)].get() : nullptr);
    e->SetTavoElemAddr((b & 0x80) != 0 ? 128 : static_cast<uint8_t>(b & 0x70));
    if (fa.IsCanSenStatusElem(static_cast<int>(i + 1))) ++statusElems;
  }
  fa.InitSignValueStrEval(std::string_view(reinterpret_cast<const char*>(data + 2 + elemCnt), size - 2 - elemCnt));
  uint8_t idx;
  uint16_t status;
  int found = 0;
  while (fa.ExtractNextCanSenStatusFromSignValueStr(idx, status)) {
    Check(idx < listed);
    Check(++found <= statusElems);
  }
  return 0;
}
