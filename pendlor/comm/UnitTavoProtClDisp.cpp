/*
 * Turns each received UTP message into typed fields, a "received" flag and a short result text,
 * and tells registered callbacks about it. The frame receiver calls fTavoMsgEvalProc, which leads
 * to one of two dispatchers; DispatchTavoMsg picks a decoder by letter and version, and the
 * decoder checks the version, lets a Read function fill the fields and ends in SetRec. The
 * callbacks run after decoding, since they are handed the shared fields. AssignEMC swaps in a
 * second dispatcher that passes many payloads on raw, and UnassignEMC swaps back. Installation
 * mode does not use the dispatchers: InstModeProcessChars drives the receiver itself and matches
 * answers against the list of count requests.
 */
#include "pendlor/comm/UnitTavoProtClDisp.h"

#include <algorithm>
#include <cstdio>

#include "pendlor/comm/UnitTavoProtRead.h"
#include "pendlor/foundation/DateTime.h"
#include "pendlor/foundation/UnitTavoC.h"
#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::comm {

namespace {

// Pads with zeros to at least the given number of digits but never cuts: 0x1234 with two digits
// gives "1234". The buffer has room for the eight digits of a full 32-bit value.
std::string Hex(uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(value));
  return buf;
}
// The mask keeps the width fixed, because Hex alone would print more than two digits for a larger
// value.
std::string H2(uint32_t v) { return Hex(v & 0xFF, 2); }
std::string H4(uint32_t v) { return Hex(v & 0xFFFF, 4); }
std::string Dec(uint32_t v) { return std::to_string(v); }
std::string Bit(bool b) { return b ? "1" : "0"; }

std::string AnsiOf(const std::u16string& text) { return foundation::TextToAnsi(text); }

// Door, count-data and count-result events carry one byte per character, counts above 127
// included; a code page would turn some of them into "?".
std::string EventBytesOf(const std::u16string& text) {
  // Takes the low byte of each character, so U+0096 becomes the single byte 0x96 and the length
  // stays the same as that of the text.
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) bytes += static_cast<char>(c & 0xFF);
  return bytes;
}

} // namespace

// Keeps a reference to the receiver and hooks this object into it at once, so the receiver must
// already exist here and must not deliver messages after the decoder is gone.
TTavoProtDecoder::TTavoProtDecoder(TTavoFrameReceiver& receiver) : fReceiver(receiver) { UseDispatchTavoMsg(); }

// The lambda captures this, so the hook is bound to this very object and would not follow a copy.
void TTavoProtDecoder::UseDispatchTavoMsg() { fReceiver.fTavoMsgEvalProc = [this] { DispatchTavoMsg(); }; }

// Code and text are replaced together before RecChanged runs, so an override sees a matching pair.
// One message may pass through here several times; the last call decides what remains in the
// fields.
void TTavoProtDecoder::SetRec(int32_t code, std::string text) {
  fLastRecCode = code;
  fLastRecMsg = std::move(text);
  RecChanged();
}

// Returns false so that a decoder can leave with "return WrongVersion()" and its caller stores
// that result straight into the flag. The text is the version in hex followed by the frame.
bool TTavoProtDecoder::WrongVersion() {
  SetRec(259, H2(Msg().Ver) + " " + std::string(Frame()));
  return false;
}

// Same pattern as WrongVersion, for a payload that its Read function did not accept; the code
// tells which kind of message it was.
bool TTavoProtDecoder::Rejected(int32_t code) {
  SetRec(code, Msg().PayLoad.Str() + " " + std::string(Frame()));
  return false;
}

// Code 258 stands for an unknown message letter, whereas 259 means a letter whose version did not
// fit.
void TTavoProtDecoder::Unrecognised() { SetRec(258, std::string(1, Msg().DK) + " " + std::string(Frame())); }

// ---- Decoders ----

bool TTavoProtDecoder::DecodeB47DevInfo() {
  const uint8_t ver = Msg().Ver;
  // The version is checked before the payload is read, so a foreign version leaves the fields of
  // the previous answer untouched.
  if (ver != 0x10 && ver != 0x11) return WrongVersion();
  uint32_t value = 0;
  if (!ReadB47DevInfoPayload(ver, Msg().PayLoad, fB47ProductName, fB47FAApplCodes, fB47FAAddrs, fB47FACnt, value, fB47DevNo,
                             fB47ProductNameValid))
    return Rejected(278);
  std::string text = "I " + fB47ProductName.Str() + " " + Bit(fB47ProductNameValid) + " " +
                     analyzer::B47DevNoToFileStr(fB47DevNo).Str() + " " + Hex(value, 8) + " " + Dec(fB47FACnt);
  // The text shows the count as it stands in the field, but the loop stops at 16 entries: a count
  // of 20 would print 20 and then 16 address and code pairs.
  for (size_t i = 0; i < std::min<size_t>(fB47FACnt, 16); ++i)
    text += " " + Dec(fB47FAAddrs[i]) + " " + std::string(1, fB47FAApplCodes[i]);
  SetRec(-4, std::move(text));
  return true;
}

bool TTavoProtDecoder::DecodeFlashESectValidFlags() {
  if (Msg().Ver != 0x17) return WrongVersion();
  if (!ReadFlashESectValidFlagsPayload(Msg().PayLoad, fB47FlashESectCnt, fB47FlashESectValidFlags)) return Rejected(281);
  std::string text = "I " + Dec(fB47FlashESectCnt);
  // Bounded by the array's own size as well as by the count, so a large sector count cannot index
  // past the flags.
  for (size_t i = 0; i < std::min<size_t>(fB47FlashESectCnt, fB47FlashESectValidFlags.size()); ++i)
    text += " " + Bit(fB47FlashESectValidFlags[i]);
  SetRec(-7, std::move(text));
  return true;
}

