/*
 * Turns a stream of received characters into checked frames and hands the relevant ones to
 * callbacks. ProcessReceivedChars appends to a buffer and steps the state machine through sync
 * search, header check and completion, until a step needs more characters. Each step removes what
 * it used from the buffer, while the control record carries the status and the partial frame
 * between calls. A complete frame is judged for relevance and local echo before the control record
 * is set up again for the next one.
 */
#include "pendlor/comm/UnitTavoProtClRec.h"

namespace pendlor::comm {

namespace {

constexpr std::string_view tavoSync = "TAVO";
constexpr size_t syncTailKept = 3; // a sync may start in the last 3 characters

// Builds the digits from the lowest up, each put in front: 0x1A gives A, then 1A. The loop runs at
// least once, so 0 gives 0 and not an empty text.
std::string ShortestHex(uint32_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

} // namespace

void TTavoFrameReceiver::SetExpSrcAddr(uint8_t addr) {
  fExpSrcAddr = addr;
  ResetTavoFrameReceiver();
}

void TTavoFrameReceiver::InitTavoFrameRecCtrlOfComPortReceiver() {
  // Saved before the control record is set up afresh, so the last frame stays readable. The
  // character buffer is left alone, since it may already hold the next frame.
  fRecTavoFrame = fTavoFrameRecCtrl.RecTavoFrame.Str();
  InitTavoFrameRecCtrl(fTavoFrameRecCtrl);
}

void TTavoFrameReceiver::ResetTavoFrameReceiver() {
  fTavoFrameRecStr.clear();
  InitTavoFrameRecCtrlOfComPortReceiver();
}

void TTavoFrameReceiver::ClearRelevantTavoMsg() {
  fRelevantTavoMsgReceived = false;
  ClearTavoMsgDataSet(fRelevantTavoMsgDataSet);
}

bool TTavoFrameReceiver::ProcessTavoFrameRecStr(bool& more) {
  more = false;
  bool result = false;
  TTavoFrameRecCtrl& ctrl = fTavoFrameRecCtrl;
  const size_t l = fTavoFrameRecStr.size();
  size_t consumed = 0;
  switch (ctrl.TavoFrameRecStatus) {
  case idgrFrameSyncLost: {
    const size_t at = fTavoFrameRecStr.find(tavoSync);
    more = at != std::string::npos;
    if (!more) {
      if (l > MaxUnsyncedChars) {
        // With 203 characters and no sync, 200 go and 3 stay, so a sync split between two
        // deliveries is still found.
        consumed = l - syncTailKept;
        ctrl.TavoFrameRecStatus = idgrResyncErrOccured;
        fRecCode = 261;
        fRecMsgBytes = fTavoFrameRecStr.substr(0, consumed);
      }
    } else if (at > 0) {
      consumed = at;
      ctrl.CharsPreceedingFrame = fTavoFrameRecStr.substr(0, at);
      ctrl.TavoFrameRecStatus = idgrCharsPreceedingFrameFound;
    } else {
      // Nothing is consumed here, because the sync is part of the header checked next.
      ctrl.TavoFrameRecStatus = idgrPrefixDLExpected;
      result = true;
    }
    break;
  }
  case idgrCharsPreceedingFrameFound:
    // The frame after the stray characters is already in the buffer: its header is examined in
    // this same pass instead of waiting for further characters.
    ctrl.TavoFrameRecStatus = idgrPrefixDLExpected;
    more = true;
    result = true;
    break;
  case idgrResyncErrOccured:
  case idgrPrefixDLErrOccured:
  case idgrCSErrOccured:
    // Likewise the search for the next sync starts at once.
    ctrl.TavoFrameRecStatus = idgrFrameSyncLost;
    more = true;
    break;
  case idgrPrefixDLExpected: {
    more = l >= TavoFrameHeaderLen;
    if (!more) break;
    consumed = TavoFrameHeaderLen;
    const std::string_view head(fTavoFrameRecStr.data(), TavoFrameHeaderLen);
    ctrl.RecTavoFrame = head;
    int32_t errorNo = 0;
    if (CheckTavoFrameHeader(head, ctrl.RecDesAddr, ctrl.RecSrcAddr, errorNo, ctrl.RecTavoMsgDataSet.DL)) {
      ctrl.TavoFrameRecStatus = idgrCompletionExpected;
      result = true;
    } else {
      ctrl.TavoFrameRecStatus = idgrPrefixDLErrOccured;
      fRecCode = 256;
      fRecMsgBytes = ShortestHex(static_cast<uint32_t>(errorNo)) + " " + std::string(head);
    }
    break;
  }
  case idgrCompletionExpected: {
    // The header gave DL; one more character is needed for the check byte, so DL 5 waits for 6
    // characters.
    const size_t n = ctrl.RecTavoMsgDataSet.DL + 1u;
    more = l >= n;
    if (!more) break;
    consumed = n;
    std::string frame = ctrl.RecTavoFrame.Str();
    frame.append(fTavoFrameRecStr, 0, n);
    ctrl.RecTavoFrame = frame;
    if (CheckTavoFrameCheckByte(frame)) {
      ExtractTavoMsg(frame, ctrl.RecTavoMsgDataSet);
      ctrl.TavoFrameRecStatus = idgrCompleted;
      result = true;
    } else {
      ctrl.TavoFrameRecStatus = idgrCSErrOccured;
      fRecCode = 257;
      fRecMsgBytes = frame;
    }
    break;
  }
  case idgrCompleted: break;
  }
  fTavoFrameRecStr.erase(0, consumed);
  return result;
}

void TTavoFrameReceiver::FrameCompleted() {
  FrameCompletedOnLine();
  const TTavoFrameRecCtrl& ctrl = fTavoFrameRecCtrl;
  const bool relevant = (ctrl.RecSrcAddr == fExpSrcAddr || (fExpSrcAddr == TavoAnyDevAddr && IsTavoDevAddr(ctrl.RecSrcAddr))) &&
                        ctrl.RecDesAddr == fExpDesAddr;
  // An echo is a frame with the expected addresses swapped: our own request coming back.
  fEchoDetected = ctrl.RecDesAddr == fExpSrcAddr && ctrl.RecSrcAddr == fExpDesAddr;
  const bool firstEcho = fEchoDetected && !fFirstEchoDetected;
  if (firstEcho) fFirstEchoDetected = true;
  RecStateChanged();
  if (firstEcho && fFirstLocalEchoDetectProc) fFirstLocalEchoDetectProc();
  if (relevant) {
    // Data and flag are set before the callbacks, which may read both.
    fRelevantTavoMsgDataSet = ctrl.RecTavoMsgDataSet;
    fRelevantTavoMsgReceived = true;
    if (fTavoDataGrRelevantProc) fTavoDataGrRelevantProc(fRelevantTavoMsgDataSet);
    if (fTavoMsgEvalProc) fTavoMsgEvalProc();
  }
  // Comes last, because ctrl refers to the record that this sets up again.
  InitTavoFrameRecCtrlOfComPortReceiver();
}

void TTavoFrameReceiver::ProcessReceivedChars(std::string_view chars) {
  fTavoFrameRecStr.append(chars);
  bool more = true;
  while (more) {
    const bool result = ProcessTavoFrameRecStr(more);
    if (!more) {
      ReenableRecTimer();
      break;
    }
    const TTavoFrameRecStatus state = fTavoFrameRecCtrl.TavoFrameRecStatus;
    if (result && state == idgrCompleted) {
      FrameCompleted();
    } else if (result) {
      ReenableRecTimer();
    } else if (state != idgrFrameSyncLost) {
      RecStateChanged();
      if (fTavoErrEvalProc) fTavoErrEvalProc();
      // Stray characters are reported without starting over, since the frame behind them is still
      // to be read.
      if (state != idgrCharsPreceedingFrameFound) {
        InitTavoFrameRecCtrlOfComPortReceiver();
        ReenableRecTimer();
      }
    }
  }
}

} // namespace pendlor::comm
