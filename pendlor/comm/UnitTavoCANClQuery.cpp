// The device query over CAN-TAVO, the device list it builds and the check that gives the
// function areas their sensors and cycle tables.

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitTavoCANClDispatch.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::comm {

using namespace analyzer;
using foundation::ByteToHex;

namespace {

constexpr char16_t TextUndefined[] = u"undefined";
constexpr char16_t TextNotSent[] = u"Could not send CAN TAVO device query broadcast.";
// The key's length tells bus sensors from those described by the analyzer. Two hex digits, a space
// and an address of eight characters make 11; a further space, byte, space and sensor address add
// 12, which gives 23.
constexpr size_t KeyLenDev = 11;
constexpr size_t KeyLenVirtual = 23;

// The class text comes from a temporary device that has nothing but its class set.
std::u16string ClassText(uint8_t devClass) {
  TTavoDeviceHeader header;
  header.DevClass = devClass;
  TTavoDevice device(header);
  return foundation::AnsiToText(device.DevDesc().Str());
}

// The function area made for sensors without an analyzer is valid from the start.
class TTavoFACanOfLooseSensors : public TTavoFACan {
public:
  using TTavoFACan::TTavoFACan;
  // Needed because a function area otherwise becomes valid through its ini frame and an analyzer,
  // and here there is neither.
  void MarkValid() { fDevValid = true; }
};

std::u16string Dec(int n) { return foundation::AnsiToText(std::to_string(n)); }

} // namespace

// The key grows part by part and ends before the first negative one. Medium 0, an address and byte
// 2 give "00", the address and "02", parted by spaces.
std::u16string BuildCanDevKey(int32_t medium, int32_t devAddr, int32_t byte, int32_t senAddr) {
  if (medium < 0) return TextUndefined;
  std::u16string key = ByteToHex(static_cast<uint8_t>(medium));
  if (devAddr < 0) return key;
  key += u" " + CanAddrToStr(static_cast<uint32_t>(devAddr));
  if (byte < 0) return key;
  key += u" " + ByteToHex(static_cast<uint8_t>(byte));
  if (senAddr < 0) return key;
  return key + u" " + CanAddrToStr(static_cast<uint32_t>(senAddr));
}

// The ranks put frames in the order in which they can be used: device responses create the objects
// that the 'R' and 'A' frames fill, and the frames about the analyzer's sensors and function areas
// follow once the analyzer is known.
int CollectedFrameRank(uint32_t msgType) {
  switch (msgType) {
    case CanMsgTypeDevResponse: return 0;
    case CanMsgTypeSenIni: return 1;
    case CanMsgTypeAnaIni: return 2;
    case CanMsgTypeSenIniOfAna: return 3;
    case CanMsgTypeFAIni: return 4;
    default: return -1;
  }
}

// Null when the row's object is of another class, so the loops use this as their filter by device
// kind.
template <class T> T* TCanTavoDispatcher::DevAt(int row) const {
  return dynamic_cast<T*>(fRec.CanTavoDevList().Object(row));
}

int TCanTavoDispatcher::FindDevRow(const std::u16string& key) const {
  const TCanTavoDevList& list = fRec.CanTavoDevList();
  for (int r = 0; r < fRec.CanTavoDevCount(); ++r)
    if (list.Cell(9, r) == key) return r;
  return -1;
}

void TCanTavoDispatcher::ClearCanTavoDevList() {
  fRec.CanTavoDevList().Clear();
  fRec.SetCanTavoDevCount(0);
  // The analyzer pointer refers to a device of this list and must not outlive its rows.
  fRec.SetTavoAnaCan(nullptr);
}

std::u16string TCanTavoDispatcher::KeyOfFrame(const TCanTavoFrame& frame, bool withByte) const {
  const int32_t m = fRec.CommuMediaNo();
  uint8_t len = 0;
  TCANData data{};
  if (!frame.GetData(len, data)) len = 0;
  switch (frame.MsgType()) {
    case CanMsgTypeFAIni:
      // One analyzer sends the 'B' frames of all its function areas, so the area number in byte 0
      // is needed to tell their rows apart.
      return BuildCanDevKey(m, static_cast<int32_t>(frame.DevAddr()), withByte ? data[0] : -1, -1);
    case CanMsgTypeSenIniOfAna: {
      // The sensor is keyed under its analyzer. All four 'C' frames of a sensor thus lead to the
      // same row, provided the analyzer was registered before the first of them; without one the
      // address part is 0.
      const int32_t ana = fRec.TavoAnaCan() ? static_cast<int32_t>(fRec.TavoAnaCan()->DevHeader().DevAddr) : 0;
      return BuildCanDevKey(m, ana, 0, static_cast<int32_t>(frame.DevAddr()));
    }
    default: return BuildCanDevKey(m, static_cast<int32_t>(frame.DevAddr()), -1, -1);
  }
}

uint8_t TCanTavoDispatcher::AddCanDevFromFrame(const TCanTavoFrame& frame, bool dispatchOnly, std::u16string& text,
                                               bool& error) {
  uint8_t len = 0;
  TCANData data{};
  if (!frame.GetData(len, data)) return 0;
  const uint32_t type = frame.MsgType();
  // Only the first 'C' frame registers a sensor. Frames 2 to 4 return 0 here without an error and
  // merely fill the existing device.
  if (type != CanMsgTypeDevResponse && type != CanMsgTypeFAIni && !(type == CanMsgTypeSenIniOfAna && data[0] == 1))
    return 0;
  const std::u16string key = KeyOfFrame(frame, true);
  // A dispatch-only call skips this check, as it adds no row. When registering, a key that is
  // already there is refused and reported.
  if (!dispatchOnly && FindDevRow(key) >= 0) {
    error = true;
    text = u"Device address " + CanAddrToStr(frame.DevAddr()) + u" already registered in TAVO device list.";
    return 0;
  }
  TTavoDeviceHeader header;
  header.DevAddr = frame.DevAddr();
  header.DevCom = fRec.Port();
  // The internal number is the row number counted from 1.
  header.DevAddrInt = fRec.CanTavoDevCount() + 1u;
  if (type == CanMsgTypeDevResponse) {
    header.DevClass = data[0];
    header.DevType = data[1];
  } else {
    header.DevClass = type == CanMsgTypeFAIni ? TavoDevClassFA : TavoDevClassSensor;
  }
  if (dispatchOnly) return header.DevClass;
  try {
    TTavoDevice* device = nullptr;
    switch (header.DevClass) {
      case TavoDevClassSensor: device = new TTavoSenCan(header, type == CanMsgTypeSenIniOfAna); break;
      case TavoDevClassAnalyzer: {
        // Two analyzers would share FA numbers, doors and counts on one bus: the query names
        // both and refuses them.
        if (const TTavoAnaCan* first = fRec.TavoAnaCan()) {
          // The extra mark sets this case apart from an address that came twice: a second analyzer
          // fails the whole query, a doubled address does not.
          error = true;
          fSecondAnalyzer = true;
          text = u"More than one TAVO analyzer answered on " + fRec.Port() + u": at addresses " +
                 CanAddrToStr(first->DevHeader().DevAddr) + u" and " + CanAddrToStr(header.DevAddr) + u".";
          return 0;
        }
        header.DevNoStr = foundation::TextToAnsi(CanAddrToDevNoStr(header.DevAddr));
        auto* ana = new TTavoAnaCan(header);
        // Set right at registration, because the keys of the 'C' frames and the initializing of
        // sensors and function areas refer to the analyzer.
        fRec.SetTavoAnaCan(ana);
        device = ana;
        break;
      }
      case TavoDevClassFA: device = new TTavoFACan(header); break;
      // A device of an unknown class gets neither object nor row, yet its class is returned.
      default: return header.DevClass;
    }
    // Columns: 0 number, 1 description, 2 device number, 3 port, 4 class, 5 type, 6 valid, 7 "v"
    // for a sensor described by the analyzer, 8 address or area number, 9 key. Column 2 stays
    // empty until FillDevNoColumn.
    std::array<std::u16string, TCanTavoDevList::ColCount> cells;
    cells[0] = ByteToHex(static_cast<uint8_t>(header.DevAddrInt));
    cells[1] = device->DevDesc().Str().empty() ? ClassText(header.DevClass) : foundation::AnsiToText(device->DevDesc().Str());
    cells[3] = header.DevCom;
    cells[4] = ByteToHex(header.DevClass);
    cells[5] = ByteToHex(header.DevType);
    // Each device starts as not valid; its ini frames change that in InitCanDevFromFrame.
    cells[6] = foundation::StrNo;
    cells[7] = type == CanMsgTypeSenIniOfAna ? u"v" : u"";
    cells[8] = header.DevClass == TavoDevClassFA ? u"00 " + ByteToHex(data[0]) : CanAddrToStr(header.DevAddr);
    cells[9] = key;
    fRec.CanTavoDevList().AddRow(device, cells);
    fRec.SetCanTavoDevCount(static_cast<uint16_t>(fRec.CanTavoDevCount() + 1));
  } catch (const std::exception& e) {
    error = true;
    text = foundation::AnsiToText(e.what());
  }
  return header.DevClass;
}

void TCanTavoDispatcher::InitCanDevFromFrame(const TCanTavoFrame& frame) {
  // The frame finds its device by the same key that registering used. A frame without a row is
  // ignored.
  const int row = FindDevRow(KeyOfFrame(frame, true));
  if (row < 0) return;
  TTavoDevice* device = fRec.CanTavoDevList().Object(row);
  if (auto* sen = dynamic_cast<TTavoSenCan*>(device))
    sen->Initialize(frame, fRec.TavoAnaCan());
  else if (auto* ana = dynamic_cast<TTavoAnaCan*>(device))
    ana->Initialize(frame);
  else if (auto* fa = dynamic_cast<TTavoFACan*>(device))
    fa->Initialize(frame, fRec.TavoAnaCan());
  // Checked after each frame, since a device may need several of them before it is valid.
  if (device && device->DevValid()) fRec.CanTavoDevList().SetCell(6, row, foundation::StrYes);
}

void TCanTavoDispatcher::SortCollectedCanFrames() {
  // The list stays locked from the copying to the refilling; a frame added in between would be
  // lost when the list is cleared.
  fRec.LockCanFrameList();
  std::vector<TCanTavoFrame> frames(static_cast<size_t>(fRec.CollectedCanFrameCount()));
  for (size_t n = 0; n < frames.size(); ++n) (void)fRec.CollectedCanFrame(static_cast<int>(n), frames[n]);
  // Passes over neighbouring pairs until one makes no swap. Ranks 4, 0, 1 become 0, 4, 1 in the
  // first pass and 0, 1, 4 in the second; the third finds nothing to do.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    size_t i = 0;
    while (i + 2 <= frames.size()) {
      const int ra = CollectedFrameRank(frames[i].MsgType());
      const int rb = CollectedFrameRank(frames[i + 1].MsgType());
      if (ra < 0 || rb < 0) {
        // Removes the frame of the pair that has no rank and looks at the same position again,
        // where a new pair now stands.
        frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(ra < 0 ? i : i + 1));
        continue;
      }
      const uint32_t type = frames[i].MsgType();
      // 'C' and 'B' frames keep their order of arrival within their rank, because the first 'C'
      // frame of a sensor has to register it before frames 2 to 4 can find it. The other types are
      // ordered by address, and equal addresses are left as they came.
      const bool keepsOrder = type == CanMsgTypeSenIniOfAna || type == CanMsgTypeFAIni;
      if (ra > rb || (ra == rb && !keepsOrder && frames[i].DevAddr() > frames[i + 1].DevAddr())) {
        std::swap(frames[i], frames[i + 1]);
        swapped = true;
        i += 2;
      } else {
        i += 1;
      }
    }
  }
  fRec.ClearCollectedCanFrames();
  for (const TCanTavoFrame& f : frames) fRec.AddCollectedCanFrame(std::make_unique<TCanTavoFrame>(f));
  fRec.UnlockCanFrameList();
}

