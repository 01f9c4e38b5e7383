#pragma once

// The UTP frame receiver without its port: the state machine over the received characters, the
// relevance and local-echo decisions for each complete frame and the method pointers that get
// the messages. TUTPComPortReceiver (UnitTavoProtCl.h) puts it on a COM port; tests and the
// fuzz target feed it bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pendlor/comm/UnitTavoProt.h"

namespace pendlor::comm {

using TTavoMsgEvalProc = std::function<void()>;
using TTavoDataGrRelevantProc = std::function<void(const TTavoMsgDataSet& recTavoMsgDataSet)>;

class TTavoFrameReceiver {
public:
  // Unsynchronised characters kept while no sync is found; the last 3 of more are kept.
  static constexpr size_t MaxUnsyncedChars = 202;

  TTavoFrameReceiver() = default;
  virtual ~TTavoFrameReceiver() = default;

  uint8_t ExpSrcAddr() const { return fExpSrcAddr; }
  uint8_t ExpDesAddr() const { return fExpDesAddr; }
  // Stores the address only; SetExpSrcAddr also resets the receiver.
  void AssignExpSrcAddr(uint8_t addr) { fExpSrcAddr = addr; }
  void SetExpSrcAddr(uint8_t addr);
  void SetExpDesAddr(uint8_t addr) { fExpDesAddr = addr; }

  void InitTavoFrameRecCtrlOfComPortReceiver();
  void ResetTavoFrameReceiver();
  // One step of the state machine: the result tells whether the step made progress the caller
  // acts on at once, More whether to call again.
  bool ProcessTavoFrameRecStr(bool& more);
  // Appends the characters and runs the state machine until nothing more can be done.
  void ProcessReceivedChars(std::string_view chars);
  void ClearRelevantTavoMsg();

  const std::string& TavoFrameRecStr() const { return fTavoFrameRecStr; }
  const TTavoFrameRecCtrl& TavoFrameRecCtrl() const { return fTavoFrameRecCtrl; }
  const std::string& RecTavoFrame() const { return fRecTavoFrame; }
  void ClearRecTavoFrame() { fRecTavoFrame.clear(); }
  bool RelevantTavoMsgReceived() const { return fRelevantTavoMsgReceived; }
  const bool& RelevantTavoMsgReceivedFlag() const { return fRelevantTavoMsgReceived; }
  const TTavoMsgDataSet& RelevantTavoMsgDataSet() const { return fRelevantTavoMsgDataSet; }
  bool EchoDetected() const { return fEchoDetected; }
  bool FirstEchoDetected() const { return fFirstEchoDetected; }
  void ClearEchoDetection() { fEchoDetected = fFirstEchoDetected = false; }
  int32_t RecCode() const { return fRecCode; }
  // The text of the last code as bytes (header errors: hex number, blank, the header).
  const std::string& RecMsgBytes() const { return fRecMsgBytes; }

  TTavoMsgEvalProc fFirstLocalEchoDetectProc, fFirstLocalEchoDetectProcBackup;
  TTavoDataGrRelevantProc fTavoDataGrRelevantProc, fTavoDataGrRelevantProcBackup;
  TTavoMsgEvalProc fTavoErrEvalProc, fTavoErrEvalProcBackup;
  TTavoMsgEvalProc fTavoMsgEvalProc, fTavoMsgEvalProcBackup;

protected:
  // The port's part of a receive pass: the RTS line after a complete frame, the receive timer
  // where the pass gives it back, and the moment the state is to be published to the callbacks.
  virtual void FrameCompletedOnLine() {}
  virtual void ReenableRecTimer() {}
  virtual void RecStateChanged() {}

private:
  void FrameCompleted();

  uint8_t fExpSrcAddr = 1;
  uint8_t fExpDesAddr = TavoPCAddr;
  std::string fTavoFrameRecStr;
  TTavoFrameRecCtrl fTavoFrameRecCtrl;
  std::string fRecTavoFrame;
  bool fRelevantTavoMsgReceived = false;
  TTavoMsgDataSet fRelevantTavoMsgDataSet;
  bool fEchoDetected = false;
  bool fFirstEchoDetected = false;
  int32_t fRecCode = 0;
  std::string fRecMsgBytes;
};

} // namespace pendlor::comm
