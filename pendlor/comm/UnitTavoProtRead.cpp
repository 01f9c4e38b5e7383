/*
 * Decodes the payloads of received messages into typed values, with no input or output of its own
 * and no state kept between calls. The readers clear their outputs, check version and length, and
 * then pick the fields by fixed offsets; false means that the payload was refused. Lists are built
 * on single-record readers: door lists cut the payload into records for one shared reader, and the
 * height class results hand whole blocks to the count list reader. Since some list readers fill
 * their outputs as they go, a caller should use the outputs only after true.
 */
#include "pendlor/comm/UnitTavoProtRead.h"

#include <algorithm>

namespace pendlor::comm {

using namespace analyzer;
using foundation::TCountDataStatus;
using foundation::TDoorStatus;
using foundation::THCCountValues;

namespace {

constexpr size_t faMax = 16;
// A door record is the address and two wing positions, and the longer form adds a count status. A
// count record is address, status and two 16-bit counts.
constexpr size_t doorRecordLen = 3;
constexpr size_t doorAndCountRecordLen = 4;
constexpr size_t countRecordLen = 6;
// The largest value that ReadClockPayload can form with a last byte below 60: 255 * 60 + 59.
constexpr uint16_t loggerIntvMax = 15359;

// The cast matters because char may be signed, and bytes from 0x80 on would turn negative. Nothing
// here checks the index, so callers test the length first.
uint8_t B(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }
// Low byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t LE16(std::string_view s, size_t i) { return static_cast<uint16_t>(B(s, i) | B(s, i + 1) << 8); }
uint32_t LE32(std::string_view s, size_t i) { return LE16(s, i) | static_cast<uint32_t>(LE16(s, i + 2)) << 16; }

// Covers zero bytes and control characters as well as blanks. The cast keeps bytes from 0x80 on
// from counting as smaller than a blank.
bool IsTrimmed(char c) { return static_cast<uint8_t>(c) <= ' '; }

// In these versions two bytes with the lower and upper height class come before the count data.
bool HasHeightClasses(uint8_t ver) { return ver == 0x21 || ver == 0x31; }

// Year - 2000, month, day, hour, minute, second from byte at on, in the fixed date format's
// ranges; a day the month does not have fails.
bool DateTimeOf(std::string_view s, size_t at, foundation::TDateTime& dateTime) {
  const uint8_t year = B(s, at), month = B(s, at + 1), day = B(s, at + 2);
  const uint8_t hour = B(s, at + 3), minute = B(s, at + 4), second = B(s, at + 5);
  // Tests the upper limits, and month 0 or day 0 is left to TryEncodeDateTime. The caller must
  // have made sure that six bytes follow at.
  if (year > 99 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
  return foundation::TryEncodeDateTime({2000 + year, month, day, hour, minute, second, 0}, dateTime);
}

} // namespace

// Trims both ends and leaves the inside alone, so zero padding after a name goes while blanks
// within it stay. Text made up of trimmed bytes alone becomes empty.
std::string TavoTrimmedText(std::string_view bytes) {
  while (!bytes.empty() && IsTrimmed(bytes.front())) bytes.remove_prefix(1);
  while (!bytes.empty() && IsTrimmed(bytes.back())) bytes.remove_suffix(1);
  return std::string(bytes);
}

// The two versions order their leading bytes differently: 0x10 has rDK before errNo and no rVer,
// which stays 0, while 0x11 has errNo, rDK, rVer. The rest goes to err and may be empty.
bool ReadErrorMsgPayload(uint8_t ver, std::string_view payload, uint8_t& errNo, TTavoPayload& err, uint8_t& rVer, char& rDK) {
  errNo = 0;
  err.clear();
  rVer = 0;
  rDK = 0;
  if (ver == 0x10) {
    if (payload.size() < 2) return false;
    rDK = payload[0];
    errNo = B(payload, 1);
    err = payload.substr(2);
    return true;
  }
  if (ver == 0x11) {
    if (payload.size() < 3) return false;
    errNo = B(payload, 0);
    rDK = payload[1];
    rVer = B(payload, 2);
    err = payload.substr(3);
    return true;
  }
  return false;
}

bool ReadB47DevInfoPayload(uint8_t ver, std::string_view payload, TB47ProductName& productName, TB47FAApplCodes& faApplCodes,
                           TB47FAAddrs& faAddrs, uint8_t& faCnt, uint32_t& value, TB47DevNo& devNo, bool& productNameValid) {
  productName.clear();
  faApplCodes.fill(0);
  faAddrs.fill(0);
  faCnt = 0;
  value = 0;
  devNo = {};
  productNameValid = false;
  size_t nameLen = 0;
  if (ver == 0x10) nameLen = 16;
  else if (ver == 0x11) nameLen = 32;
  else return false;
  // After the name come one byte for the year, two for the serial number, four for value and one
  // for the number of pairs, which makes 8.
  const size_t fixedLen = nameLen + 8;
  // Guarantees that the count byte exists before it is read. The next test then wants the exact
  // length: version 0x10 with 3 pairs is 24 + 6 = 30 bytes.
  if (payload.size() < fixedLen || payload.size() > fixedLen + 2 * faMax) return false;
  const uint8_t n = B(payload, nameLen + 7);
  if (n > faMax || payload.size() != fixedLen + 2u * n) return false;
  // A name field without a final zero byte is not refused. It is reported through
  // productNameValid, and the other fields are still read.
  productNameValid = payload[nameLen - 1] == '\0';
  productName = FullB47ProductName(TavoTrimmedText(payload.substr(0, nameLen)));
  devNo.B47ProductionYear = B(payload, nameLen);
  devNo.B47SerialNoOfYear = LE16(payload, nameLen + 1);
  value = LE32(payload, nameLen + 3);
  faCnt = n;
  for (size_t i = 0; i < n; ++i) {
    // Each pair holds the address first and then the application code.
    faAddrs[i] = B(payload, fixedLen + 2 * i);
    faApplCodes[i] = payload[fixedLen + 2 * i + 1];
  }
  return true;
}

bool ReadFlashESectValidFlagsPayload(std::string_view payload, uint8_t& sectCnt, TB47FlashESectBoolAr& flags) {
  sectCnt = 0;
  flags.fill(false);
  if (payload.size() != 12) return false;
  const uint8_t count = B(payload, 0);
  if (count != 7 && count != 11) return false;
  for (size_t i = 1; i < payload.size(); ++i) {
    const uint8_t b = B(payload, i);
    // Flags within the count must be 0 or 1, and the unused places behind them must be 0. With a
    // count of 7, bytes 1 to 7 are flags and bytes 8 to 11 must be zero.
    if (i <= count ? b > 1 : b != 0) return false;
    if (i <= count) flags[i - 1] = b == 1;
  }
  // Set last, so sectCnt stays 0 after a failure even though some flags may already be set.
  sectCnt = count;
  return true;
}

bool ReadSenPhysDataPayload(std::string_view payload, uint8_t& senNo, TTavoSenShortProdName& shortProdName, TTavoSenInfo& senInfo,
                            TTavoSenFirmwName& firmwName, TTavoSenDevNoStr& devNoStr) {
  senNo = 0;
  shortProdName.clear();
  senInfo.fill(0);
  firmwName.clear();
  devNoStr.clear();
  if (payload.size() != 44) return false;
  // Bytes 17, 26 and 35 are the zero bytes that end the three text fields of 16, 8 and 8
  // characters. One that is missing means the fields are not where they are expected.
  if (B(payload, 0) < 1 || B(payload, 0) > 16 || payload[17] != '\0' || payload[26] != '\0' || payload[35] != '\0') return false;
  senNo = B(payload, 0);
  shortProdName = TavoTrimmedText(payload.substr(1, 16));
  devNoStr = TavoTrimmedText(payload.substr(18, 8));
  firmwName = TavoTrimmedText(payload.substr(27, 8));
  // Bytes 36 to 43 are left for this, so senInfo must not have more than 8 elements.
  for (size_t i = 0; i < senInfo.size(); ++i) senInfo[i] = B(payload, 36 + i);
  return true;
}

bool ReadB47StatusPayload(std::string_view payload, uint16_t& asc0, uint16_t& can1, TB47SenStatuses& senStatuses, uint8_t& senCnt,
                          uint16_t& logger, uint16_t& optHardw, uint16_t& senInterf) {
  asc0 = can1 = logger = optHardw = senInterf = 0;
  senStatuses.fill(0);
  senCnt = 0;
  if (payload.size() < 11 || payload.size() > 11 + 2 * faMax) return false;
  const uint8_t n = B(payload, 10);
  // With sensors present the length must fit exactly: 2 sensors need 11 + 4 = 15 bytes. With a
  // count of 0 the exact length is not demanded.
  if (n > 0 && (n > 16 || payload.size() != 11u + 2u * n)) return false;
  asc0 = LE16(payload, 0);
  can1 = LE16(payload, 2);
  // The payload's order differs from that of the parameters: the interface word comes third and
  // the logger word last.
  senInterf = LE16(payload, 4);
  optHardw = LE16(payload, 6);
  logger = LE16(payload, 8);
  senCnt = n;
  for (size_t i = 0; i < n; ++i) senStatuses[i] = LE16(payload, 11 + 2 * i);
  return true;
}

bool ReadVersionPayload(uint8_t ver, std::string_view payload, std::string& version) {
  version.clear();
  // The text has to start with '<', which stays part of the version.
  if ((ver != 0x20 && ver != 0x21) || payload.empty() || payload[0] != '<') return false;
  version = TavoTrimmedText(payload);
  return true;
}

bool ReadVersionPayload60(std::string_view payload, std::string& version) {
  version.clear();
  // The last byte must be the closing zero, and the 59 before it are the text, usually shorter and
  // padded.
  if (payload.size() != 60 || payload[59] != '\0') return false;
  version = TavoTrimmedText(payload.substr(0, 59));
  return true;
}

bool ReadOpFlagsPayload(std::string_view payload, uint32_t& flags) {
  flags = 0;
  if (payload.size() != 4) return false;
  flags = LE32(payload, 0);
  return true;
}

bool ReadMemoryPayload(uint8_t ver, std::string_view payload, uint8_t& count, std::string& bytes, uint32_t& startAddr) {
  count = 0;
  bytes.clear();
  startAddr = 0;
  size_t addrLen = 0, countMax = 0;
  if (ver == 0x10) addrLen = 4, countMax = 185;
  else if (ver == 0x11) addrLen = 3, countMax = 98;
  else return false;
  // At least one data byte is required, so a count of 0 is refused. Version 0x11 with a count of
  // 10 must be 3 + 1 + 10 = 14 bytes long.
  if (payload.size() < addrLen + 2 || payload.size() > addrLen + 1 + countMax) return false;
  const uint8_t c = B(payload, addrLen);
  if (c > countMax || payload.size() != addrLen + 1 + c) return false;
  // The three-byte address is also low byte first: 0x01 0x02 0x03 gives 0x030201.
  startAddr = ver == 0x10 ? LE32(payload, 0) : LE16(payload, 0) | static_cast<uint32_t>(B(payload, 2)) << 16;
  count = c;
  bytes = payload.substr(addrLen + 1);
  return true;
}

// ---- Doors -------------------------------------------------------------------------------------

bool DoorWingPositionsValid(uint8_t left, uint8_t right) { return left <= 100 && right <= 100; }

// Both wings must be fully open or fully closed. Positions such as 100 and 0, or 50 and 50, give
// undefined.
TDoorStatus WingPositionsToDoorStatus(uint8_t left, uint8_t right) {
  if (left == 100 && right == 100) return foundation::dsOpen;
  if (left == 0 && right == 0) return foundation::dsClosed;
  return foundation::dsUndefined;
}

// A plain door record is the version 0x10 form of the combined one, so the count status that comes
// back carries nothing and is dropped.
bool ReadDoorStatusRecord(std::string_view record, uint8_t& faAddr, TDoorStatus& doorStatus) {
  TCountDataStatus countStatus{};
  return ReadDoorAndCountRecord(0x10, record, faAddr, countStatus, doorStatus);
}

bool ReadDoorAndCountRecord(uint8_t ver, std::string_view record, uint8_t& faAddr, TCountDataStatus& countStatus,
                            TDoorStatus& doorStatus) {
  faAddr = 0;
  countStatus = foundation::cdsUndefined;
  doorStatus = foundation::dsUndefined;
  size_t len = 0;
  if (ver == 0x10) len = doorRecordLen;
  else if (ver == 0x20) len = doorAndCountRecordLen;
  else return false;
  // An empty record is accepted and leaves address 0 and both statuses undefined, so true alone
  // does not prove that a door was reported.
  if (record.empty()) return true;
  if (record.size() != len || !DoorWingPositionsValid(B(record, 1), B(record, 2))) return false;
  // The fourth byte is checked before the address and door status are set, so a refused record
  // leaves the outputs cleared.
  if (ver == 0x20) {
    if (B(record, 3) > 1) return false;
    countStatus = B(record, 3) == 1 ? foundation::cdsNewCountResAvail : foundation::cdsNoNewCountResAvail;
  }
  faAddr = B(record, 0);
  doorStatus = WingPositionsToDoorStatus(B(record, 1), B(record, 2));
  return true;
}

namespace {

// Door records of one length from the front of the payload, at most maxRecords.
template <size_t N>
bool ReadDoorRecordList(uint8_t ver, std::string_view payload, size_t maxRecords, uint8_t& cnt, std::array<uint8_t, N>& faAddrs,
                        std::array<TDoorStatus, N>& doorStatuses, std::array<TCountDataStatus, N>* countStatuses) {
  const size_t len = ver == 0x20 ? doorAndCountRecordLen : doorRecordLen;
  cnt = 0;
  while (!payload.empty()) {
    // Stops before a cut-off record is read or the arrays overflow, which requires that maxRecords
    // is no larger than N. Records read up to then stay in the arrays and in cnt.
    if (payload.size() < len || cnt >= maxRecords) return false;
    uint8_t fa = 0;
    TDoorStatus door{};
    TCountDataStatus count{};
    if (!ReadDoorAndCountRecord(ver, payload.substr(0, len), fa, count, door)) return false;
    faAddrs[cnt] = fa;
    doorStatuses[cnt] = door;
    // Callers that have no use for count statuses pass null.
    if (countStatuses) (*countStatuses)[cnt] = count;
    ++cnt;
    payload.remove_prefix(len);
  }
  return true;
}

} // namespace

bool ReadDoorAndCountRecords(uint8_t ver, std::string_view payload, uint8_t& faCnt, TB47CountDataStatuses& countStatuses,
                             TB47DoorStatuses& doorStatuses, TB47FAAddrs& faAddrs) {
  faCnt = 0;
  countStatuses.fill(foundation::cdsUndefined);
  doorStatuses.fill(foundation::dsUndefined);
  faAddrs.fill(0);
  // Has to be tested here because the list reader takes a version other than 0x20 as the
  // three-byte form. An empty payload is a valid list of no doors.
  if (ver != 0x10 && ver != 0x20) return false;
  return ReadDoorRecordList(ver, payload, faMax, faCnt, faAddrs, doorStatuses, &countStatuses);
}

// The answer lists the doors twice, first with their old statuses and then with the new ones, in
// the same order.
bool ReadDoorStatusSetAnswer(std::string_view payload, uint8_t& faCnt, TB47FAAddrs& faAddrs, TB47DoorStatuses& doorStatuses,
                             TB47DoorStatuses& doorStatusesOld) {
  faCnt = 0;
  faAddrs.fill(0);
  doorStatuses.fill(foundation::dsUndefined);
  doorStatusesOld.fill(foundation::dsUndefined);
  // Room for both halves, twice the 16 doors that the outputs are meant for.
  std::array<uint8_t, 2 * faMax> addrs{};
  std::array<TDoorStatus, 2 * faMax> states{};
  uint8_t records = 0;
  if (!ReadDoorRecordList<2 * faMax>(0x10, payload, 2 * faMax, records, addrs, states, nullptr)) return false;
  if (records % 2 != 0) return false;
  const size_t n = records / 2u;
  for (size_t i = 0; i < n; ++i) {
    // Record i belongs to record n + i: with 6 records, 0 goes with 3. Different addresses mean
    // that the halves don't match, and faCnt then stays 0.
    if (addrs[i] != addrs[n + i]) return false;
    faAddrs[i] = addrs[i];
    doorStatusesOld[i] = states[i];
    doorStatuses[i] = states[n + i];
  }
  faCnt = static_cast<uint8_t>(n);
  return true;
}

// ---- Counts ------------------------------------------------------------------------------------

bool ReadCountRecord(uint8_t ver, std::string_view record, uint8_t& faAddr, THCCountValues& hcCountValues, uint8_t& faStatus) {
  faAddr = 0;
  hcCountValues = {};
  faStatus = 0;
  if (record.empty()) return true;
  if (HasHeightClasses(ver)) {
    // With height classes the record is 2 + 6 = 8 bytes. Once the prefix is removed, the offsets
    // below are the same for both forms.
    if (record.size() != 2 + countRecordLen) return false;
    hcCountValues.HeightClassLower = B(record, 0);
    hcCountValues.HeightClassUpper = B(record, 1);
    record.remove_prefix(2);
  } else if (record.size() != countRecordLen) {
    return false;
  }
  faAddr = B(record, 0);
  faStatus = B(record, 1);
  hcCountValues.Boarding = LE16(record, 2);
  hcCountValues.Alighting = LE16(record, 4);
  return true;
}

bool ReadCountRecords(uint8_t ver, std::string_view payload, uint8_t& faCnt, TB47HCCountValueFAArr& hcCountValues,
                      TB47FAStatuses& faStatuses, TB47FAAddrs& faAddrs) {
  faCnt = 0;
  hcCountValues.fill({});
  faStatuses.fill(0);
  faAddrs.fill(0);
  if (ver != 0x20 && ver != 0x30 && !HasHeightClasses(ver)) return false;
  uint8_t lower = 0, upper = 0;
  // The class pair stands once before the whole list, not in each record. A payload of one or two
  // bytes is left as it is and fails the length test below.
  if (HasHeightClasses(ver) && payload.size() > 2) {
    lower = B(payload, 0);
    upper = B(payload, 1);
    payload.remove_prefix(2);
  }
  while (!payload.empty()) {
    if (payload.size() < countRecordLen || faCnt >= faMax) return false;
    THCCountValues values;
    // The prefix is already gone, so the record is read as plain version 0x30 whatever ver is, and
    // the classes are put in afterwards.
    if (!ReadCountRecord(0x30, payload.substr(0, countRecordLen), faAddrs[faCnt], values, faStatuses[faCnt])) return false;
    values.HeightClassLower = lower;
    values.HeightClassUpper = upper;
    hcCountValues[faCnt] = values;
    ++faCnt;
    payload.remove_prefix(countRecordLen);
  }
  return true;
}

bool ReadHCCountResults(uint8_t ver, std::string_view payload, uint8_t& hcCnt, bool& hcUsed,
                        TB47HCCountValueHCFAArr& hcCountValueHCFAArr, TB47FAStatuses& faStatuses, TB47FAAddrs& faAddrs,
                        uint8_t& faCnt) {
  hcCnt = 0;
  hcUsed = false;
  for (auto& row : hcCountValueHCFAArr) row.fill({});
  faStatuses.fill(0);
  faAddrs.fill(0);
  faCnt = 0;
  if ((ver != 0x22 && ver != 0x32) || payload.size() < 2) return false;
  const uint8_t h = B(payload, 0), n = B(payload, 1);
  // Two zeros are a valid answer without results: true is returned with hcUsed false and both
  // counts 0.
  if (h == 0 && n == 0) return true;
  if (h < 1 || h > 16 || n < 1 || n > 16) return false;
  const uint8_t blockVer = ver == 0x22 ? 0x21 : 0x31;
  // Each block is one class pair and n count records, so for n = 2 it is 6 * 2 + 2 = 14 bytes.
  const size_t blockLen = countRecordLen * n + 2;
  std::string_view rest = payload.substr(2);
  size_t blocks = 0;
  while (!rest.empty()) {
    if (rest.size() < blockLen || blocks >= hcCountValueHCFAArr.size()) return false;
    uint8_t cnt = 0;
    TB47FAStatuses statuses{};
    TB47FAAddrs addrs{};
    if (!ReadCountRecords(blockVer, rest.substr(0, blockLen), cnt, hcCountValueHCFAArr[blocks], statuses, addrs) || cnt != n)
      return false;
    // The first block sets the addresses, and later blocks must repeat them in the same order, as
    // faAddrs and faStatuses are shared by the rows.
    if (blocks == 0) faAddrs = addrs;
    else if (addrs != faAddrs) return false;
    // The statuses are combined over the blocks, so a bit set in one height class stays set in the
    // result.
    for (size_t i = 0; i < n; ++i) faStatuses[i] |= statuses[i];
    ++blocks;
    rest.remove_prefix(blockLen);
  }
  hcCnt = h;
  faCnt = n;
  hcUsed = true;
  for (size_t k = 0; k < h; ++k) {
    // hcUsed holds when the lower limit is below the upper one in each of the h classes. A single
    // class without a real range clears it, but the counts are still returned.
    if (hcCountValueHCFAArr[k][0].HeightClassLower >= hcCountValueHCFAArr[k][0].HeightClassUpper) hcUsed = false;
  }
  return true;
}

// ---- Installation mode, clock, CAN -----------------------------------------------------------------

bool ReadCycleDataPayload(std::string_view payload, uint8_t& faAddr, uint8_t& cycleNo, std::string& values, uint8_t& elemCnt) {
  faAddr = 0;
  cycleNo = 0;
  values.clear();
  elemCnt = 0;
  if (payload.size() <= 2 || (payload.size() - 2) % 3 != 0) return false;
  faAddr = B(payload, 0);
  cycleNo = B(payload, 1);
  const size_t groups = (payload.size() - 2) / 3;
  values.reserve(4 * groups);
  for (size_t j = 0; j < groups; ++j) {
    const size_t at = 2 + 3 * j;
    // Three bytes hold two 12-bit values: the third gives its high nibble to the first and its low
    // nibble to the second. The bytes 0x34 0x56 0x12 give 0x134 and 0x256.
    const uint16_t v1 = static_cast<uint16_t>(B(payload, at) + 256 * (B(payload, at + 2) >> 4));
    const uint16_t v2 = static_cast<uint16_t>(B(payload, at + 1) + 256 * (B(payload, at + 2) & 0x0F));
    // Each value is stored as two bytes, low byte first, so a group grows from 3 bytes to 4.
    // elemCnt counts values, not bytes.
    values += {static_cast<char>(v1 & 0xFF), static_cast<char>(v1 >> 8), static_cast<char>(v2 & 0xFF), static_cast<char>(v2 >> 8)};
  }
  elemCnt = static_cast<uint8_t>(2 * groups);
  return true;
}

bool ReadClockPayload(std::string_view payload, foundation::TDateTime& dateTime, uint32_t& systemTickCnt, uint16_t& loggerIntv) {
  dateTime = foundation::TDateTime();
  systemTickCnt = 0;
  loggerIntv = 0;
  if (payload.size() != 8) return false;
  // Read before the date is checked, so it is set even when a bad date makes the call fail. The
  // bytes 2 and 30 give 150.
  loggerIntv = static_cast<uint16_t>(B(payload, 6) * 60 + B(payload, 7));
  // 0xFF can be neither a year nor a month here, so it marks a clock without a date. The next four
  // bytes are then a tick count, high byte first, unlike the other numbers in these payloads.
  if (B(payload, 0) == 0xFF || B(payload, 1) == 0xFF) {
    systemTickCnt = static_cast<uint32_t>(B(payload, 2)) << 24 | static_cast<uint32_t>(B(payload, 3)) << 16 |
                    static_cast<uint32_t>(B(payload, 4)) << 8 | B(payload, 5);
  } else if (!DateTimeOf(payload, 0, dateTime)) {
    return false;
  }
  return loggerIntv <= loggerIntvMax;
}

// The return value tells whether the payload could be taken apart, and respValid whether its
// content agrees. For 'S' and 'd' true can come with respValid false, so callers must check both.
bool ReadLoggerPayload(std::string_view payload, char& letter, uint16_t& recordCnt, bool& respValid,
                       std::vector<TB47LoggerRecord>& records, TB47LoggerRecordCntList& cntList) {
  letter = 0;
  recordCnt = 0;
  respValid = false;
  records.clear();
  cntList = {};
  if (payload.empty()) return false;
  letter = payload[0];
  switch (letter) {
  case 'S': {
    if (payload.size() < 3 || (payload.size() - 3) % 3 != 0) return false;
    recordCnt = LE16(payload, 1);
    // 32 bits wide, so that a sum of 16-bit counts does not wrap round and match recordCnt by
    // chance. Counts of 2 and 3 need a recordCnt of 5.
    uint32_t sum = 0;
    for (size_t at = 3; at < payload.size(); at += 3) {
      cntList.RecordCnts.push_back({payload[at], LE16(payload, at + 1)});
      sum += cntList.RecordCnts.back().Count;
    }
    cntList.Len = static_cast<uint8_t>(cntList.RecordCnts.size());
    respValid = sum == recordCnt;
    return true;
  }
  case 's':
    if (payload.size() < 3) return false;
    // Set before the length check, so recordCnt is filled even when surplus bytes make the answer
    // invalid.
    recordCnt = LE16(payload, 1);
    respValid = payload.size() == 3;
    return respValid;
  case 'd': {
    if (payload.size() < 12) return false;
    TB47LoggerRecord record;
    record.Index = LE16(payload, 1);
    // A bad date does not discard the record. It is still handed over, and respValid reports the
    // problem together with the zero byte expected at 9.
    const bool dated = DateTimeOf(payload, 3, record.DateTime);
    record.Ident = payload[10];
    record.IdentVer = B(payload, 11);
    record.Payload = payload.substr(12);
    record.PayloadLen = static_cast<uint8_t>(record.Payload.size());
    records.push_back(std::move(record));
    recordCnt = 1;
    respValid = dated && payload[9] == '\0';
    return true;
  }
  default: return false; // 'D' is known but never read
  }
}

bool ReadEmbCanTavoFramePayload(std::string_view payload, std::string& frameText) {
  frameText.clear();
  // Four identifier bytes, one length byte and up to eight data bytes give 5 to 13. The length
  // byte must agree with the size: 3 data bytes make 8.
  if (payload.size() < 5 || payload.size() > 13) return false;
  const uint8_t d = B(payload, 4);
  if (d > 8 || payload.size() != 5u + d) return false;
  frameText = payload;
  return true;
}

// The counterpart of ReadEmbCanTavoFramePayload, which keeps the frame as raw text. Text shorter
// than 5 bytes gives zeros throughout.
void SplitEmbCanTavoFrame(std::string_view frameText, uint32_t& identifier, uint8_t& dataLen, TCANData& data) {
  identifier = 0;
  dataLen = 0;
  data.fill(0);
  if (frameText.size() < 5) return;
  identifier = LE32(frameText, 0);
  dataLen = B(frameText, 4);
  // Limited by the stated length, the array and the text, so a length byte that is too large reads
  // nothing beyond them. dataLen itself is passed on as found, and missing bytes stay 0.
  for (size_t i = 0; i < dataLen && i < data.size() && 5 + i < frameText.size(); ++i) data[i] = B(frameText, 5 + i);
}

} // namespace pendlor::comm
