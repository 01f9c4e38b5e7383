/*
 * Checks the building side of the protocol: messages, the datagrams and frames around them, the
 * header check, and the validity rules for switching a line. A message starts with a letter and a
 * version byte, the datagram puts both addresses and the length before it, and the frame adds the
 * leading tag and the check byte. Expected bytes are written out as hexadecimal text, so a failure
 * shows the differing byte directly. The limits matter as much as the layouts, since several
 * builders shorten what is too long without reporting it.
 */
#include "pendlor/comm/UnitTavoProt.h"

#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoJ1708.h"
#include "pendlor/comm/UnitZentJ1708.h"

namespace {

using namespace pendlor::comm;
using pendlor::foundation::TDateTime;
using pendlor::foundation::TDateTimeParts;

// The casts matter where char is signed: a byte such as 0xFE would otherwise shift as a negative
// number and index outside the digits.
std::string Hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(digits[static_cast<uint8_t>(c) >> 4]);
    text.push_back(digits[static_cast<uint8_t>(c) & 0xF]);
  }
  return text;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(TavoFrameTest, FramesAreBuiltByteExactAndCutAt200) {
  const TTavoFrame frame = BuildTavoFrame(BuildTavoDatagram(1, 254, BuildVersionRequestMsg(0x20)).Str());
  // Tag, receiver 1, sender 254, length 2, the message 56 20 and the check byte. That last one is
  // the XOR of all bytes before it, inverted: 0x87 becomes 0x78. It also explains why an empty
  // text gives 0xFF below.
  EXPECT_EQ(Hex(frame), "54 41 56 4F 01 FE 02 56 20 78");
  EXPECT_TRUE(CheckTavoFrameCheckByte(frame));

  // A message of 192 bytes is the longest: 200 bytes, nothing cut, and the check byte holds.
  const std::string longMsg = "M" + std::string(1, '\x10') + std::string(190, '\xA5');
  // 7 bytes before the message, 192 of message and the check byte make the 200, so the message is
  // found again at offset 7.
  const TTavoFrame full = BuildTavoFrame(BuildTavoDatagram(1, 254, longMsg).Str());
  ASSERT_EQ(full.size(), 200u);
  EXPECT_EQ(full.Str().substr(7, 192), longMsg);
  EXPECT_TRUE(CheckTavoFrameCheckByte(full));
  // A longer datagram is cut at 199 before its check byte.
  const TTavoFrame cut = BuildTavoFrame(std::string(195, 'x'));
  ASSERT_EQ(cut.size(), 200u);
  EXPECT_EQ(static_cast<uint8_t>(cut.Str().back()), TavoCheckByte(cut.Str().substr(0, 199)));

  EXPECT_EQ(TavoCheckByte(""), 0xFF);
  // A 9-byte text is refused even when its last byte is the check byte of the rest.
  const std::string nine = Bytes({0x54, 0x41, 0x56, 0x4F, 0x01, 0xFE, 0x00, 0x56});
  // The shortest frame is 7 + 2 + 1 = 10 bytes, as a message has at least its letter and version.
  EXPECT_FALSE(CheckTavoFrameCheckByte(nine + static_cast<char>(TavoCheckByte(nine))));
  std::string bad = frame.Str();
  bad.back() ^= 1;
  EXPECT_FALSE(CheckTavoFrameCheckByte(bad));
}

