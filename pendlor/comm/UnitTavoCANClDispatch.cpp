/*
 * Takes frames off the receive ring one by one and either files them in an open collection or
 * turns them into signal values, temperatures, door states and counts for the function areas.
 * While a collection is open, device responses are answered at once with ini requests and accepted
 * frames are stored for the device query. Otherwise the message type selects a decoder, and each
 * function area with a window is offered the frame; its listen mode decides which signal types it
 * takes. Signal frames find their sensor through the area's physical-sensor table and start
 * indices, so the device list must have been checked first.
 */
#include "pendlor/comm/UnitTavoCANClDispatch.h"

#include <exception>
#include <memory>

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/comm/UnitTavoProtRead.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::comm {

using namespace analyzer;

// Holds the result of the last signal-cycle request; it is also true when the request was left out
// because the receive ring was too full.
bool SignCyclesRequestSent = false;
bool SignCyclesRequestPending = false;

// The high nibble counts tens and the low one units: 0x42 gives 4 * 10 + 2 = 42. The largest
// result, 165 for 0xFF, still fits a byte.
uint8_t BcdByteToByte(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

namespace {

bool Stopping(ICanTavoDispatchHost& host) { return foundation::ProgramClosing.load() || host.StopRequested(); }

// A frame that yields no data comes back with len 0, so callers judge by len how many bytes carry
// something.
TCANData FrameData(const TCanTavoFrame& frame, uint8_t& len) {
  TCANData data{};
  if (!frame.GetData(len, data)) len = 0;
  return data;
}

int ElemCountOf(const TTavoFACan& fa) { return fa.FACycleTab() ? fa.FACycleTab()->ElemCount() : 0; }

} // namespace

// ---- Dispatching ----

void TCanTavoDispatcher::DispatchCanFrames() {
  // The pauses below run the event loop, which may call this method again. The dispatching flag
  // turns such a nested call away, so one loop alone reads the ring and frames keep their order.
  if (Stopping(fHost) || fRec.CanFrameDispatching()) return;
  fRec.SetCanFrameDispatching(true);
  auto work = std::make_unique<TCanTavoFrame>();
  try {
    // Taking the frame is the last condition, so a cancel or stop leaves the next frame in the
    // ring instead of losing it.
    while (!foundation::ProcessCancelRequested.load() && !Stopping(fHost) && fHost.TakeReceivedFrame(*work)) {
      // Asked anew for each frame, because a collection may have ended while a pause ran the event
      // loop.
      if (!fRec.CollectingCanFrames()) {
        switch (work->MsgType()) {
          case CanMsgTypeSign8Bit:
          case CanMsgTypeSign16Bit:
          case CanMsgTypeSign16BitTemp:
          case CanMsgTypeUTPoverCTAnswer:
          case CanMsgTypeCountResult: ProcessRunModeFrame(*work); break;
          default: break;
        }
        continue;
      }
      // With a collection open, a frame it does not accept is dropped; it is not handed on to the
      // run mode.
      if (!fRec.CollectionAccepts(*work)) continue;
      fRec.CountReceivedCanFrame();
      uint8_t len = 0;
      const TCANData data = FrameData(*work, len);
      if (work->MsgType() == CanMsgTypeDevResponse) {
        std::u16string text;
        bool error = false;
        // Only the device class is wanted here. The device object and its row are made later, when
        // the query works through the sorted collection.
        const uint8_t devClass = AddCanDevFromFrame(*work, true, text, error);
        if (error) {
          fHost.ClearReceiveRing();
          break;
        }
        if (devClass == TavoDevClassSensor && work->HasValidAddr()) {
          (void)fRec.SenIniDataRequestSended(work->DevAddr());
          fHost.Pause(CanIniRequestPauseMs);
          fRec.AddExpectedCanFrames(5);
        } else if (devClass == TavoDevClassAnalyzer) {
          fRec.SetB47DevAddr(work->DevAddr());
          (void)fRec.AnaIniDataRequestSended();
          fHost.Pause(CanIniRequestPauseMs);
        }
      } else if (work->MsgType() == CanMsgTypeAnaIni) {
        // Raises the number of frames to wait for by what the analyzer announces. With data bytes
        // 2 and 3 that is 2 + 4 * 3 + 2 = 16; the factor 4 matches the four ini frames of a
        // sensor.
        fRec.AddExpectedCanFrames(static_cast<uint32_t>(data[0]) + 4u * data[1] + 2u);
      }
      fRec.AddCollectedCanFrame(std::move(work));
      // The move left the pointer empty, and the next pass writes into the frame, so a new one is
      // needed.
      work = std::make_unique<TCanTavoFrame>();
    }
  } catch (const std::exception& e) {
    fHost.AddLogLine(foundation::AnsiToText(e.what()));
  } catch (...) {
  }
  // Reached after an exception too. If the flag stayed set, later calls would return at once and
  // the ring would no longer be read.
  fRec.SetCanFrameDispatching(false);
}

// In listen mode an area takes the types 9 and 11, otherwise type 10. After the loop the windows
// decide about requests: no window stops them, one window not listening asks for more cycles, and
// with all listening nothing is sent.
void TCanTavoDispatcher::ProcessRunModeFrame(const TCanTavoFrame& frame) {
  if (Stopping(fHost)) return;
  const uint32_t type = frame.MsgType();
  bool msgComplete = false;
  if (type == CanMsgTypeUTPoverCTAnswer) {
    bool complete = false;
    // Done once per frame before the loop, since the message is assembled for all areas together.
    // A frame that does not fit discards the part gathered so far.
    if (fRec.AddUTPoverCTFrame(frame, complete))
      msgComplete = complete;
    else
      fRec.ClearUTPoverCTMsg();
  }
  // A count result too short for its layout would read as 0/0 for some FA: it is dropped.
  uint8_t len = 0;
  (void)FrameData(frame, len);
  const bool shortCount = type == CanMsgTypeCountResult && len < CanCountFrameMinLen;
  if (shortCount) fHost.AddLogLine(u"Count result of " + foundation::IntToStr(len) + u" bytes ignored: " + frame.TavoCanMsgStr());
  bool anyWindow = false, anyNotListening = false;
  for (uint32_t i = 0; i < GlobalTavoFAList.size(); ++i) {
    auto* fa = dynamic_cast<TTavoFACan*>(GlobalTavoFAList[i]);
    if (!fa || !fa->FAWin()) continue;
    anyWindow = true;
    const bool listen = fRec.QueryListenModeFunc() ? fRec.QueryListenModeFunc()(i) : false;
    if (!listen) anyNotListening = true;
    const auto updateGraph = [&] {
      if (fRec.UpdateFAGraphForTavoFACan()) fRec.UpdateFAGraphForTavoFACan()(i);
    };
    switch (type) {
      case CanMsgTypeSign8Bit:
        if (listen) {
          Process8BitSignalFrame(*fa, frame);
          updateGraph();
        }
        break;
      case CanMsgTypeSign16Bit:
        if (!listen) {
          Process16BitSignalFrame(*fa, frame);
          updateGraph();
        }
        break;
      case CanMsgTypeSign16BitTemp:
        if (listen) {
          Process16BitSignalFrame(*fa, frame);
          updateGraph();
        }
        break;
      case CanMsgTypeUTPoverCTAnswer:
        if (msgComplete) {
          const TTavoMsgDataSet& msg = fRec.TavoMsgDataSet();
          if ((msg.DK == 'C' && msg.Ver == 0x30) || (msg.DK == 'D' && msg.Ver == 0x10))
            ProcessDoorMsgForFA(*fa, msg);
          else
            fHost.Beep();
        }
        break;
      case CanMsgTypeCountResult:
        if (!shortCount) ProcessCountFrame(*fa, frame);
        break;
      default: break;
    }
  }
  // Cleared only after the loop, because each area reads the same message.
  if (msgComplete) fRec.ClearUTPoverCTMsg();
  if (!anyWindow) {
    if (fRec.StopSignCycleRequestProc()) fRec.StopSignCycleRequestProc()();
  } else if (anyNotListening) {
    if (fRec.RequestSignCyclesProc()) fRec.RequestSignCyclesProc()(frame);
  }
}

// Slot 0 is looked at even with a sensor count of 0; a count of 3 covers slots 0 to 2. On success
// j is the sensor's slot, on null it has no meaning.
TTavoSenCan* TCanTavoDispatcher::FindFrameSensor(TTavoFACan& fa, const TCanTavoFrame& frame, int& j) const {
  const int senCount = fa.FACycleTab() ? fa.FACycleTab()->SenCount() : 0;
  TTavoFASenCanTab& tab = fa.FAPhysSenTab();
  for (j = 0; j < static_cast<int>(tab.size()); ++j) {
    if (j > 0 && j >= senCount) break;
    TTavoSenCan* sen = tab[static_cast<size_t>(j)].TavoSenCan;
    if (sen && sen->DevHeader().DevAddr == frame.DevAddr()) return sen;
  }
  return nullptr;
}

bool TCanTavoDispatcher::ReadSignalFrame(TTavoFACan& fa, const TCanTavoFrame& frame, TSignalFrame& f) const {
  f.Sen = FindFrameSensor(fa, frame, f.J);
  if (!f.Sen) return false;
  f.Data = FrameData(frame, f.Len);
  // The low four bits of byte 0 number the frame within the sensor's cycle, and byte 1 is the
  // cycle number.
  f.B = f.Data[0] & 0x0F;
  f.CycleNo = f.Data[1];
  f.First = static_cast<int>(fa.GetSenStartIdxInElemLst(f.J));
  return true;
}

void TCanTavoDispatcher::ReportStatusElem(TTavoFACan& fa, int j, bool hasTemp, uint8_t temp, int32_t value) {
  // A status element carrying a temperature says nothing about the door. Otherwise bits 4 and 5
  // decide: 0x20 is open, while 0x00, 0x10 and 0x30 are closed.
  if (hasTemp)
    fa.ProcessSenTemp(static_cast<uint8_t>(j), temp);
  else if (fRec.SenDoorStateUpdByFAStatusMsg())
    fa.ProcessDoorStatus((value & 0x30) == 0x20 ? foundation::dsOpen : foundation::dsClosed);
}

void TCanTavoDispatcher::Process16BitSignalFrame(TTavoFACan& fa, const TCanTavoFrame& frame) {
  TSignalFrame f;
  if (!ReadSignalFrame(fa, frame, f)) return;
  TTavoSenCan* sen = f.Sen;
  const uint8_t len = f.Len;
  const TCANData& data = f.Data;
  const int b = f.B, j = f.J, first = f.First;
  const uint8_t cycleNo = f.CycleNo;
  const bool tempType = frame.MsgType() == CanMsgTypeSign16BitTemp ||
                        IsC8OrC9FirmwName(sen->TavoSenShortProdName().Str());
  // A value needs both of its bytes.
  for (int i = 0; i < 3 && len >= 2 * i + 4; ++i) {
    // High byte first: 0x01 and 0x2C give 300.
    int32_t v = data[static_cast<size_t>(2 * i + 2)] * 256 + data[static_cast<size_t>(2 * i + 3)];
    // Three elements per frame: with first 9, frame 2 carries elements 12, 13 and 14.
    const int e = first + (b - 1) * 3 + i;
    if (e < 1 || e > ElemCountOf(fa)) continue;
    if (fa.ToEvalSignFrames() && fa.IsCanSenStatusElem(e)) {
      bool hasTemp = false;
      uint8_t temp = 0;
      // Two layouts: here the high byte is the temperature and the low byte alone goes on as the
      // value, so 0x1930 splits into 25 and 0x30. In the other layout bit 0x100 marks the low byte
      // as a temperature, and the value goes on unchanged.
      if (tempType) {
        hasTemp = true;
        temp = static_cast<uint8_t>(v >> 8);
        v &= 0xFF;
      } else if ((v & 0x100) != 0) {
        hasTemp = true;
        temp = static_cast<uint8_t>(v & 0xFF);
      }
      ReportStatusElem(fa, j, hasTemp, temp, v);
    }
    // Comes before the value is handed on, so that the handler finds the flag already set for this
    // element.
    fa.UpdateCycleStartFlag(e);
    if (fRec.ProcessCanTavoSignalsProc()) fRec.ProcessCanTavoSignalsProc()(&fa, cycleNo, e, v);
  }
}

void TCanTavoDispatcher::Process8BitSignalFrame(TTavoFACan& fa, const TCanTavoFrame& frame) {
  TSignalFrame f;
  if (!ReadSignalFrame(fa, frame, f)) return;
  const uint8_t len = f.Len;
  const TCANData& data = f.Data;
  const int b = f.B, j = f.J, first = f.First;
  const uint8_t cycleNo = f.CycleNo;
  // A frame of exactly 6 bytes holds five values in bytes 1 to 5, counted from the sensor's first
  // element. Other lengths hold up to six values from byte 2 on, and the frame number shifts them:
  // with first 7, frame 2 starts at element 13.
  const bool shortForm = len == 6;
  const int offset = shortForm ? 0 : (b - 1) * 6;
  const int count = shortForm ? 5 : 6;
  for (int i = 0; i < count; ++i) {
    const int byte = shortForm ? i + 1 : i + 2;
    if (!shortForm && len < i + 3) break;
    const int32_t value = data[static_cast<size_t>(byte)];
    const int e = first + offset + i;
    if (e < 1 || e > ElemCountOf(fa)) continue;
    // Bit 0x80 marks a temperature in the lower seven bits: 0x99 reads as 25.
    if (fa.ToEvalSignFrames() && fa.IsCanSenStatusElem(e))
      ReportStatusElem(fa, j, (value & 0x80) != 0, static_cast<uint8_t>(value & 0x7F), value);
    fa.UpdateCycleStartFlag(e);
    if (fRec.ProcessCanTavoSignalsProc()) fRec.ProcessCanTavoSignalsProc()(&fa, cycleNo, e, value);
  }
}

void TCanTavoDispatcher::ProcessCountFrame(TTavoFACan& fa, const TCanTavoFrame& frame) {
  // Only the FA's own analyzer counts for it; another device's frame with the same FA number
  // is no result of this FA.
  const TTavoAnaCan* ana = fa.AnaB47Can();
  if (!ana || frame.DevAddr() != ana->DevHeader().DevAddr) return;
  uint8_t len = 0;
  const TCANData data = FrameData(frame, len);
  // Reads up to byte 5 without a length check of its own; ProcessRunModeFrame has already dropped
  // shorter count frames.
  if (data[1] == fa.AnaFANo()) ProcessCountMessage(data[1], BcdByteToByte(data[3]), BcdByteToByte(data[5]));
}

void TCanTavoDispatcher::ProcessCountMessage(uint8_t faNo, uint8_t boarding, uint8_t alighting) {
  for (TTavoFA* entry : GlobalTavoFAList) {
    auto* fa = dynamic_cast<TTavoFACan*>(entry);
    if (!fa || fa->DevHeader().DevCom != fRec.Port() || fa->AnaFANo() != faNo) continue;
    // The area is told that a new result is available before it gets the values. Only the first
    // area with this port and number receives them.
    fa->ProcessFACountStatus(foundation::cdsNewCountResAvail);
    foundation::THCCountValues values;
    values.Boarding = boarding;
    values.Alighting = alighting;
    fa->ProcessFACountResult(0, values);
    return;
  }
}

void TCanTavoDispatcher::ProcessDoorMsgForFA(TTavoFACan& fa, const TTavoMsgDataSet& msg) {
  const std::string& p = msg.PayLoad.Str();
  // The payload is the area's address, then the left and the right wing position. The casts keep
  // bytes above 127 from comparing as negative numbers.
  if (p.size() >= 3 && static_cast<uint8_t>(p[0]) == fa.FAAddr())
    ProcessDoorMessage(static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2]));
}