void TCanTavoDispatcher::ProcessNextCollectedDevFrame(bool& error, std::u16string& text) {
  TCanTavoFrame frame;
  if (!fRec.CollectedCanFrame(0, frame)) return;
  switch (frame.MsgType()) {
    case CanMsgTypeDevResponse: AddCanDevFromFrame(frame, false, text, error); break;
    case CanMsgTypeAnaIni: InitCanDevFromFrame(frame); break;
    case CanMsgTypeFAIni:
      // A 'B' frame both registers and fills its function area, so it is applied only if the
      // registering succeeded.
      if (AddCanDevFromFrame(frame, false, text, error) == TavoDevClassFA && !error) InitCanDevFromFrame(frame);
      break;
    case CanMsgTypeSenIniOfAna:
      AddCanDevFromFrame(frame, false, text, error);
      // The error decides here, not the returned class, because frames 2 to 4 return 0 and must
      // still be applied.
      if (!error) InitCanDevFromFrame(frame);
      break;
    case CanMsgTypeSenIni:
      if (frame.HasValidAddr()) InitCanDevFromFrame(frame);
      break;
    default: break;
  }
  // The frame is removed whatever became of it; the query's loop ends only when the list is empty
  // or an error occurs.
  fRec.DeleteCollectedCanFrame(0);
}