TEST(TavoFrameTest, HeaderChecksRunInTheirOrder) {
  // The first failing check decides the error: head too short, wrong tag, address 0, equal
  // addresses, length outside 2 to 192. The outputs are filled only as far as the checks got. With
  // receiver 0 the sender 5 is already stored, but the length stays 0.
  const struct {
    std::string head;
    bool ok;
    int32_t error;
    uint8_t des, src, len;
  } cases[] = {
      {"TAVO" + Bytes({1, 254}), false, 1024, 0, 0, 0},
      {"TAVX" + Bytes({1, 254, 2}), false, 1025, 0, 0, 0},
      {"TAVO" + Bytes({0, 5, 2}), false, 1026, 0, 5, 0},
      {"TAVO" + Bytes({7, 7, 0}), false, 1027, 7, 7, 0}, // the addresses come before the length
      {"TAVO" + Bytes({1, 254, 1}), false, 1028, 1, 254, 1},
      {"TAVO" + Bytes({1, 254, 193}), false, 1028, 1, 254, 193},
      {"TAVO" + Bytes({1, 254, 2}), true, -5, 1, 254, 2},
      {"TAVO" + Bytes({254, 253, 192}), true, -5, 254, 253, 192},
  };
  for (const auto& c : cases) {
    uint8_t des = 0, src = 0, len = 0;
    // On success the error number is left as it was, so -5 must survive and a caller may look at
    // it only after a refusal.
    int32_t error = -5;
    EXPECT_EQ(CheckTavoFrameHeader(c.head, des, src, error, len), c.ok) << Hex(c.head);
    EXPECT_EQ(error, c.error) << Hex(c.head);
    EXPECT_EQ(des, c.des) << Hex(c.head);
    EXPECT_EQ(src, c.src) << Hex(c.head);
    EXPECT_EQ(len, c.len) << Hex(c.head);
  }
  // Len 2: a frame of 10 bytes.
  EXPECT_EQ(BuildTavoFrame(BuildTavoDatagram(3, 254, "E\x10").Str()).size(), 10u);
}

TEST(TavoFrameTest, AddressesMessagesAndTheirExtraction) {
  // Devices have the addresses 1 to 253. The limits and their neighbours are tested.
  const struct {
    uint8_t addr;
    bool dev;
  } addrs[] = {{0, false}, {1, true}, {253, true}, {254, false}, {255, false}};
  for (const auto& a : addrs) EXPECT_EQ(IsTavoDevAddr(a.addr), a.dev) << int(a.addr);

  TTavoMsgDataSet set;
  // The literal is split because the a, b and c would otherwise be read as further digits of the
  // hexadecimal escape. The length 5 includes letter and version.
  TavoMsgToMsgDataSet("I\x10" "abc", set);
  EXPECT_EQ(set.DL, 5);
  EXPECT_EQ(set.DK, 'I');
  EXPECT_EQ(set.Ver, 0x10);
  EXPECT_EQ(set.PayLoad, "abc");

  const TTavoFrame frame = BuildTavoFrame(BuildTavoDatagram(254, 9, "S\x20xyz").Str());
  TTavoMsgDataSet got;
  // The extraction relies on the length already set in the data set, so it has to be taken from
  // byte 6 of the frame first.
  got.DL = static_cast<uint8_t>(frame.Str()[6]);
  ExtractTavoMsg(frame, got);
  EXPECT_EQ(got.DK, 'S');
  EXPECT_EQ(got.Ver, 0x20);
  EXPECT_EQ(got.PayLoad, "xyz");
  ClearTavoMsgDataSet(got);
  EXPECT_EQ(got.DL + got.Ver + got.DK, 0);
  EXPECT_TRUE(got.PayLoad.empty());
}

std::string Msg(const TTavoMsg& msg) { return Hex(msg); }

