#pragma once

// The sensors and function areas of a B47 analyzer. A function area holds its cycle table
// built from the analyzer's configuration and the data of its physical sensors, reads the CAN
// sensors' status words out of the signal values of installation mode, and follows door status
// and sensor temperatures. A real sensor object and its virtual copy are partners: texts
// written to the real one reach the copy, never the other way round.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pendlor/analyzer/UnitTavoB47Cl.h"

namespace pendlor::analyzer {

class TTavoFAB47;

class TTavoSenB47 : public TTavoSen {
public:
  explicit TTavoSenB47(const TTavoDeviceHeader& header);

  bool IsVirtualTavoSenB47() const { return fIsVirtualTavoSenB47; }
  void SetIsVirtualTavoSenB47(bool flag) { fIsVirtualTavoSenB47 = flag; }
  TTavoSenB47* TavoSenB47PartnerLink() const { return fTavoSenB47PartnerLink; }
  // Links both ways once; an existing link is never replaced.
  void SetPartnerLink(TTavoSenB47* sen);

  uint32_t SenAddr() const { return fSenAddr; }
  void SetSenAddr(uint32_t addr) { fSenAddr = addr; }
  uint8_t B47SenNo() const { return fB47SenNo; }
  void SetB47SenNo(uint8_t no) { fB47SenNo = no; }
  const TTavoSenFAAssignments& TavoSenFAAssignments() const { return fTavoSenFAAssignments; }
  void SetTavoSenFAAssignments(const TTavoSenFAAssignments& a) { fTavoSenFAAssignments = a; }
  uint8_t SenDoorType() const { return fSenDoorType; }
  void SetSenDoorType(uint8_t type) { fSenDoorType = type; }
  uint16_t SenCycleTime() const { return fSenCycleTime; }
  void SetSenCycleTime(uint16_t t) { fSenCycleTime = t; }
  const TTavoSenCycleTab& TavoSenCycleTab() const { return fTavoSenCycleTab; }
  void SetTavoSenCycleTab(const TTavoSenCycleTab& tab) { fTavoSenCycleTab = tab; }
  char SenHeightRange() const { return fSenHeightRange; }
  void SetSenHeightRange(char range) { fSenHeightRange = range; }
  uint8_t SenOperationMode() const { return fSenOperationMode; }
  void SetSenOperationMode(uint8_t mode) { fSenOperationMode = mode; }
  uint16_t SenOperationBits() const { return fSenOperationBits; }
  void SetSenOperationBits(uint16_t bits) { fSenOperationBits = bits; }
  uint8_t SenTempVal() const { return fSenTempVal; }
  void SetSenTempVal(uint8_t v) { fSenTempVal = v; }

  // A count above 45 is stored as 0.
  uint8_t SenElemCount() const { return fTavoSenCycleTab.ElemCount; }
  void SetSenElemCount(uint8_t count) { fTavoSenCycleTab.ElemCount = count > TTavoSenCycleTab::MaxElems ? 0 : count; }
  // Element address Index (0-based); 255 from the element count on.
  uint8_t GetSenElemAddr(int index) const;

  // The text writes forward (see above) and reach the FA list entry of assignment 1.
  const TTavoSenShortProdName& TavoSenShortProdName() const { return fTavoSenShortProdName; }
  void SetTavoSenShortProdName(std::string_view name);
  const TTavoSenFirmwName& TavoSenFirmwName() const { return fTavoSenFirmwName; }
  void SetTavoSenFirmwName(std::string_view name);
  // The header's device-number text, read at most 8 characters.
  TTavoSenDevNoStr TavoSenDevNoStr() const { return TTavoSenDevNoStr(fDevHeader.DevNoStr); }
  void SetTavoSenDevNoStr(std::string_view devNoStr);

  // Degrees C by the sensor's product.
  int8_t SenTemp() const;

  // Assignment 1..3; another number gives null and 0.
  TTavoFAB47* GetFAAndFASenListNo(int senFANo, uint8_t& faSenListNo) const;
  uint8_t GetSenAnaFANo(int senFANo) const;
  void SetSenAnaFANo(int senFANo, uint8_t faNo);
  uint8_t GetSenNoInFA(int senFANo) const;
  void SetSenNoInFA(int senFANo, uint8_t no);
  void SetSenFAAddr(int senFANo, uint8_t addr);
  void SetSenFA(int senFANo, TTavoFA* fa);