// Pairs by device address: a sensor with the long key meets the first one with the short key and
// the same address. One without such a partner is passed over.
void TCanTavoDispatcher::ForEachVirtualAndPhysSensor(const std::function<void(TTavoSenCan&, TTavoSenCan&)>& fn) {
  const TCanTavoDevList& list = fRec.CanTavoDevList();
  for (int v = 0; v < fRec.CanTavoDevCount(); ++v) {
    auto* virt = DevAt<TTavoSenCan>(v);
    if (!virt || list.Cell(9, v).size() != KeyLenVirtual) continue;
    for (int p = 0; p < fRec.CanTavoDevCount(); ++p) {
      auto* phys = DevAt<TTavoSenCan>(p);
      if (phys && list.Cell(9, p).size() == KeyLenDev && phys->DevHeader().DevAddr == virt->DevHeader().DevAddr) {
        fn(*virt, *phys);
        break;
      }
    }
  }
}

void TCanTavoDispatcher::LinkVirtualToPhysSensors() {
  // The link is set on the bus sensor and points to the analyzer's description of it.
  ForEachVirtualAndPhysSensor([](TTavoSenCan& virt, TTavoSenCan& phys) { phys.SetPartnerLink(&virt); });
}

void TCanTavoDispatcher::CopyB47SenNosToPhysSensors() {
  // With the analyzer's sensor number on the bus sensor, CheckCanTavoDeviceList can later find it
  // by that number.
  ForEachVirtualAndPhysSensor([](TTavoSenCan& virt, TTavoSenCan& phys) { phys.SetB47SenNo(virt.B47SenNo()); });
}

