#pragma once

// Cycle tables: the ordered elements (measuring channels of sensors or of the analyzer) that
// a function area delivers in one cycle, with the entries of the element-combination list
// that name the elements and give their display colours, and the abstract list that reads
// those entries.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/ShortString.h"
#include "pendlor/analyzer/StringObjectList.h"

namespace pendlor::analyzer {

class TTavoSen;

inline constexpr int TavoCycleTabElemCnt = 1440;
// Element sensor addresses 1..15 belong to the analyzer itself.
inline constexpr uint8_t TavoAnaInternalSAddrLast = 15;

using TShortElemCombName = TShortString<7>;

// Colours are 0x00BBGGRR.
inline constexpr uint32_t TavoElemColorDefault = 0x808080;
inline constexpr uint32_t TavoElemColorAnaInternal = 0x000000;

// The display colour of an element by its name and in/out assignment.
uint32_t TavoElemColor(std::u16string_view name, char16_t assig);

// ---- Elements of a cycle table ----

// One element. SAddr, SType and SName read from the linked sensor when there is one; writing
// them sets the element's own value and the linked sensor's.
class TTavoCycleTabElem {
public:
  TTavoCycleTabElem() = default;
  void Reset();

  uint8_t SAddr() const;
  void SetSAddr(uint8_t sAddr);
  // Bit 7: the sensor is mounted mirrored.
  uint8_t SType() const;
  void SetSType(uint8_t sType);
  const std::u16string& SName() const;
  void SetSName(const std::u16string& sName);
  // Position in the signal display, 1-based; 0 = not shown.
  int32_t ViewIdx() const { return fViewIdx; }
  void SetViewIdx(int32_t viewIdx) { fViewIdx = viewIdx; }
  uint8_t TavoElemAddr() const { return fTavoElemAddr; }
  void SetTavoElemAddr(uint8_t addr) { fTavoElemAddr = addr; }
  // Not owned.
  TTavoSen* TavoSen() const { return fTavoSen; }
  void SetTavoSen(TTavoSen* sen) { fTavoSen = sen; }

  // Takes over the link, the view index and element address, then the sensor values through
  // the properties.
  void TakeOver(const TTavoCycleTabElem& source);

private:
  // Byte fields, one name and one pointer: a program holds some hundred tables of 1440.
  uint8_t fSAddr = 255;
  uint8_t fSType = 0;
  uint8_t fTavoElemAddr = 255;
  int32_t fViewIdx = 0;
  std::u16string fSName;
  TTavoSen* fTavoSen = nullptr;
};

// ---- Entries of the element-combination list ----

class TTavoSenElem {
public:
  std::u16string fName;
  char16_t fAssig = u' '; // the in/out assignment
};

class TTavoAnaElem {
public:
  uint8_t fBMask = 0;
  std::u16string fName;
};

// Elements keyed by their address as two upper-case hexadecimal digits; an item may hold none.
using TTavoSenElemList = TStringObjectList<std::unique_ptr<TTavoSenElem>>;
// Analyzer elements keyed by the channel number as two hexadecimal digits.
using TTavoAnaElemList = TStringObjectList<std::unique_ptr<TTavoAnaElem>>;

class TTavoDevCycleTabList {
public:
  virtual ~TTavoDevCycleTabList() = default;
};

// A sensor entry.
class TTavoSenCycleTabList : public TTavoDevCycleTabList {
public:
  uint8_t SInfoByte = 0;
  std::u16string SName;
  std::u16string DetectTyp;
  uint8_t Pyroelect = 0;
  uint8_t RuheLage = 0;
  uint8_t Fotodiode = 0;
  uint8_t Reflectiv = 0;
  std::u16string ValFormat;