TEST(TavoRequestTest, EveryRequestIsByteExact) {
  // These arrays run in parallel: the same index gives the FA, its door, its count status and its
  // counts. The builders are told separately how many entries to use.
  std::array<uint8_t, 16> fas{};
  fas[0] = 1, fas[1] = 2, fas[2] = 3;
  // In the message open becomes 64 64, a position of 100 for both wings. Undefined is sent as 00
  // 00, the same as closed.
  std::array<pendlor::foundation::TDoorStatus, 16> doors{};
  doors[0] = pendlor::foundation::dsOpen, doors[1] = pendlor::foundation::dsClosed, doors[2] = pendlor::foundation::dsUndefined;
  std::array<pendlor::foundation::TCountDataStatus, 16> countStatuses{};
  countStatuses[0] = pendlor::foundation::cdsNewCountResAvail, countStatuses[1] = pendlor::foundation::cdsNoNewCountResAvail;
  std::array<pendlor::foundation::TCountValues, 16> counts{};
  // Chosen so that swapped bytes would show: 0x0102 must appear as 02 01 and 0x0500 as 00 05.
  counts[0] = {0x0102, 3}, counts[1] = {4, 0x0500};
  TDateTime date;
  // The year is sent as its distance from 2000, so 2024 becomes 0x18.
  ASSERT_TRUE(pendlor::foundation::TryEncodeDateTime(TDateTimeParts{2024, 3, 5, 14, 7, 9}, date));
  // Only the stated number of data bytes is sent. In the last rows the following argument goes out
  // if it is not 0, and the mask, the code and the count follow only if the mask and the count are
  // set as well.
  TCANData data{1, 2, 3, 4, 5, 6, 7, 8};

  // Some rows show a choice made by the builder. Plain TAVO switches use version 0x10 without a
  // tag unless the last argument asks for it. Reads are limited to 185 (B9) and 98 (62) bytes, and
  // a 24-bit address drops its top byte, so AB123456 goes out as 56 34 12. Equal height classes,
  // such as 5 and 5, give the request without classes.
  const struct {
    TTavoMsg msg;
    std::string hex;
  } cases[] = {
      {BuildCommuTestMsg(std::string(3, '\0')), "45 10 45 FF 00 00 00"},
      {BuildB47DevInfoRequestMsg(0x11), "49 11"},
      {BuildB47HeightClassesRequestMsg(), "49 12"},
      {BuildB47FlashESectValidFlagsRequestMsg(), "49 17"},
      {BuildB47SenPhysDataRequestMsg(5), "49 18 05"},
      {BuildB47StatusRequestMsg(), "53 20"},
      {BuildStatusRequestMsg(0x21), "53 21"},
      {BuildResetB47ErrorsMsg(2), "53 20 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00"},
      {BuildVersionRequestMsg(0x21), "56 21"},
      {BuildGetOperationFlagsMsg(), "46 10"},
      {BuildSetOperationFlagsMsg(0x102), "46 10 02 01 00 00"},
      {BuildGetRunlevelMsg(), "55 10"},
      {BuildSetRunlevelMsg(3), "55 10 03"},
      {BuildCustomProtSetMsg("TAVO", {dbEight, prNone, sbOneStopBit, 38400}), "42 10 00 96 00 00 08 4E 01"},
      {BuildCustomProtSetMsg("IBIS", {dbSeven, prEven, sbTwoStopBits, 1200}), "42 11 B0 04 00 00 07 45 02 49 42 49 53"},
      {BuildCustomProtSetMsg("TAVO", {dbEight, prNone, sbOneStopBit, 9600}, true), "42 11 80 25 00 00 08 4E 01 54 41 56 4F"},
      {BuildReadMemoryMsg(0x00123456, 16), "4D 10 56 34 12 00 10"},
      {BuildReadMemoryMsg(0x10, 200), "4D 10 10 00 00 00 B9"},
      {BuildReadMemory24Msg(0xAB123456, 99), "4D 11 56 34 12 62"},
      {BuildEraseFlashSectMsg(0x20000), "4E 10 00 00 02 00"},
      {BuildWriteMemoryMsg(0x4000, "\x01\x02"), "50 10 00 40 00 00 02 01 02"},
      {BuildStartModuleMsg(0x80000), "52 10 53 00 00 08 00"},
      {BuildResetCycleTableMsg(), "5A 10 00"},
      {BuildStartInstModeMsg(false, 2, 0), "59 10 53 02"},
      {BuildStartInstModeMsg(true, 2, 5), "59 11 44 02 05"},
      {BuildStopInstModeMsg(2), "59 10 45 02"},
      {BuildCycleDataRequestMsg(0x10, 4), "59 10 51 04"},
      {BuildCycleDataRequestMsg(0x11, 4), "59 11 51"},
      {BuildStatisticsRequestMsg(0x10, 4), "51 10"},
      {BuildStatisticsRequestMsg(0x20, 4), "51 20 04"},
      {BuildDoorStatusRequestMsg(3), "44 10 03"},
      {BuildAllDoorStatusesRequestMsg(), "44 10 FF"},
      {BuildSetAllDoorStatusesMsg(3, fas, doors), "44 10 01 64 64 02 00 00 03 00 00"},
      {BuildDoorAndCountStatusRequestMsg(3), "44 20 03"},
      {BuildAllDoorAndCountStatusesRequestMsg(), "44 20 FF"},
      {BuildCountResultRequestMsg(0, 0, 3), "43 30 03"},
      {BuildCountResultRequestMsg(2, 5, 3), "43 31 02 05 03"},
      {BuildCountResultRequestMsg(5, 5, 3), "43 30 03"},
      {BuildAllFACountResultsRequestMsg(2, 5), "43 31 02 05 FF"},
      {BuildSetB47CountDataMsg(0, 0, 2, fas, countStatuses, counts), "43 50 01 01 02 01 03 00 02 00 04 00 00 05"},
      {BuildSetB47CountDataMsg(1, 4, 1, fas, countStatuses, counts), "43 51 01 04 01 01 02 01 03 00"},
      {BuildSwitchPulsCntRequestMsg(2), "4F 20 02"},
      {BuildGetRTCDateTimeMsg(), "54 10"},
      {BuildSetRTCDateTimeMsg(date), "54 10 18 03 05 0E 07 09"},
      {BuildReadLoggerRecordCntListMsg(), "4C 20 53"},
      {BuildReadLoggerRecordMsg(0x0102), "4C 20 64 02 01"},
      {BuildEmbCanTavoFrameMsg(0x1234567, 2, data, 0, 0xFF, 0x11, 3), "41 50 67 45 23 01 02 01 02"},
      {BuildEmbCanTavoFrameMsg(0x1234567, 1, data, 9, 0, 0x11, 3), "41 50 67 45 23 01 01 01 09"},
      {BuildEmbCanTavoFrameMsg(0x1234567, 1, data, 9, 0xFF, 0x11, 0), "41 50 67 45 23 01 01 01 09"},
      {BuildEmbCanTavoFrameMsg(1, 1, data, 9, 0x1FC00000, 0x00400000, 2),
       "41 50 01 00 00 00 01 01 09 00 00 C0 1F 00 00 40 00 02"},
  };
  for (const auto& c : cases) EXPECT_EQ(Msg(c.msg), c.hex);
}