void TCanTavoDispatcher::TakeSenNamesFromB47Config() {
  TTavoAnaCan* ana = fRec.TavoAnaCan();
  if (!ana) return;
  for (int r = 0; r < fRec.CanTavoDevCount(); ++r) {
    auto* sen = DevAt<TTavoSenCan>(r);
    // Fills gaps only: a name that the sensor already has is kept, and bus sensors are left alone.
    if (!sen || !sen->IsVirtualTavoSenB47() || !sen->SenName().empty()) continue;
    const std::u16string name = ana->GetB47SenCycleTabName(sen->B47SenNo());
    if (!name.empty()) sen->SetSenName(name);
  }
}

void TCanTavoDispatcher::TakeSenTypesFromB47Config() {
  TTavoAnaCan* ana = fRec.TavoAnaCan();
  if (!ana) return;
  for (int r = 0; r < fRec.CanTavoDevCount(); ++r) {
    auto* sen = DevAt<TTavoSenCan>(r);
    // The type counts as unknown when the lower seven bits are 0, so 0x80 is still filled in from
    // the configuration while 0x81 is kept.
    if (!sen || !sen->IsVirtualTavoSenB47() || (sen->SenTypeInfo() & 0x7F) != 0) continue;
    const uint8_t info = ana->GetB47SenTypeInfo(sen->B47SenNo());
    if (info != 0) sen->SetSenTypeInfo(info);
  }
}

// Besides writing the texts, this enters sensors and function areas into the analyzer's own tables
// under their numbers. Sensors of the analyzer are shown with that number, bus sensors with their
// device number.
void TCanTavoDispatcher::SetCanDevDescriptions() {
  TTavoAnaCan* ana = fRec.TavoAnaCan();
  for (int r = 0; r < fRec.CanTavoDevCount(); ++r) {
    TTavoDevice* device = fRec.CanTavoDevList().Object(r);
    std::u16string text;
    if (auto* sen = dynamic_cast<TTavoSenCan*>(device)) {
      const bool virt = sen->IsVirtualTavoSenB47();
      if (virt && ana) ana->SetAnaSen(sen->B47SenNo(), sen);
      text = ClassText(TavoDevClassSensor) + u" " +
             (virt ? Dec(sen->B47SenNo()) : foundation::AnsiToText(sen->DevHeader().DevNoStr.Str())) + u" [" +
             CanAddrToHex(sen->DevHeader().DevAddr) + u"]";
    } else if (dynamic_cast<TTavoAnaCan*>(device)) {
      text = ClassText(TavoDevClassAnalyzer) + u" " + foundation::AnsiToText(device->DevHeader().DevNoStr.Str());
    } else if (auto* fa = dynamic_cast<TTavoFACan*>(device)) {
      if (ana) ana->SetAnaFA(fa->AnaFANo(), fa);
      text = ClassText(TavoDevClassFA);
    } else {
      continue;
    }
    fRec.CanTavoDevList().SetCell(1, r, text);
  }
}

void TCanTavoDispatcher::FillDevNoColumn() {
  for (int r = 0; r < fRec.CanTavoDevCount(); ++r)
    if (TTavoDevice* device = fRec.CanTavoDevList().Object(r))
      fRec.CanTavoDevList().SetCell(2, r, foundation::AnsiToText(device->DevHeader().DevNoStr.Str()));
}

