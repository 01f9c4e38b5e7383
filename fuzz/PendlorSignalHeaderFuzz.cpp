// Signal-file headers of random cycle tables: versions 1..5 give a header whose error is one of
// the version's numbers (or 102), with nothing written past its 208 bytes; other versions give
// none; raising and not raising agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoClLibSignalHeader.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"

using namespace pendlor::analyzer;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::set<int32_t> Listed[6] = {
    {},
    {19, 20, 21, 22, 23, 24, 25, 26, 102},
    {19, 20, 21, 22, 39, 40, 41, 42, 102},
    {19, 20, 21, 54, 55, 56, 57, 58, 102},
    {65, 67, 68, 69, 70, 71, 72, 73, 74, 102},
    {65, 67, 68, 69, 70, 71, 72, 73, 74, 102},
};
constexpr int32_t Lengths[6] = {0, 47, 47, 57, 108, 208};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int version = data[0] % 7;
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassFA;
  TTavoFA fa(h);
  fa.SetFACycleTime(static_cast<uint16_t>(data[1] << 8 | data[2]));
  TTavoCycleTab* tab = fa.FACycleTab();
  const char name[2] = {static_cast<char>(data[3]), static_cast<char>(data[4])};
  tab->ShortName = std::string_view(name, data[3] % 3 == 0 ? 0 : 2);
  tab->SetFirstTavoSenAddr(data[5]);
  tab->SetSenCount(data[6] % 12);
  for (size_t pos = 7; pos + 3 <= size; pos += 3) {
    TTavoCycleTabElem elem;
    elem.SetSAddr(data[pos]);
    elem.SetTavoElemAddr(data[pos + 1]);
    elem.SetSType(data[pos + 2]);
    if (!tab->AssignNewTavoCycleTabElem(elem)) break;
  }
  const auto header = CreateSignalHeader(version, &fa, false);
  if (version < 1 || version > 5) {
    Check(header == nullptr);
    return 0;
  }
  Check(header != nullptr);
  Check(header->HeaderLen() == Lengths[version]);
  Check(header->Fehler() == 0 || Listed[version].count(header->Fehler()) == 1);
  Check(header->DateiKopf() == 0xFF && header->Version() == version);
  // Nothing beyond the version's area in use, save the elements that version 2 keeps past it.
  const size_t end = version == 2 ? 55 : static_cast<size_t>(Lengths[version]);
  for (size_t i = end; i < SHeaderArLen; ++i) Check(header->Header()[i] == 0);
  bool raised = false;
  try {
    CreateSignalHeader(version, &fa, true);
  } catch (const ESignalHeaderError&) {
    raised = true;
  }
  Check(raised == (header->Fehler() != 0));
  return 0;
}
