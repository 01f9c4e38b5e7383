// A flash sector's information data from any tail: the first byte chooses a whole 50-byte tail
// or only its 46 bytes of information data, and the sector. Valid data keep every field within
// its length and of the codes 21..127; the read never passes the tail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pendlor/analyzer/UnitTavoB47ClMem.h"

using namespace pendlor::analyzer;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Ascii(const std::string& s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) < 21 || static_cast<uint8_t>(c) > 127) return false;
  return !s.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TTavoB47Mem mem;
  mem.Clear();
  const bool wholeTail = (data[0] & 1) != 0;
  const int sect = (data[0] >> 1) % B47FlashESectCnt;
  uint32_t sta, end;
  B47FlashESectRange(sect, sta, end);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  bytes.resize(wholeTail ? 50 : 46, '\0');
  int32_t errorNo;
  mem.CreateAndWriteMemArea(end - 49, static_cast<uint32_t>(bytes.size()), ipmtFlashEPROM, bytes, errorNo);
  TB47FlashESectInfoData info;
  if (mem.ReadB47FlashESectInfoData(sect, info)) {
    Check(Ascii(info.Name.Str()) && info.Name.size() <= 15);
    Check(Ascii(info.InterfIdent.Str()) && info.InterfIdent.size() <= 5);
    Check(info.DateStr.size() <= 11 && info.TimeStr.size() <= 8);
    pendlor::foundation::TVersion2Byte ver;
    Check(mem.ReadTavoCantuVer(sect, ver));
    Check(info.Version == ver.MainVer * 256 + ver.Revision);
  }
  Check(mem.ExistB47FlashESectCRC32Area(sect) == wholeTail);
  return 0;
}
