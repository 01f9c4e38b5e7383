/*
 * Feeds hand-built payloads to the decoding functions and checks both the decoded values and what
 * is refused. The functions take a payload, often with the version byte that selects its layout,
 * and write their results through reference arguments, so one test reuses its variables from call
 * to call and can see whether stale values are cleared. No port or device is involved. Refused
 * inputs mostly sit one step beyond an accepted one: a byte too few, a count over the limit or
 * another version.
 */
#include "pendlor/comm/UnitTavoProtRead.h"

#include <gtest/gtest.h>

namespace {

using namespace pendlor::comm;
using namespace pendlor::analyzer;
using namespace pendlor::foundation;

// Takes ints so that letters and numbers above 127 can stand in one list without narrowing errors.
// Zeros are kept as ordinary bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Builds a field of fixed width: shorter text is filled with zeros and longer text would be cut to
// len.
std::string Name(std::string_view text, size_t len) {
  std::string s(text);
  s.resize(len, '\0');
  return s;
}

TEST(TavoReadTest, ErrorAnswersInBothVersions) {
  // Starting values that no case expects, so an output the function leaves alone shows up.
  uint8_t errNo = 9, rVer = 9;
  char rDK = 'x';
  TTavoPayload err("old");
  // The length 5 is needed, since the literal would otherwise end at its zero byte and leave just
  // the letter.
  EXPECT_TRUE(ReadErrorMsgPayload(0x10, std::string("P\0bad", 5), errNo, err, rVer, rDK));
  EXPECT_EQ(rDK, 'P');
  EXPECT_EQ(errNo, 0);
  EXPECT_EQ(err, "bad");
  EXPECT_EQ(rVer, 0);
  // In this version the number comes first and no text follows. The "bad" of the call before must
  // be gone afterwards.
  EXPECT_TRUE(ReadErrorMsgPayload(0x11, Bytes({3, 'M', 0x10}), errNo, err, rVer, rDK));
  EXPECT_EQ(errNo, 3);
  EXPECT_EQ(rDK, 'M');
  EXPECT_EQ(rVer, 0x10);
  EXPECT_TRUE(err.empty());
  // One byte is too short for 0x10, two are too short for 0x11, and 0x12 is refused although four
  // bytes would be enough for either.
  EXPECT_FALSE(ReadErrorMsgPayload(0x10, "P", errNo, err, rVer, rDK));
  EXPECT_FALSE(ReadErrorMsgPayload(0x11, "PM", errNo, err, rVer, rDK));
  EXPECT_FALSE(ReadErrorMsgPayload(0x12, "PMxx", errNo, err, rVer, rDK));
}

TEST(TavoReadTest, DeviceInformationInBothLayouts) {
  TB47ProductName name;
  TB47FAApplCodes codes{};
  TB47FAAddrs addrs{};
  uint8_t cnt = 0;
  uint32_t value = 0;
  TB47DevNo devNo;
  bool nameValid = false;
  // The seven bytes that follow the name in both layouts: the year, the serial number 0x1234 and
  // the value 0x12345678, each with its low byte first.
  const std::string fixed = Bytes({21, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
  // 0x10: a 16-byte name, blanks and zeros trimmed, completed to the full name.
  const std::string p10 = Name(" S-CAN", 16) + fixed + Bytes({2, 1, 'A', 2, 'B'});
  // The count stands at offset 16 + 7 = 23, followed by one pair of address and code for each
  // unit, here 1 with A and 2 with B.
  ASSERT_TRUE(ReadB47DevInfoPayload(0x10, p10, name, codes, addrs, cnt, value, devNo, nameValid));
  EXPECT_EQ(name, FullB47ProductName("S-CAN"));
  EXPECT_TRUE(nameValid);
  EXPECT_EQ(devNo.B47ProductionYear, 21);
  EXPECT_EQ(devNo.B47SerialNoOfYear, 0x1234);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(addrs[1], 2);
  EXPECT_EQ(codes[1], 'B');
  // The name field's last byte decides validity.
  const std::string full = std::string(16, 'N') + fixed + Bytes({0});
  // Sixteen letters leave no closing zero in the field. The payload is still accepted, so a caller
  // has to look at nameValid as well as at the result.
  ASSERT_TRUE(ReadB47DevInfoPayload(0x10, full, name, codes, addrs, cnt, value, devNo, nameValid));
  EXPECT_FALSE(nameValid);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(addrs[1], 0); // cleared first
  // 0x11: 32 bytes of name.
  ASSERT_TRUE(ReadB47DevInfoPayload(0x11, Name("C-8", 32) + fixed + Bytes({1, 5, 'Z'}), name, codes, addrs, cnt, value, devNo, nameValid));
  EXPECT_EQ(cnt, 1);
  EXPECT_EQ(codes[0], 'Z');
  // The reasons in order: a stray byte after a count of 0, one pair where two are counted, a
  // missing count, 17 complete pairs where 16 is the limit, the short name field under 0x11, and
  // an unknown version.
  const struct {
    uint8_t ver;
    std::string payload;
  } refused[] = {
      {0x10, Name("", 16) + fixed + Bytes({0, 9})},     // 25 bytes
      {0x10, Name("", 16) + fixed + Bytes({2, 1, 2})},  // fewer pairs than counted
      {0x10, Name("", 16) + fixed},                     // no count
      {0x10, Name("", 16) + fixed + Bytes({17}) + std::string(34, '\1')},
      {0x11, Name("", 16) + fixed + Bytes({0})},
      {0x12, Name("", 16) + fixed + Bytes({0})},
  };
  for (const auto& r : refused) EXPECT_FALSE(ReadB47DevInfoPayload(r.ver, r.payload, name, codes, addrs, cnt, value, devNo, nameValid)) << r.payload.size();
}

TEST(TavoReadTest, FlashSectorFlagsSensorDataStatusVersionFlagsMemory) {
  uint8_t sectCnt = 0;
  TB47FlashESectBoolAr flags{};
  // The count is followed by eleven flag bytes whether it is 7 or 11, so the payload is 12 bytes
  // long in both cases.
  EXPECT_TRUE(ReadFlashESectValidFlagsPayload(Bytes({7, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}), sectCnt, flags));
  EXPECT_EQ(sectCnt, 7);
  EXPECT_TRUE(flags[0] && flags[3] && flags[6] && !flags[1]);
  EXPECT_TRUE(ReadFlashESectValidFlagsPayload(Bytes({11, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), sectCnt, flags));
  EXPECT_FALSE(ReadFlashESectValidFlagsPayload(Bytes({7, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0}), sectCnt, flags)); // beyond 7 not 0
  // A flag must be 0 or 1. The next two fail on a count of 8, though its unused flags are 0, and
  // on a payload of 11 bytes.
  EXPECT_FALSE(ReadFlashESectValidFlagsPayload(Bytes({7, 2, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}), sectCnt, flags));
  EXPECT_FALSE(ReadFlashESectValidFlagsPayload(Bytes({8, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}), sectCnt, flags));
  EXPECT_FALSE(ReadFlashESectValidFlagsPayload(Bytes({7, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0}), sectCnt, flags));

  uint8_t senNo = 0;
  TTavoSenShortProdName prod;
  TTavoSenInfo info{};
  TTavoSenFirmwName firmw;
  TTavoSenDevNoStr devNo;
  // Adds up to 1 + 17 + 9 + 9 + 8 = 44 bytes: the sensor number, three text fields each closed by
  // a zero, and eight bytes of information. The control character, the padding and the blanks at
  // either end must not reach the decoded texts.
  const std::string sen = Bytes({3}) + Name("LUMO4\x01 ", 16) + '\0' + Name(" 21-0042", 8) + '\0' + Name("V2.01", 8) + '\0' +
                          Bytes({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(sen.size(), 44u);
  ASSERT_TRUE(ReadSenPhysDataPayload(sen, senNo, prod, info, firmw, devNo));
  EXPECT_EQ(senNo, 3);
  EXPECT_EQ(prod, "LUMO4");
  EXPECT_EQ(devNo, "21-0042");
  EXPECT_EQ(firmw, "V2.01");
  EXPECT_EQ(info[7], 8);
  EXPECT_FALSE(ReadSenPhysDataPayload(sen.substr(0, 43), senNo, prod, info, firmw, devNo));
  // The length is right here, and the sensor number 17 alone causes the refusal.
  EXPECT_FALSE(ReadSenPhysDataPayload(Bytes({17}) + sen.substr(1), senNo, prod, info, firmw, devNo));

  uint16_t asc0, can1, logger, opt, interf;
  TB47SenStatuses statuses{};
  uint8_t senCnt = 0;
  // Five words with the low byte first, the sensor count at offset 10, then one word per sensor.
  const std::string status = Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 2, 0x11, 0x22, 0x33, 0x44});
  ASSERT_TRUE(ReadB47StatusPayload(status, asc0, can1, statuses, senCnt, logger, opt, interf));
  // Packs the five words into one number, one decimal digit each, so 54321 proves that none is
  // swapped. Their order in the payload is asc0, can1, interf, opt, logger, which is not the order
  // of the arguments.
  EXPECT_EQ(asc0 + 10 * can1 + 100 * interf + 1000 * opt + 10000 * logger, 54321);
  EXPECT_EQ(senCnt, 2);
  EXPECT_EQ(statuses[1], 0x4433);
  // Two sensors need 11 + 4 = 15 bytes, and 14 cut the second status in half.
  EXPECT_FALSE(ReadB47StatusPayload(status.substr(0, 14), asc0, can1, statuses, senCnt, logger, opt, interf));
  // With no sensors nothing after byte 10 counts.
  EXPECT_TRUE(ReadB47StatusPayload(status.substr(0, 10) + Bytes({0, 9, 9}), asc0, can1, statuses, senCnt, logger, opt, interf));
  // Ten bytes end just before the count, which must be there even when it is 0.
  EXPECT_FALSE(ReadB47StatusPayload(status.substr(0, 10), asc0, can1, statuses, senCnt, logger, opt, interf));

  std::string version;
  EXPECT_TRUE(ReadVersionPayload(0x21, "<B47 V3.2>\r\n\x00", version));
  EXPECT_EQ(version, "<B47 V3.2>");
  // The text itself would do; it is the version that is refused. In the next line a leading blank
  // is not trimmed away, unlike what trails the closing bracket.
  EXPECT_FALSE(ReadVersionPayload(0x10, "<B47>", version));
  EXPECT_FALSE(ReadVersionPayload(0x20, " <B47>", version));
  EXPECT_TRUE(ReadVersionPayload60(Name("<CAN 1.0> ", 60), version));
  EXPECT_EQ(version, "<CAN 1.0>");
  // The right length is not enough, the text must have its angle brackets too.
  EXPECT_FALSE(ReadVersionPayload60(std::string(60, 'x'), version));

  uint32_t opFlags = 0;
  // Low byte first: 2, 1, 0, 0x80 gives 0x80000102. Exactly four bytes are needed, as the three
  // below show.
  EXPECT_TRUE(ReadOpFlagsPayload(Bytes({2, 1, 0, 0x80}), opFlags));
  EXPECT_EQ(opFlags, 0x80000102u);
  EXPECT_FALSE(ReadOpFlagsPayload(Bytes({2, 1, 0}), opFlags));

  uint8_t count = 0;
  std::string bytes;
  uint32_t start = 0;
  // Under 0x10 the start address has four bytes and under 0x11 three, both low byte first, so 00
  // 40 01 means 0x14000 either way. The count and the counted bytes follow.
  EXPECT_TRUE(ReadMemoryPayload(0x10, Bytes({0x00, 0x40, 0x01, 0x00, 2, 0xAA, 0xBB}), count, bytes, start));
  EXPECT_EQ(start, 0x14000u);
  EXPECT_EQ(bytes, Bytes({0xAA, 0xBB}));
  EXPECT_TRUE(ReadMemoryPayload(0x11, Bytes({0x00, 0x40, 0x01, 1, 0xCC}), count, bytes, start));
  EXPECT_EQ(start, 0x14000u);
  EXPECT_EQ(count, 1);
  // The limit of 185 fits the longest message: 192 bytes less letter and version leave 190, and
  // address and count take 5 of them. The two entries above a limit do carry all their bytes, so
  // only the count can be the reason.
  const struct {
    uint8_t ver;
    std::string payload;
  } refused[] = {
      {0x10, Bytes({0, 0, 0, 0, 0})},                              // no byte
      {0x10, Bytes({0, 0, 0, 0, 3, 1, 2})},                        // fewer than counted
      {0x10, Bytes({0, 0, 0, 0, 186}) + std::string(186, 'x')},    // above 185
      {0x11, Bytes({0, 0, 0, 99}) + std::string(99, 'x')},         // above 98
      {0x12, Bytes({0, 0, 0, 1, 1})},
  };
  for (const auto& r : refused) EXPECT_FALSE(ReadMemoryPayload(r.ver, r.payload, count, bytes, start)) << r.payload.size();
}

TEST(TavoReadTest, DoorRecordsAndTheSetAnswer) {
  uint8_t cnt = 0;
  TB47CountDataStatuses counts{};
  TB47DoorStatuses doors{}, old{};
  TB47FAAddrs addrs{};
  // A record of version 0x10 is the address and the two wing positions. Both at 100 mean open and
  // both at 0 closed. It says nothing about counts, so those come out undefined.
  ASSERT_TRUE(ReadDoorAndCountRecords(0x10, Bytes({1, 100, 100, 2, 0, 0}), cnt, counts, doors, addrs));
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(doors[0], dsOpen);
  EXPECT_EQ(doors[1], dsClosed);
  EXPECT_EQ(counts[0], cdsUndefined);
  // One wing at 100 and the other at 0 is accepted as an undefined door, but a position above 100
  // is refused.
  ASSERT_TRUE(ReadDoorAndCountRecords(0x10, Bytes({1, 100, 0}), cnt, counts, doors, addrs));
  EXPECT_EQ(doors[0], dsUndefined);
  EXPECT_FALSE(ReadDoorAndCountRecords(0x10, Bytes({1, 101, 101}), cnt, counts, doors, addrs));
  // Version 0x20 adds a fourth byte for the count status, where 1 stands for a new result and 2 is
  // refused.
  ASSERT_TRUE(ReadDoorAndCountRecords(0x20, Bytes({3, 0, 0, 1}), cnt, counts, doors, addrs));
  EXPECT_EQ(addrs[0], 3);
  EXPECT_EQ(doors[0], dsClosed);
  EXPECT_EQ(counts[0], cdsNewCountResAvail);
  EXPECT_FALSE(ReadDoorAndCountRecords(0x20, Bytes({3, 0, 0, 2}), cnt, counts, doors, addrs));
  // No records at all is a valid answer with a count of 0. Two bytes, in contrast, are not a whole
  // record.
  EXPECT_TRUE(ReadDoorAndCountRecords(0x20, "", cnt, counts, doors, addrs));
  EXPECT_EQ(cnt, 0);
  EXPECT_FALSE(ReadDoorAndCountRecords(0x10, Bytes({1, 0}), cnt, counts, doors, addrs));
  std::string seventeen;
  // Complete records of three bytes each, 51 in all. The first 48 bytes are the 16 records that
  // the arrays can hold.
  for (int i = 1; i <= 17; ++i) seventeen += Bytes({i, 0, 0});
  EXPECT_FALSE(ReadDoorAndCountRecords(0x10, seventeen, cnt, counts, doors, addrs));
  EXPECT_TRUE(ReadDoorAndCountRecords(0x10, seventeen.substr(0, 48), cnt, counts, doors, addrs));
  EXPECT_EQ(cnt, 16);

  // The answer has two halves of equal length, first the old statuses and then the new ones. Here
  // both doors go from closed to open.
  ASSERT_TRUE(ReadDoorStatusSetAnswer(Bytes({1, 0, 0, 2, 0, 0, 1, 100, 100, 2, 100, 100}), cnt, addrs, doors, old));
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(addrs[1], 2);
  EXPECT_EQ(old[0], dsClosed);
  EXPECT_EQ(doors[1], dsOpen);
  // Both halves must name the same addresses in the same order. The next line leaves the second
  // half one record short.
  EXPECT_FALSE(ReadDoorStatusSetAnswer(Bytes({1, 0, 0, 2, 0, 0, 2, 100, 100, 1, 100, 100}), cnt, addrs, doors, old));
  EXPECT_FALSE(ReadDoorStatusSetAnswer(Bytes({1, 0, 0, 2, 0, 0, 1, 100, 100}), cnt, addrs, doors, old));
  // The limit of 16 applies to each half, so 32 records pass.
  EXPECT_TRUE(ReadDoorStatusSetAnswer(seventeen.substr(0, 48) + seventeen.substr(0, 48), cnt, addrs, doors, old));
  EXPECT_EQ(cnt, 16);

  uint8_t fa = 9;
  TDoorStatus door = dsOpen;
  // An empty record counts as success and resets the address from 9 to 0, so true does not mean
  // that a door was reported.
  EXPECT_TRUE(ReadDoorStatusRecord("", fa, door));
  EXPECT_EQ(fa, 0);
  TCountDataStatus count = cdsNewCountResAvail;
  EXPECT_FALSE(ReadDoorAndCountRecord(0x30, Bytes({1, 0, 0}), fa, count, door));
}

TEST(TavoReadTest, CountRecordsAndHeightClassResults) {
  uint8_t cnt = 0;
  TB47HCCountValueFAArr values{};
  TB47FAStatuses statuses{};
  TB47FAAddrs addrs{};
  // Lower and upper height class come first, then records of six bytes: address, status, boarding
  // and alighting, with low bytes first.
  ASSERT_TRUE(ReadCountRecords(0x31, Bytes({2, 5, 7, 0, 10, 0, 3, 0}), cnt, values, statuses, addrs));
  EXPECT_EQ(cnt, 1);
  EXPECT_EQ(addrs[0], 7);
  EXPECT_EQ(values[0].HeightClassLower, 2);
  EXPECT_EQ(values[0].HeightClassUpper, 5);
  // The unary plus yields a plain int, so the macro does not bind a reference to the field itself.
  EXPECT_EQ(+values[0].Boarding, 10);
  EXPECT_EQ(+values[0].Alighting, 3);
  // The prefix applies to every record.
  ASSERT_TRUE(ReadCountRecords(0x21, Bytes({2, 5, 7, 1, 1, 0, 0, 0, 8, 4, 0, 1, 2, 0}), cnt, values, statuses, addrs));
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(values[1].HeightClassUpper, 5);
  EXPECT_EQ(statuses[1], 4);
  EXPECT_EQ(+values[1].Boarding, 256);
  // Without the prefix the classes must come out as 0, although the same array held 2 and 5 a
  // moment ago.
  ASSERT_TRUE(ReadCountRecords(0x30, Bytes({7, 0, 10, 0, 3, 0}), cnt, values, statuses, addrs));
  EXPECT_EQ(values[0].HeightClassUpper, 0);
  EXPECT_FALSE(ReadCountRecords(0x30, Bytes({7, 0, 10, 0, 3}), cnt, values, statuses, addrs));
  EXPECT_FALSE(ReadCountRecords(0x22, Bytes({7, 0, 10, 0, 3, 0}), cnt, values, statuses, addrs));
  // 17 records do not fit: refused, nothing beyond the arrays.
  std::string seventeen;
  for (int i = 1; i <= 17; ++i) seventeen += Bytes({i, 0, 1, 0, 1, 0});
  EXPECT_FALSE(ReadCountRecords(0x30, seventeen, cnt, values, statuses, addrs));
  // 16 records of 6 bytes make 96, the most that is accepted.
  EXPECT_TRUE(ReadCountRecords(0x30, seventeen.substr(0, 96), cnt, values, statuses, addrs));
  EXPECT_EQ(cnt, 16);

  uint8_t hcCnt = 0, faCnt = 0;
  bool hcUsed = false;
  TB47HCCountValueHCFAArr hc{};
  // Two height classes over FAs 1 and 2; the statuses are ORed.
  const std::string blocks = Bytes({2, 2, 0, 100, 1, 1, 5, 0, 6, 0, 2, 0, 1, 0, 2, 0, 100, 200, 1, 2, 7, 0, 8, 0, 2, 4, 3, 0, 4, 0});
  // The head gives 2 classes and 2 FAs. Each block is its class limits and one record of six bytes
  // per FA, so 2 + 2 x (2 + 12) = 30 bytes. FA 1 has the statuses 1 and 2, which gives 3, and FA 2
  // has 0 and 4, which gives 4. In hc the class is the first index and the FA the second.
  ASSERT_TRUE(ReadHCCountResults(0x32, blocks, hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  EXPECT_EQ(hcCnt, 2);
  EXPECT_EQ(faCnt, 2);
  EXPECT_TRUE(hcUsed);
  EXPECT_EQ(statuses[0], 3);
  EXPECT_EQ(statuses[1], 4);
  EXPECT_EQ(+hc[1][0].Boarding, 7);
  EXPECT_EQ(hc[1][1].HeightClassLower, 100);
  // A row whose lower class is not below its upper one: HC not used.
  std::string flat = blocks;
  // Offset 16 is the lower class of the second block, 2 + 14. It goes from 100 to 200 and so
  // equals the upper one. The results are still decoded, only hcUsed changes.
  flat[16] = static_cast<char>(200);
  ASSERT_TRUE(ReadHCCountResults(0x32, flat, hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  EXPECT_FALSE(hcUsed);
  std::string otherFA = blocks;
  // Offset 24 is the address in the second block's second record. The blocks must agree on their
  // FAs, and 9 in place of 2 breaks that.
  otherFA[24] = 9;
  EXPECT_FALSE(ReadHCCountResults(0x22, otherFA, hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  // Zero classes and zero FAs are a valid answer, whereas 17 classes are refused before any block
  // matters.
  EXPECT_TRUE(ReadHCCountResults(0x22, Bytes({0, 0}), hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  EXPECT_EQ(faCnt, 0);
  EXPECT_FALSE(ReadHCCountResults(0x22, Bytes({17, 1}), hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  EXPECT_FALSE(ReadHCCountResults(0x22, blocks.substr(0, blocks.size() - 1), hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  EXPECT_FALSE(ReadHCCountResults(0x21, blocks, hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  // 17 blocks do not fit the 16 rows.
  std::string many = Bytes({16, 1});
  // One FA gives blocks of 2 + 6 = 8 bytes. The head states 16 classes, so the last line passes
  // with exactly 16 blocks after its two bytes.
  for (int k = 0; k < 17; ++k) many += Bytes({1, 2, 1, 0, 0, 0, 0, 0});
  EXPECT_FALSE(ReadHCCountResults(0x22, many, hcCnt, hcUsed, hc, statuses, addrs, faCnt));
  EXPECT_TRUE(ReadHCCountResults(0x22, many.substr(0, 2 + 16 * 8), hcCnt, hcUsed, hc, statuses, addrs, faCnt));
}

TEST(TavoReadTest, CycleDataClockAndEmbeddedCanFrames) {
  uint8_t fa = 0, cycle = 0, elems = 0;
  std::string values;
  // Two elements of 12 bits share three bytes: a low byte for each, then one byte with the top
  // bits of both. 0xA5 gives 0xA to the first and 5 to the second, so the elements are 0x0A34 and
  // 0x0512, stored low byte first.
  ASSERT_TRUE(ReadCycleDataPayload(Bytes({4, 9, 0x34, 0x12, 0xA5}), fa, cycle, values, elems));
  EXPECT_EQ(fa, 4);
  EXPECT_EQ(cycle, 9);
  EXPECT_EQ(elems, 2);
  EXPECT_EQ(values, Bytes({0x34, 0x0A, 0x12, 0x05}));
  EXPECT_FALSE(ReadCycleDataPayload(Bytes({4, 9}), fa, cycle, values, elems));
  // Two bytes after the head are not a whole group of three.
  EXPECT_FALSE(ReadCycleDataPayload(Bytes({4, 9, 1, 2}), fa, cycle, values, elems));

  TDateTime date;
  uint32_t ticks = 0;
  uint16_t intv = 0;
  // With 0xFF 0xFF in front the answer carries ticks instead of a date, and these have their high
  // byte first. The date must come out as 0 then, just as the ticks do in the date form below.
  ASSERT_TRUE(ReadClockPayload(Bytes({0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x00, 0x0A}), date, ticks, intv));
  EXPECT_EQ(ticks, 0x00010203u);
  EXPECT_EQ(intv, 10);
  EXPECT_EQ(date.Value, 0);
  ASSERT_TRUE(ReadClockPayload(Bytes({24, 3, 5, 14, 7, 9, 2, 30}), date, ticks, intv));
  const TDateTimeParts p = DecodeDateTime(date);
  EXPECT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, 20240305);
  EXPECT_EQ(p.Hour * 10000 + p.Minute * 100 + p.Second, 140709);
  // The last two bytes are minutes and seconds: 2 x 60 + 30 = 150.
  EXPECT_EQ(intv, 150);
  EXPECT_EQ(ticks, 0u);
  EXPECT_FALSE(ReadClockPayload(Bytes({0x18, 0x02, 0x1F, 0, 0, 0, 0, 0}), date, ticks, intv)); // 31 February
  EXPECT_FALSE(ReadClockPayload(Bytes({24, 3, 5, 24, 0, 0, 0, 0}), date, ticks, intv));
  EXPECT_TRUE(ReadClockPayload(Bytes({24, 3, 5, 0, 0, 0, 255, 59}), date, ticks, intv)); // 15359
  // Seconds of 60 are refused, one more than in the largest interval above.
  EXPECT_FALSE(ReadClockPayload(Bytes({0xFF, 0, 0, 0, 0, 0, 255, 60}), date, ticks, intv));
  EXPECT_FALSE(ReadClockPayload(Bytes({24, 3, 5, 0, 0, 0, 0}), date, ticks, intv));

  std::string frame;
  // The identifier has its low byte first, then come the length and the data. A length of 9 is
  // more than a CAN frame holds, and a length of 2 with a single byte is cut short. Both are
  // refused below.
  ASSERT_TRUE(ReadEmbCanTavoFramePayload(Bytes({0x67, 0x45, 0x23, 0x01, 2, 0xAA, 0xBB}), frame));
  uint32_t id = 0;
  uint8_t len = 0;
  TCANData data{};
  SplitEmbCanTavoFrame(frame, id, len, data);
  EXPECT_EQ(id, 0x01234567u);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(data[1], 0xBB);
  EXPECT_FALSE(ReadEmbCanTavoFramePayload(Bytes({0, 0, 0, 0, 9}) + std::string(9, 'x'), frame));
  EXPECT_FALSE(ReadEmbCanTavoFramePayload(Bytes({0, 0, 0, 0, 2, 1}), frame));
  // Splitting has no result to test: a frame too short for its head gives zeros everywhere,
  // including data left from the call before.
  SplitEmbCanTavoFrame(Bytes({1, 0, 0}), id, len, data);
  EXPECT_EQ(id + len + data[1], 0u);

  char letter = 0;
  uint16_t recordCnt = 0;
  bool respValid = false;
  std::vector<TB47LoggerRecord> records;
  TB47LoggerRecordCntList cntList;
  // An S answer is the total and then an ident with its count for each kind. Here 2 + 3 equals the
  // total of 5, which makes it valid.
  ASSERT_TRUE(ReadLoggerPayload(Bytes({'S', 5, 0, 'C', 2, 0, 'D', 3, 0}), letter, recordCnt, respValid, records, cntList));
  EXPECT_EQ(letter, 'S');
  EXPECT_EQ(recordCnt, 5);
  EXPECT_TRUE(respValid);
  ASSERT_EQ(cntList.Len, 2);
  EXPECT_EQ(cntList.RecordCnts[1].Ident, 'D');
  EXPECT_EQ(cntList.RecordCnts[1].Count, 3);
  // Counts adding up to more than the total: decoded, but not valid.
  ASSERT_TRUE(ReadLoggerPayload(Bytes({'S', 4, 0, 'C', 2, 0, 'D', 3, 0}), letter, recordCnt, respValid, records, cntList));
  EXPECT_FALSE(respValid);
  EXPECT_FALSE(ReadLoggerPayload(Bytes({'S', 4, 0, 'C', 2}), letter, recordCnt, respValid, records, cntList));
  // The small s carries the total alone, low byte first, and must be exactly three bytes long.
  EXPECT_TRUE(ReadLoggerPayload(Bytes({'s', 7, 1}), letter, recordCnt, respValid, records, cntList));
  EXPECT_EQ(recordCnt, 0x107);
  EXPECT_FALSE(ReadLoggerPayload(Bytes({'s', 7, 1, 0}), letter, recordCnt, respValid, records, cntList));
  // Offsets: 1 and 2 hold the index, 3 to 8 the date and time, 9 a zero, 10 the ident and 11 its
  // version. Whatever follows is the record's own payload.
  const std::string record = Bytes({'d', 2, 1, 24, 3, 5, 14, 7, 9, 0, 'C', 0x10, 0xAA, 0xBB});
  ASSERT_TRUE(ReadLoggerPayload(record, letter, recordCnt, respValid, records, cntList));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Index, 0x102);
  EXPECT_EQ(records[0].Ident, 'C');
  EXPECT_EQ(records[0].IdentVer, 0x10);
  EXPECT_EQ(records[0].PayloadLen, 2);
  EXPECT_EQ(DecodeDateTime(records[0].DateTime).Hour, 14);
  EXPECT_TRUE(respValid);
  std::string badDate = record;
  badDate[5] = 30; // 30 March is fine, 30 February not
  badDate[4] = 2;
  ASSERT_TRUE(ReadLoggerPayload(badDate, letter, recordCnt, respValid, records, cntList));
  // Wrong content still decodes and only clears respValid. Wrong structure, as in the last three
  // refusals, makes the call itself fail.
  EXPECT_FALSE(respValid);
  std::string notZero = record;
  notZero[9] = 1;
  ASSERT_TRUE(ReadLoggerPayload(notZero, letter, recordCnt, respValid, records, cntList));
  EXPECT_FALSE(respValid);
  EXPECT_FALSE(ReadLoggerPayload(record.substr(0, 11), letter, recordCnt, respValid, records, cntList));
  EXPECT_FALSE(ReadLoggerPayload(Bytes({'D', 0, 0, 0}), letter, recordCnt, respValid, records, cntList));
  EXPECT_FALSE(ReadLoggerPayload(Bytes({'x', 0, 0}), letter, recordCnt, respValid, records, cntList));

  // A frame takes 12 bytes without elements: 7 before the message, letter and version, FA and
  // cycle, and the check byte. Each started pair of elements adds 3, so 3 elements give 12 + 6 =
  // 18, and 161 and 162 both give 12 + 243 = 255. With 163 it would be 258, and the function
  // throws.
  EXPECT_EQ(TavoCycleDataFrameLen(0), 12);
  EXPECT_EQ(TavoCycleDataFrameLen(3), 18);
  EXPECT_EQ(TavoCycleDataFrameLen(161), 255);
  EXPECT_EQ(TavoCycleDataFrameLen(162), 255);
  EXPECT_THROW(TavoCycleDataFrameLen(163), ERangeError);
}

} // namespace
