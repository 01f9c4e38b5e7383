// The copy of a whole configuration between a B47 image and an analyzer object, the virtual
// analyzer built from an image, and the analyzer's log lines that need an image.

#include <cstring>
#include <exception>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"

namespace pendlor::analyzer {

using foundation::TVersion2Byte;
using foundation::Version2ByteAtLeast;

namespace {

// Length read at 0x4000 while the parameter version is below B47FirmwParamVer107; the record's
// bytes beyond these 66 keep the zeros set before the copy.
constexpr uint16_t VersionedSizeBefore107 = 66;
constexpr uint32_t MirtelOldFormAddr = 0x5A00; // the older forms begin with the block's third byte
constexpr uint16_t MirtelSize106 = 246;
constexpr uint16_t MirtelSizeBefore106 = 232;

// A function area of the virtual analyzer, whose validity the image decides.
class TVirtualFAB47 final : public TTavoFAB47 {
public:
  using TTavoFAB47::TTavoFAB47;
  // Opens the inherited flag to CreateVirtualTavoB47, which works out the validity from the
  // image's own values.
  void SetDevValid(bool valid) { fDevValid = valid; }
};

} // namespace

bool TTavoB47Mem::B47ConfigCopiedFromTavoB47(const TTavoB47* tavoB47, int32_t& errorNo) {
  errorNo = 0;
  if (tavoB47 == nullptr) {
    errorNo = B47MemErrNoAnalyzer;
    return false;
  }
  if (tavoB47->B47ConfigAvailability() != b47csComplete) {
    errorNo = B47MemErrConfigIncomplete;
    return false;
  }
  // Cleared only after both checks, so a refused source leaves the present image untouched. From
  // here on a failure leaves a partly filled image.
  Clear();
  const auto* config = reinterpret_cast<const char*>(&tavoB47->B47Config());
  bool all = true;
  for (const TB47ConfigBlockPlace& place : B47ConfigBlockPlaces) {
    if (!CreateAndWriteMemArea(place.FlashAddr, place.Size, ipmtFlashEPROM,
                               std::string_view(config + place.ConfigOffset, place.Size), errorNo)) {
      all = false;
      break;
    }
  }
  // Runs after a failed block too, so that the occupancies match the areas that were created
  // before the loop stopped.
  DetermineFlashESectOccupancies();
  return all;
}

// The target is marked complete only at the very end. A failure after the memset leaves its record
// zeroed or partly filled, with the availability it had before the call.
bool TTavoB47Mem::B47ConfigCopiedToTavoB47(TTavoB47* tavoB47, int32_t& errorNo) const {
  errorNo = 0;
  if (tavoB47 == nullptr) {
    errorNo = B47MemErrNoAnalyzer;
    return false;
  }
  if (!IsValidB47Firmware()) {
    errorNo = B47MemErrConfigIncomplete;
    return false;
  }
  TVersion2Byte cantuVer;
  TVersion2Byte paramVer;
  if (!ReadTavoCantuVer(0, cantuVer) || !ReadB47FirmwParamStructVer(paramVer)) {
    errorNo = B47MemErrVersionUnreadable;
    return false;
  }
  TB47Config& config = tavoB47->B47ConfigRef();
  // Blocks that the image's versions don't have are skipped below and older forms fill only part
  // of their place, so the zeros are what a reader finds there.
  std::memset(static_cast<void*>(&config), 0, sizeof(config));
  auto* bytes = reinterpret_cast<char*>(&config);
  const bool from106 = Version2ByteAtLeast(paramVer, B47FirmwParamVer106);
  const bool from107 = Version2ByteAtLeast(paramVer, B47FirmwParamVer107);
  for (const TB47ConfigBlockPlace& place : B47ConfigBlockPlaces) {
    uint32_t addr = place.FlashAddr;
    uint16_t size = place.Size;
    uint16_t offset = place.ConfigOffset;
    // The two blocks with older forms are handled before the general version check, so below
    // version 107 their ParamsSince and CantuSince are not consulted. From 107 on they pass
    // through that check like the others.
    if (addr == 0x4000 && !from107) {
      size = VersionedSizeBefore107;
    } else if (addr == B47MirtelFlashAddr && !from107) {
      addr = MirtelOldFormAddr;
      // The old form lacks the first two bytes, so it lands two bytes further on. With the block
      // at 3276 it starts at 3278: 246 bytes then end at 3524, the end of the 248-byte block,
      // while 232 bytes end at 3510 and leave 14 zeros.
      offset = static_cast<uint16_t>(offset + 2);
      size = from106 ? MirtelSize106 : MirtelSizeBefore106;
    } else if (!Version2ByteAtLeast(paramVer, place.ParamsSince) || !Version2ByteAtLeast(cantuVer, place.CantuSince)) {
      continue;
    }
    std::string part;
    if (!ReadB47MemAreaPart(addr, size, part, errorNo)) return false;
    std::memcpy(bytes + offset, part.data(), size);
  }
  tavoB47->SetB47ConfigAvailability(b47csComplete);
  return true;
}

// Builds the analyzer first, then one function area per configured area. A false return does not
// take down what was already built; DestroyVirtualTavoB47 releases it.
bool TTavoB47Mem::CreateVirtualTavoB47(int32_t& errorNo) {
  errorNo = 0;
  try {
    TTavoDeviceHeader header;
    header.DevClass = TavoDevClassAnalyzer;
    header.DevAddr = 1;
    header.DevAddrInt = 1;
    fVirtualTavoB47 = std::make_shared<TTavoB47>(header);
    TTavoB47& ana = *fVirtualTavoB47;
    if (!B47ConfigCopiedToTavoB47(&ana, errorNo)) return false;
    if (!TavoCycleTabList) {
      errorNo = B47MemErrNoElemCombList;
      return false;
    }
    foundation::TStringList warnings;
    // Must follow the copy, because it evaluates the record just filled, and precede the loop,
    // which works with the evaluated areas. A single warning already counts as failure.
    ana.EvaluateB47Config(*TavoCycleTabList, &warnings);
    if (warnings.Count() > 0) {
      errorNo = B47MemErrEvaluationWarnings;
      return false;
    }
    fTavoFAList = std::make_shared<TTavoFAB47List>();
    const TB47Config& config = ana.B47Config();
    for (int i = 1; i <= ana.AnaFACount(); ++i) {
      // The record holds 16 FA items; a count beyond them cannot be built.
      if (i > B47FANoMax) throw ERangeError();
      // Areas are numbered from 1 but the record's items from 0, so area 1 reads item 0.
      const TFunctionAreaROM_& item = config.Unversioned.Function_Area_ROM[i - 1];
      TTavoDeviceHeader faHeader;
      faHeader.DevClass = TavoDevClassFA;
      faHeader.DevAddr = ana.GetB47FAAddr(i);
      faHeader.DevAddrInt = faHeader.DevAddr;
      auto fa = std::make_shared<TVirtualFAB47>(faHeader);
      // The list shares ownership of the area, while the analyzer gets a bare pointer at the end
      // of the loop body. The list must therefore hold the area for as long as the analyzer refers
      // to it.
      fTavoFAList->Add(ThreeBytesToHexStr(faHeader.DevAddr), fa);
      fa->SetAna(&ana);
      fa->SetAnaFANo(static_cast<uint8_t>(i));
      fa->SetFAFunctionBits(item.AreaFunction);
      fa->SetFADoorType(item.Door.Info.DoorType);
      fa->SetFASenCount(ana.GetB47FASenCnt(i));
      TTavoCycleTab* tab = fa->FACycleTab();
      const uint8_t elemCnt = ana.B47FAElemCnts()[static_cast<size_t>(i - 1)];
      // The element count has to be set before FillFACycleTab, which fetches the table's elements
      // by index and skips those it doesn't get.
      if (tab != nullptr) {
        tab->Category.clear();
        tab->ShortName = "";
        tab->Desc = u"unknown";
        tab->SetElemCount(elemCnt);
      }
      fa->SetFAAddr(ana.B47FAAddrs()[static_cast<size_t>(i - 1)]);
      fa->FillFACycleTab(ana.B47SenTypeInfos(), ana.B47SenCycleTabNames(), elemCnt, ana.GetB47FACycleTab(i));
      if (tab != nullptr && elemCnt > 0) tab->SetSenCount(fa->FASenCount());
      // Comes after the table is filled, since the combination is looked up for the area with its
      // elements in place.
      if (TavoCycleTabList->Count() > 0) TavoCycleTabList->DetermineElemComb(fa.get());
      fa->UpdateFAOrgCycleTab();
      const uint32_t addr = faHeader.DevAddr;
      // Areas 9 to 16 are still built and listed but stay invalid, as do areas with address 0 or
      // 255 or with a sensor count outside 1..8.
      fa->SetDevValid(i >= 1 && i <= 8 && addr != 0 && addr != 255 && fa->FASenCount() >= 1 && fa->FASenCount() <= 8);
      ana.SetTavoFAB47(i, fa.get());
    }
    // An image without function areas returns false although errorNo is still 0, so the result and
    // not the number tells success.
    return ana.AnaFACount() >= 1;
  } catch (const std::exception&) {
    // Standard exceptions from any step above, allocation included, end as this one error number.
    errorNo = B47MemErrVirtualBuild;
    return false;
  }
}

void TTavoB47Mem::DestroyVirtualTavoB47() {
  // The FA objects go first: the analyzer only refers to them. A list that a copy still shares
  // stays whole until its last holder lets go.
  if (fTavoFAList && fTavoFAList.use_count() == 1) {
    for (auto& item : fTavoFAList->Items()) {
      try {
        item.Object.reset();
      } catch (...) {
      }
    }
  }
  fTavoFAList.reset();
  fVirtualTavoB47.reset();
}

bool TTavoB47Mem::AssignSourceAndResetB47FirmwParamsToDefaults(const TTavoB47* source) {
  if (source == nullptr || source->B47ConfigAvailability() != b47csComplete) return false;
  int32_t errorNo = 0;
  // The defaults are applied to the image just copied, hence only after a successful copy; the
  // source analyzer is not changed.
  return B47ConfigCopiedFromTavoB47(source, errorNo) && ResetB47FirmwParamsToDefaults();
}

// ---- Log lines ----

void WriteB47FirmwParamsToZentLog(const TTavoB47& tavoB47, const TZentLogProc& log) {
  if (!log) return;
  log(u"TAVO Analyzer firmware parameters:");
  if (tavoB47.B47ConfigAvailability() != b47csComplete) {
    log(u"Not available");
    return;
  }
  // The parameter lines are written from an image, so the configuration goes into a temporary one
  // that ends with this function.
  TTavoB47Mem mem;
  int32_t errorNo = 0;
  mem.B47ConfigCopiedFromTavoB47(&tavoB47, errorNo);
  mem.WriteB47FirmwParamsToZentLog(log);
}

void AddAnaInfoToZentLog(const TTavoB47& tavoB47, const TZentLogProc& log) {
  if (!log) return;
  using foundation::AnsiToText;
  log(AnsiToText(tavoB47.DevDesc()) + u": " + AnsiToText(tavoB47.B47InherFirmwName()));
  log(u"B47 firmware originally loaded from file: \"" + AnsiToText(tavoB47.B47AdaptFirmwName()) + u".HEX\"");
  log(u"Last change of B47 firmware parameters: " + AnsiToText(tavoB47.B47FirmwParamSource()) + u", " +
      AnsiToText(tavoB47.B47FirmwParamProgDate()));
  WriteB47FirmwParamsToZentLog(tavoB47, log);
  log(u"Runlevel " + foundation::IntToStr(tavoB47.Runlevel()));
}

} // namespace pendlor::analyzer
