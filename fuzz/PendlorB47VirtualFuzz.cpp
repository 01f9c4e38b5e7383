// The virtual analyzer of an image from a hostile file or device: a complete firmware whose
// parameter sector and device-immanent data are overwritten by the input, with valid version
// bytes. The copy to the analyzer and the build end in success or one of the listed error
// numbers, and nothing leaks (the fuzzer's leak check).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"
#include "tests/pendlor/analyzer/B47ImageFixture.h"

using namespace pendlor::analyzer;

namespace {

const std::set<int32_t> ListedErrors = {0, 1312, 4866, 4867, 896, 1313, 1314};

void Check(bool condition) {
  if (!condition) std::abort();
}

// A complete firmware read as one, so that its validity flag is set.
const TTavoB47Mem& Base() {
  static const std::unique_ptr<TTavoB47Mem> base = [] {
    auto mem = std::make_unique<TTavoB47Mem>();
    b47image::CompleteFirmware(*mem, 5, 91, true);
    std::string text;
    int32_t errorNo;
    // The two flash components, leaving out the addresses between sectors 3 and 4.
    mem->WriteMem20BitToHexFile(text, 32, 0x0DFFF, 0x00000, false, errorNo);
    mem->WriteMem20BitToHexFile(text, 32, 0x3FFFF, 0x10000, false, errorNo);
    text += ":00000001FF\r\n";
    auto reader = THexTextReader::FromText(text);
    int32_t cnt, ioErrorNo;
    mem->ReadB47ModuleFromHexText(TTavoB47Mem::b47mkFirmware, u"base.hex", reader, cnt, errorNo, ioErrorNo);
    Check(mem->IsValidB47Firmware());
    return mem;
  }();
  return *base;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (!TavoCycleTabList) TavoCycleTabList = b47fixture::SmallList();
  static TTavoB47Mem mem;
  mem.Assign(Base());
  // The first byte picks the parameter revision 3..7 and the device data version 1.0 or 1.2.
  const uint8_t paramRev = static_cast<uint8_t>(3 + data[0] % 5);
  const bool di12 = (data[0] & 0x80) != 0;
  const size_t n = size - 1;
  const size_t diPart = std::min<size_t>(n / 4, 0xCE);
  b47image::Poke(mem, 0x3F00, std::string_view(reinterpret_cast<const char*>(data + 1), diPart));
  b47image::Poke(mem, 0x4000, std::string_view(reinterpret_cast<const char*>(data + 1 + diPart), std::min<size_t>(n - diPart, 0x1FCE)));
  b47image::Poke(mem, 0x3F00, std::string{1, static_cast<char>(di12 ? 2 : 0)});
  b47image::Poke(mem, 0x4000, std::string{1, static_cast<char>(paramRev)});
  int32_t errorNo = 0;
  const bool ok = mem.CreateVirtualTavoB47(errorNo);
  Check(ListedErrors.count(errorNo) == 1);
  if (ok) {
    Check(errorNo == 0);
    TTavoB47* ana = mem.VirtualTavoB47();
    Check(ana != nullptr && ana->AnaFACount() >= 1 && ana->AnaFACount() <= 16);
    Check(mem.TavoFAList()->Count() == ana->AnaFACount());
  }
  // Every other round the image's own destruction frees what is left.
  if (data[0] & 1) {
    mem.DestroyVirtualTavoB47();
  } else {
    TTavoB47Mem other;
    other.Assign(mem);
    mem.DestroyVirtualTavoB47();
  }
  return 0;
}
