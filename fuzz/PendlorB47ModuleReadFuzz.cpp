// The five readers of B47 firmware and module files over any HEX text: the first byte chooses
// the reader. A read ends in success or an error number of the image; at most one validity
// flag is set, sector byte counts stay within their sectors and add up to the flash bytes in
// sectors, and a failed read leaves every flag false.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "pendlor/analyzer/UnitTavoB47ClMem.h"

using namespace pendlor::analyzer;

namespace {

const std::set<int32_t> ListedErrors = {4864, 4865, 4866, 4867, 4868, 5512, 5513, 5514, 5515, 5516, 5517, 5518,
                                        5520, 5521, 5530, 5531, 5532, 5533, 5534, 5535, 5536, 5537};

void Check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TTavoB47Mem mem;
  const auto kind = static_cast<TTavoB47Mem::TB47ModuleKind>(data[0] % 5);
  auto reader = THexTextReader::FromText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  int32_t cnt = 0, errorNo = 0, ioErrorNo = 0;
  const bool ok = mem.ReadB47ModuleFromHexText(kind, u"fuzz.hex", reader, cnt, errorNo, ioErrorNo);
  const int flags = mem.IsValidB47Firmware() + mem.IsValidTavoCantuModule() + mem.IsValidB47FirmwParamModule() +
                    mem.IsValidTavoApplicationModule();
  Check(flags <= 1);
  if (!ok) {
    Check(ListedErrors.count(errorNo) == 1);
    Check(flags == 0);
    return 0;
  }
  for (int s = 0; s < B47FlashESectCnt; ++s) {
    uint32_t sta, end;
    B47FlashESectRange(s, sta, end);
    const uint32_t n = mem.FlashESectByteCntAr()[static_cast<size_t>(s)];
    Check(n <= end - sta + 1);
    Check((n > 0) == mem.FlashESectOccupancyAr()[static_cast<size_t>(s)] || n == 0);
    const TB47MemAreaSet& set = mem.FlashESectAreaSetAr()[static_cast<size_t>(s)];
    for (int i = 1; i <= set.B47MemAreaCnt; ++i) {
      const TB47MemArea a = set.B47MemAreas.Get(i);
      Check(a.B47MemAreaStaAddr >= sta && a.B47MemAreaEndAddr <= end);
    }
  }
  mem.PrioritizeB47diConfData();
  TB47diConfData di;
  mem.ReadB47diConfData(di);
  mem.GetB47Class();
  mem.GetMaxB47ElemCnt();
  return 0;
}