TEST(TavoRequestTest, SilentLimitsOfWritesAndLists) {
  // A write of 190 bytes states 185 and carries what fits the 192-byte message.
  const TTavoMsg write = BuildWriteMemoryMsg(0, std::string(190, 'w'));
  // Letter, version, four address bytes and the count take 7 bytes, which leaves 192 - 7 = 185 for
  // the data. The stated count at offset 6 agrees with what is carried.
  EXPECT_EQ(write.size(), 192u);
  EXPECT_EQ(static_cast<uint8_t>(write.Str()[6]), 185);
  // More than 16 FAs are cut to 16.
  std::array<uint8_t, 16> fas{};
  std::array<pendlor::foundation::TDoorStatus, 16> doors{};
  // The arrays have 16 entries, so without the limit a count of 20 would read past their end.
  EXPECT_EQ(BuildSetAllDoorStatusesMsg(20, fas, doors).size(), 2u + 16 * 3);
  std::array<pendlor::foundation::TCountDataStatus, 16> statuses{};
  std::array<pendlor::foundation::TCountValues, 16> counts{};
  // Two bytes for letter and version, two for the height classes and six per FA: 100 in all.
  EXPECT_EQ(BuildSetB47CountDataMsg(1, 2, 30, fas, statuses, counts).size(), 2u + 2 + 16 * 6);
}