bool TTavoProtDecoder::DecodeSenPhysData() {
  if (Msg().Ver != 0x18) return WrongVersion();
  if (!ReadSenPhysDataPayload(Msg().PayLoad, fB47SenNo, fTavoSenShortProdName, fTavoSenInfo, fTavoSenFirmwName, fTavoSenDevNoStr))
    return Rejected(288);
  std::string text = "I " + Dec(fB47SenNo) + " " + fTavoSenShortProdName.Str() + " " + fTavoSenDevNoStr.Str() + " " +
                     fTavoSenFirmwName.Str();
  for (uint8_t b : fTavoSenInfo) text += " " + Dec(b);
  SetRec(-8, std::move(text));
  return true;
}

bool TTavoProtDecoder::DecodeVersion() {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x20 && ver != 0x21) return WrongVersion();
  if (!ReadVersionPayload(ver, Msg().PayLoad, fVersion)) return Rejected(291);
  SetRec(-12, "V " + fVersion);
  return true;
}

bool TTavoProtDecoder::DecodeOperationFlags() {
  if (Msg().Ver != 0x10) return WrongVersion();
  if (!ReadOpFlagsPayload(Msg().PayLoad, fOperationFlags)) return Rejected(289);
  SetRec(-9, "F " + Hex(fOperationFlags, 8));
  return true;
}

bool TTavoProtDecoder::DecodeMemoryBlock() {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x10) return WrongVersion();
  // The bytes go through a local string first, so a rejected payload leaves fMemoryContent with
  // its previous value; length and start address are handed to the reader directly.
  std::string bytes;
  if (!ReadMemoryPayload(ver, Msg().PayLoad, fMemoryContentLength, bytes, fMemoryStartAddress)) return Rejected(279);
  fMemoryContent = bytes;
  SetRec(-5, "M " + H2(fMemoryContentLength) + " " + Hex(fMemoryStartAddress, 8) + " " + fMemoryContent.Str());
  return true;
}

bool TTavoProtDecoder::DecodeClock() {
  if (Msg().Ver != 0x10) return WrongVersion();
  if (!ReadClockPayload(Msg().PayLoad, fDateTime, fSystemTickCnt, fLoggerIntv)) return Rejected(292);
  // The program's fixed date format, independent of the machine's locale.
  SetRec(-13, "T " + AnsiOf(foundation::DateTimeToStamp(fDateTime)) + H4(fLoggerIntv));
  return true;
}

bool TTavoProtDecoder::DecodeLogger() {
  if (Msg().Ver != 0x20) return WrongVersion();
  char letter = 0;
  // Emptied before reading, so that records of an earlier answer cannot be taken for part of this
  // one when it brings none.
  fB47LoggerRecords.clear();
  if (!ReadLoggerPayload(Msg().PayLoad, letter, fB47LoggerRecordCnt, fB47LoggerRespValid, fB47LoggerRecords,
                         fB47LoggerRecordCntList)) {
    // Looks at the first payload byte again to tell two failures apart: a known letter with
    // unusable content gives 294, an empty payload or another letter gives 293. For example, 'd'
    // with a bad rest is 294, 'X' is 293.
    const std::string_view p = Msg().PayLoad;
    const bool known = !p.empty() && (p[0] == 'S' || p[0] == 's' || p[0] == 'd' || p[0] == 'D');
    return Rejected(known ? 294 : 293);
  }
  SetRec(-14, "L " + std::string(1, letter) + " " + Dec(fB47LoggerRecordCnt));
  return true;
}

bool TTavoProtDecoder::DecodeEmbCanTavoFrame() {
  if (Msg().Ver != 0x50) return WrongVersion();
  std::string frameText;
  if (!ReadEmbCanTavoFramePayload(Msg().PayLoad, frameText)) return Rejected(290);
  // An analyzer that keeps answering outside an exchange drops its oldest frames.
  if (fRecEmbCanTavoFrameList.size() >= MaxEmbCanTavoFrames) fRecEmbCanTavoFrameList.erase(fRecEmbCanTavoFrameList.begin());
  fRecEmbCanTavoFrameList.push_back(frameText);
  SetRec(-10, "A " + frameText);
  return true;
}

// The results go to the caller's variables rather than to fields, because the caller still has to
// decide whether this is an acknowledgement or an error.
bool TTavoProtDecoder::DecodeErrorMsg(uint8_t& errNo, TTavoPayload& err, uint8_t& rVer, char& rdk) {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x10 && ver != 0x11) return WrongVersion();
  if (!ReadErrorMsgPayload(ver, Msg().PayLoad, errNo, err, rVer, rdk)) return Rejected(276);
  // Code 10 is kept for version 0x10 with the letter 'Y'; every other decoded message gets 277.
  // Both are positive even when errNo is 0, so a positive code alone does not prove an error here.
  SetRec(ver == 0x10 && rdk == 'Y' ? 10 : 277, "E " + H2(errNo) + " " + err.Str());
  return true;
}

