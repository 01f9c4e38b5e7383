#pragma once

// Function areas for the signal windows' tests, fuzz target and benchmark: a COM FA whose cycle
// table has one sensor, and a CAN FA with its analyzer and CAN sensors made from their ini
// frames and linked the way the CAN device-list check links them.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"
#include "pendlor/comm/UnitTavoCANClDevices.h"

namespace pendlor::analyzer::fawinfixture {

// Elements of one sensor at address 16; with 4 elements at 1000 the header's interval 250 gives
// the cycle time back.
inline void FillTable(TTavoFA& fa, int elements, uint16_t cycleTime = 1000) {
  fa.SetFACycleTime(cycleTime);
  TTavoCycleTab* tab = fa.FACycleTab();
  tab->ShortName = "a";
  tab->SetFirstTavoSenAddr(16);
  tab->SetSenCount(1);
  for (int j = 0; j < elements; ++j) {
    TTavoCycleTabElem elem;
    elem.SetSAddr(16);
    elem.SetTavoElemAddr(static_cast<uint8_t>(j));
    elem.SetSType(0x01);
    tab->AssignNewTavoCycleTabElem(elem);
  }
}

inline std::unique_ptr<TTavoFAB47> MakeComFA(int elements = 4, uint16_t cycleTime = 1000, uint8_t anaFANo = 3) {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassFA;
  h.DevCom = u"COM3";
  auto fa = std::make_unique<TTavoFAB47>(h);
  fa->SetAnaFANo(anaFANo);
  FillTable(*fa, elements, cycleTime);
  return fa;
}

// Every element of a cycle carries the value, little-endian.
inline std::string Cycle(uint16_t v, int elements = 4) {
  std::string s;
  for (int j = 0; j < elements; ++j) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  }
  return s;
}

inline comm::TCanTavoFrame IniFrame(uint32_t type, std::vector<uint8_t> bytes) {
  comm::TCanTavoFrame frame;
  frame.SetMsgType(type);
  comm::TCANData data{};
  std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), data.size()), data.begin());
  (void)frame.SetData(static_cast<uint8_t>(std::min<size_t>(bytes.size(), data.size())), data);
  return frame;
}

struct CanSensorSpec {
  uint32_t Addr;           // 24 bits
  std::string_view Product; // short product name; it chooses the temperature conversion
  uint8_t Elements;        // 1..6
};

// An analyzer with one FA at bus address FAAddr, which reports FASenCount sensor positions, and
// the given sensors at positions 1.. (their B47 numbers count from 1). The FA enters the
// global FA table at its number 1; the rig leaves it there until it is destroyed.
struct CanFARig {
  CanFARig(std::vector<CanSensorSpec> sensors, uint16_t cycleTime, uint8_t faSenCount = 0, uint8_t faAddr = 0x21) {
    if (faSenCount == 0) faSenCount = static_cast<uint8_t>(sensors.size());
    TTavoDeviceHeader ah;
    ah.DevClass = TavoDevClassAnalyzer;
    ah.DevCom = u"CAN1";
    ana = std::make_unique<comm::TTavoAnaCan>(ah);
    ana->Initialize(IniFrame(comm::CanMsgTypeAnaIni, {1, faSenCount}));
    TTavoDeviceHeader fh;
    fh.DevClass = TavoDevClassFA;
    fh.DevCom = u"CAN1";
    fa = std::make_unique<comm::TTavoFACan>(fh);
    fa->Initialize(IniFrame(comm::CanMsgTypeFAIni, {faAddr, 0, 1, faSenCount, static_cast<uint8_t>(cycleTime >> 8),
                                                   static_cast<uint8_t>(cycleTime & 0xFF)}),
                   ana.get());
    TTavoCycleTab* tab = fa->FACycleTab();
    int elem = 0;
    for (size_t i = 0; i < sensors.size(); ++i) {
      const auto pos = static_cast<uint8_t>(i + 1);
      const CanSensorSpec& spec = sensors[i];
      TTavoDeviceHeader sh;
      sh.DevClass = TavoDevClassSensor;
      sh.DevAddr = 0x100 + pos;
      auto sen = std::make_unique<comm::TTavoSenCan>(sh, false);
      sen->Initialize(IniFrame(comm::CanMsgTypeSenIniOfAna, {1, 0x01, faAddr, pos, 255, 255, 255, 255}), ana.get());
      sen->Initialize(IniFrame(comm::CanMsgTypeSenIniOfAna,
                               {2, 0, static_cast<uint8_t>(spec.Addr >> 16), static_cast<uint8_t>(spec.Addr >> 8),
                                static_cast<uint8_t>(spec.Addr), 1, 0x0F, 0xA0}),
                      ana.get());
      sen->Initialize(IniFrame(comm::CanMsgTypeSenIniOfAna, {3, spec.Elements, 10, 11, 12, 13, 14, 15}), ana.get());
      sen->Initialize(IniFrame(comm::CanMsgTypeSenIniOfAna, {4, 16, 17, 18, 19, 20}), ana.get());
      sen->DetermineSenFALinksCan();
      sen->SetSenFA(1, fa.get());
      fa->SetFASen(pos, sen.get());
      sen->SetTavoSenShortProdName(spec.Product);
      // The cycle table as the device-list check and the element-combination list leave it.
      for (int l = 0; l < spec.Elements; ++l, ++elem) {
        auto e = std::make_unique<TTavoCycleTabElem>();
        e->SetViewIdx(elem + 1);
        e->SetTavoElemAddr(sen->GetSenElemAddr(l));
        e->SetTavoSen(sen.get());
        e->SetSAddr(SenNoToElemAddrBase(pos));
        e->SetSType(0x01);
        tab->SetCycleTabElem(elem, std::move(e));
      }
      tab->SetSenCount(pos);
      tab->SetElemCount(static_cast<uint16_t>(elem));
      fa->FAPhysSenTab()[i].TavoSenCan = sen.get();
      if (TFAPhysSenData* data = fa->FAPhysSenDataEntry(static_cast<int>(i))) {
        data->TavoSenShortProdName = sen->TavoSenShortProdName().Str();
        data->TavoSenSuitable = true;
      }
      sens.push_back(std::move(sen));
    }
    tab->ShortName = "c";
    fa->DetermineFAWinCANSenList();
    fa->SetFAAnaData(ana->AssignFAAnaData());
  }
  ~CanFARig() {
    fa->SetFAWin(nullptr);
    fa.reset();
  }

  // Elements 1..n of one cycle with value v + element number, through the FA's cycle assembly.
  void FeedCycle(uint16_t v) {
    for (int e = 1; e <= fa->ElemCount(); ++e) fa->ProcessCanTavoSignals(0, e, v + e);
  }

  std::unique_ptr<comm::TTavoAnaCan> ana;
  std::unique_ptr<comm::TTavoFACan> fa;
  std::vector<std::unique_ptr<comm::TTavoSenCan>> sens;
};

} // namespace pendlor::analyzer::fawinfixture
