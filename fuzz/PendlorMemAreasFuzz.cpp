// Random sequences of the analyzer image's area operations. After each one the image holds at
// most 255 areas inside the 20-bit space; without the operations that may overlap on purpose
// (appending and filling areas) accepted areas never overlap, and after CleanUp they are
// sorted with no two of one type touching. The first byte chooses whether the overlapping
// operations take part; each operation then reads an opcode, a 24-bit start, a 16-bit size and
// a type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pendlor/analyzer/UnitZentMemCl.h"

using namespace pendlor::analyzer;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Take reads big-endian, so the bytes 01 02 03 give 0x010203. It does not test the bounds, so the
// caller must first ask More for the whole record.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool More(size_t n) const { return pos + n <= size; }
  uint32_t Take(size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | data[pos++];
    return v;
  }
};

// Areas are numbered from 1 and their end address is inclusive. An area whose start lies above its
// end counts as empty and is left out of the overlap test; only right after CleanUp must no such
// area remain.
void CheckAreas(const TZentMem& mem, bool mayOverlap, bool cleaned) {
  const int count = mem.MemAreaCnt();
  Check(count <= 255);
  Check(mem.GetB47MemArea(count + 1) == TB47MemArea{});
  for (int i = 1; i <= count; ++i) {
    const TB47MemArea a = mem.GetB47MemArea(i);
    Check(a.B47MemAreaEndAddr <= LastB47MemAddr);
    if (cleaned) Check(a.B47MemAreaStaAddr <= a.B47MemAreaEndAddr);
    for (int j = i + 1; j <= count; ++j) {
      const TB47MemArea b = mem.GetB47MemArea(j);
      if (!mayOverlap && a.B47MemAreaStaAddr <= a.B47MemAreaEndAddr && b.B47MemAreaStaAddr <= b.B47MemAreaEndAddr)
        Check(a.B47MemAreaEndAddr < b.B47MemAreaStaAddr || b.B47MemAreaEndAddr < a.B47MemAreaStaAddr);
      // Comparing direct neighbours is enough to prove the whole list sorted. sta and end only
      // receive output that is not used here.
      if (cleaned && j == i + 1) {
        Check(a.B47MemAreaStaAddr <= b.B47MemAreaStaAddr);
        uint32_t sta, end;
        Check(!TZentMem::CheckTouchingSameType(a, b, sta, end));
      }
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Input in{data, size, 1};
  const bool overlapping = data[0] & 1;
  // The image outlives a single input, so it is cleared first; otherwise a result would depend on
  // the inputs before it.
  static TZentMem mem;
  mem.ClearMemAreas();
  // 0x10000 bytes cover the largest 16-bit length, 0xFFFF, so substr(0, len) has exactly len
  // bytes.
  static const std::string bytes(0x10000, '\x5A');
  bool mayOverlap = false;
  while (in.More(7)) {
    const uint8_t op = static_cast<uint8_t>(in.Take(1));
    // The mask keeps 21 bits, one more than the address space has, so starts beyond its end are
    // tried too.
    const uint32_t sta = in.Take(3) & 0x1FFFFF;
    const uint32_t len = in.Take(2);
    const auto type = static_cast<TZentPhysMemTypes>(in.Take(1) % 7);
    // Taken as an inclusive end, this makes an area of len + 1 bytes. The sum cannot wrap: it is
    // at most 0x1FFFFF + 0xFFFF = 0x20FFFE.
    const uint32_t end = sta + len;
    // -1 is none of the numbers accepted below, so a call that leaves errorNo unset fails its
    // check.
    int32_t errorNo = -1;
    bool cleaned = false;
    switch (op % 12) {
      case 0:
      case 1: {
        const uint8_t count = mem.MemAreaCnt();
        const bool ok = mem.CreateAndWriteMemArea(sta, len, type, std::string_view(bytes).substr(0, len), errorNo);
        Check(ok ? errorNo == 0 : (errorNo == 4864 || errorNo == 4865 || errorNo == 4866));
        // count + 1 is computed as int: at 255 it is 256, not 0, so an image that lost all its
        // areas would not pass.
        Check(mem.MemAreaCnt() == count || mem.MemAreaCnt() == count + 1);
        break;
      }
      case 2: {
        // A string shorter than the area changes nothing.
        const uint8_t count = mem.MemAreaCnt();
        const TB47MemArea first = mem.GetB47MemArea(1);
        // With len 10 the area needs 11 bytes and gets 5; with len 0 it needs 1 and gets none. The
        // write therefore has to fail.
        const bool ok = mem.CreateAndWriteMemArea(TB47MemArea{sta, end, type},
                                                  std::string_view(bytes).substr(0, len / 2), errorNo);
        Check(!ok || end < sta);
        Check(mem.MemAreaCnt() == count && mem.GetB47MemArea(1) == first);
        break;
      }
      case 3:
        mem.CleanUp();
        // This holds for the current round only, since the next operation may break the order
        // again.
        cleaned = true;
        break;
      case 4: {
        std::string part;
        if (mem.ReadB47MemAreaPart(sta, len, part, errorNo)) Check(part.size() == len && errorNo == 0);
        else Check(errorNo == 4866 || errorNo == 4867);
        break;
      }
      case 5:
        if (mem.FillB47MemAreaPart(sta, end, static_cast<uint8_t>(len))) Check(mem.B47MemAreaPartAvailable(sta, end));
        break;
      case 6: {
        uint32_t diffAddr;
        uint8_t desired, actual;
        const std::string part = mem.ReadB47MemAreaPart(sta, end);
        if (!part.empty()) Check(mem.CompareB47MemAreaPart(sta, end, part, diffAddr, desired, actual));
        break;
      }
      case 7: {
        uint32_t s, e, addr;
        uint8_t b;
        mem.InitB47MemReading(type);
        for (int areas = 0; mem.ContB47MemReading(s, e); ++areas) {
          Check(areas < 256);
          if (len & 1) {
            // The bytes must come in address order from s, without gaps and never past e.
            for (uint32_t n = 0; mem.BytewiseReading(addr, b); ++n) Check(addr == s + n && addr <= e);
          } else {
            Check(mem.ReadB47MemArea().size() == (e >= s ? e - s + 1 : 0));
          }
        }
        break;
      }
      case 8: {
        std::string text;
        if (mem.WriteMem20BitToHexFile(text, static_cast<int32_t>(len % 300), end, sta, type & 1, errorNo))
          Check(errorNo == 0);
        else
          Check(errorNo == 5536 || errorNo == 5537 || errorNo == 5544);
        break;
      }
      case 9:
        // When the first byte rules this out, the record is used up without effect and mayOverlap
        // stays false, so the strict test applies throughout.
        if (overlapping) {
          uint8_t no;
          mem.AddMemArea(TB47MemArea{sta, end, type}, no);
          mayOverlap = true;
        }
        break;
      case 10:
        if (overlapping) {
          mem.FillB47MemArea(TB47MemArea{sta, end, type}, static_cast<uint8_t>(len));
          mayOverlap = true;
        }
        break;
      default:
        mem.ClearMemAreas();
        mayOverlap = false;
        break;
    }
    CheckAreas(mem, mayOverlap, cleaned);
  }
  return 0;
}