// Shares the count, address and door status arrays with DecodeDoorStatusSetAnswer, so whichever of
// the two ran last determines their content.
bool TTavoProtDecoder::DecodeDoorAndCountStatuses() {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x10 && ver != 0x20) return WrongVersion();
  if (!ReadDoorAndCountRecords(ver, Msg().PayLoad, fB47FACnt, fB47FACountStatuses, fB47FADoorStatuses, fB47FAAddrs))
    return Rejected(274);
  std::string text = "D " + H2(ver) + " " + H2(fB47FACnt);
  for (size_t i = 0; i < std::min<size_t>(fB47FACnt, 16); ++i)
    text += " " + H2(fB47FAAddrs[i]) + " " + H2(fB47FADoorStatuses[i]) + " " + H2(fB47FACountStatuses[i]);
  SetRec(-1, std::move(text));
  return true;
}

// Handles the answer to setting door statuses, which carries the old and the new status per
// address. Its text lists the old one first and uses the same code, -1, as the plain status list.
bool TTavoProtDecoder::DecodeDoorStatusSetAnswer() {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x10) return WrongVersion();
  if (!ReadDoorStatusSetAnswer(Msg().PayLoad, fB47FACnt, fB47FAAddrs, fB47FADoorStatuses, fB47FADoorStatusesOld))
    return Rejected(274);
  std::string text = "D " + H2(ver) + " " + H2(fB47FACnt);
  for (size_t i = 0; i < std::min<size_t>(fB47FACnt, 16); ++i)
    text += " " + H2(fB47FAAddrs[i]) + " " + H2(fB47FADoorStatusesOld[i]) + " " + H2(fB47FADoorStatuses[i]);
  SetRec(-1, std::move(text));
  return true;
}

namespace {
// Begins with a space, so the callers can append it directly behind an address and status, and
// repeat it for several height classes.
std::string CountValuesText(const foundation::THCCountValues& v) {
  return " " + H2(v.HeightClassLower) + " " + H2(v.HeightClassUpper) + " " + H4(v.Boarding) + " " + H4(v.Alighting);
}
} // namespace

// Reads one set of count values per address into fB47FACountResults. It leaves
// fHeightClassificationUsed and fB47HCCnt alone; DispatchTavoMsg sets those around the call.
bool TTavoProtDecoder::DecodeCountRecords() {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x20 && ver != 0x21 && ver != 0x30 && ver != 0x31) return WrongVersion();
  if (!ReadCountRecords(ver, Msg().PayLoad, fB47FACnt, fB47FACountResults, fB47FAStatuses, fB47FAAddrs)) return Rejected(275);
  std::string text = "C " + H2(ver) + " " + H2(fB47FACnt);
  for (size_t i = 0; i < std::min<size_t>(fB47FACnt, 16); ++i)
    text += " " + H2(fB47FAAddrs[i]) + " " + H2(fB47FAStatuses[i]) + CountValuesText(fB47FACountResults[i]);
  SetRec(-2, std::move(text));
  return true;
}

bool TTavoProtDecoder::DecodeHCCountResults() {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x22 && ver != 0x32) return WrongVersion();
  if (!ReadHCCountResults(ver, Msg().PayLoad, fB47HCCnt, fHeightClassificationUsed, fB47HCCountValueHCFAArr, fB47FAStatuses,
                          fB47FAAddrs, fB47FACnt))
    return Rejected(275);
  std::string text = "C " + H2(ver) + " " + H2(fB47HCCnt) + " " + H2(fB47FACnt);
  // The array is indexed by height class first and address second, while the text runs address by
  // address; swapping the indices would mix up the values of different addresses.
  for (size_t fa = 0; fa < std::min<size_t>(fB47FACnt, 16); ++fa) {
    text += " " + H2(fB47FAAddrs[fa]) + " " + H2(fB47FAStatuses[fa]);
    for (size_t hc = 0; hc < std::min<size_t>(fB47HCCnt, 16); ++hc) text += CountValuesText(fB47HCCountValueHCFAArr[hc][fa]);
  }
  text += " " + Bit(fHeightClassificationUsed);
  SetRec(-11, std::move(text));
  return true;
}

bool TTavoProtDecoder::DecodeB47Status() {
  if (Msg().Ver != 0x20) return WrongVersion();
  if (!ReadB47StatusPayload(Msg().PayLoad, fB47ASC0StatusBits, fB47CAN1StatusBits, fB47SenStatuses, fB47SenCnt,
                            fB47LoggerStatusBits, fB47OptHardwStatusBits, fB47SenInterfStatusBits))
    return Rejected(280);
  std::string text;
  for (size_t i = 0; i < std::min<size_t>(fB47SenCnt, 16); ++i) {
    // Written as raw bytes, low byte first, not as hex digits: a status of 0x1234 becomes the
    // bytes 0x34 and 0x12. Each sensor thus takes two bytes of the text.
    text += static_cast<char>(fB47SenStatuses[i] & 0xFF);
    text += static_cast<char>(fB47SenStatuses[i] >> 8);
  }
  SetRec(-6, std::move(text));
  return true;
}

// ---- Dispatchers ----

bool TTavoProtDecoder::EvalAcknowledgement(char rdk, uint8_t errNo, std::string_view err) {
  // True means only that the error number was 0. An unknown letter or a mismatching text still
  // returns true but sets no flag, so a query waiting for that flag keeps waiting until its time
  // is up.
  if (errNo != 0) return false;
  switch (rdk) {
  case 'E':
    // The acknowledgement must repeat the test payload exactly to count as the answer to the
    // communication test.
    if (err == fCommuTestPayload.Str()) fCommuTestRespReceived = true;
    break;
  case 'U':
    // The run level is the single byte of the text; with an empty or longer text neither the value
    // nor its flag changes.
    if (err.size() == 1) {
      fRunlevel = static_cast<uint8_t>(err[0]);
      fRunlevelReceived = true;
    }
    break;
  case 'B':
    if (err == fProtSwitchConfirmPayload.Str()) fProtSwitchConfirmReceived = true;
    break;
  // From here on the letter alone confirms the command; the text that came with it is not
  // compared.
  case 'P': fMemWriteConfirmReceived = true; break;
  case 'N': fFESectErasureConfirmReceived = true; break;
  case 'R': fModulStartConfirmReceived = true; break;
  case 'Z': fSetCycleTableConfirmReceived = true; break;
  default: break;
  }
  return true;
}