TEST(TavoRequestTest, ProtocolSwitchValidity) {
  // The format is judged by tag: two stop bits fail for TAVO but pass with 7 bits and even parity
  // for IBIS, and NAVI takes odd parity where it refuses none. The baud rate has to pass as well.
  const struct {
    const char* tag;
    TComParamSet set;
    bool valid;
  } cases[] = {
      {"TAVO", {dbEight, prNone, sbOneStopBit, 38400}, true},
      {"1708", {dbEight, prNone, sbOneStopBit, 9600}, true},
      {"TAVO", {dbEight, prNone, sbTwoStopBits, 38400}, false},
      {"IBIS", {dbSeven, prEven, sbTwoStopBits, 1200}, true},
      {"IBIS", {dbEight, prNone, sbOneStopBit, 1200}, true},
      {"IBIS", {dbEight, prEven, sbOneStopBit, 9600}, false},
      {"NAVI", {dbEight, prOdd, sbOneStopBit, 19200}, true},
      {"NAVI", {dbEight, prNone, sbOneStopBit, 19200}, false},
      {"TAVO", {dbEight, prNone, sbOneStopBit, 600}, false},   // exact, but below 1200
      {"TAVO", {dbEight, prNone, sbOneStopBit, 14000}, false}, // no divisor gives it exactly
      {"XXXX", {dbEight, prNone, sbOneStopBit, 38400}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CustomProtSetValid(c.tag, c.set), c.valid) << c.tag << " " << c.set.BaudRate;
}

TEST(TavoRequestTest, CycleTableSlotsFollowTheSensorNumbers) {
  // Elements of sensors 2 and 3 (bits 5..7 of the second byte), codes 1 and 4, offset 1: the
  // smallest sensor is 2, so the slots are 2 and 3.
  const std::string tab = Bytes({0x10, 2 << 5, 0x40, 3 << 5, 0x10, 3 << 5});
  TTavoMsg msg;
  // A slot is the sensor number less the smallest, plus the offset, plus 1, so sensor 2 gives 2 -
  // 2 + 1 + 1 = 2. After the interval 50 01 come sixteen slot bytes, 07 in the slots used and FF
  // elsewhere, then the element count 03. Each element is code x 16 + slot: 12, 43 and 13.
  ASSERT_TRUE(BuildSetCycleTableMsg(7, 3, tab, 1, 0x0150, msg));
  EXPECT_EQ(Hex(msg), "5A 10 50 01 FF 07 07 FF FF FF FF FF FF FF FF FF FF FF FF FF 03 12 43 13");
  // Sensor 7 over a minimum of 0 with offset 10 gives slot 18: refused.
  ASSERT_FALSE(BuildSetCycleTableMsg(7, 2, Bytes({0x10, 0, 0x10, 7 << 5}), 10, 1, msg));
  // A refusal also empties the message, so the one built before cannot be sent by mistake.
  EXPECT_TRUE(msg.empty());
  // Slot 17 exactly is refused, slot 16 accepted.
  EXPECT_FALSE(BuildSetCycleTableMsg(1, 1, Bytes({0x10, 0}), 16, 1, msg));
  EXPECT_TRUE(BuildSetCycleTableMsg(1, 1, Bytes({0x10, 0}), 15, 1, msg));
  EXPECT_EQ(static_cast<uint8_t>(msg.Str().back()), 0x20); // code 1 x 16 + slot 16
}

TEST(TavoRequestTest, DoorWingsIbisParametersAndJ1708Switch) {
  uint8_t left = 9, right = 9;
  EXPECT_TRUE(DoorStatusToWingPositions(pendlor::foundation::dsOpen, left, right));
  EXPECT_EQ(left + right, 200);
  EXPECT_TRUE(DoorStatusToWingPositions(pendlor::foundation::dsClosed, left, right));
  EXPECT_EQ(left + right, 0);
  // The positions are 0 as for a closed door, so only the return value tells undefined from
  // closed.
  EXPECT_FALSE(DoorStatusToWingPositions(pendlor::foundation::dsUndefined, left, right));
  EXPECT_EQ(left + right, 0);

  TComParamSet set;
  GetIbisComParamSet(set);
  EXPECT_EQ(ComParamSetToStr(set), u"7E2");
  EXPECT_EQ(set.BaudRate, 1200);
  // The setting is not part of set: it changes what later calls of GetIbisComParamSet deliver, so
  // it is put back below for the tests that follow.
  SetIbisComParam8N1(true);
  GetIbisComParamSet(set);
  EXPECT_EQ(ComParamSetToStr(set), u"8N1");
  SetIbisComParam8N1(false);

  // 0D is the length of what follows it up to the check byte: letter, version, four bytes of baud
  // rate, three of format and the four of the tag make 13. The check byte brings the sum of all
  // bytes to a multiple of 256: the others add up to 0x53D, and 0x3D + 0xC3 = 0x100.
  EXPECT_EQ(Hex(AppendJ1708CheckByte(BuildJ1708SwitchFrame(1, 38400))),
            "AA FE C5 49 0D 42 11 00 96 00 00 08 4E 01 54 41 56 4F C3");
  EXPECT_EQ(Hex(AppendJ1708CheckByte(BuildJ1708SwitchFrame(3, 9600))),
            "AA FE F0 49 0D 42 11 80 25 00 00 08 4E 01 54 41 56 4F 89");
}

} // namespace