  TTavoSenElemList& TavoSenElemList() { return fTavoSenElemList; }
  const TTavoSenElemList& TavoSenElemList() const { return fTavoSenElemList; }
  void AddElemToTavoSenElemList(std::u16string name, std::unique_ptr<TTavoSenElem> elem);
  void ClearTavoSenElemList() { fTavoSenElemList.Clear(); }
  // Each sets a field of item Idx when the item holds an element.
  void SetTavoSenElemName(const std::u16string& name, int idx);
  void SetTavoSenElemInOutAssign(char16_t assig, int idx);
  // The element stored under the address's two hexadecimal digits, null when absent.
  const TTavoSenElem* GetSenElem(uint8_t elemAddr) const;

private:
  TTavoSenElemList fTavoSenElemList;
};

// An analyzer entry.
class TTavoAnaCycleTabList : public TTavoDevCycleTabList {
public:
  std::u16string Desc;

  TTavoAnaElemList& TavoAnaElemList() { return fTavoAnaElemList; }
  const TTavoAnaElemList& TavoAnaElemList() const { return fTavoAnaElemList; }
  void AddElemToTavoAnaElemList(std::u16string name, std::unique_ptr<TTavoAnaElem> elem);
  void ClearTavoAnaElemList() { fTavoAnaElemList.Clear(); }
  void SetTavoAnaElemName(const std::u16string& name, int idx);
  void SetTavoAnaElemBMask(uint8_t bMask, int idx);

private:
  TTavoAnaElemList fTavoAnaElemList;
};

// The sensor entries by sensor name.
using TTavoSenListCycleTabList = TStringObjectList<std::unique_ptr<TTavoSenCycleTabList>>;

// The analyzer entries by address as two hexadecimal digits.
class TTavoAnaListCycleTabList : public TStringObjectList<std::unique_ptr<TTavoAnaCycleTabList>> {
public:
  // Empty when the analyzer, the channel or its element is missing.
  std::u16string GetAnalyzerChannelName(uint8_t analyzerAddr, uint8_t analyzerChannel) const;
};

// One sensor list of a combination: the names, each with its sensor entry (not owned, may be
// null).
using TTavoSenNameList = TStringObjectList<TTavoSenCycleTabList*>;

// The sensor lists of a cycle table: item k's text is list k's names separated by blanks, its
// object the list itself, shared by the tables that copied it. Item 0 names the elements.
class TTavoSenListCycleTab : public TStringObjectList<std::shared_ptr<TTavoSenNameList>> {
public:
  // Empty when an index is outside or the item holds no list.
  std::u16string GetSensorName(int sensorListIdx, int sensorIdx) const;
  // "A B; C" for the lists A B and C.
  std::u16string GetListOfSensorListsStr() const;
};

struct TPickListRec {
  uint8_t SenAddr = 0; // relative to the table's first sensor address
  uint8_t ElemAddr = 0;
  bool Mirrored = false;
};
using TPickList = std::array<TPickListRec, TavoCycleTabElemCnt>;

// ---- Cycle tables ----

// A cycle table. All 1440 elements exist for the table's whole life; resetting and copying
// change their values only. Tables are copied by value (CopyInto), never shared.
class TTavoCycleTab {
public:
  TTavoCycleTab();
  virtual ~TTavoCycleTab();
  TTavoCycleTab(const TTavoCycleTab&) = delete;
  TTavoCycleTab& operator=(const TTavoCycleTab&) = delete;

  void Reset();

  uint16_t CycleTabListNo() const { return fCycleTabListNo; }
  void SetCycleTabListNo(uint16_t no) { fCycleTabListNo = no; }
  uint8_t SenCount() const { return fSenCount; }
  void SetSenCount(uint8_t count) { fSenCount = count; }
  uint16_t ElemCount() const { return fElemCount; }
  // A count above 1440 counts as 1440.
  void SetElemCount(uint16_t count);
  uint8_t FirstTavoSenAddr() const { return fFirstTavoSenAddr; }
  void SetFirstTavoSenAddr(uint8_t addr) { fFirstTavoSenAddr = addr; }

  std::u16string Category;
  TShortElemCombName ShortName;
  std::u16string Desc;
  TTavoSenListCycleTab Sensors;
  int32_t UsedSensorsIdx = 0;
  std::u16string Analyzer;

  // The element of an index 0..1439, else null.
  TTavoCycleTabElem* GetCycleTabElem(int index) const;
  // Puts the element in the place of index 0..1439 (the table owns it then); other indexes
  // and null are ignored.
  void SetCycleTabElem(int index, std::unique_ptr<TTavoCycleTabElem> elem);