void TTavoProtDecoder::CallConfirmation() {
  // Hands over the flags as they stand at this moment, not just the one this message set. Sector
  // erasure and module start are not among the arguments, so those two show only in their own
  // flags.
  if (fHandleConfirmationProc)
    fHandleConfirmationProc(fCommuTestRespReceived, fProtSwitchConfirmReceived, fRunlevel, fRunlevelReceived,
                            fMemWriteConfirmReceived, fSetCycleTableConfirmReceived);
}

// Runs one of two callbacks, never both: the error handler when errNo is not 0, otherwise the
// confirmation handler. An acknowledgement also clears fErrorMsgReceived from an earlier error.
void TTavoProtDecoder::AcknowledgementOrError10(char rdk, uint8_t errNo, const TTavoPayload& err) {
  fErrorMsgReceived = !EvalAcknowledgement(rdk, errNo, err);
  if (fErrorMsgReceived) {
    if (fHandleErrorMsg10Proc) fHandleErrorMsg10Proc(rdk, errNo, err);
  } else {
    CallConfirmation();
  }
}

// Shared by both dispatchers, so that either way of evaluation fills the same fields and flag and
// calls the same handler.
void TTavoProtDecoder::DevInfoAnswer() {
      fB47DevInfoReceived = DecodeB47DevInfo();
      if (fB47DevInfoReceived && fHandleB47DevInfoProc)
        fHandleB47DevInfoProc(fB47ProductName, fB47ProductNameValid, fB47DevNo, fB47FACnt, fB47FAAddrs, fB47FAApplCodes);
}

// Each branch follows one pattern: check the version, store the decoder's result in the flag, and
// call the handler only on success. A flag is therefore also set to false by a payload that fails
// to decode.
void TTavoProtDecoder::DispatchTavoMsg() {
  // Works on a copy, so letter, version and payload stay those of this message while decoders and
  // callbacks run.
  const TTavoMsgDataSet msg = Msg();
  const uint8_t ver = msg.Ver;
  bool known = true; // the letter and version are among the table's
  switch (msg.DK) {
  case 'A':
    if (ver == 0x50) DecodeEmbCanTavoFrame();
    else known = false;
    break;
  case 'C':
    if (ver == 0x20 || ver == 0x21 || ver == 0x30 || ver == 0x31) {
      // These versions carry one set of values per address. The version decides whether height
      // classes are in use, because the decoder does not set this: 0x21 and 0x31 use them, 0x20
      // and 0x30 do not.
      fHeightClassificationUsed = ver == 0x21 || ver == 0x31;
      fB47HCCnt = 1;
      fCountResultsReceived = DecodeCountRecords();
      // Brings the flat result into the form of the multi-class answer, with height class 0
      // holding every address. Clearing first removes classes left by an earlier 0x22 or 0x32
      // message, so the handler can read both forms alike.
      fB47HCCountValueHCFAArr = {};
      fB47HCCountValueHCFAArr[0] = fB47FACountResults;
    } else if (ver == 0x22 || ver == 0x32) {
      fCountResultsReceived = DecodeHCCountResults();
    } else {
      known = false;
      break;
    }
    if (fCountResultsReceived && fHandleCountResProc)
      fHandleCountResProc(ver, fB47HCCnt, fB47FACnt, fB47FAAddrs, fB47FAStatuses, fB47HCCountValueHCFAArr,
                          fHeightClassificationUsed);
    break;
  case 'D':
    if (ver != 0x10 && ver != 0x20) {
      known = false;
      break;
    }
    // Two kinds of answer share the letter 'D', so the set answer is tried first and the status
    // list only if that fails. For version 0x20 the first try always fails; the code 259 it stores
    // is then overwritten by the second decoder.
    fDoorStatusesSetConfirmReceived = DecodeDoorStatusSetAnswer();
    // A set answer ends here without a callback; only its flag and fields report it.
    if (fDoorStatusesSetConfirmReceived) break;
    fDoorAndCountDataStatusesReceived = DecodeDoorAndCountStatuses();
    if (fDoorAndCountDataStatusesReceived && fHandleDoorAndCountStatusProc)
      fHandleDoorAndCountStatusProc(ver, fB47FACnt, fB47FAAddrs, fB47FADoorStatusesOld, fB47FADoorStatuses, fB47FACountStatuses);
    break;
  case 'E': {
    uint8_t errNo = 0, rVer = 0;
    char rdk = 0;
    TTavoPayload err;
    if (ver == 0x10) {
      if (DecodeErrorMsg(errNo, err, rVer, rdk)) AcknowledgementOrError10(rdk, errNo, err);
    } else if (ver == 0x11) {
      if (DecodeErrorMsg(errNo, err, rVer, rdk)) {
        // Version 0x11 counts as an error whatever errNo holds, and the acknowledgement flags are
        // not touched.
        fErrorMsgReceived = true;
        if (fHandleErrorMsg11Proc) fHandleErrorMsg11Proc(errNo, rdk, rVer, err);
      }
    } else {
      known = false;
    }
    break;
  }
  case 'F':
    if (ver != 0x10) {
      known = false;
      break;
    }
    fOperationFlagsReceived = DecodeOperationFlags();
    if (fOperationFlagsReceived && fHandleOperationFlagsProc) fHandleOperationFlagsProc(fOperationFlags);
    break;
  case 'I':
    if (ver == 0x10 || ver == 0x11) {
      DevInfoAnswer();
    } else if (ver == 0x17) {
      fB47FlashESectValidFlagsReceived = DecodeFlashESectValidFlags();
      if (fB47FlashESectValidFlagsReceived && fHandleB47FlashESectValidFlagsProc)
        fHandleB47FlashESectValidFlagsProc(fB47FlashESectCnt, fB47FlashESectValidFlags);
    } else if (ver == 0x18) {
      fB47SenPhysDataAndSenInfoReceived = DecodeSenPhysData();
      if (fB47SenPhysDataAndSenInfoReceived && fHandleB47SenPhysDataProc)
        fHandleB47SenPhysDataProc(fB47SenNo, fTavoSenShortProdName, fTavoSenDevNoStr, fTavoSenFirmwName);
    } else {
      known = false;
    }
    break;
  case 'L':
    if (ver != 0x20) {
      known = false;
      break;
    }
    fLoggerRespReceived = DecodeLogger();
    if (fLoggerRespReceived && fHandleLoggerRespProc)
      fHandleLoggerRespProc(fB47LoggerRecordCnt, fB47LoggerRecordCntList, fB47LoggerRecords, fB47LoggerRespValid);
    break;
  case 'M':
    if (ver != 0x10) {
      known = false;
      break;
    }
    fMemoryBlockReceived = DecodeMemoryBlock();
    if (fMemoryBlockReceived && fHandleMemoryInfoProc) fHandleMemoryInfoProc(fMemoryStartAddress, fMemoryContentLength, fMemoryContent);
    break;
  case 'S':
    if (ver != 0x20) {
      known = false;
      break;
    }
    fB47StatusReceived = DecodeB47Status();
    if (fB47StatusReceived && fHandleB47StatusProc)
      fHandleB47StatusProc(fB47ASC0StatusBits, fB47CAN1StatusBits, fB47SenInterfStatusBits, fB47OptHardwStatusBits,
                           fB47LoggerStatusBits, fB47SenCnt, fB47SenStatuses);
    break;
  case 'T':
    if (ver != 0x10) {
      known = false;
      break;
    }
    fDateTimeReceived = DecodeClock();
    if (fDateTimeReceived && fHandleDateTimeProc) fHandleDateTimeProc(fDateTime, fSystemTickCnt, fLoggerIntv);
    break;
  case 'V':
    if (ver != 0x20 && ver != 0x21) {
      known = false;
      break;
    }
    fVersionReceived = DecodeVersion();
    if (fVersionReceived && fHandleVersionProc) fHandleVersionProc(fVersion);
    break;
  default:
    Unrecognised();
    if (fHandleUnknownMsgProc) fHandleUnknownMsgProc(msg.DK, ver, msg.PayLoad.Str());
    known = true; // already reported
    break;
  }
  // Reached by a known letter with a version that has no decoder. No field or flag of that letter
  // changes, so its last good answer stays in place.
  if (!known) {
    WrongVersion();
    if (fHandleUnknownMsgProc) fHandleUnknownMsgProc(msg.DK, ver, msg.PayLoad.Str());
  }
  // Both hooks run for every message, also for a rejected one. The query hook comes last, so
  // flags, fields and display belong to the finished message before a next request can go out.
  if (fShowRespDispStrProc) fShowRespDispStrProc();
  if (fSendQueryMsgProc) fSendQueryMsgProc();
}

