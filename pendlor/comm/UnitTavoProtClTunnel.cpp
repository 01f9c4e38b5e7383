// The CAN tunnel: CAN-TAVO frames to the CAN sensors behind the analyzer, carried in 'A'
// messages, with the sensor search and the EEPROM reads and writes built on it.

#include <algorithm>
#include <chrono>
#include <memory>

#include "pendlor/comm/UnitTavoProtCl.h"
#include "pendlor/comm/UnitTavoProtRead.h"
#include "pendlor/foundation/UnitZentSystemWaits.h"

namespace pendlor::comm {

namespace {

// The 29-bit CAN identifier holds the message type in bits 22 to 28, the RecClass in bits 19 to 21
// and the device address in bits 0 to 18. Each mask keeps the fields an answer has to match, and
// the fields outside it may hold anything.
constexpr uint32_t MsgTypeMask = 0x1FC00000u;
constexpr uint32_t MsgTypeAndRecClassMask = 0x1FF80000u;
constexpr uint32_t MsgTypeAndDevAddrMask = 0x1FC7FFFFu;

constexpr uint32_t CtModeMsgType = 17, CtModeAnswerType = 18;
constexpr uint32_t DevRequestMsgType = 0, DevResponseMsgType = 64;
constexpr uint32_t ServiceModeMsgType = 15, ServiceModeAnswerType = 31;
constexpr uint32_t SoftwareResetMsgType = 16, SoftwareResetAnswerType = 32;
// These three have no answer constant because SensorExchanged expects the request's type plus one:
// 99, 101 and 105.
constexpr uint32_t EEPWriteMsgType = 98, EEPReadMsgType = 100, EEPSelectMsgType = 104;

// Byte addresses inside the selected EEPROM area. What they reach depends on the last select, so a
// select has to come before a read or write.
constexpr uint8_t EEPAddrLogAddr = 41;
constexpr uint8_t EEPAddrChecksumLow = 254, EEPAddrChecksumHigh = 255;
constexpr uint8_t DevNoFirstAddr = 32;

// Builds identifiers to send as well as the values answers are compared with. In the second use, a
// field outside the mask can simply be 0.
uint32_t Ident(uint32_t msgType, uint32_t recClass, uint32_t devAddr) {
  TCanTavoFrame frame;
  frame.SetMsgType(msgType);
  frame.SetRecClass(recClass);
  frame.SetDevAddr(devAddr);
  return frame.CANFrame().Identifier;
}

// Consecutive EEPROM addresses from first on.
TCANData Addrs(uint8_t first) {
  TCANData addrs{};
  for (size_t i = 0; i < addrs.size(); ++i) addrs[i] = static_cast<uint8_t>(first + i);
  return addrs;
}

// The explicit count keeps zero bytes in the string. The caller must keep from + count within the
// eight bytes of data.
std::string Bytes(const TCANData& data, size_t from, size_t count) {
  return {reinterpret_cast<const char*>(data.data()) + from, count};
}

} // namespace

// True means that the frame was sent, not that it was answered: a caller that needs the answer
// must also look at timeOut, which starts as true and is cleared when enough frames have arrived.
bool TUniversalTavoProtocol::CToverUTPCommunication(uint32_t identifier, uint8_t canDataLen, const TCANData& canData,
                                                    uint8_t respTimeout, uint32_t expRespIdentMask, uint32_t expRespIdentValue,
                                                    uint8_t expRespFrameCnt, bool& timeOut, uint32_t& respTimeMs, int32_t& errorNo) {
  timeOut = true;
  respTimeMs = 0;
  // The wait below counts list entries, so frames left from an earlier exchange would end it at
  // once and pass for the answer.
  EmptyRecEmbCanTavoFrameList();
  if (!EmbCanTavoFrameSended(identifier, canDataLen, canData, respTimeout, expRespIdentMask, expRespIdentValue, expRespFrameCnt,
                             errorNo))
    return false;
  // Waits half as long again as the device was given, rounded down: a respTimeout of 25 gives 25 +
  // 12 = 37 before scaling.
  const uint32_t limitMs = ScaledComAnswerWait(respTimeout + respTimeout / 2u);
  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMs = [&] {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  for (;;) {
    // The count is tested before the time, so frames that arrive during the last delay still
    // count. An expected count of 0 ends the wait on the first pass.
    if (RecEmbCanTavoFrameList().size() >= expRespFrameCnt) {
      timeOut = false;
      break;
    }
    if (elapsedMs() > limitMs) break;
    foundation::DelayWithMessages(1);
  }
  respTimeMs = elapsedMs();
  return true;
}

// Puts the identifier together from its fields and drops the measured response time, which the
// callers here don't use.
bool TUniversalTavoProtocol::CanTunnelled(uint32_t msgType, uint32_t recClass, uint32_t devAddr, uint8_t dataLen,
                                          const TCANData& data, uint8_t respTimeout, uint32_t mask, uint32_t value,
                                          uint8_t frameCnt, bool& timeOut, int32_t& errorNo) {
  uint32_t respTimeMs = 0;
  return CToverUTPCommunication(Ident(msgType, recClass, devAddr), dataLen, data, respTimeout, mask, value, frameCnt, timeOut,
                                respTimeMs, errorNo);
}

// Shared by switching on (data byte 1) and off (data byte 0). Eight answers are asked for, so with
// fewer the call lasts the full wait. timeOut is not passed on, so true says that the message went
// out, even when nothing answered.
bool TUniversalTavoProtocol::CtModeSet(uint8_t on, uint8_t respTimeout, int32_t& errorNo) {
  bool timeOut = false;
  return CanTunnelled(CtModeMsgType, CanRecClassAllDevices, 0, 1, TCANData{on}, respTimeout, MsgTypeMask,
                      Ident(CtModeAnswerType, 0, 0), 8, timeOut, errorNo);
}

bool TUniversalTavoProtocol::ActivateCToverUTPMode(uint8_t respTimeout, int32_t& errorNo) { return CtModeSet(1, respTimeout, errorNo); }

bool TUniversalTavoProtocol::DeactivateCToverUTPMode(uint8_t respTimeout, int32_t& errorNo) {
  return CtModeSet(0, respTimeout, errorNo);
}

bool TUniversalTavoProtocol::ActivateSensorServiceMode(uint8_t respTimeout, int32_t& errorNo) {
  bool timeOut = false;
  // The answer is matched by type and RecClass 0, with the address left open because several
  // sensors may reply. As in CtModeSet, running into the time limit is no failure.
  return CanTunnelled(ServiceModeMsgType, CanRecClassAllSensors, 0, 1, TCANData{0}, respTimeout, MsgTypeAndRecClassMask,
                      Ident(ServiceModeAnswerType, 0, 0), 8, timeOut, errorNo);
}

bool TUniversalTavoProtocol::TriggerSensorSoftwareReset(uint8_t respTimeout, int32_t& errorNo) {
  bool timeOut = false;
  return CanTunnelled(SoftwareResetMsgType, CanRecClassAllSensors, 0, 0, TCANData{}, respTimeout, MsgTypeAndRecClassMask,
                      Ident(SoftwareResetAnswerType, CanRecClassAllDevices, 0), 8, timeOut, errorNo);
}

bool TUniversalTavoProtocol::SearchForPresentCanTavoSensors(uint8_t expSenCnt, uint8_t respTimeout,
                                                            TTavoSenB47CanDevNoList* senDevNoList, int32_t& errorNo) {
  // A missing or sorted list is refused before anything is sent.
  if (senDevNoList == nullptr || senDevNoList->Sorted()) {
    errorNo = ErrCanSenListInvalid;
    return false;
  }
  errorNo = 0;
  bool timeOut = false;
  // The wait ends as soon as expSenCnt frames are there, so a number set too low can cut the
  // search short, and one set too high costs the full wait. Frames that came before a timeout are
  // still used.
  if (!CanTunnelled(DevRequestMsgType, CanRecClassAllDevices, 0, 0, TCANData{}, respTimeout, MsgTypeMask,
                    Ident(DevResponseMsgType, 0, 0), expSenCnt, timeOut, errorNo))
    return false;
  // No answer at all is an empty bus, not a failure.
  bool outcome = true;
  for (const std::string& frameText : RecEmbCanTavoFrameList()) {
    uint32_t identifier = 0;
    uint8_t dataLen = 0;
    TCANData data{};
    SplitEmbCanTavoFrame(frameText, identifier, dataLen, data);
    const uint32_t devAddr = identifier & 0x7FFFFu;
    // Address 0 and addresses with bit 18 set are refused, which leaves 1 to 0x3FFFF. The
    // remaining frames are still worked through.
    if (devAddr == 0 || (devAddr & 0x40000u) != 0) {
      errorNo = ErrCanSenAddrInvalid;
      outcome = false;
      continue;
    }
    // The unique_ptr owns the object until the list has taken it, so an object the list refuses is
    // freed on continue.
    auto object = std::make_unique<TTavoSenB47AssignObject>();
    object->SetAddr(devAddr);
    // A logical address is replaced by 0 before the conversion, so the text is derived from the
    // address just for sensors that answer under a physical one.
    const std::u16string text = CanAddrToDevNoStr(IsValidLogCanSenAddr(devAddr) ? 0 : devAddr);
    if (senDevNoList->AddObject(text, object.get()) < 0) {
      errorNo = ErrCanSenListInvalid;
      outcome = false;
      continue;
    }
    object.release(); // the list's owner frees the objects
    outcome = true;
  }
  return outcome;
}

bool TUniversalTavoProtocol::TavoSenB47AssignObjectValid(const TTavoSenB47AssignObject* assignObject, int32_t& errorNo) {
  // Tested first because HasValidAddr is called on the object. A missing object and a bad address
  // thus give different error numbers.
  if (assignObject == nullptr) {
    errorNo = ErrNoAssignObject;
    return false;
  }
  return assignObject->HasValidAddr(errorNo);
}

// One request to one sensor and its one answer, the base of the EEPROM methods below. A missing or
// foreign answer returns false without setting errorNo here, so the callers choose the number.
bool TUniversalTavoProtocol::SensorExchanged(const TTavoSenB47AssignObject& object, uint32_t msgType, uint8_t dataLen,
                                             const TCANData& data, uint8_t respTimeout, uint8_t& answerLen, TCANData& answer,
                                             int32_t& errorNo) {
  answerLen = 0;
  answer.fill(0);
  bool timeOut = true;
  // An answer has the request's type plus one and the same device address: a read of type 100 is
  // answered by type 101. The RecClass is not compared.
  const uint32_t expected = Ident(msgType + 1, 0, object.Addr());
  if (!CanTunnelled(msgType, CanRecClassSensor, object.Addr(), dataLen, data, respTimeout, MsgTypeAndDevAddrMask, expected, 1,
                    timeOut, errorNo))
    return false;
  if (timeOut || RecEmbCanTavoFrameList().empty()) return false;
  uint32_t identifier = 0;
  SplitEmbCanTavoFrame(RecEmbCanTavoFrameList().front(), identifier, answerLen, answer);
  // Checks the first frame's identifier again, so that its data is not taken for the answer when
  // it belongs to another message or sensor.
  return (identifier & MsgTypeAndDevAddrMask) == expected;
}

bool TUniversalTavoProtocol::SelectCanTavoSensorEEPArea(const TTavoSenB47AssignObject* assignObject, uint8_t senEEPAreaSelCode,
                                                        uint8_t respTimeout, int32_t& errorNo) {
  if (!TavoSenB47AssignObjectValid(assignObject, errorNo)) return false;
  uint8_t len = 0;
  TCANData answer{};
  // The frame list is emptied before each exchange, so a frame found in it after a failure came in
  // reply to this select.
  if (!SensorExchanged(*assignObject, EEPSelectMsgType, 1, TCANData{senEEPAreaSelCode}, respTimeout, len, answer, errorNo)) {
    // A select that got no answer at all gives no error number.
    if (!RecEmbCanTavoFrameList().empty()) errorNo = ErrCanAnswerMismatch;
    return false;
  }
  // The sensor must echo the area code, with the top bit ignored: for area 135 (0x87) both 0x87
  // and 0x07 are accepted.
  if (len != 1 || (answer[0] & 0x7F) != (senEEPAreaSelCode & 0x7F)) {
    errorNo = ErrCanAnswerMismatch;
    return false;
  }
  return true;
}

bool TUniversalTavoProtocol::ReadCanTavoSensorEEPArea(const TTavoSenB47AssignObject* assignObject, uint8_t senEEPAreaAddrCnt,
                                                      const TCANData& senEEPAreaAddrs, uint8_t respTimeout,
                                                      TCANData& senEEPAreaBytes, int32_t& errorNo) {
  // Cleared first, so the caller finds zeros after a failure.
  senEEPAreaBytes.fill(0);
  if (!TavoSenB47AssignObjectValid(assignObject, errorNo)) return false;
  uint8_t len = 0;
  TCANData answer{};
  // A CAN frame carries at most eight data bytes, one per address, so a larger count is cut to 8.
  // The answer must hold exactly as many bytes as addresses were sent.
  const uint8_t count = std::min<uint8_t>(senEEPAreaAddrCnt, 8);
  if (!SensorExchanged(*assignObject, EEPReadMsgType, count, senEEPAreaAddrs, respTimeout, len, answer, errorNo) || len != count) {
    // Replaces whatever number the exchange set, so a failed send is reported as a mismatch too.
    errorNo = ErrCanAnswerMismatch;
    return false;
  }
  senEEPAreaBytes = answer;
  return true;
}

bool TUniversalTavoProtocol::ReadCanTavoSensorEEPArea(const TTavoSenB47AssignObject* assignObject, const TCANData& senEEPAreaAddrs,
                                                      uint8_t respTimeout, TCANData& senEEPAreaBytes, int32_t& errorNo) {
  return ReadCanTavoSensorEEPArea(assignObject, 8, senEEPAreaAddrs, respTimeout, senEEPAreaBytes, errorNo);
}

bool TUniversalTavoProtocol::QueryCanTavoSensorDevImmaData(const TTavoSenB47AssignObject* assignObject, bool toQueryAddData,
                                                           uint8_t respTimeout, std::string& senDevNoStr, int32_t& errorNo) {
  // This text stays in place on a failure, and also when the query is skipped below.
  senDevNoStr = "00_00000";
  if (assignObject == nullptr) {
    errorNo = ErrNoAssignObject;
    return false;
  }
  // Without a logical address, the query succeeds with no bus traffic unless the caller asks for
  // the additional data.
  if (!assignObject->HasLogicalAddr() && !toQueryAddData) return true;
  TCANData bytes{};
  if (!SelectCanTavoSensorEEPArea(assignObject, 0, respTimeout, errorNo) ||
      !ReadCanTavoSensorEEPArea(assignObject, Addrs(DevNoFirstAddr), respTimeout, bytes, errorNo))
    return false;
  // The raw bytes 32 to 39 go through the same setter that the other overload uses, so both give
  // the device number in the same form.
  TTavoSenB47AssignObject trimmer;
  trimmer.SetSenDevNoStr(Bytes(bytes, 0, 8));
  senDevNoStr = trimmer.SenDevNoStr();
  return true;
}

bool TUniversalTavoProtocol::QueryCanTavoSensorDevImmaData(TTavoSenB47AssignObject* assignObject, uint8_t respTimeout,
                                                           int32_t& errorNo) {
  if (assignObject == nullptr) {
    errorNo = ErrNoAssignObject;
    return false;
  }
  // Old data is dropped before the first exchange. If a later block fails, the fields set up to
  // then remain, so the object is complete only when true is returned.
  assignObject->ResetDevImmaData();
  if (!SelectCanTavoSensorEEPArea(assignObject, 0, respTimeout, errorNo)) return false;
  std::string eep; // bytes 0..39
  for (uint8_t block = 0; block < 5; ++block) {
    TCANData bytes{};
    if (!ReadCanTavoSensorEEPArea(assignObject, Addrs(static_cast<uint8_t>(block * 8)), respTimeout, bytes, errorNo)) return false;
    eep += Bytes(bytes, 0, 8);
    // Fields cross block borders, so each is set once its last byte has arrived. The name at bytes
    // 14 to 29, for example, needs 30 bytes: block 2 ends at 24, block 3 at 32.
    switch (block) {
    case 0:
      assignObject->SetSenEEPType(bytes[0]);
      assignObject->SetSenEEPSize(bytes[1]);
      assignObject->SetSenConfDataVerStr(eep.substr(2, 4));
      break;
    case 1: assignObject->SetSenFirmwName(eep.substr(6, 8)); break;
    case 3: assignObject->SetSenShortProdName(eep.substr(14, 16)); break;
    case 4: assignObject->SetSenDevNoStr(eep.substr(32, 8)); break;
    default: break;
    }
  }
  return true;
}

// Reads the address byte as the EEPROM holds it, which can differ from the address the sensor is
// being reached under. senAddr is 0 after a failure.
bool TUniversalTavoProtocol::QueryCanTavoSensorAddr(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout,
                                                    uint32_t& senAddr, int32_t& errorNo) {
  senAddr = 0;
  TCANData bytes{};
  if (!SelectCanTavoSensorEEPArea(assignObject, 0, respTimeout, errorNo) ||
      !ReadCanTavoSensorEEPArea(assignObject, 1, TCANData{EEPAddrLogAddr}, respTimeout, bytes, errorNo))
    return false;
  senAddr = bytes[0];
  return true;
}

// Does not select an area itself: area 0 must be selected beforehand, as ChangeCanTavoSensorAddr
// does. The checksum is left to UpdateCanTavoSensorEEPChecksum.
bool TUniversalTavoProtocol::WriteCanTavoSensorAddress(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout,
                                                       int32_t& errorNo) {
  if (!TavoSenB47AssignObjectValid(assignObject, errorNo)) return false;
  // Write data is made of pairs, the EEPROM address followed by its new value. The sensor has to
  // echo both bytes for the write to count.
  const TCANData sent{EEPAddrLogAddr, static_cast<uint8_t>(assignObject->NewAddr())};
  uint8_t len = 0;
  TCANData answer{};
  if (!SensorExchanged(*assignObject, EEPWriteMsgType, 2, sent, respTimeout, len, answer, errorNo) || len != 2 ||
      answer[0] != sent[0] || answer[1] != sent[1]) {
    errorNo = ErrCanAnswerMismatch;
    return false;
  }
  return true;
}

// Corrects the stored checksum by the change of the data bytes instead of summing the EEPROM anew.
// eepChecksumOffs is the new byte minus the old one and may be negative. The checksum's area stays
// selected afterwards, so a later access to area 0 needs a new select.
bool TUniversalTavoProtocol::UpdateCanTavoSensorEEPChecksum(const TTavoSenB47AssignObject* assignObject, int32_t eepChecksumOffs,
                                                            uint8_t respTimeout, int32_t& errorNo) {
  if (!TavoSenB47AssignObjectValid(assignObject, errorNo) || !assignObject->HasValidEEPParams(errorNo)) return false;
  const uint8_t area = assignObject->SenEEPSize() == 512 ? 1 : 135;
  TCANData bytes{};
  if (!SelectCanTavoSensorEEPArea(assignObject, area, respTimeout, errorNo) ||
      !ReadCanTavoSensorEEPArea(assignObject, 2, TCANData{EEPAddrChecksumLow, EEPAddrChecksumHigh}, respTimeout, bytes, errorNo))
    return false;
  const uint16_t checksum = static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
  // The checksum is the complement of a 16-bit sum, so it is inverted, changed and inverted back.
  // Stored 0xFF00 is the sum 0x00FF; with an offset of 5 this becomes 0x0104, stored as 0xFEFB.
  // The casts keep the result modulo 65536.
  const uint16_t updated = static_cast<uint16_t>(~static_cast<uint16_t>(static_cast<uint16_t>(~checksum) + eepChecksumOffs));
  // Two address and value pairs, low byte first: 0xFEFB is sent as 254, 0xFB, 255, 0xFE.
  const TCANData sent{EEPAddrChecksumLow, static_cast<uint8_t>(updated & 0xFF), EEPAddrChecksumHigh, static_cast<uint8_t>(updated >> 8)};
  uint8_t len = 0;
  TCANData answer{};
  if (!SensorExchanged(*assignObject, EEPWriteMsgType, 4, sent, respTimeout, len, answer, errorNo) || len != 4 ||
      Bytes(answer, 0, 4) != Bytes(sent, 0, 4)) {
    errorNo = ErrCanAnswerMismatch;
    return false;
  }
  return true;
}

// A write request without data serves as the question. A matching answer counts as finished
// whatever it contains, and there is one attempt, with no polling.
bool TUniversalTavoProtocol::CanTavoSensorEEPWritingFinished(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout,
                                                             int32_t& errorNo) {
  if (!TavoSenB47AssignObjectValid(assignObject, errorNo)) return false;
  uint8_t len = 0;
  TCANData answer{};
  if (!SensorExchanged(*assignObject, EEPWriteMsgType, 0, TCANData{}, respTimeout, len, answer, errorNo)) {
    errorNo = ErrCanAnswerMismatch;
    return false;
  }
  return true;
}

bool TUniversalTavoProtocol::ChangeCanTavoSensorAddr(const TTavoSenB47AssignObject* assignObject, uint8_t respTimeout,
                                                     int32_t& errorNo) {
  if (assignObject == nullptr) {
    errorNo = ErrNoAssignObject;
    return false;
  }
  errorNo = 0;
  // Works on a copy set to the physical address, so the exchanges don't depend on the logical
  // address being changed and the caller's object stays as it is.
  TTavoSenB47AssignObject physical;
  physical.Assign(*assignObject);
  physical.SetAddr(assignObject->PhysAddr());
  // The checksum changes by the change of byte 41 as the sensor holds it, which is not the
  // object's address when the sensor kept its physical one.
  TCANData oldAddr{};
  // The chain stops at the first failure, and its order matters: byte 41 is read before the write
  // replaces it, and the checksum step then selects another area. If byte 41 goes from 3 to 5, the
  // checksum offset is 2.
  return SelectCanTavoSensorEEPArea(&physical, 0, respTimeout, errorNo) &&
         ReadCanTavoSensorEEPArea(&physical, 1, TCANData{EEPAddrLogAddr}, respTimeout, oldAddr, errorNo) &&
         WriteCanTavoSensorAddress(&physical, respTimeout, errorNo) &&
         UpdateCanTavoSensorEEPChecksum(&physical, static_cast<int32_t>(assignObject->NewAddr()) - oldAddr[0], respTimeout, errorNo) &&
         CanTavoSensorEEPWritingFinished(&physical, respTimeout, errorNo);
}

} // namespace pendlor::comm