  // Named by the element list of the combination's first sensor list: empty, " " and grey
  // without an entry; analyzer-internal elements have no name and are black.
  virtual std::u16string GetElemName(int index) const;
  virtual char16_t GetElemAssig(int index) const;
  virtual uint32_t GetElemColor(int index) const;

  TPickListRec GetPicklistRec(int elemIdx) const;
  // The records of the elements in use.
  void GetPicklist(TPickList& pickList) const;
  // Moves the sensor addresses to the other table's first sensor address.
  void AdaptAnaSenAddrs(const TTavoCycleTab* other);
  bool CopyInto(TTavoCycleTab* destination, bool assignNewElemComb);
  // The type of sensor SenIdx, counting a new sensor wherever SAddr changes.
  bool GetSenTypeByIdx(int senIdx, uint8_t& senType) const;
  // Appends a copy of the element; false when the table is full.
  bool AssignNewTavoCycleTabElem(const TTavoCycleTabElem& elem);
  // The first element in use with that view index, 1440 when there is none.
  int ElemIdxForViewIdx(int32_t viewIdx) const;

private:
  // The entry's element of an element, null when the lookup finds none.
  const TTavoSenElem* FindSenElem(int index) const;

  uint16_t fCycleTabListNo = 0;
  uint8_t fSenCount = 0;
  uint16_t fElemCount = 0;
  uint8_t fFirstTavoSenAddr = 0;
  // The elements live in one block; a replaced element is held apart until it is replaced
  // again or the table goes.
  std::unique_ptr<TTavoCycleTabElem[]> fElemBlock;
  std::array<TTavoCycleTabElem*, TavoCycleTabElemCnt> fTavoCycleTabElems{};
  std::vector<std::unique_ptr<TTavoCycleTabElem>> fReplacedElems;
};

// A combination of the element-combination list, numbered from 1.
class TTavoCycleTabOfList : public TTavoCycleTab {
public:
  explicit TTavoCycleTabOfList(uint16_t cycleTabListNo) { SetCycleTabListNo(cycleTabListNo); }
};

// The element-combination list: its combinations and the sensor and analyzer entries that
// they name. Reading the list file and identifying a table's combination are the list's own.
class TTavoCycleTabListPrototype {
public:
  TTavoCycleTabListPrototype();
  virtual ~TTavoCycleTabListPrototype();
  TTavoCycleTabListPrototype(const TTavoCycleTabListPrototype&) = delete;
  TTavoCycleTabListPrototype& operator=(const TTavoCycleTabListPrototype&) = delete;

  virtual bool ReadCycleTabListFromFile(const std::u16string& cycleTabListFileName, bool permitAllCycleTabs) = 0;
  virtual bool DetermineElemComb(TTavoCycleTab* tavoCycleTab) = 0;
  virtual bool DetermineElemCombSType(TTavoCycleTab* tavoCycleTab) = 0;
  virtual std::u16string GetElemCombDesc(int elemCombNo) = 0;

  // The entry registered under exactly that name, null when absent.
  TTavoSenCycleTabList* GetSensorByName(std::u16string_view name) const;

  int Count() const { return static_cast<int>(fItems.size()); }
  // Item 0..Count - 1, else null.
  TTavoCycleTabOfList* Items(int index) const;
  void Add(std::unique_ptr<TTavoCycleTabOfList> item) { fItems.push_back(std::move(item)); }
  void Clear();

  TTavoSenListCycleTabList& TavoSenListCycleTabList() { return fTavoSenListCycleTabList; }
  TTavoAnaListCycleTabList& TavoAnaListCycleTabList() { return fTavoAnaListCycleTabList; }

protected:
  static constexpr size_t InitialCapacity = 100;

  std::vector<std::unique_ptr<TTavoCycleTabOfList>> fItems;
  TTavoSenListCycleTabList fTavoSenListCycleTabList;
  TTavoAnaListCycleTabList fTavoAnaListCycleTabList;
};

} // namespace pendlor::analyzer