// Most letters go to their handler undecoded and leave the last code and text as they were. Error
// and device messages are still decoded, and version 0x11 errors are treated here like version
// 0x10, unlike in DispatchTavoMsg. The display and query hooks are not called.
void TTavoProtDecoder::DispatchTavoMsgEMC() {
  const TTavoMsgDataSet msg = Msg();
  const TTavoPayload& payload = msg.PayLoad;
  // The payload length is DL less two, so a DL of 6 gives 4. Below 2 it is held at 0, since a DL
  // of 1 would otherwise wrap round to 255 in the byte.
  const uint8_t len = msg.DL >= 2 ? static_cast<uint8_t>(msg.DL - 2) : 0;
  auto raw = [&](const THandlePayloadProc& proc) {
    if (proc) proc(payload, len);
  };
  switch (msg.DK) {
  case 'D': raw(fHandleAllDoorStatusesProc); break;
  case 'O': raw(fHandlePortProc); break;
  case 'Q': raw(fHandleStatisticsProc); break;
  case 'T': raw(fHandleTimeProc); break;
  case 'Y': raw(fHandleCycleDataProc); break;
  case 'S':
    if (fHandleStatusProc) fHandleStatusProc(msg.Ver, payload, len);
    break;
  case 'E':
    if (msg.Ver == 0x10 || msg.Ver == 0x11) {
      uint8_t errNo = 0, rVer = 0;
      char rdk = 0;
      TTavoPayload err;
      if (DecodeErrorMsg(errNo, err, rVer, rdk)) AcknowledgementOrError10(rdk, errNo, err);
    } else {
      WrongVersion();
    }
    break;
  case 'I':
    if (msg.Ver == 0x10 || msg.Ver == 0x11) {
      DevInfoAnswer();
    } else {
      WrongVersion();
    }
    break;
  default: Unrecognised(); break;
  }
}

