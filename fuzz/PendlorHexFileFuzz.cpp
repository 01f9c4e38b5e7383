// The analyzer image's Intel HEX reading over any text: every line's parse and every file's
// read ends in success or one of the image's error numbers, the image holds at most 255 areas
// that do not overlap and lie inside the memory components, and no byte outside an accepted
// area changes. The first byte picks the memory components; the rest is the file's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "pendlor/analyzer/UnitZentMemCl.h"

using namespace pendlor::analyzer;

namespace {

const std::set<int32_t> ListedErrors = {4864, 4865, 4866, 4867, 4868, 5512, 5513, 5514, 5515, 5516, 5517, 5518,
                                        5520, 5521, 5530, 5531, 5532, 5533, 5534, 5535, 5536, 5537, 5544, 5545};

void Check(bool condition) {
  if (!condition) std::abort();
}

TB47MemComponents ComponentsFor(uint8_t choice) {
  TB47MemComponents comps;
  const auto add = [&](uint32_t sta, uint32_t end, TZentPhysMemTypes type) {
    comps.B47MemCompAreas.Set(++comps.B47MemCompCnt, TB47MemArea{sta, end, type});
  };
  switch (choice % 4) {
    case 0: add(0, LastB47MemAddr, ipmtFlashEPROM); break;
    case 1:
      add(0, 0xFFFF, ipmtROM);
      add(0x10000, 0x7FFFF, ipmtFlashEPROM);
      add(0xF0000, 0xFFFFF, ipmtSRAM);
      break;
    case 2: break; // none: every data record is outside
    default:
      for (uint32_t i = 0; i < 7; ++i) add(i * 0x100, i * 0x100 + 0x7F, static_cast<TZentPhysMemTypes>(i % 7));
      comps.B47MemCompCnt = 9; // more than the 7 that count
      break;
  }
  return comps;
}

bool InsideAComponent(const TB47MemArea& a, const TB47MemComponents& comps) {
  for (int c = 1; c <= std::min<int>(comps.B47MemCompCnt, B47MemCompCntMax); ++c) {
    const TB47MemArea comp = comps.B47MemCompAreas.Get(c);
    if (comp.B47MemAreaStaAddr <= a.B47MemAreaStaAddr && a.B47MemAreaEndAddr <= comp.B47MemAreaEndAddr) return true;
  }
  return false;
}

bool InArea(const TZentMem& mem, uint32_t addr) {
  for (int i = 1; i <= mem.MemAreaCnt(); ++i) {
    const TB47MemArea a = mem.GetB47MemArea(i);
    if (a.B47MemAreaStaAddr <= addr && addr <= a.B47MemAreaEndAddr) return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TB47MemComponents comps = ComponentsFor(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // Each line alone.
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    uint8_t recType;
    int32_t errorNo = -1;
    THexDataBuffer buffer;
    uint16_t addr;
    const bool ok = ParseHexLine(text.substr(pos, end - pos), HexFileRecTypes(), recType, errorNo, buffer, addr);
    Check(ok ? errorNo == 0 : ListedErrors.count(errorNo) == 1);
    if (ok) Check(recType == 0 || recType == 1 || recType == 2 || recType == 4);
    pos = end + 1;
  }

  // The whole file into one image, kept between runs and returned to its empty state.
  static TZentMem mem;
  auto reader = THexTextReader::FromText(text);
  int32_t count = -1, errorNo = -1, ioErrorNo = -1;
  const bool ok = mem.ReadFromHexFile(reader, comps, count, errorNo, ioErrorNo);
  Check(ok ? errorNo == 0 : ListedErrors.count(errorNo) == 1);
  Check(count >= 0 && ioErrorNo == 0);
  const int areas = mem.MemAreaCnt();
  Check(areas <= 255);
  for (int i = 1; i <= areas; ++i) {
    const TB47MemArea a = mem.GetB47MemArea(i);
    Check(a.B47MemAreaStaAddr <= a.B47MemAreaEndAddr && a.B47MemAreaEndAddr <= LastB47MemAddr);
    Check(InsideAComponent(a, comps));
    for (int j = i + 1; j <= areas; ++j) {
      const TB47MemArea b = mem.GetB47MemArea(j);
      Check(a.B47MemAreaEndAddr < b.B47MemAreaStaAddr || b.B47MemAreaEndAddr < a.B47MemAreaStaAddr);
    }
  }
  // Every changed byte lies in an area; words of init bytes are passed over quickly.
  const uint8_t* image = mem.GetMemBytePtr(0);
  uint64_t initWord;
  std::memset(&initWord, mem.MemInitByte(), sizeof initWord);
  for (uint32_t addr = 0; addr < B47MemSize; addr += 8) {
    uint64_t word;
    std::memcpy(&word, image + addr, sizeof word);
    if (word == initWord) continue;
    for (uint32_t k = addr; k < addr + 8; ++k)
      if (image[k] != mem.MemInitByte()) Check(InArea(mem, k));
  }
  for (int i = 1; i <= mem.MemAreaCnt(); ++i) {
    const TB47MemArea a = mem.GetB47MemArea(i);
    mem.InitRawData(a.B47MemAreaStaAddr, a.B47MemAreaEndAddr - a.B47MemAreaStaAddr + 1);
  }
  mem.ClearMemAreas();
  return 0;
}