  std::string SenInfoWithoutFirmwareName() const;
  std::string SenInfo() const;

protected:
  bool fIsVirtualTavoSenB47 = false;
  TTavoSenB47* fTavoSenB47PartnerLink = nullptr;
  uint32_t fSenAddr = 0;
  uint8_t fB47SenNo = 0;
  TTavoSenFAAssignments fTavoSenFAAssignments{};
  uint8_t fSenDoorType = 0;
  uint16_t fSenCycleTime = 0;
  TTavoSenCycleTab fTavoSenCycleTab;
  char fSenHeightRange = 0;
  uint8_t fSenOperationMode = 0;
  uint16_t fSenOperationBits = 0;
  TTavoSenShortProdName fTavoSenShortProdName;
  TTavoSenFirmwName fTavoSenFirmwName;
  uint8_t fSenTempVal = 0;

private:
  enum class TForwardedText { ShortProdName, FirmwName };
  void StoreText(TForwardedText which, std::string_view value);
};

struct TFAAnaData {
  std::string B47ProdName;
  std::string B47DevNoStr;
  uint8_t B47TavoAddr = 0;
  std::string B47FirmwName;
};

struct TFAPhysSenData {
  TTavoSenShortProdName TavoSenShortProdName;
  TTavoSenDevNoStr TavoSenDevNoStr;
  TTavoSenFirmwName TavoSenFirmwName;
  bool TavoSenSuitable = false;
};

class TTavoFAB47 : public TTavoFA {
public:
  static constexpr int FAPhysSenDataCnt = 32;
  // The element address that marks a CAN sensor's status word in the signal values.
  static constexpr uint8_t CanSenStatusElemAddr = 128;

  explicit TTavoFAB47(const TTavoDeviceHeader& header) : TTavoFA(header) {}

  TTavoB47* AnaB47() const { return dynamic_cast<TTavoB47*>(fAna); }
  bool UsingCanSensors() const { return fUsingCanSensors; }
  const TFAAnaData& FAAnaData() const { return fFAAnaData; }
  void SetFAAnaData(const TFAAnaData& data) { fFAAnaData = data; }
  foundation::TDoorStatus DoorStatus() const { return fDoorStatus; }

  // Sensor 1..FASenCount of the list, null otherwise.
  TTavoSenB47* GetFASenB47(int n) const;
  // Entry n (0-based) while it is below FASenCount; an empty record otherwise.
  TFAPhysSenData GetFAPhysSenData(int n) const;
  // Entry n (0-based, 0..31) to be written; null for another number.
  TFAPhysSenData* FAPhysSenDataEntry(int n);

  void FillFACycleTab(const TB47SenTypeInfos& senTypeInfos, const TB47SenCycleTabNames& senCycleTabNames,
                      uint16_t faElemCnt, const TB47SimpCycleTab& anaCycleTab);
  // Copies the sensor's elements of the FA cycle table into a table of its own.
  void ExtractSenCycleTab(const TTavoSen* sen, TTavoCycleTab* senCycleTab) const;

  void InitSignValueStrEval(std::string_view signValueStr);
  // ElemNo 1-based.
  bool IsCanSenStatusElem(int elemNo) const;
  // The next CAN sensor's status word of the cycle, in cycle-table order; false when there is
  // none left.
  bool ExtractNextCanSenStatusFromSignValueStr(uint8_t& faSenListIdx, uint16_t& canSenStatus);

  void InitDoorStatus() { fDoorStatus = foundation::dsUndefined; }
  // True when the status differs from the last one.
  bool DoorStatusUpdated(foundation::TDoorStatus doorStatus);

  virtual void InitSenTemps();
  // SenIdx 0-based; true when the raw value changed.
  virtual bool SenTempUpdated(uint8_t senIdx, uint8_t senTempVal, int8_t& senTemp);
  // At the start of each installation mode of the FA.
  virtual void StartTavoInstMode();

protected:
  std::string fSignValueStr;
  int32_t fSignValueStrPos = 1;
  uint16_t fSignValueStrElemIdx = 0;
  foundation::TDoorStatus fDoorStatus = foundation::dsUndefined;
  bool fUsingCanSensors = false;
  TFAAnaData fFAAnaData;
  std::array<TFAPhysSenData, FAPhysSenDataCnt> fFAPhysSenDataList{};
};

// The B47 function area of that class on the port with that FA address, null when the table
// holds none.
TTavoFAB47* FindTavoFAB47(const TTavoFAClass& devClass, std::u16string_view portName, uint8_t faAddr);

// A function area whose sensors its analyzer reaches over a CAN bus, as the signal window sees
// it: each sensor's number at the analyzer and bus address for the signal file, and the end of
// the FA's installation mode. The CAN interface's FA implements it, so that the device model
// stands below the communication.
class ICanTavoFA {
public:
  virtual ~ICanTavoFA() = default;
  // Sensor 1..FASenCount() of the FA; another number reads 0.
  virtual uint8_t GetFASenB47SenNo(int n) const = 0;
  virtual uint32_t GetFASenAddr(int n) const = 0;
  virtual void StopCanTavoInstMode() = 0;
};

} // namespace pendlor::analyzer