// There is one backup slot per hook, so calls must alternate with RestoreMethods; a second backup
// in a row would overwrite the saved originals.
void TTavoProtDecoder::BackupMethods() {
  TTavoFrameReceiver& r = fReceiver;
  r.fFirstLocalEchoDetectProcBackup = r.fFirstLocalEchoDetectProc;
  r.fTavoDataGrRelevantProcBackup = r.fTavoDataGrRelevantProc;
  r.fTavoErrEvalProcBackup = r.fTavoErrEvalProc;
  r.fTavoMsgEvalProcBackup = r.fTavoMsgEvalProc;
}

void TTavoProtDecoder::RestoreMethods() {
  TTavoFrameReceiver& r = fReceiver;
  r.fFirstLocalEchoDetectProc = r.fFirstLocalEchoDetectProcBackup;
  r.fTavoDataGrRelevantProc = r.fTavoDataGrRelevantProcBackup;
  r.fTavoErrEvalProc = r.fTavoErrEvalProcBackup;
  r.fTavoMsgEvalProc = r.fTavoMsgEvalProcBackup;
}

void TTavoProtDecoder::AssignEMC(THandleB47DevInfoProc devInfo, THandlePayloadProc statistics, THandlePayloadProc cycleData,
                                 THandlePayloadProc allDoorStatuses, THandleStatusProc status, THandlePayloadProc port,
                                 THandlePayloadProc time, THandleConfirmationProc confirmation) {
  // The backup has to come before the new hook is set, otherwise UnassignEMC would restore the EMC
  // dispatcher itself.
  BackupMethods();
  fReceiver.fTavoMsgEvalProc = [this] { DispatchTavoMsgEMC(); };
  fHandleB47DevInfoProc = std::move(devInfo);
  fHandleStatisticsProc = std::move(statistics);
  fHandleCycleDataProc = std::move(cycleData);
  fHandleAllDoorStatusesProc = std::move(allDoorStatuses);
  fHandleStatusProc = std::move(status);
  fHandlePortProc = std::move(port);
  fHandleTimeProc = std::move(time);
  fHandleConfirmationProc = std::move(confirmation);
}

void TTavoProtDecoder::UnassignEMC() {
  // The device info and confirmation handlers also serve DispatchTavoMsg. They end up empty rather
  // than at what they held before AssignEMC, so a caller that needs them must set them again.
  fHandleB47DevInfoProc = nullptr;
  fHandleStatisticsProc = fHandleCycleDataProc = fHandleAllDoorStatusesProc = fHandlePortProc = fHandleTimeProc = nullptr;
  fHandleStatusProc = nullptr;
  fHandleConfirmationProc = nullptr;
  RestoreMethods();
}

// ---- Installation mode ----

void TTavoProtDecoder::InstModeStarted() {
  // With this false, InstModeCycles accepts the next cycle number as a starting point instead of
  // measuring a gap against the 0 set below.
  fInstModeFstCycleRec = false;
  fInstModeCycleCnt = 0;
  fInstModePrevCycleNo = 0;
  fInstModeActive = true;
}

void TTavoProtDecoder::InstModeEnded() {
  fInstModeActive = false;
  // Drops sent and unsent requests alike, together with the mark for all addresses.
  fInstModeCountsRequestList = {};
}

// Keeps single requests and the request for all addresses, 0xFF, from being mixed; whichever came
// first wins. With 3 in the list, 0xFF is ignored; with 0xFF in the list, 3 is ignored.
void TTavoProtDecoder::AddInstModeCountsRequest(uint8_t faAddr) {
  TCountsRequestList& list = fInstModeCountsRequestList;
  if (list.RequestForAllFAs) return;
  if (faAddr == 0xFF && !list.CountsRequests.empty()) return;
  auto it = std::find_if(list.CountsRequests.begin(), list.CountsRequests.end(),
                         [faAddr](const TCountsRequest& r) { return r.FAAddr == faAddr; });
  // A repeated address reuses its entry and is marked unsent, so it is requested again without
  // appearing twice.
  if (it != list.CountsRequests.end()) it->RequestSended = false;
  else list.CountsRequests.push_back({faAddr, false});
  list.RequestForAllFAs = faAddr == 0xFF;
}

// Address 0 means the whole list, not an entry with that address. For an address that is not
// listed nothing changes, not even the mark for all addresses.
void TTavoProtDecoder::RemoveInstModeCountsRequest(uint8_t faAddr) {
  TCountsRequestList& list = fInstModeCountsRequestList;
  if (faAddr == 0) {
    list = {};
    return;
  }
  auto it = std::find_if(list.CountsRequests.begin(), list.CountsRequests.end(),
                         [faAddr](const TCountsRequest& r) { return r.FAAddr == faAddr; });
  if (it == list.CountsRequests.end()) return;
  list.CountsRequests.erase(it);
  list.RequestForAllFAs = false;
}

// Goes through the entries in the order they were added and marks the one it returns, so each call
// yields the next. The entry stays listed so that the answer can be matched to it; 0 says that
// nothing is left to send.
uint8_t TTavoProtDecoder::GetNextInstModeCountsRequestAddr() {
  for (TCountsRequest& r : fInstModeCountsRequestList.CountsRequests)
    if (!r.RequestSended) {
      r.RequestSended = true;
      return r.FAAddr;
    }
  return 0;
}

// A request that is listed but not yet sent does not count, so an answer arriving before its
// request is not taken as expected.
bool TTavoProtDecoder::IsInstModeCountsRequestAddr(uint8_t faAddr) const {
  for (const TCountsRequest& r : fInstModeCountsRequestList.CountsRequests)
    if (r.FAAddr == faAddr && r.RequestSended) return true;
  return false;
}

