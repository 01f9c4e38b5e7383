// The COM device classes and the device trees built from a device-information query: the
// analyzer, its function areas and their sensors. Builds without Qt (the port is only named).

#include <array>
#include <cstring>
#include <exception>

#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitTavoB47ComDev.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"

namespace pendlor::comm {

using namespace analyzer;

namespace {

// The position in this array is the message number: ShowCreationError is called with 0, 1 and 2
// for the first three texts, so entries can't be reordered. With fewer texts than
// TavoB47ComClMsgCount the rest would be null pointers, which the compiler accepts.
const std::array<const char16_t*, TavoB47ComClMsgCount> builtInMsgs = {
    u"Creating TTavoAnaCom object:",
    u"Creating TTavoFACom object:",
    u"Creating TTavoSenCom object:",
    u"Querying B47 device address ",
    u"...",
    u"B47 ",
    u" found. Reading B47 configuration...",
    u" found. Reading B47 additional data...",
    u"Query of B47 ",
    u" finished.",
    u"Query finished.",
    u" aborted.",
    u"Query aborted.",
    u"TAVO Sensor device number ",
    u" found twice.",
    u"TAVO Analyzer object not assigned.",
};

constexpr uint8_t DevClassSen = 1, DevClassAna = 2, DevClassFA = 3;
// Byte layout of the function areas inside TB47Config: item i starts at 228 + 24 * (i - 1), and
// the offsets below count from there. The cycle time of FA 2, for example, lies at 228 + 24 + 18 =
// 270.
constexpr int FAItemsOffset = 228;
constexpr int FAItemSize = 24;
constexpr int FAItemDoorType = 2, FAItemCycleTime = 18, FAItemFunctionBits = 22;
constexpr uint16_t ElemsPerFACycleTabMax = 1440;
constexpr int SenNoMax = 16;

// Item i (1..16) of the configuration's function areas.
uint16_t FAItemWord(const TB47Config& config, int i, int offset) {
  // The word is put together byte by byte, low byte first, so neither alignment nor the host's
  // byte order matters: 0xA0, 0x0F gives 0x0FA0 = 4000. The index isn't checked here; callers must
  // keep i within 1..16.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&config) + FAItemsOffset + FAItemSize * (i - 1) + offset;
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
uint8_t FAItemByte(const TB47Config& config, int i, int offset) {
  return reinterpret_cast<const uint8_t*>(&config)[FAItemsOffset + FAItemSize * (i - 1) + offset];
}

// The count is only read here. A creation hook gets the same counter by reference and can advance
// it, which then shows in the DevAddrInt of the next device.
TTavoDeviceHeader Header(uint8_t devClass, uint32_t devAddr, uint32_t deviceCount, const TTavoB47ComPort* port) {
  TTavoDeviceHeader header;
  header.DevClass = devClass;
  header.DevAddr = devAddr;
  header.DevAddrInt = deviceCount + 1;
  // The whole name: device paths are longer than "COMn" and are compared exactly.
  if (port) header.DevCom = B47ComPortName(port);
  return header;
}

// An unset hook is skipped, since calling an empty std::function throws.
void CallHook(const TB47ComDeviceHook& hook, TTavoDevice& device, uint32_t& deviceCount) {
  if (hook) hook(device, deviceCount);
}

void ShowCreationError(int msgNo, const std::exception& e) {
  foundation::ShowErrorBox(TavoB47ComClMsg(msgNo) + u"\r\n" + foundation::AnsiToText(e.what()));
}

// While the global list pointer is null, a static empty list stands in, so callers can always bind
// a reference.
const TTavoCycleTabListPrototype& CycleTabList() {
  static TTavoCycleTabList empty;
  return TavoCycleTabList ? static_cast<const TTavoCycleTabListPrototype&>(*TavoCycleTabList) : empty;
}

// Borrowed views of the gateway builder's arguments. For a plain analyzer the pointers are null,
// so they may be read only where gateway is true.
struct TGatewayData {
  const TB47FAApplCodes* ApplCodes;
  const TB47FAAddrs* Addrs;
  uint8_t FACnt;
  const TTavoSenInfoList* SenInfos;
  uint8_t SenCnt;
};

// Builds analyzer, function areas and sensors in that order, because each level reads data from
// the one above. False comes back only when creating the analyzer threw; a failure further down
// returns true with errorNo set and leaves the devices made so far in the tree. Callers must
// therefore look at errorNo as well as at the result.
bool BuildTree(bool gateway, const TGatewayData& gw, uint32_t devAddr, uint32_t desFlags, uint32_t desMask, int32_t& errorNo,
               uint32_t& deviceCount, TB47ComDeviceTree& tree, TTavoB47ComPort* port, const TTavoSenPhysDataList& physData,
               const TB47FlashESectBoolAr& sectFlags, uint8_t sectCnt, const TB47Config& config, uint8_t runlevel,
               uint32_t flags) {
  // Assigning an empty tree destroys the devices of an earlier build, so raw pointers to them must
  // no longer be used.
  tree = TB47ComDeviceTree{};
  errorNo = 0;
  foundation::TStringList warnings;

  TTavoAnaCom* ana = nullptr;
  try {
    tree.Ana = std::make_unique<TTavoAnaCom>(Header(DevClassAna, devAddr, deviceCount, port));
    ana = tree.Ana.get();
    // On a plain failure the analyzer object stays in the tree and only the function areas and
    // sensors are left out. A range error from the configuration goes to the catch below instead.
    if (!ana->Initialize(port, CycleTabList(), desFlags, desMask, flags, runlevel, config, errorNo, &warnings)) {
      errorNo = ErrB47InitAnalyzer;
    } else {
      // The counts and addresses from the query have to be in place before the hook sees the
      // analyzer, and before the FA loop below, which runs up to AnaFACount and builds device
      // addresses from GetB47FAAddr.
      if (gateway) {
        ana->SetAnaSenCount(gw.SenCnt);
        ana->SetAnaFACount(gw.FACnt);
        for (int n = 1; n <= gw.FACnt && n <= 16; ++n) {
          ana->SetB47FAAddr(n, (*gw.Addrs)[n - 1u]);
          ana->SetB47FAApplCode(n, static_cast<char>((*gw.ApplCodes)[n - 1u]));
        }
      }
      CallHook(OnB47ComAnaCreated, *ana, deviceCount);
    }
  } catch (const std::exception& e) {
    ShowCreationError(0, e);
    // From here on ana points to a destroyed object, hence the return before the flash sector
    // calls at the end can use it.
    tree.Ana.reset();
    errorNo = ErrB47CreatingDevice;
    return false; // nothing is built on a discarded analyzer
  }

  if (errorNo == 0) {
    const bool isCOrCL = IsB47COrCLProductName(ana->B47ProductName().Str());
    // j numbers the sensors across the whole analyzer and runs on from one FA to the next, while k
    // below restarts at 1 in each FA. With 4 and 2 sensors and no gaps, the second FA's sensors
    // have k = 1, 2 and j = 5, 6.
    int j = 1;
    for (int i = 1; i <= ana->AnaFACount() && errorNo == 0; ++i) {
      TTavoFACom* fa = nullptr;
      try {
        uint32_t idx = 0;
        // The free slot becomes the upper part of the FA's device address: slot 3 and FA address
        // 0x11 give 0x311. TTavoFACom::Initialize reads the slot back from there and enters the FA
        // in the global list if it is valid, so the next search must come after it.
        if (!FindFreeGlobalFAListIdx(idx)) {
          errorNo = ErrB47FATableFull;
          break;
        }
        if (i > 16) throw ERangeError();
        tree.FAs.push_back(std::make_unique<TTavoFACom>(
            Header(DevClassFA, idx * 256 + ana->GetB47FAAddr(i), deviceCount, port)));
        fa = tree.FAs.back().get();
        TB47SenUsages faSenUsages{}, anaSenUsages{};
        uint8_t faSenCnt = 0;
        fa->Initialize(ana, &CycleTabList(), static_cast<uint8_t>(i), faSenUsages, faSenCnt, anaSenUsages);
        // Outside a gateway a zero is replaced first and the class C and CL mapping follows, so a
        // zero there becomes 4000 and then 20000, while other analyzers get 22900. The mapping is
        // the one in GetB47CycleTimeUTPInstMode. A gateway's value is taken as configured, zero
        // included.
        uint16_t cycleTime = FAItemWord(config, i, FAItemCycleTime);
        if (!gateway) {
          if (cycleTime == 0) {
            cycleTime = isCOrCL ? 4000 : 22900;
            warnings.Add(u"Cycle time value for FA #" + foundation::IntToStr(i) + u" is 0 \u00B5s -> corrected to " +
                         foundation::IntToStr(cycleTime) + u" \u00B5s.");
          }
          if (isCOrCL && cycleTime == 4000) cycleTime = 20000;
          else if (isCOrCL && cycleTime == 8000) cycleTime = 24000;
        } else {
          uint8_t usedCount = 0;
          TB47SenUsages usage{};
          // Finds the sensors of this FA alone. The count must be set after Initialize, which
          // gives an FA of a Tavo 5 gateway the sensor count of the whole analyzer; the sensor
          // loop below then runs to the smaller number.
          BuildFASenUsage(gw.SenCnt, *gw.SenInfos, static_cast<uint8_t>(i), usedCount, usage);
          if (ana->UsedAsTavo5Gateway()) ana->SetB47FAParams(i, usage, usedCount);
          fa->SetFASenCount(usedCount);
        }
        fa->SetFACycleTime(cycleTime);
        CallHook(OnB47ComFACreated, *fa, deviceCount);
      } catch (const std::exception& e) {
        ShowCreationError(1, e);
        errorNo = ErrB47CreatingDevice;
        break;
      }
      // The analyzer learns of the FA only after its hook has run without an exception, so a hook
      // can't yet reach the new FA through the analyzer.
      ana->SetAnaFA(i, fa);

      const int senCount = gateway ? fa->FASenCount() : (fa->FACycleTab() ? fa->FACycleTab()->SenCount() : 0);
      for (int k = 1; k <= senCount; ++k) {
        try {
          // The analyzer has 16 sensor places, so a further sensor ends the build with an error
          // rather than being dropped silently.
          if (j > SenNoMax) throw ERangeError();
          // The sensor number is appended below the FA's device address: FA 0x311 and j = 2 give
          // 0x31102.
          tree.Sens.push_back(std::make_unique<TTavoSenCom>(
              Header(DevClassSen, fa->DevHeader().DevAddr * 256 + static_cast<uint32_t>(j), deviceCount, port)));
          TTavoSenCom* sen = tree.Sens.back().get();
          sen->Initialize(ana, static_cast<uint8_t>(j), ana->GetB47SenAddr(j), SenNoToElemAddrBase(static_cast<uint8_t>(j)));
          // Ties the FA's table elements to the new sensor object by comparing addresses; one
          // sensor can own several elements. This needs the address that sen->Initialize has just
          // set.
          if (TTavoCycleTab* tab = fa->FACycleTab()) {
            for (int e = 0; e < tab->ElemCount() && e < ElemsPerFACycleTabMax; ++e) {
              TTavoCycleTabElem* elem = tab->GetCycleTabElem(e);
              if (elem && elem->SAddr() == sen->AnaSenAddr()) elem->SetTavoSen(sen);
            }
          }
          CallHook(OnB47ComSenCreated, *sen, deviceCount);
          // The analyzer files the sensor under its analyzer-wide number, the FA under its place
          // within the FA.
          ana->SetAnaSen(j, sen);
          fa->SenList().Set(k, sen);
          // Works on a copy and writes it back, so that what Initialize stored in the other
          // assignments is kept and only the first one's FA is set.
          TTavoSenFAAssignments assignments = sen->TavoSenFAAssignments();
          assignments[0].SenFA = fa;
          sen->SetTavoSenFAAssignments(assignments);
          const TTavoSenPhysData& data = physData[static_cast<size_t>(j - 1)];
          sen->SetTavoSenShortProdName(data.ShortProdName.Str());
          sen->SetTavoSenDevNoStr(data.DevNoStr.Str());
          sen->SetTavoSenFirmwName(data.FirmwName.Str());
          // Advanced last, since the physical data above is still indexed with j - 1.
          ++j;
        } catch (const std::exception& e) {
          ShowCreationError(2, e);
          errorNo = ErrB47CreatingDevice;
          // Leaves only the sensor loop. The FA loop ends through errorNo in its condition, after
          // the two steps below have run for this FA.
          break;
        }
      }
      // Skips unused places so that the next FA starts at a fitted sensor: with places 5 and 6
      // empty, j goes from 5 to 7. The limit is tested first, so place 17 is never read.
      if (!gateway)
        while (j <= SenNoMax && ana->GetB47SenTypeInfo(j) == 0) ++j;
      // Initialize has already done this once, but before the table elements had their sensor
      // objects.
      fa->UpdateFAOrgCycleTab();
    }
  }

  // Also reached when an FA or sensor failed, as the analyzer exists in that case too.
  ana->SetB47FlashESectValidFlags(sectFlags);
  ana->SetB47FlashESectCnt(sectCnt);
  if (sectCnt > 0 && !B47FlashESectsValid(ana->TavoCantuVer(), sectCnt, sectFlags))
    foundation::ShowWarningBox(FlashESectStatesText(ana->TavoCantuVer(), sectCnt, sectFlags));
  // Corrections are gathered during the build and shown in one box, one per line, instead of
  // stopping at each FA.
  if (warnings.Count() > 0) {
    std::u16string text;
    for (int n = 0; n < warnings.Count(); ++n) text += (n > 0 ? u"\r\n" : u"") + warnings[n];
    foundation::ShowWarningBox(text);
  }
  return true;
}

} // namespace

TB47ComDeviceHook OnB47ComAnaCreated, OnB47ComFACreated, OnB47ComSenCreated;

std::u16string (*B47ComPortNameReader)(const TTavoB47ComPort& port) = nullptr;

// Without a port, or before a reader has been set, the name is empty.
std::u16string B47ComPortName(const TTavoB47ComPort* port) {
  return port && B47ComPortNameReader ? B47ComPortNameReader(*port) : std::u16string();
}

// ---- The unit's texts ----

foundation::TMsgs TavoB47ComClMsgs;

void InitUnitTavoB47ComClMsgs() {
  TavoB47ComClMsgs.Clear();
  for (int i = 0; i < TavoB47ComClMsgCount; ++i) TavoB47ComClMsgs.SetMsg(i, builtInMsgs[static_cast<size_t>(i)]);
}

void LoadUnitTavoB47ComClMsgs(const std::u16string& languageLibFilePath) {
  // Puts the built-in texts in place before the language file is applied to the list.
  InitUnitTavoB47ComClMsgs();
  foundation::LoadUnitLanguageTexts(languageLibFilePath, u"UnitTavoB47ComCl", nullptr, &TavoB47ComClMsgs);
}

std::u16string TavoB47ComClMsg(int index) {
  // As long as the list hasn't been filled, valid numbers are served straight from the built-in
  // texts, so messages work before any initialisation call.
  if (TavoB47ComClMsgs.MsgCount() == 0 && index >= 0 && index < TavoB47ComClMsgCount)
    return builtInMsgs[static_cast<size_t>(index)];
  return TavoB47ComClMsgs.GetMsg(index);
}

// ---- Device classes ----


TTavoAnaCom::TTavoAnaCom(const analyzer::TTavoDeviceHeader& header) : TTavoB47(header) {
  fUsingCanSensors = false;
  fB47J1708 = false;
  fB47FACycleSequence.clear();
}

TTavoFACom::TTavoFACom(const analyzer::TTavoDeviceHeader& header) : TTavoFAB47(header) {
  fUsingCanSensors = false;
  // Address 0 counts as unassigned: Initialize doesn't accept an FA with 0 or 255 as valid.
  SetFAAddr(0);
}

// Gives null when the FA's analyzer is of another class than TTavoAnaCom.
TTavoAnaCom* TTavoFACom::AnaB47Com() const { return dynamic_cast<TTavoAnaCom*>(Ana()); }

void TTavoFACom::SetAnaB47Com(TTavoAnaCom* ana) { SetAna(ana); }

TTavoSenCom::TTavoSenCom(const analyzer::TTavoDeviceHeader& header) : TTavoSenB47(header) { SetIsVirtualTavoSenB47(true); }

// ---- The analyzer ----

bool TTavoAnaCom::Initialize(TTavoB47ComPort* tavoB47ComPort, const TTavoCycleTabListPrototype& tavoCycleTabList,
                             uint32_t desB47OperationFlags, uint32_t desB47OperationFlagMask, uint32_t b47OperationFlags,
                             uint8_t runlevel, const TB47Config& b47Config, int32_t& errorNo, foundation::TStringList* warnings) {
  // Failure is reported through the result only; errorNo stays 0 here and BuildTree sets its own
  // number.
  errorNo = 0;
  const bool result = TTavoB47::Initialize();
  if (result) {
    // A port that is already set is kept; SetTavoB47ComPort is the way to replace it.
    if (tavoB47ComPort && !fTavoB47ComPort) fTavoB47ComPort = tavoB47ComPort;
    fDesB47OperationFlags = desB47OperationFlags;
    fDesB47OperationFlagMask = desB47OperationFlagMask;
    fB47OperationFlags = b47OperationFlags;
    SetRunlevel(runlevel);
    // The configuration is stored before it is evaluated, and the three flags are derived after
    // that. If the evaluation throws, fDevValid keeps its former value because the assignment at
    // the end isn't reached.
    fB47Config = b47Config;
    EvaluateB47Config(tavoCycleTabList, warnings);
    fUsingCanSensors = IsB47COrCL();
    fUsedAsTavo5Gateway = IsUsedAsTavo5Gateway(fB47Config);
    fUsedAsObcEmulator = IsUsedAsObcEmulator(fB47Config);
  }
  fDevValid = result;
  return result;
}

void TTavoAnaCom::SetAnaFA(int faNo, TTavoFAB47* tavoFA) {
  // An FA number out of range is ignored without a report, as is a sensor number in SetAnaSen.
  if (FANoValid(faNo)) SetTavoFAB47(faNo, tavoFA);
}

void TTavoAnaCom::SetAnaSen(int senNo, TTavoSenB47* tavoSen) {
  if (SenNoValid(senNo)) SenList().Set(senNo, tavoSen);
}

void TTavoAnaCom::SetB47FAParams(int faNo, const TB47SenUsages& b47SenUsages, uint8_t b47FASenCnt) {
  if (faNo < 1 || faNo > 16) return;
  fB47FASenUsages[static_cast<size_t>(faNo - 1)] = b47SenUsages;
  SetB47FASenCnt(faNo, b47FASenCnt);
}

// Adds up the sensor counts of the FAs listed before the given one. With counts 4, 2 and 3 the
// third FA gets 6. An address that isn't among the first AnaFACount entries gets the sum of them
// all, here 9, not an error.
uint8_t TTavoAnaCom::GetSenOffsForFA(uint8_t faAddr) const {
  int offset = 0;
  for (int n = 1; n <= 16; ++n) {
    if (fB47FAAddrs[static_cast<size_t>(n - 1)] == faAddr && n <= AnaFACount()) break;
    if (n <= AnaFACount()) offset += fB47FASenCnts[static_cast<size_t>(n - 1)];
  }
  return static_cast<uint8_t>(offset);
}

TFAAnaData TTavoAnaCom::AssignFAAnaData() const {
  TFAAnaData data;
  data.B47ProdName = B47ProductName().Str() + " @ " + (fTavoB47ComPort ? foundation::TextToAnsi(B47ComPortName(fTavoB47ComPort)) : "");
  data.B47DevNoStr = B47DevNoStr().Str();
  data.B47TavoAddr = static_cast<uint8_t>(DevHeader().DevAddr & 0xFF);
  data.B47FirmwName = B47AdaptFirmwName().Str() + " [" + B47FirmwParamProgDate() + "]";
  return data;
}

// ---- The function area ----

bool TTavoFACom::Initialize(TTavoAnaCom* tavoAnaCom, const TTavoCycleTabListPrototype* tavoCycleTabList, uint8_t anaFANo,
                            TB47SenUsages& anaFASenUsages, uint8_t& faSenCnt, TB47SenUsages& anaSenUsages) {
  TTavoFAB47::Initialize();
  SetTavoDevNoStr("");
  if (tavoAnaCom && anaFANo >= 1 && anaFANo <= 16) {
    TTavoAnaCom& ana = *tavoAnaCom;
    SetAna(&ana);
    fTavoB47ComPort = ana.TavoB47ComPort();
    fUsingCanSensors = ana.UsingCanSensors();
    SetFAAnaData(ana.AssignFAAnaData());
    SetFADataByteCnt(2);
    // The list index is the second byte of the device address, where BuildTree put it.
    SetGlobalTavoFAListIdx((DevHeader().DevAddr >> 8) & 0xFF);
    SetAnaFANo(anaFANo);
    SetFAFunctionBits(FAItemWord(ana.B47Config(), anaFANo, FAItemFunctionBits));
    SetFADoorType(FAItemByte(ana.B47Config(), anaFANo, FAItemDoorType));
    TB47SimpCycleTab faCycleTab{};
    // A Tavo 5 gateway's FA starts with the analyzer's full sensor count and an empty simple cycle
    // table; BuildTree puts the FA's own count in afterwards. Otherwise usages, count and table
    // come from the evaluated configuration.
    if (ana.UsedAsTavo5Gateway()) {
      faSenCnt = ana.AnaSenCount();
    } else {
      anaFASenUsages = ana.GetB47FASenUsage(anaFANo);
      anaSenUsages = ana.B47SenUsages();
      faSenCnt = ana.GetB47FASenCnt(anaFANo);
      faCycleTab = ana.GetB47FACycleTab(anaFANo);
    }
    SetFASenCount(faSenCnt);
    uint16_t elemCnt = ana.B47CycleTabElemCnt();
    // An analyzer without function areas is treated as one: the FA takes the length of the whole
    // cycle table and the low byte of the analyzer's own address.
    if (ana.AnaFACount() > 0) {
      elemCnt = ana.B47FAElemCnts()[anaFANo - 1u];
      SetFAAddr(ana.B47FAAddrs()[anaFANo - 1u]);
    } else {
      SetFAAddr(static_cast<uint8_t>(ana.DevHeader().DevAddr));
    }
    if (TTavoCycleTab* tab = FACycleTab()) {
      tab->Category.clear();
      tab->ShortName = "";
      tab->Desc = u"unknown";
      // The table is sized before FillFACycleTab is called with the same element count.
      tab->SetElemCount(elemCnt);
    }
    FillFACycleTab(ana.B47SenTypeInfos(), ana.B47SenCycleTabNames(), elemCnt, faCycleTab);
    if (FACycleTab() && elemCnt > 0) FACycleTab()->SetSenCount(faSenCnt);
    if (tavoCycleTabList && tavoCycleTabList->Count() > 0 && TavoCycleTabList) TavoCycleTabList->DetermineElemComb(this);
    UpdateFAOrgCycleTab();
  }
  // Narrower than the guard above, which lets FA numbers up to 16 be filled in. FA 9 gets its data
  // but isn't valid and doesn't enter the global list.
  const bool valid = tavoAnaCom && AnaFANo() >= 1 && AnaFANo() <= 8 && FAAddr() != 0 && FAAddr() != 255 && FASenCount() >= 1 &&
                     FASenCount() <= 8;
  fDevValid = valid;
  if (valid && GlobalTavoFAListIdx() < GlobalTavoFAList.size()) GlobalTavoFAList[GlobalTavoFAListIdx()] = this;
  return valid;
}

// ---- The sensor ----

bool TTavoSenCom::Initialize(TTavoAnaCom* tavoAnaCom, uint8_t b47SenNo, uint32_t b47SenAddr, uint8_t anaSenAddr) {
  TTavoSenB47::Initialize();
  // Leaves before any sensor data is set; fDevValid isn't touched on this path.
  if (!tavoAnaCom || b47SenNo < 1 || b47SenNo > 16) return false;
  SetSenTypeInfo(tavoAnaCom->GetB47SenTypeInfo(b47SenNo));
  SetSenName(tavoAnaCom->GetB47SenCycleTabName(b47SenNo));
  SetAnaSenAddr(anaSenAddr);
  SetSenAddr(b47SenAddr);
  SetB47SenNo(b47SenNo);
  TTavoSenFAAssignments assignments = TavoSenFAAssignments();
  uint16_t functions = 0, cycleTime = 0;
  uint8_t doorType = 0;
  TTavoSenCycleTab senCycleTab;
  // Starts from the sensor's present assignments and fills in the functions, door type, cycle time
  // and table that the setters below store. BuildTree later puts the FA object into the first
  // assignment.
  tavoAnaCom->DetermineSenParams(b47SenNo, anaSenAddr, assignments, functions, doorType, cycleTime, senCycleTab);
  SetTavoSenFAAssignments(assignments);
  SetSenDoorType(doorType);
  SetSenCycleTime(cycleTime);
  SetTavoSenCycleTab(senCycleTab);
  SetSenTavoFunctions(functions);
  fDevValid = true;
  return true;
}

// ---- Device trees ----

bool BuildB47ComDeviceTree(uint32_t devAddr, uint32_t desB47OperationFlags, uint32_t desB47OperationFlagMask, int32_t& errorNo,
                           uint32_t& deviceCount, TB47ComDeviceTree& tree, TTavoB47ComPort* tavoB47ComPort,
                           const TTavoSenPhysDataList& tavoSenPhysDataList, const TB47FlashESectBoolAr& b47FlashESectValidFlags,
                           uint8_t b47FlashESectCnt, const TB47Config& b47Config, uint8_t runlevel, uint32_t b47OperationFlags) {
  // The empty gateway data is never read, because the first argument is false.
  return BuildTree(false, TGatewayData{}, devAddr, desB47OperationFlags, desB47OperationFlagMask, errorNo, deviceCount, tree,
                   tavoB47ComPort, tavoSenPhysDataList, b47FlashESectValidFlags, b47FlashESectCnt, b47Config, runlevel,
                   b47OperationFlags);
}

bool BuildB47ComGatewayDeviceTree(uint32_t devAddr, uint32_t desB47OperationFlags, uint32_t desB47OperationFlagMask,
                                  int32_t& errorNo, uint32_t& deviceCount, TB47ComDeviceTree& tree,
                                  TTavoB47ComPort* tavoB47ComPort, const TTavoSenPhysDataList& tavoSenPhysDataList,
                                  const TB47FlashESectBoolAr& b47FlashESectValidFlags, uint8_t b47FlashESectCnt,
                                  const TB47Config& b47Config, uint8_t runlevel, uint32_t b47OperationFlags,
                                  const TB47FAApplCodes& b47FAApplCodes, const TB47FAAddrs& b47FAAddrs, uint8_t b47FACnt,
                                  const TTavoSenInfoList& tavoSenInfoList, uint8_t b47SenCnt) {
  // Only the addresses of the arguments are handed on, and they are used no longer than this call
  // lasts.
  return BuildTree(true, TGatewayData{&b47FAApplCodes, &b47FAAddrs, b47FACnt, &tavoSenInfoList, b47SenCnt}, devAddr,
                   desB47OperationFlags, desB47OperationFlagMask, errorNo, deviceCount, tree, tavoB47ComPort,
                   tavoSenPhysDataList, b47FlashESectValidFlags, b47FlashESectCnt, b47Config, runlevel, b47OperationFlags);
}

} // namespace pendlor::comm