// Silences the devices, collects their answers, builds the list from them and then reads further
// data. The number of devices found is added to deviceCount, so the caller must have given it a
// start value; a failed query adds 0.
void TCanTavoDispatcher::CanTavoDeviceQuery(uint16_t& deviceCount, bool& error, std::u16string& errorMsg) {
  error = false;
  errorMsg.clear();
  fRec.SetUTPoCTSupportedByAna(false);
  fHost.AddLogLine(u"Query of TAVO Analyzer connected to " + fRec.Port());
  const int32_t baud = foundation::TavoIni ? foundation::TavoIni->CANBaudRate : 0;
  fHost.AddLogLine(u"Query, " + Dec(baud) + u" kbps");
  ClearCanTavoDevList();
  fSecondAnalyzer = false;
  // Both modes are switched off so that nothing from an earlier query holds during this one; they
  // come back only if an analyzer is found.
  fRec.SetUseListenMode(false);
  fRec.SetSenDoorStateUpdByFAStatusMsg(false);
  try {
    (void)fRec.MuzzleCommandToAnasSended(true);
    fHost.Pause(CanMuzzlePauseMs);
    (void)fRec.MuzzleCommandToSensSended(true);
    fHost.Pause(CanMuzzlePauseMs);
    // The collection takes the five types that CollectedFrameRank knows. It must be open before
    // the request goes out, because the dispatcher drops these types outside a collection.
    fRec.StartCanFrameCollection(MakeCTSet({64, 65, 66, 67, 82}), MakeCTSet({0}), 0);
    int32_t errorNo = 0;
    if (!fRec.CANRequestDeviceResponseSended([this] { DispatchCanFrames(); }, errorNo)) {
      error = true;
      errorMsg = TextNotSent;
    } else {
      fRec.WaitForCanFrames();
      if (!foundation::ProgramClosing.load()) {
        // Sorting waits until the collection is complete, as answers of several devices arrive
        // mixed and the registering relies on their order.
        SortCollectedCanFrames();
        bool procError = false;
        std::u16string procText;
        while (fRec.CollectedCanFrameCount() > 0 && !procError) ProcessNextCollectedDevFrame(procError, procText);
        if (procError) {
          // The devices found so far stay; the text tells of the one that answered twice.
          fRec.ClearCollectedCanFrames();
          fHost.AddLogLine(procText);
          // The message can therefore be filled although error stays false, as for an address that
          // came twice.
          errorMsg = procText;
          // A second analyzer ends the query: no ride can tell the two apart.
          error = fSecondAnalyzer;
        }
        // Needs both sides of each pair, so it runs after all frames have been worked through.
        LinkVirtualToPhysSensors();
      }
      const bool withAna = fRec.TavoAnaCan() != nullptr;
      fRec.SetUseListenMode(withAna);
      fRec.SetSenDoorStateUpdByFAStatusMsg(withAna);
      if (withAna && !error) {
        CopyB47SenNosToPhysSensors();
        // Support is narrowed step by step: the configuration is read only if the sensor query
        // succeeded, and its result then replaces the mark. Names and types are taken only when
        // both went well.
        fRec.SetUTPoCTSupportedByAna(fRec.QueryB47SensorData(error, errorMsg));
        if (fRec.UTPoCTSupportedByAna() && !error) {
          fRec.SetUTPoCTSupportedByAna(fRec.ReadB47ConfigOverCT(error, errorMsg));
          if (fRec.UTPoCTSupportedByAna() && !error) {
            TakeSenNamesFromB47Config();
            TakeSenTypesFromB47Config();
          }
        }
      }
      // Kept apart from the query's own error, so that a failure here does not replace an earlier
      // message. This reading also takes place without an analyzer.
      bool eepError = false;
      std::u16string eepText;
      fRec.ReadEEPROMOfPhysSensors(eepError, eepText);
      if (eepError) {
        error = true;
        if (errorMsg.empty()) errorMsg = eepText;
      }
      FillDevNoColumn();
      SetCanDevDescriptions();
    }
  } catch (...) {
    (void)fRec.MuzzleCommandBroadcasted(false);
    // Should the flag have been left set, no frame would be dispatched after the failed query. The
    // devices are released from their silence first, and the exception then goes on to the caller.
    fRec.SetCanFrameDispatching(false);
    FreeCanTavoDevObjects();
    throw;
  }
  (void)fRec.MuzzleCommandBroadcasted(false);
  // After an error no half-built list remains, and the count below is then 0.
  if (error) FreeCanTavoDevObjects();
  deviceCount = static_cast<uint16_t>(deviceCount + fRec.CanTavoDevCount());
}