// A single watched address accepts only itself. When watching all (0xFF), a pending request for
// all accepts only 0xFF; otherwise the address must have an open, sent request.
bool TTavoProtDecoder::InstModeFAExpected(uint8_t fa) const {
  if (fInstModeFAAddr != 0xFF) return fa == fInstModeFAAddr;
  if (fInstModeCountsRequestList.RequestForAllFAs) return fa == 0xFF;
  return IsInstModeCountsRequestAddr(fa);
}

// On return fa names the address that the result belongs to, or 0 if it cannot be assigned. The
// paths that fail leave values and gap as the caller passed them.
void TTavoProtDecoder::InstModeCycles(uint8_t& fa, std::string& values, uint32_t& gap) {
  if (Msg().Ver != 0x10) {
    WrongVersion();
    fa = 0;
    return;
  }
  uint8_t cycleNo = 0, elemCnt = 0;
  std::string cycleValues;
  if (!ReadCycleDataPayload(Msg().PayLoad, fa, cycleNo, cycleValues, elemCnt)) {
    Rejected(272);
    fa = 0;
    return;
  }
  if (fa != fInstModeFAAddr) {
    SetRec(260, H2(fa) + " " + std::string(Frame()));
    fa = 0;
    return;
  }
  // With an odd element count the device may send one more: 7 expected accepts 7 or 8, while 8
  // expected accepts only 8. On a mismatch fa is kept, so the error is shown for that address.
  const bool fits = elemCnt == fInstModeElemCnt || (fInstModeElemCnt % 2 == 1 && elemCnt == fInstModeElemCnt + 1);
  if (!fits) {
    SetRec(273, H2(elemCnt) + " " + std::string(Frame()));
    return;
  }
  SetRec(-3, "Y " + H2(fa) + " " + H2(cycleNo) + " " + H2(elemCnt) + " " + cycleValues);
  if (!fInstModeFstCycleRec) {
    // The first cycle has no predecessor, so it counts as one step whatever its number is.
    gap = 1;
    values = cycleValues;
    fInstModeFstCycleRec = true;
  } else {
    // Cycle numbers run through 0 to 255 and wrap. After 254, number 1 gives 1 + 256 - 254 = 3,
    // meaning two cycles are missing; a repeated number gives 256. The missing ones are filled
    // with zeros, two bytes per element: 2 cycles of 8 elements make 32 bytes.
    gap = cycleNo > fInstModePrevCycleNo ? uint32_t(cycleNo - fInstModePrevCycleNo) : uint32_t(cycleNo) + 256 - fInstModePrevCycleNo;
    // At most 255 missing cycles of at most 255 elements.
    values.assign(size_t(gap - 1) * 2 * fInstModeElemCnt, '\0');
    // The received cycle goes behind the zeros, so the bytes stay in time order and the last ones
    // are the newest.
    values += cycleValues;
  }
  fInstModePrevCycleNo = cycleNo;
  // Adds the missing cycles too, so the counter follows the device's progress rather than the
  // number of messages received.
  fInstModeCycleCnt += gap;
  if (fSignValuesMsgValidProc) fSignValuesMsgValidProc(fa, cycleNo, gap, values);
}

void TTavoProtDecoder::InstModeDoors(uint8_t& fa) {
  const uint8_t ver = Msg().Ver;
  // Version 0x10 brings door statuses and is a list when all addresses are watched; version 0x20
  // adds count statuses and is a list only while a request for all is pending. Otherwise one
  // single record is expected.
  const bool list = (ver == 0x10 && fInstModeFAAddr == 0xFF) || (ver == 0x20 && fInstModeCountsRequestList.RequestForAllFAs);
  if (ver != 0x10 && ver != 0x20) return;
  if (list) {
    // Set before decoding, so a failed list is also reported under the address for all.
    fa = 0xFF;
    if (!DecodeDoorAndCountStatuses()) return;
    std::u16string text;
    int32_t code = 0;
    if (ver == 0x10) analyzer::AllDoorStatusesToMsg(fB47FACnt, fB47FADoorStatuses, code, text);
    else analyzer::AllCountStatusesToMsg(fB47FACnt, fB47FACountStatuses, code, text);
    // Replaces the decoder's code and text with those of the event, which is what the windows are
    // given in the end.
    SetRec(code, EventBytesOf(text));
    return;
  }
  uint8_t recFA = 0;
  foundation::TCountDataStatus countStatus{};
  foundation::TDoorStatus doorStatus{};
  if (!ReadDoorAndCountRecord(ver, Msg().PayLoad, recFA, countStatus, doorStatus)) {
    Rejected(274);
    fa = 0;
    return;
  }
  // Door statuses come from the watched address itself, whereas count statuses must also match an
  // open request when all addresses are watched.
  const bool expected = ver == 0x10 ? recFA == fInstModeFAAddr : InstModeFAExpected(recFA);
  if (!expected) {
    SetRec(260, H2(recFA) + " " + std::string(Frame()));
    fa = 0;
    return;
  }
  fa = recFA;
  // Reports the record in protocol form first and as an event a few lines below. RecChanged runs
  // for both, and the event remains as the last result.
  SetRec(-1, "D " + H2(ver) + " 01 " + H2(recFA) + " " + H2(doorStatus) + " " + H2(countStatus));
  uint8_t kind = 0;
  std::u16string text;
  if (ver == 0x10) foundation::DoorStatusEventStr(doorStatus, kind, text);
  else foundation::CountDataStatusEventStr(countStatus, kind, text);
  SetRec(kind, EventBytesOf(text));
}

