/*
 * Sends requests to TAVO devices over CAN and turns the frames that come back into properties of
 * the analyzer and the sensors in the device list. A typical query opens a collection with its
 * filters and expected frame count, queues the request, pumps the host's messages in
 * WaitForCanFrames, and then drains the collected frames one at a time into a message or an EEPROM
 * image. The collection must be opened before the request goes out, because opening it clears the
 * list and the counters. The frame list is guarded by a mutex, while the counters, the message
 * being assembled and the last memory answer are shared between methods without a lock here.
 * Queries therefore have to run one after another.
 */
#include "pendlor/comm/UnitTavoCANClReceiver.h"

#include <algorithm>
#include <cstring>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/comm/UnitTavoProtRead.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::comm {

using namespace analyzer;

std::unique_ptr<TCanTavoReceiver> CanTavoReceiver;

namespace {

constexpr char16_t TextCountInvalid[] = u"Count of expected CAN response frames for UTP-over-CT query invalid.";
constexpr char16_t TextNotSended[] = u"UTP-over-CT query frame not sended.";
constexpr char16_t TextMemAnswerInvalid[] = u"Response to UTP-over-CT memory query invalid.";
constexpr char16_t TextPayloadInvalid[] = u"Invalid payload of UTP-over-CT message found.";
constexpr size_t TavoPayloadMax = 190;

// Polled by the wait and read loops, so that a closing program leaves them early instead of
// sitting out the remaining answers.
bool ShuttingDown() { return foundation::ProgramClosing.load(); }

// Both bounds are inclusive and must lie within 0 to 255, so from 32 to 39 takes eight characters.
// Blanks are stripped at both ends only, and a field of nothing but blanks gives an empty string.
std::string Trimmed(const std::array<uint8_t, 256>& bytes, size_t from, size_t to) {
  std::string text(reinterpret_cast<const char*>(bytes.data()) + from, to - from + 1);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

} // namespace

TCTMsgTypeSet MakeCTSet(std::initializer_list<uint8_t> members) {
  TCTMsgTypeSet set;
  for (uint8_t m : members) set.set(m);
  return set;
}

// ---- The device list ----

void TCanTavoDevList::Clear() {
  fRows.clear();
  // One blank row has to remain, because AddRow writes into the last row and would have none to
  // fill in an empty vector.
  fRows.emplace_back();
}

int TCanTavoDevList::AddRow(TTavoDevice* object, const std::array<std::u16string, ColCount>& cells) {
  // The last row is the blank one waiting for an entry. Its number is taken before a fresh blank
  // row is appended, so the result names the row just filled: 0 for the first entry after Clear.
  const int row = RowCount() - 1;
  fRows.back().Object = object;
  fRows.back().Cells = cells;
  fRows.emplace_back();
  return row;
}

TTavoDevice* TCanTavoDevList::Object(int row) const {
  return row >= 0 && row < RowCount() ? fRows[static_cast<size_t>(row)].Object : nullptr;
}

void TCanTavoDevList::SetObject(int row, TTavoDevice* object) {
  if (row >= 0 && row < RowCount()) fRows[static_cast<size_t>(row)].Object = object;
}

// Coordinates out of range give an empty text, which a caller can't tell from a cell that is
// really empty.
std::u16string TCanTavoDevList::Cell(int col, int row) const {
  if (col < 0 || col >= ColCount || row < 0 || row >= RowCount()) return {};
  return fRows[static_cast<size_t>(row)].Cells[static_cast<size_t>(col)];
}

void TCanTavoDevList::SetCell(int col, int row, const std::u16string& text) {
  if (col >= 0 && col < ColCount && row >= 0 && row < RowCount())
    fRows[static_cast<size_t>(row)].Cells[static_cast<size_t>(col)] = text;
}

// ---- Life cycle ----

TCanTavoReceiver::TCanTavoReceiver(ICanTavoReceiverHost* host, uint32_t receiveTimerMs)
    : fHost(host), fReceiveTimerMs(receiveTimerMs) {
  fFrames.reserve(1000);
  // These filters hold until the first StartCanFrameCollection replaces them; the end of a
  // collection does not bring them back.
  fCTMsgTypeSet = MakeCTSet({64, 65, 66, 67, 82});
  fCTRecClassSet = MakeCTSet({0});
}

TCanTavoReceiver::~TCanTavoReceiver() {
  ClearCollectedCanFrames();
  // The host is called here if the timer is still on, so it has to outlive the receiver.
  if (fTimerEnabled && fHost) fHost->SetTimer(false, fReceiveTimerMs);
}

void TCanTavoReceiver::AssignMethods(TQueryListenModeFunc queryListenMode, TProcessCanTavoSignalsProc processSignals,
                                     TUpdateFAGraphForTavoFACan updateFAGraph,
                                     TRequestSignCyclesProc requestSignCycles,
                                     TStopSignCycleRequestProc stopSignCycleRequest) {
  fQueryListenModeFunc = std::move(queryListenMode);
  fProcessCanTavoSignalsProc = std::move(processSignals);
  fUpdateFAGraphForTavoFACan = std::move(updateFAGraph);
  fRequestSignCyclesProc = std::move(requestSignCycles);
  fStopSignCycleRequestProc = std::move(stopSignCycleRequest);
}

// Bits set in the mask are the ones QueryAndSetB47OperationFlags compares and merges with the
// flags read from the device.
void TCanTavoReceiver::AssignData(uint32_t desOperationFlags, uint32_t desOperationFlagMask) {
  fDesB47OperationFlags = desOperationFlags;
  fDesB47OperationFlagMask = desOperationFlagMask;
}

// ---- Frame collection ----

void TCanTavoReceiver::AddCollectedCanFrame(std::unique_ptr<TCanTavoFrame> frame) {
  // Null frames are kept out so that the readers can dereference every entry without a check.
  if (!frame) return;
  std::lock_guard lock(fCanFrameListMutex);
  fFrames.push_back(std::move(frame));
}

void TCanTavoReceiver::DeleteCollectedCanFrame(int index) {
  std::lock_guard lock(fCanFrameListMutex);
  // Erasing moves the later frames down by one, so an index obtained earlier may then name a
  // different frame.
  if (index >= 0 && index < static_cast<int>(fFrames.size())) fFrames.erase(fFrames.begin() + index);
}

void TCanTavoReceiver::ClearCollectedCanFrames() {
  std::lock_guard lock(fCanFrameListMutex);
  fFrames.clear();
}

int TCanTavoReceiver::CollectedCanFrameCount() {
  std::lock_guard lock(fCanFrameListMutex);
  return static_cast<int>(fFrames.size());
}

// Hands out a copy made under the lock. A pointer into the list could dangle as soon as another
// call erased the frame.
bool TCanTavoReceiver::CollectedCanFrame(int index, TCanTavoFrame& frame) {
  std::lock_guard lock(fCanFrameListMutex);
  if (index < 0 || index >= static_cast<int>(fFrames.size())) return false;
  frame = *fFrames[static_cast<size_t>(index)];
  return true;
}

// The test for empty, the copy and the removal share one lock, so no other caller can take the
// same frame. The oldest frame comes first, which the assembly of messages and EEPROM images
// relies on.
bool TCanTavoReceiver::TakeFirstCollectedFrame(TCanTavoFrame& frame) {
  std::lock_guard lock(fCanFrameListMutex);
  if (fFrames.empty()) return false;
  frame = *fFrames.front();
  fFrames.erase(fFrames.begin());
  return true;
}

// An expected count of 0 means that no count ends the wait: CountReceivedCanFrame then leaves the
// flag false, and only the timer, a missing host or shutdown ends WaitForCanFrames.
void TCanTavoReceiver::ResetCanFrameCounts(uint32_t expected) {
  fAllExpectedCanFramesReceived = false;
  fExpectedCanFrameCnt = expected;
  fReceivedCanFrameCnt = 0;
}

void TCanTavoReceiver::StartCanFrameCollection(const TCTMsgTypeSet& types, const TCTRecClassSet& classes,
                                               uint32_t expected) {
  fCTMsgTypeSet = types;
  fCTRecClassSet = classes;
  ResetCanFrameCounts(expected);
  ClearCollectedCanFrames();
  // Switched on last, since CollectionAccepts tests this flag first. Set earlier, it could let in
  // frames judged by the old filters, which would then be wiped by the clearing above.
  fCollectingCanFrames = true;
}

// The collection is started in any case; the result only tells whether the count fits one message.
// The limit is 15 because a frame's header byte has four bits for the total. Callers that gather
// several messages at once may exceed it and ignore the result.
bool TCanTavoReceiver::StartUTPoverCTCollection(uint32_t expected) {
  StartCanFrameCollection(MakeCTSet({static_cast<uint8_t>(CanMsgTypeUTPoverCTAnswer)}), MakeCTSet({0}), expected);
  return expected >= 1 && expected <= 15;
}

bool TCanTavoReceiver::CollectionAccepts(const TCanTavoFrame& frame) const {
  return fCollectingCanFrames && fCTMsgTypeSet.test(frame.MsgType() & 0xFF) && fCTRecClassSet.test(frame.RecClass());
}

void TCanTavoReceiver::CountReceivedCanFrame() {
  ++fReceivedCanFrameCnt;
  // With three frames expected, the third sets the flag, and further ones leave it set.
  if (fExpectedCanFrameCnt != 0) fAllExpectedCanFramesReceived = fReceivedCanFrameCnt >= fExpectedCanFrameCnt;
}

// The completion flag is not recomputed here. If it is already true, it stays so until the next
// frame is counted, so raise the count before the earlier frames are all in.
void TCanTavoReceiver::AddExpectedCanFrames(uint32_t n) { fExpectedCanFrameCnt += n; }

void TCanTavoReceiver::SetCanTavoMsgReceiveTimer(bool on) {
  // Only a change reaches the host, so switching on a timer that already runs does not restart it.
  if (fTimerEnabled == on) return;
  fTimerEnabled = on;
  if (fHost) fHost->SetTimer(on, fReceiveTimerMs);
}

// Blocks the caller but keeps pumping messages, and it is during ProcessMessages that the
// completion flag or fTimerEnabled can change and end the loop. It reports no outcome: callers
// compare the number of collected frames with the expected one. The frames stay in the list, while
// new ones are no longer accepted.
void TCanTavoReceiver::WaitForCanFrames() {
  SetCanTavoMsgReceiveTimer(true);
  while (!fAllExpectedCanFramesReceived && fTimerEnabled && !ShuttingDown()) {
    if (!fHost) break;
    fHost->ProcessMessages();
  }
  SetCanTavoMsgReceiveTimer(false);
  fCollectingCanFrames = false;
}

// ---- Requests ----

bool TCanTavoReceiver::SendFrame(uint32_t msgType, uint32_t recClass, uint32_t devAddr, uint8_t dataLen,
                                 const TCANData& data) {
  // One transmit frame is reused for all requests, so each field is set anew every time. A true
  // result means that the host has queued the frame, not that a device has received it.
  fCanTavoFrameTransmit.SetMsgType(msgType);
  fCanTavoFrameTransmit.SetRecClass(recClass);
  fCanTavoFrameTransmit.SetDevAddr(devAddr);
  if (!fCanTavoFrameTransmit.SetData(dataLen, data)) return false;
  return fHost && fHost->QueueFrame(fCanTavoFrameTransmit);
}

bool TCanTavoReceiver::MuzzleCommandBroadcasted(bool enable) {
  uint8_t len = 0;
  TCANData data{};
  BuildMuzzleCanData(enable, len, data);
  return SendFrame(CanMsgTypeMuzzle, CanRecClassAllDevices, 0, len, data);
}

bool TCanTavoReceiver::MuzzleCommandToAnasSended(bool enable) {
  uint8_t len = 0;
  TCANData data{};
  BuildMuzzleCanData(enable, len, data);
  return SendFrame(CanMsgTypeMuzzle, CanRecClassAllAnalyzers, 0, len, data);
}

bool TCanTavoReceiver::MuzzleCommandToSensSended(bool enable) {
  uint8_t len = 0;
  TCANData data{};
  BuildMuzzleCanData(enable, len, data);
  return SendFrame(CanMsgTypeMuzzle, CanRecClassAllSensors, 0, len, data);
}

bool TCanTavoReceiver::SenIniDataRequestSended(uint32_t addr) {
  return SendFrame(CanMsgTypeSenIniRequest, CanRecClassSensor, addr, 0, TCANData{});
}

bool TCanTavoReceiver::AnaIniDataRequestSended() {
  return SendFrame(CanMsgTypeAnaIniRequest, CanRecClassAnalyzer, fB47DevAddr, 0, TCANData{});
}

bool TCanTavoReceiver::SenEEPAreaSelCmdSended(uint32_t addr, uint8_t code) {
  TCANData data{};
  data[0] = code;
  return SendFrame(CanMsgTypeSenEEPSelect, CanRecClassSensor, addr, 1, data);
}

bool TCanTavoReceiver::SenEEPAreaReadCmdSended(uint32_t addr, const TCANData& eepAddrs) {
  return SendFrame(CanMsgTypeSenEEPRead, CanRecClassSensor, addr, 8, eepAddrs);
}

bool TCanTavoReceiver::UTPoverCANTAVOMsgSended(const TTavoMsg& msg) {
  const std::string& bytes = msg.Str();
  // A request has to fit one CAN frame: two of the eight data bytes are taken by the header and
  // the length, which leaves six. Longer messages would lose their tail, so builders must stay
  // within six bytes.
  const size_t n = std::min<size_t>(bytes.size(), 6);
  TCANData data{};
  // Same layout as in the answers: total in the high four bits, frame number in the low four, here
  // frame 1 of 1.
  data[0] = 0x11;
  data[1] = static_cast<uint8_t>(n);
  std::memcpy(data.data() + 2, bytes.data(), n);
  return SendFrame(CanMsgTypeUTPoverCTRequest, CanRecClassAnalyzer, fB47DevAddr, static_cast<uint8_t>(n + 2), data);
}

// Failure comes in two forms: errorNo is set only when no dispatcher is assigned, and otherwise
// stays 0 with a false result. The dispatcher passed in is used only if the interface still has to
// be set up.
bool TCanTavoReceiver::CANRequestDeviceResponseSended(std::function<void()> dispatcher, int32_t& errorNo) {
  errorNo = 0;
  if (!fHost) return false;
  if (!fHost->InterfaceActive() && !fHost->SetupInterface(std::move(dispatcher))) return false;
  if (!fHost->DispatcherAssigned()) {
    errorNo = static_cast<int32_t>(CanNoDispatcherErrorNo);
    return false;
  }
  const bool queued = SendFrame(CanMsgTypeDevRequest, CanRecClassAllDevices, 0, 0, TCANData{});
  // The timer starts only once the request is queued, so a failed request leaves no timer running.
  if (queued) SetCanTavoMsgReceiveTimer(true);
  return queued;
}

bool TCanTavoReceiver::B47DevInfoQuerySended(uint8_t ver) { return UTPoverCANTAVOMsgSended(BuildB47DevInfoRequestMsg(ver)); }
bool TCanTavoReceiver::B47HeightClassesQuerySended() { return UTPoverCANTAVOMsgSended(BuildB47HeightClassesRequestMsg()); }
bool TCanTavoReceiver::B47FlashESectValidFlagsQuerySended() {
  return UTPoverCANTAVOMsgSended(BuildB47FlashESectValidFlagsRequestMsg());
}
bool TCanTavoReceiver::B47SenPhysDataAndSenInfoQuerySended(uint8_t senNo) {
  return UTPoverCANTAVOMsgSended(BuildB47SenPhysDataRequestMsg(senNo));
}
bool TCanTavoReceiver::B47VersionQuerySended(uint8_t ver) { return UTPoverCANTAVOMsgSended(BuildVersionRequestMsg(ver)); }
bool TCanTavoReceiver::B47OperationFlagQuerySended() { return UTPoverCANTAVOMsgSended(BuildGetOperationFlagsMsg()); }
bool TCanTavoReceiver::B47OperationFlagSetCmdSended(uint32_t flags) {
  return UTPoverCANTAVOMsgSended(BuildSetOperationFlagsMsg(flags));
}

bool TCanTavoReceiver::B47MemoryQuerySended(uint32_t addr, uint8_t count) {
  if (addr > CanB47MemAddrLimit || count < 1 || count > CanB47MemBlockMax) return false;
  return UTPoverCANTAVOMsgSended(BuildReadMemory24Msg(addr, count));
}

bool TCanTavoReceiver::B47DoorQuerySended(uint8_t faAddr) {
  if (faAddr == 0) return false;
  return UTPoverCANTAVOMsgSended(BuildDoorStatusRequestMsg(faAddr));
}

bool TCanTavoReceiver::SenEEPAreaReadCmdsSended(uint32_t addr) {
  bool sent = false;
  // 32 reads of eight bytes cover the 256-byte area: k = 1 asks from address 0, k = 32 from 248.
  // The pause follows each request, and the first one that fails ends the series and gives the
  // result.
  for (int k = 1; k <= 32; ++k) {
    TCANData data{};
    BuildEEPReadCanData(static_cast<uint8_t>(8 * (k - 1)), data);
    sent = SenEEPAreaReadCmdSended(addr, data);
    if (fHost) fHost->Delay(CanTavoPauseMs);
    if (!sent) break;
  }
  return sent;
}

bool TCanTavoReceiver::SenEEPROM_00_FF_QueriesSended(uint32_t addr) {
  // The area has to be selected before it is read, and AddSenEEPFrame likewise insists on the
  // acknowledgement of the selection before any data frame.
  const bool selected = SenEEPAreaSelCmdSended(addr, 0);
  if (fHost) fHost->Delay(CanTavoPauseMs);
  return selected && SenEEPAreaReadCmdsSended(addr);
}

// ---- UTP over CT ----

bool TCanTavoReceiver::AddUTPoverCTFrame(const TCanTavoFrame& frame, bool& complete) {
  // False means that the frame was refused or the finished message has the wrong length. Whether
  // the last frame has been reached is told separately by complete, so a caller must test the
  // result first.
  complete = false;
  uint8_t len = 0;
  TCANData data{};
  if (frame.MsgType() != CanMsgTypeUTPoverCTAnswer || frame.RecClass() != CanRecClassPC ||
      frame.DevAddr() != fB47DevAddr || !frame.GetData(len, data) || len < 2)
    return false;
  // The header byte 0x32, for example, is frame 2 of 3. Numbers start at 1, so 0x30 is refused, as
  // is 0x43 reversed to 0x34, frame 4 of 3.
  const int total = data[0] >> 4;
  const int index = data[0] & 0x0F;
  if (index < 1 || index > total) return false;
  // A frame 1 starts a message; any other must be the next one of the same total, or the
  // message would be put together from frames lost, doubled or out of order.
  if (index != 1 && (index != fUTPoverCTNextFrame || total != fUTPoverCTTotal)) {
    ClearUTPoverCTMsg();
    return false;
  }
  fUTPoverCTNextFrame = index + 1;
  fUTPoverCTTotal = total;
  std::string payload;
  if (index == 1) {
    // Frame 1 carries length, DK and Ver ahead of the payload, so up to four payload bytes fit.
    // Parts missing from a short frame become 0 or empty, which also replaces what a previous
    // message left behind.
    fTavoMsgDataSet.DL = data[1];
    fTavoMsgDataSet.DK = len > 2 ? static_cast<char>(data[2]) : 0;
    fTavoMsgDataSet.Ver = len > 3 ? data[3] : 0;
    if (len > 4) payload.assign(reinterpret_cast<const char*>(data.data()) + 4, len - 4u);
    fTavoMsgDataSet.PayLoad = payload;
  } else {
    payload = fTavoMsgDataSet.PayLoad.Str();
    // Later frames have only the header byte in front and bring up to seven payload bytes each.
    payload.append(reinterpret_cast<const char*>(data.data()) + 1, len - 1u);
    fTavoMsgDataSet.PayLoad = payload; // cut at the payload's limit
  }
  complete = index == total;
  if (!complete) return true;
  // DL counts DK and Ver as well as the payload: four flag bytes give DL = 6. A payload that was
  // cut or came in short fails this test.
  return fTavoMsgDataSet.DL == fTavoMsgDataSet.PayLoad.Str().size() + 2;
}

void TCanTavoReceiver::SetB47OperationFlags(uint32_t flags) {
  if (!fTavoAnaCan) return;
  fTavoAnaCan->SetB47OperationFlags(flags);
  // Bit 0 of the flags is mirrored here, so the flags should be changed through this method to
  // keep both in step.
  fSenDoorStateUpdByFAStatusMsg = (flags & 1) != 0;
}

// DK and Ver together choose the reader. A pair not listed is dropped without an error, because
// read stays true. The method only ever raises error, so the caller has to reset it beforehand.
void TCanTavoReceiver::StoreUTPoverCTMsg(bool& error, std::u16string& text) {
  const std::string_view payload = fTavoMsgDataSet.PayLoad;
  const char dk = fTavoMsgDataSet.DK;
  const uint8_t ver = fTavoMsgDataSet.Ver;
  bool read = true;
  if (dk == 'F' && ver == 0x10) {
    uint32_t flags = 0;
    read = ReadOpFlagsPayload(payload, flags);
    if (read) SetB47OperationFlags(flags);
  } else if (dk == 'I' && ver == 0x11) {
    TB47ProductName name;
    TB47FAApplCodes codes{};
    TB47FAAddrs addrs{};
    uint8_t faCnt = 0;
    uint32_t value = 0;
    TB47DevNo devNo{};
    bool nameValid = false;
    read = ReadB47DevInfoPayload(ver, payload, name, codes, addrs, faCnt, value, devNo, nameValid);
    // The payload is checked even without an analyzer; only the storing is skipped.
    if (read && fTavoAnaCan) {
      fTavoAnaCan->SetB47ProductName(name);
      fTavoAnaCan->SetB47FAApplCodes(codes);
      fTavoAnaCan->SetB47FAAddrs(addrs);
      fTavoAnaCan->SetAnaFACount(faCnt);
      fTavoAnaCan->SetB47DevNo(devNo);
    }
  } else if (dk == 'I' && ver == 0x17) {
    uint8_t sectCnt = 0;
    TB47FlashESectBoolAr flags{};
    read = ReadFlashESectValidFlagsPayload(payload, sectCnt, flags);
    if (read && fTavoAnaCan) {
      fTavoAnaCan->SetB47FlashESectCnt(sectCnt);
      fTavoAnaCan->SetB47FlashESectValidFlags(flags);
    }
  } else if (dk == 'I' && ver == 0x18) {
    uint8_t senNo = 0;
    TTavoSenShortProdName shortName;
    TTavoSenInfo senInfo{};
    TTavoSenFirmwName firmwName;
    TTavoSenDevNoStr devNoStr;
    read = ReadSenPhysDataPayload(payload, senNo, shortName, senInfo, firmwName, devNoStr);
    if (read) {
      // An answer for a sensor that is not in the list is ignored and does not count as an error.
      if (TTavoSenCan* sen = FindPhysTavoSenInCanTavoDevList(senNo)) {
        sen->SetTavoSenShortProdName(shortName);
        sen->SetTavoSenDevNoStr(devNoStr);
        sen->SetTavoSenFirmwName(firmwName);
      }
    }
  } else if (dk == 'M' && ver == 0x11) {
    uint8_t count = 0;
    std::string bytes;
    uint32_t startAddr = 0;
    read = ReadMemoryPayload(ver, payload, count, bytes, startAddr);
    if (read) {
      // Kept for ReadB47MemoryBlock, which compares address and count with its own request before
      // it uses the bytes.
      fMemByteCnt = count;
      fMemBytes = bytes;
      fMemAddr = startAddr;
    }
  } else if (dk == 'V' && (ver == 0x20 || ver == 0x21)) {
    std::string version;
    read = ReadVersionPayload60(payload, version);
    if (read && fTavoAnaCan) {
      if (ver == 0x20)
        fTavoAnaCan->SetB47InherFirmwName(TB47FirmwName(version));
      else
        fTavoAnaCan->SetB47AdaptFirmwName(TB47FirmwName(version));
    }
  }
  // The payload is a view rather than a copy, so the message may be cleared only after the readers
  // above are done with it.
  ClearUTPoverCTMsg();
  if (!read) {
    error = true;
    text = TextPayloadInvalid;
  }
}

void TCanTavoReceiver::ProcessNextUTPoverCTFrame(bool& error, std::u16string& text) {
  TCanTavoFrame frame;
  // The frame leaves the list before it is judged, so the draining loop moves on even when a frame
  // is refused.
  if (!TakeFirstCollectedFrame(frame)) return;
  bool complete = false;
  if (!AddUTPoverCTFrame(frame, complete)) {
    error = true;
    text = u"Unexpected CAN message " + frame.TavoCanMsgStr() + u" received while waiting for UTP-over-CT message.";
    return;
  }
  if (complete) StoreUTPoverCTMsg(error, text);
}

bool TCanTavoReceiver::WaitForUTPoverCTAnswers(bool& error, std::u16string& text) {
  error = false;
  text.clear();
  WaitForCanFrames();
  if (ShuttingDown()) return false;
  // Counted before the loop below empties the list; afterwards the number would be 0.
  const auto collected = static_cast<uint32_t>(CollectedCanFrameCount());
  const uint32_t expected = fExpectedCanFrameCnt;
  // Drops the remains of an earlier, unfinished message so that this answer can't continue it.
  ClearUTPoverCTMsg();
  while (!error && CollectedCanFrameCount() > 0) ProcessNextUTPoverCTFrame(error, text);
  if (error) ClearCollectedCanFrames();
  // Too few frames give false with error still false and no text, whereas a refused frame or a bad
  // payload also sets both. Callers can thus tell a missing answer from a wrong one.
  return collected >= expected && !error;
}

bool TCanTavoReceiver::QueryAndSetB47OperationFlags(bool& error, std::u16string& text) {
  // The answer to a get and to a set is 'F' 0x10 with the four flag bytes: 7 message bytes.
  auto step = [&](const TTavoMsg& msg) {
    if (!StartUTPoverCTCollection(CanFramesForBytes(7))) {
      text = TextCountInvalid;
      return false;
    }
    if (!UTPoverCANTAVOMsgSended(msg)) {
      text = TextNotSended;
      return false;
    }
    return WaitForUTPoverCTAnswers(error, text);
  };
  // The flags are read first because the merge below needs the device's current value, which
  // StoreUTPoverCTMsg puts into the analyzer when the answer arrives.
  bool result = step(BuildGetOperationFlagsMsg());
  if (!fTavoAnaCan || !result) return result;
  uint32_t merged = 0;
  const bool differ = MergeMaskedOperationFlags(true, fTavoAnaCan->B47OperationFlags(), fDesB47OperationFlags,
                                                fDesB47OperationFlagMask, merged);
  // The set command goes out only if the masked bits differ. Its answer has the same form as that
  // of the get, so the stored flags then follow what the device reports.
  if (differ) result = step(BuildSetOperationFlagsMsg(merged));
  return result;
}

bool TCanTavoReceiver::QueryB47SensorData(bool& error, std::u16string& text) {
  if (!fTavoAnaCan) return false;
  const uint8_t n = fTavoAnaCan->AnaSenCount();
  // One answer of 15 bytes and one of 47 per sensor are gathered in a single collection. At seven
  // message bytes a frame these take three and seven frames, so two sensors make 3 + 2 * 7 = 17.
  // That may exceed the limit for one message, hence the unused result.
  StartUTPoverCTCollection(CanFramesForBytes(15) + static_cast<uint32_t>(CanFramesForBytes(47)) * n);
  B47FlashESectValidFlagsQuerySended();
  if (fHost) fHost->Delay(CanTavoPauseMs);
  // All queries are sent before the wait, with a pause after each. One that does not go out shows
  // up as missing frames in WaitForUTPoverCTAnswers.
  for (uint8_t s = 1; s <= n; ++s) {
    B47SenPhysDataAndSenInfoQuerySended(s);
    if (fHost) fHost->Delay(CanTavoPauseMs);
  }
  bool result = WaitForUTPoverCTAnswers(error, text);
  if (result) result = QueryAndSetB47OperationFlags(error, text);
  return result;
}

bool TCanTavoReceiver::ReadB47MemoryBlock(uint32_t addr, uint8_t count, std::u16string& text, bool& error,
                                          uint8_t* target) {
  // This address lies just beyond what B47MemoryQuerySended permits, so a leftover from an earlier
  // read can't pass for the answer to this one.
  fMemAddr = CanB47MemAddrLimit + 1;
  fMemByteCnt = 0;
  fMemBytes.clear();
  // Seven bytes come on top of the data: DL, DK and Ver, and four more in the payload. A count of
  // 1 thus makes 8 bytes and needs two frames. An invalid count gives 0, which the start below
  // refuses.
  const uint32_t expected = count >= 1 && count <= CanB47MemBlockMax ? CanFramesForBytes(static_cast<uint8_t>(count + 7)) : 0;
  if (!StartUTPoverCTCollection(expected)) {
    text = TextCountInvalid;
    return false;
  }
  if (!B47MemoryQuerySended(addr, count)) {
    text = TextNotSended;
    return false;
  }
  if (!WaitForUTPoverCTAnswers(error, text)) return false;
  // The target is written only when the answer matches the request in address and count and holds
  // enough bytes; on any failure it is left untouched.
  if (fMemAddr == addr && fMemByteCnt == count && fMemBytes.size() >= count) {
    if (target) std::memcpy(target, fMemBytes.data(), count);
    return true;
  }
  error = true;
  text = TextMemAnswerInvalid;
  return false;
}

bool TCanTavoReceiver::ReadB47MemoryArea(uint32_t addr, uint32_t length, std::u16string& text, bool& error,
                                         uint32_t& chunk, uint32_t& nextAddr, uint8_t* target) {
  // When a block fails, chunk holds its size and nextAddr the address where it began, so the
  // caller can report the spot. A length of 0 succeeds at once without a query.
  chunk = 0;
  nextAddr = addr;
  uint32_t done = 0;
  while (done < length) {
    if (ShuttingDown()) return false;
    chunk = std::min<uint32_t>(length - done, CanB47MemBlockMax);
    if (!ReadB47MemoryBlock(addr + done, static_cast<uint8_t>(chunk), text, error, target ? target + done : nullptr))
      return false;
    done += chunk;
    nextAddr = addr + done;
  }
  return true;
}

bool TCanTavoReceiver::ReadB47ConfigOverCT(bool& error, std::u16string& text) {
  error = false;
  text.clear();
  if (!fTavoAnaCan) return true;
  fTavoAnaCan->InitB47Config();
  // The areas are gathered in a separate image, so a failed read never leaves a half-filled
  // configuration, just the one set by InitB47Config. Bytes that no area covers stay 0. Each
  // area's offset plus size must lie within TB47Config, as nothing checks it here.
  std::vector<uint8_t> image(sizeof(TB47Config), 0);
  for (const TB47ConfigBlockPlace& area : B47ConfigBlockPlaces) {
    uint32_t chunk = 0, next = 0;
    if (!ReadB47MemoryArea(area.FlashAddr, area.Size, text, error, chunk, next, image.data() + area.ConfigOffset))
      return false;
  }
  std::memcpy(&fTavoAnaCan->B47ConfigRef(), image.data(), image.size());
  foundation::TStringList findings;
  TTavoCycleTabList emptyList;
  // Without a loaded cycle table list the evaluation runs against an empty one.
  const TTavoCycleTabListPrototype& list = TavoCycleTabList ? static_cast<const TTavoCycleTabListPrototype&>(*TavoCycleTabList)
                                                             : emptyList;
  fTavoAnaCan->EvaluateB47Config(list, &findings);
  // The list's text: each finding followed by a line end.
  for (const std::u16string& line : findings.Items()) text += line + u"\r\n";
  // Findings do not make the read fail: the result is true, and error tells that text holds at
  // least one finding.
  error = !text.empty();
  return true;
}

// ---- Sensor EEPROM ----

void TCanTavoReceiver::StartSenEEPRead(uint32_t addr, std::array<uint8_t, 256>& target) {
  fQueriedSenAddr = addr;
  fSenEEPAreaSelAckReceived = false;
  // Holds the address of the last byte received, so -1 makes the first data frame start at 0.
  fSenEEPAreaAddr = -1;
  target.fill(0xFF);
}

bool TCanTavoReceiver::AddSenEEPFrame(const TCanTavoFrame& frame, std::array<uint8_t, 256>& target, bool& complete) {
  complete = false;
  const uint32_t recClass = frame.RecClass();
  if ((recClass != CanRecClassPC && recClass != CanRecClassAnalyzer) || frame.DevAddr() != fQueriedSenAddr) return false;
  uint8_t len = 0;
  TCANData data{};
  if (!frame.GetData(len, data)) return false;
  if (!fSenEEPAreaSelAckReceived) {
    if (frame.MsgType() != CanMsgTypeSenEEPSelectAck || len != 1) return false;
    fSenEEPAreaSelAckReceived = true;
    return data[0] == 0 || data[0] == 128;
  }
  if (frame.MsgType() != CanMsgTypeSenEEPData || len != 8) return false;
  // Data frames carry no address, so their place follows from the order of arrival: after the
  // first frame the field holds 7 and the next goes to 8. The position stays a multiple of eight,
  // so the copy can't run past the 256 bytes, and the 32nd frame lands at 248 and completes the
  // area.
  const auto pos = static_cast<size_t>((fSenEEPAreaAddr + 1) % 256);
  std::memcpy(target.data() + pos, data.data(), 8);
  fSenEEPAreaAddr += 8;
  complete = pos == 248;
  return true;
}

void TCanTavoReceiver::ProcessNextSenEEPFrame(std::array<uint8_t, 256>& target, bool& complete, std::u16string& text,
                                              bool& error) {
  TCanTavoFrame frame;
  if (!TakeFirstCollectedFrame(frame)) return;
  if (!AddSenEEPFrame(frame, target, complete)) {
    error = true;
    text = u"Unexpected CAN message " + frame.TavoCanMsgStr() + u" received while reading EEPROM of TAVO Sensor.";
  }
}

void TCanTavoReceiver::ReadEEPROMOfPhysSensors(bool& error, std::u16string& text) {
  error = false;
  text.clear();
  ResetPhysTavoSenSearch();
  TTavoSenCan* sen = nullptr;
  while (!ShuttingDown() && !error && PhysTavoSenFoundInCanTavoDevList(sen)) {
    // A sensor whose device number is already known is skipped, for instance after its 'I' 0x18
    // answer has been stored.
    if (!sen->TavoSenDevNoStr().Str().empty()) continue;
    std::array<uint8_t, 256> eep{};
    StartSenEEPRead(sen->SenAddr(), eep);
    // 33 frames are one acknowledgement of the selection and 32 data frames of eight bytes.
    StartCanFrameCollection(MakeCTSet({101, 105}), MakeCTSet({0, 2}), 33);
    SenEEPROM_00_FF_QueriesSended(sen->SenAddr());
    WaitForCanFrames();
    if (ShuttingDown()) return;
    bool complete = false;
    while (!error && CollectedCanFrameCount() > 0) ProcessNextSenEEPFrame(eep, complete, text, error);
    if (error) {
      ClearCollectedCanFrames();
      // One refused frame ends the whole pass, so the sensors further down the list are not read.
      break;
    }
    sen->SetTavoSenDevNoStr(Trimmed(eep, 32, 39));
    const std::string shortName = Trimmed(eep, 14, 29);
    sen->SetTavoSenShortProdName(shortName);
    sen->SetTavoSenFirmwName(Trimmed(eep, 6, 13));
    // The displayed name is derived from the short product name, and the suffix is adjusted to the
    // mirror flag before the name is stored.
    std::u16string name = foundation::AnsiToText(FirmwNamePattern(FirmwNameStem(shortName)));
    ToggleElemComb180Suffix(sen->GetMirrorFlag(), name);
    sen->SetSenName(name);
  }
}

// ---- The device list ----

bool TCanTavoReceiver::PhysTavoSenFoundInCanTavoDevList(TTavoSenCan*& sensor) {
  sensor = nullptr;
  // The search resumes after the row found last, so repeated calls walk through the list;
  // ResetPhysTavoSenSearch must come before a new pass. Rows without a sensor object fail the cast
  // and are passed over, as are virtual sensors.
  for (int row = fSearchSenRow + 1; row < fCanTavoDevList.RowCount(); ++row) {
    auto* sen = dynamic_cast<TTavoSenCan*>(fCanTavoDevList.Object(row));
    if (sen && !sen->IsVirtualTavoSenB47()) {
      sensor = sen;
      fSearchSenRow = row;
      return true;
    }
  }
  // Parks the search at the end, so that another call without a reset finds nothing instead of
  // starting over.
  fSearchSenRow = fCanTavoDevList.RowCount();
  return false;
}

TTavoSenCan* TCanTavoReceiver::FindPhysTavoSenInCanTavoDevList(uint8_t b47SenNo) const {
  if (b47SenNo == 0) return nullptr;
  for (int row = 0; row < fCanTavoDevList.RowCount(); ++row) {
    auto* sen = dynamic_cast<TTavoSenCan*>(fCanTavoDevList.Object(row));
    // Besides the sensor number, the text in column 9 must be exactly 11 characters long for the
    // row to count. This search leaves fSearchSenRow alone, so it can be used during a pass of the
    // other one.
    if (sen && !sen->IsVirtualTavoSenB47() && fCanTavoDevList.Cell(9, row).size() == 11 && sen->B47SenNo() == b47SenNo)
      return sen;
  }
  return nullptr;
}

} // namespace pendlor::comm