void TCanTavoDispatcher::FreeCanTavoDevObjects() {
  TCanTavoDevList& list = fRec.CanTavoDevList();
  // Function areas and sensors before the analyzer they refer to.
  for (int pass = 0; pass < 2; ++pass)
    for (int r = 0; r < list.RowCount(); ++r) {
      TTavoDevice* device = list.Object(r);
      // Pass 0 leaves out the analyzer, pass 1 everything but the analyzer.
      if (!device || (pass == 0) == (dynamic_cast<TTavoAnaCan*>(device) != nullptr)) continue;
      // The row lets go of the object before it is deleted, so the list does not hold a dangling
      // pointer in the meantime.
      list.SetObject(r, nullptr);
      delete device;
    }
  ClearCanTavoDevList();
}

// Gives 0 when the list has no function area, so the first one made for loose sensors becomes
// number 1.
uint8_t TCanTavoDispatcher::GetHighestCanFANo() const {
  uint8_t highest = 0;
  for (int r = 0; r < fRec.CanTavoDevCount(); ++r)
    if (auto* fa = DevAt<TTavoFACan>(r)) highest = std::max(highest, fa->AnaFANo());
  return highest;
}

// Puts all sensors of the list into one new function area, numbered 1, 2, 3 and so on in row
// order; n is their count. The list keeps the object, and the returned pointer is only a reference
// to it.
TTavoFACan* TCanTavoDispatcher::CreateFAForLooseSensors(int n) {
  TTavoDeviceHeader header;
  header.DevClass = TavoDevClassFA;
  // One above the highest number in use. The same number serves as device address, area number at
  // the analyzer, area address and index in the global table.
  header.DevAddr = GetHighestCanFANo() + 1u;
  header.DevAddrInt = fRec.CanTavoDevCount() + 1u;
  header.DevCom = fRec.Port();
  auto fa = std::make_unique<TTavoFACanOfLooseSensors>(header);
  const auto faNo = static_cast<uint8_t>(header.DevAddr);
  fa->SetFASenCount(static_cast<uint8_t>(n));
  fa->SetAnaFANo(faNo);
  fa->SetFAAddr(faNo);
  if (!fa->FACycleTab()) fa->SetFACycleTab(std::make_unique<TTavoCycleTab>());
  int j = 0;
  for (int r = 0; r < fRec.CanTavoDevCount(); ++r) {
    auto* sen = DevAt<TTavoSenCan>(r);
    if (!sen) continue;
    ++j;
    const bool cSeries = IsCSeriesProdName(sen->TavoSenShortProdName().Str());
    // A sensor without a cycle time, or one of the C series, gives 7000. The value is set anew for
    // each sensor, so the last row decides.
    fa->SetFACycleTime(sen->SenCycleTime() == 0 || cSeries ? 7000 : sen->SenCycleTime());
    TTavoCycleTab* tab = fa->FACycleTab();
    tab->Category.clear();
    tab->ShortName = std::string();
    tab->Desc.clear();
    tab->Analyzer.clear();
    tab->SetSenCount(0);
    // The table starts empty; CheckCanTavoDeviceList appends the elements sensor by sensor.
    tab->SetElemCount(0);
    fa->SetFASen(j, sen);
    // The first of a sensor's three assignments is enough here, as there is only this one area.
    // The check finds the sensor's place through these numbers.
    sen->SetSenAnaFANo(1, faNo);
    sen->SetSenNoInFA(1, static_cast<uint8_t>(j));
    sen->SetSenFAAddr(1, faNo);
    sen->SetSenFA(1, fa.get());
  }
  // A number beyond the global table leaves the area out of it instead of writing past its end.
  if (faNo < GlobalTavoFAListCnt) {
    fa->SetGlobalTavoFAListIdx(faNo);
    GlobalTavoFAList[faNo] = fa.get();
  }
  // Without this the check would pass over the area, since it fills only valid ones.
  fa->MarkValid();
  std::array<std::u16string, TCanTavoDevList::ColCount> cells;
  cells[0] = ByteToHex(static_cast<uint8_t>(header.DevAddrInt));
  cells[1] = ClassText(TavoDevClassFA) + u" " + Dec(faNo) + u"  " + fa->FACycleTabDesc();
  cells[3] = header.DevCom;
  cells[4] = u"03";
  cells[5] = u"00";
  cells[6] = foundation::StrYes;
  cells[8] = u"00 " + ByteToHex(faNo);
  cells[9] = BuildCanDevKey(0, 0, faNo, -1);
  // Ownership passes from the smart pointer to the device list; FreeCanTavoDevObjects deletes the
  // object.
  TTavoFACan* made = fa.release();
  fRec.CanTavoDevList().AddRow(made, cells);
  fRec.SetCanTavoDevCount(static_cast<uint16_t>(fRec.CanTavoDevCount() + 1));
  return made;
}