void TTavoProtDecoder::InstModeCounts(uint8_t& fa) {
  const uint8_t ver = Msg().Ver;
  if (ver != 0x30 && ver != 0x31) return;
  if (fInstModeCountsRequestList.RequestForAllFAs) {
    fa = 0xFF;
    if (DecodeCountRecords()) {
      std::u16string text;
      int32_t code = 0;
      analyzer::AllCountResultsToMsg(fB47FACnt, fB47FAStatuses, fB47FACountResults, code, text);
      SetRec(code, EventBytesOf(text));
    }
    // The request is finished by its answer even when that could not be decoded, so it does not
    // block later requests.
    RemoveInstModeCountsRequest(0);
    return;
  }
  uint8_t recFA = 0, faStatus = 0;
  foundation::THCCountValues values{};
  // Starts from 0 so that both failing branches leave the address unassigned.
  fa = 0;
  if (!ReadCountRecord(ver, Msg().PayLoad, recFA, values, faStatus)) {
    Rejected(275);
  } else if (!InstModeFAExpected(recFA)) {
    SetRec(260, H2(recFA) + " " + std::string(Frame()));
  } else {
    fa = recFA;
    SetRec(-2, "C " + H2(ver) + "  " + H2(recFA) + " " + H2(faStatus) + CountValuesText(values));
    uint8_t kind = 0;
    std::u16string text;
    foundation::CountResultEventStr(faStatus, values, kind, text);
    SetRec(kind, EventBytesOf(text));
  }
  // After a good record this removes just its own request. After a rejected or unexpected one fa
  // is 0, which empties the whole list, including requests not yet sent.
  RemoveInstModeCountsRequest(fa);
}

// Passes one relevant message to its handler. A device error is not tied to an address, so it is
// reported under 0.
void TTavoProtDecoder::InstModeMessage(uint8_t& fa, std::string& values, uint32_t& gap) {
  switch (Msg().DK) {
  case 'C': InstModeCounts(fa); break;
  case 'D': InstModeDoors(fa); break;
  case 'E': {
    uint8_t errNo = 0, rVer = 0;
    char rdk = 0;
    TTavoPayload err;
    DecodeErrorMsg(errNo, err, rVer, rdk);
    fa = 0;
    break;
  }
  case 'S':
    // The status is passed on only if it was requested and has version 0xE0; otherwise it is
    // dropped without a code.
    if (fInstModeEMCStatusRequested && Msg().Ver == 0xE0 && fHandleStatusProc)
      fHandleStatusProc(Msg().Ver, Msg().PayLoad, static_cast<uint8_t>(Msg().PayLoad.size()));
    break;
  case 'Y': InstModeCycles(fa, values, gap); break;
  default:
    Unrecognised();
    fa = 0;
    break;
  }
}

void TTavoProtDecoder::InstModeProcessChars(std::string_view chars, size_t waiting, size_t inputBufSize) {
  std::string values;
  uint32_t gap = 0;
  // A full input buffer suggests that characters were lost, so this is reported under address 0
  // first. The characters at hand are still evaluated afterwards.
  if (waiting >= inputBufSize) {
    SetRec(4097, Hex(static_cast<uint32_t>(waiting), 8));
    if (fErrMsgFADispProc) fErrMsgFADispProc(0);
  }
  if (chars.empty()) return;
  TTavoFrameReceiver& r = fReceiver;
  r.AppendRecStr(chars);
  bool more = true;
  // One pass handles one step of the receiver, so several frames in one batch are taken one after
  // another. Leaving on !more does not reset the receive control, so a frame begun here can be
  // continued by the next call.
  while (more) {
    const bool result = r.ProcessTavoFrameRecStr(more);
    if (!more) break;
    const TTavoFrameRecCtrl& ctrl = r.TavoFrameRecCtrl();
    const TTavoFrameRecStatus state = ctrl.TavoFrameRecStatus;
    if (result && state == idgrCompleted) {
      // Both source and destination must match the expected addresses. The echo detection below is
      // updated for every completed frame, relevant or not.
      const bool relevant = ctrl.RecSrcAddr == r.ExpSrcAddr() && ctrl.RecDesAddr == r.ExpDesAddr();
      r.UpdateEchoDetection();
      uint8_t fa = 0;
      // Only what this frame brings goes to the windows: a frame for someone else brings nothing,
      // and an earlier message's event must not be dispatched again.
      SetRec(0, {});
      if (relevant) {
        r.TakeRelevantTavoMsg();
        InstModeMessage(fa, values, gap);
        if (gap != 0) values.clear();
      }
      // Positive codes go to the windows, while 0 and the negative codes of plain decoded data do
      // not. A foreign frame left the code at 0 and so triggers nothing.
      if (fLastRecCode > 0 && fErrMsgFADispProc) fErrMsgFADispProc(fa);
      // Reset only after the evaluation, because the message and its addresses are read from the
      // receiver until then.
      r.InitTavoFrameRecCtrlOfComPortReceiver();
    } else if (!result && state != idgrFrameSyncLost) {
      // This step's own receive error (bad header, check byte, lost sync); stray characters
      // before a frame carry none.
      if (state == idgrCharsPreceedingFrameFound) SetRec(0, {});
      else SetRec(r.RecCode(), r.RecMsgBytes());
      if (fLastRecCode > 0 && fErrMsgFADispProc) fErrMsgFADispProc(0);
      // After a receive error the search for a frame starts afresh. Stray characters are the
      // exception: the frame behind them has already been found, and a reset would lose it.
      if (state != idgrCharsPreceedingFrameFound) r.InitTavoFrameRecCtrlOfComPortReceiver();
    }
  }
}

} // namespace pendlor::comm