void TCanTavoDispatcher::ProcessDoorMessage(uint8_t faAddr, uint8_t left, uint8_t right) {
  for (TTavoFA* entry : GlobalTavoFAList) {
    auto* fa = dynamic_cast<TTavoFACan*>(entry);
    if (!fa || fa->DevHeader().DevCom != fRec.Port() || fa->FAAddr() != faAddr) continue;
    fa->ProcessDoorStatus(WingPositionsToDoorStatus(left, right));
    return;
  }
}

// ---- Signal-cycle requests ----

bool TCanTavoDispatcher::SignCyclesRequestSended(uint32_t recClass, uint32_t addr) {
  bool sent = true;
  // From 66 percent fill on, no request is queued, as its answers would fill the ring further; the
  // call still reports success.
  if (fHost.ReceiveRingStatus() < CanRingRequestLimit) {
    TCanTavoFrame frame;
    frame.SetMsgType(CanMsgTypeSignRequest);
    frame.SetRecClass(recClass);
    frame.SetDevAddr(addr);
    sent = fHost.QueueFrame(frame);
  }
  SignCyclesRequestSent = sent;
  return sent;
}

bool TCanTavoDispatcher::SignCyclesRequestToSenSended(uint32_t addr) {
  return SignCyclesRequestSended(CanRecClassSensor, addr);
}

bool TCanTavoDispatcher::SignCyclesRequestToSensSended() { return SignCyclesRequestSended(CanRecClassAllSensors, 0); }

void TCanTavoDispatcher::ResetSignCycleRequestMarks() {
  SignCyclesRequestSent = false;
  SignCyclesRequestPending = false;
}

void TCanTavoDispatcher::EventuallyRequestSignCyclesFromTavoCanSen(const TCanTavoFrame& frame, TTavoSenCan* sensor) {
  uint8_t len = 0;
  const TCANData data = FrameData(frame, len);
  // Only a sensor's frame 1 counts, so the steps below run once per sensor cycle.
  if (!sensor || (data[0] & 0x0F) != 1) return;
  SignCyclesRequestPending = false;
  // The counter runs 0 to 7 and wraps, so a request goes out at every eighth cycle, and only while
  // signals are wanted. It is addressed to all sensors, not just this one.
  if (sensor->SekoInt8UmlCount == 0 && sensor->SekoSignalRequested() > 0) (void)SignCyclesRequestToSensSended();
  sensor->SekoInt8UmlCount = sensor->SekoInt8UmlCount >= 7 ? 0 : sensor->SekoInt8UmlCount + 1;
}

} // namespace pendlor::comm