// Works on the list that the query built. The order matters: assignments first, then sensors into
// areas, then the cycle tables, and only after that the window lists and physical sensors that
// build on them.
void TCanTavoDispatcher::CheckCanTavoDeviceList(bool& error, std::u16string& errorMsg) {
  error = false;
  errorMsg.clear();
  TCanTavoDevList& list = fRec.CanTavoDevList();
  const int count = fRec.CanTavoDevCount();
  bool noAnalyzer = true, anyFA = false;
  int senRows = 0, firstSenRow = -1;
  for (int r = 0; r < count; ++r) {
    if (DevAt<TTavoAnaCan>(r)) noAnalyzer = false;
    if (DevAt<TTavoFACan>(r)) anyFA = true;
    if (DevAt<TTavoSenCan>(r)) {
      ++senRows;
      if (firstSenRow < 0) firstSenRow = r;
    }
  }
  if (noAnalyzer && senRows > 0) {
    // An area that is already there, for instance from an earlier check, is used again, so
    // repeated checks do not add more of them.
    if (!anyFA) CreateFAForLooseSensors(senRows);
    for (int r = firstSenRow; r < firstSenRow + senRows && r < fRec.CanTavoDevCount(); ++r)
      if (auto* sen = DevAt<TTavoSenCan>(r))
        list.SetCell(9, r, BuildCanDevKey(0, 0, 0, static_cast<int32_t>(sen->DevHeader().DevAddr)));
  }
  // Counted anew, because an area for loose sensors may just have added a row.
  const int rows = fRec.CanTavoDevCount();
  const auto takesPart = [&](TTavoSenCan* sen) {
    // With an analyzer only its own sensor descriptions take part; the bus sensors behind them
    // would otherwise bring the same elements in twice.
    return sen && sen->DevValid() && (noAnalyzer || sen->IsVirtualTavoSenB47());
  };
  const auto findFA = [&](uint8_t faNo) -> TTavoFACan* {
    for (int r = 0; r < rows; ++r)
      if (auto* fa = DevAt<TTavoFACan>(r); fa && fa->AnaFANo() == faNo) return fa;
    return nullptr;
  };
  for (int r = 0; r < rows; ++r)
    if (auto* sen = DevAt<TTavoSenCan>(r); sen && sen->DevValid()) sen->DetermineSenFALinksCan();
  // Sensors into their function areas.
  for (int r = 0; r < rows; ++r) {
    auto* fa = DevAt<TTavoFACan>(r);
    if (!fa || !fa->DevValid()) continue;
    for (int i = 1; i <= 8; ++i)
      for (int s = 0; s < rows; ++s) {
        auto* sen = DevAt<TTavoSenCan>(s);
        if (!takesPart(sen)) continue;
        // A sensor can belong to up to three areas. If assignment 1 names area 2 and place 3, the
        // sensor goes to place 3 of area 2.
        for (int k = 1; k <= 3; ++k)
          if (sen->GetSenAnaFANo(k) == fa->AnaFANo() && sen->GetSenNoInFA(k) == i) fa->SetFASen(i, sen);
      }
  }
  // Cycle tables, sensor by sensor.
  for (int r = 0; r < rows; ++r)
    if (auto* fa = DevAt<TTavoFACan>(r); fa && fa->FACycleTab()) fa->FACycleTab()->SetElemCount(0);
  // Indexed by area number, so that the log tells only once per area that elements were cut.
  std::array<bool, 256> cut{};
  // Places form the outer loop, so elements line up by place and not by row. Sensors with 8 and 6
  // elements at places 1 and 2 take the indices 0 to 7 and 8 to 13.
  for (int i = 1; i <= 8; ++i)
    for (int s = 0; s < rows; ++s) {
      auto* sen = DevAt<TTavoSenCan>(s);
      if (!takesPart(sen)) continue;
      for (int k = 1; k <= 3; ++k) {
        if (sen->GetSenNoInFA(k) != i) continue;
        TTavoFACan* fa = findFA(sen->GetSenAnaFANo(k));
        if (!fa || !fa->DevValid() || !fa->FACycleTab()) continue;
        TTavoCycleTab* tab = fa->FACycleTab();
        // Each sensor continues where the one before it ended. This is why the counts were set to
        // 0 above; a second check would otherwise append to the old elements.
        const int start = tab->ElemCount();
        int taken = 0;
        for (int l = 0; l < sen->SenElemCount(); ++l) {
          const int idx = start + l;
          // A sensor that crosses the limit is taken in part: 10 elements from index 250 on give
          // 6, up to index 255, and the count becomes 256.
          if (idx >= CanFAElemLimit) {
            if (!cut[fa->AnaFANo()])
              fHost.AddLogLine(u"Function area " + Dec(fa->AnaFANo()) + u": elements beyond 256 ignored");
            cut[fa->AnaFANo()] = true;
            break;
          }
          // Element objects left from an earlier check are reused and overwritten.
          if (!tab->GetCycleTabElem(idx)) tab->SetCycleTabElem(idx, std::make_unique<TTavoCycleTabElem>());
          TTavoCycleTabElem* elem = tab->GetCycleTabElem(idx);
          // Elements are shown counting from 1, while the table counts from 0.
          elem->SetViewIdx(idx + 1);
          elem->SetTavoElemAddr(sen->GetSenElemAddr(l));
          elem->SetTavoSen(sen);
          elem->SetSAddr(SenNoToElemAddrBase(static_cast<uint8_t>(i)));
          ++taken;
        }
        tab->SetSenCount(static_cast<uint8_t>(std::max<int>(tab->SenCount(), i)));
        tab->SetElemCount(static_cast<uint16_t>(start + taken));
        // Only when all places of the area are covered is the table complete enough to determine
        // its element combination and to update the area's original table.
        if (tab->SenCount() >= fa->FASenCount()) {
          if (TavoCycleTabList && TavoCycleTabList->Count() > 0) TavoCycleTabList->DetermineElemComb(tab);
          fa->UpdateFAOrgCycleTab();
        }
        // Written again after each sensor, so the text that remains describes the table in its
        // last state.
        for (int fr = 0; fr < rows; ++fr)
          if (list.Object(fr) == fa)
            list.SetCell(1, fr,
                         foundation::AnsiToText(fa->DevDesc().Str()) + u" " + Dec(fa->FAAddr()) + u"  " +
                             fa->FACycleTabDesc() + (cut[fa->AnaFANo()] ? u" (elements beyond 256 ignored)" : u""));
      }
    }
  for (int r = 0; r < rows; ++r)
    if (auto* fa = DevAt<TTavoFACan>(r); fa && fa->DevValid()) fa->DetermineFAWinCANSenList();
  for (int r = 0; r < rows; ++r) {
    auto* fa = DevAt<TTavoFACan>(r);
    if (!fa || !fa->DevValid()) continue;
    // Without an analyzer the search carries on from one call to the next; each area has to start
    // it from the beginning.
    fRec.ResetPhysTavoSenSearch();
    for (int j = 0; j < fa->FASenCount() && j < 32; ++j) {
      TTavoSenCan* sen = nullptr;
      if (!noAnalyzer)
        sen = fRec.FindPhysTavoSenInCanTavoDevList(fa->GetFASenB47SenNo(j + 1));
      else if (!fRec.PhysTavoSenFoundInCanTavoDevList(sen))
        sen = nullptr;
      // The dispatcher compares the addresses of signal frames with this table. A slot left null
      // takes no frames.
      fa->FAPhysSenTab()[static_cast<size_t>(j)].TavoSenCan = sen;
      // The entry is blanked first, so that no data of a former sensor remains when the slot is
      // now empty.
      if (TFAPhysSenData* data = fa->FAPhysSenDataEntry(j)) {
        *data = TFAPhysSenData{};
        if (sen) {
          data->TavoSenShortProdName = sen->TavoSenShortProdName().Str();
          data->TavoSenDevNoStr = sen->TavoSenDevNoStr().Str();
          data->TavoSenFirmwName = sen->TavoSenFirmwName().Str();
          data->TavoSenSuitable = true;
        }
      }
    }
  }
  for (int r = 0; r < rows; ++r) {
    auto* fa = DevAt<TTavoFACan>(r);
    if (!fa || !fa->DevValid()) continue;
    // With an analyzer its data go to the area; otherwise the port's name stands in the place of
    // the product name.
    if (!noAnalyzer && fa->AnaB47Can()) {
      fa->SetFAAnaData(fa->AnaB47Can()->AssignFAAnaData());
    } else {
      TFAAnaData data;
      data.B47ProdName = foundation::TextToAnsi(fa->DevHeader().DevCom);
      fa->SetFAAnaData(data);
    }
  }
}

} // namespace pendlor::comm
