/*
 * Decodes a sensor's raw parameter bytes into its record, renders records as log and file text,
 * and groups sensors into function areas. FillVantelSensorData walks a table, fetches each value
 * through the caller's reader, decodes it with DecodeVantelParam and stores it by the table row's
 * setter. DetermineVantelFunctionAreas later works on a list of such records and reports its first
 * inconsistency in the result it returns. DataValid, IsGatewaySensor and the count categories are
 * not covered by the table, so they must be set before the grouping and the texts use them.
 */
#include "pendlor/sensorbridge/UnitTavoVantelSensorData.h"

#include <algorithm>
#include <cstring>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"

namespace pendlor::sensorbridge {

using foundation::IntToStr;

std::vector<std::u16string> VantelUrlListLines(std::string_view bytes) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // The loop ends when no bytes are left, so a final LF adds no empty line: "a\n" gives one line,
  // "a\n\nb" gives three, the middle one empty.
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Files made on Windows end their lines with CR LF.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(foundation::AnsiToText(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

int32_t DecodeVantelParam(TVantelParamKind kind, uint16_t length, const uint8_t* bytes, std::u16string& text,
                          int32_t& number) {
  // Both outputs are cleared first, so the one the kind does not use, and both after an error, are
  // empty or 0.
  text.clear();
  number = 0;
  if (length == 0) return ErrParameterNotRead;
  switch (kind) {
  case TVantelParamKind::Text: {
    // 256 is also the size of the buffer FillVantelSensorData passes; a larger length would let
    // the scan below run past its end.
    if (length > 256) return ErrParameterLength;
    const auto* chars = reinterpret_cast<const char*>(bytes);
    // The scan is bounded by length, so a text that fills all its bytes needs no terminating zero.
    text = foundation::AnsiToText(std::string_view(chars, strnlen(chars, length)));
    return 0;
  }
  case TVantelParamKind::Byte:
    if (length != 1) return ErrParameterLength;
    number = bytes[0];
    return 0;
  case TVantelParamKind::Word:
    if (length != 2) return ErrParameterLength;
    // The low byte comes first: 34 12 reads as 0x1234, which is 4660.
    number = bytes[0] | bytes[1] << 8;
    return 0;
  case TVantelParamKind::SmallInt:
    if (length != 2) return ErrParameterLength;
    // The step through int16_t restores the sign: FE FF is 0xFFFE and becomes -2, where a plain
    // widening would give 65534.
    number = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
    return 0;
  }
  // Each of the four kinds returns inside the switch, so this catches a value outside the
  // enumeration.
  return ErrParameterLength;
}

namespace {

// One row of the table: which parameter to ask for, how to decode it, and where it goes. store is
// a plain function pointer, so the lambdas put there cannot capture anything.
struct SensorParam {
  uint16_t group;
  uint16_t param;
  TVantelParamKind kind;
  void (*store)(TSensorData&, const std::u16string& text, int32_t number);
};

#define ZENT_TEXT_FIELD(field) [](TSensorData& d, const std::u16string& t, int32_t) { d.field = t; }
// The cast narrows to the field's own type without a range check, so a row's kind has to suit its
// field; a Word stored in a one-byte field would lose its high byte.
#define ZENT_NUMBER_FIELD(field)                                                                                       \
  [](TSensorData& d, const std::u16string&, int32_t n) { d.field = static_cast<decltype(d.field)>(n); }

// The record's order; the count categories follow separately.
const SensorParam sensorParams[] = {
    {0x100, 0x000, TVantelParamKind::Text, ZENT_TEXT_FIELD(ProductName)},
    {0x100, 0x002, TVantelParamKind::Text, ZENT_TEXT_FIELD(DeviceNumberStr)},
    {0x300, 0x500, TVantelParamKind::Byte, ZENT_NUMBER_FIELD(FirmwareType)},
    {0x300, 0x501, TVantelParamKind::Text, ZENT_TEXT_FIELD(FirmwareName)},
    {0x500, 0x400, TVantelParamKind::Byte, ZENT_NUMBER_FIELD(OwnAddr)},
    {0x500, 0x402, TVantelParamKind::Byte, ZENT_NUMBER_FIELD(GatewayAddr)},
    {0x500, 0x300, TVantelParamKind::Byte, ZENT_NUMBER_FIELD(FASenCnt)},
    {0x700, 0x100, TVantelParamKind::Word, ZENT_NUMBER_FIELD(FAAddr)},
    {0x800, 0x100, TVantelParamKind::Word, ZENT_NUMBER_FIELD(DoorAddr)},
    {0x600, 0x000, TVantelParamKind::Word, ZENT_NUMBER_FIELD(ModulationFreq)},
    {0x600, 0x005, TVantelParamKind::Word, ZENT_NUMBER_FIELD(DesIntegTime)},
    {0x600, 0x100, TVantelParamKind::Word, ZENT_NUMBER_FIELD(DesPictureRate)},
    {0xA00, 0x000, TVantelParamKind::SmallInt, ZENT_NUMBER_FIELD(XPosition)},
    {0xA00, 0x001, TVantelParamKind::SmallInt, ZENT_NUMBER_FIELD(YPosition)},
    {0xA00, 0x002, TVantelParamKind::Word, ZENT_NUMBER_FIELD(MountingHeight)},
    {0xA00, 0x100, TVantelParamKind::Word, ZENT_NUMBER_FIELD(LeftWallDist)},
    {0xA00, 0x101, TVantelParamKind::Word, ZENT_NUMBER_FIELD(RightWallDist)},
};

#undef ZENT_TEXT_FIELD
#undef ZENT_NUMBER_FIELD

} // namespace

int32_t FillVantelSensorData(const TVantelParamReader& read, TSensorData& data) {
  for (const SensorParam& p : sensorParams) {
    // A fresh zeroed buffer for each parameter keeps bytes of the previous answer out of the next
    // one. The reader is not told the size, so it must not write more than 256 bytes.
    uint8_t buffer[256] = {};
    const uint16_t length = read(p.group, p.param, buffer);
    std::u16string text;
    int32_t number = 0;
    const int32_t errorNo = DecodeVantelParam(p.kind, length, buffer, text, number);
    // A single unread or misfitting value ends the whole fill, and the later rows are not asked
    // for.
    if (errorNo != 0) return errorNo;
    p.store(data, text, number);
  }
  return 0;
}

foundation::TTavo5CountCategory VantelCountCategory(const lumo600_Category& category) {
  foundation::TTavo5CountCategory result;
  result.Category_Id = category.categoryId;
  // A type not listed is no error: the category keeps its id and parameters and is described as
  // "unknown".
  switch (category.categoryType) {
  case 1: result.Description = u"person"; break;
  case 2: result.Description = u"wheelchair_and_stroller_01"; break;
  case 3: result.Description = u"bike_01"; break;
  default: result.Description = u"unknown"; break;
  }
  // Copied one by one: the library's record is packed.
  const uint16_t p1 = category.parameters[0], p2 = category.parameters[1], p3 = category.parameters[2],
                 p4 = category.parameters[3];
  result.Parameter_1 = p1;
  result.Parameter_2 = p2;
  result.Parameter_3 = p3;
  result.Parameter_4 = p4;
  return result;
}

bool IsValidVantelDeviceNumber(std::u16string_view deviceNumber) {
  // The limits are inclusive: "1234_567" passes with 8 characters, "1234567" fails with 7.
  if (deviceNumber.size() < 8 || deviceNumber.size() > 15) return false;
  return std::all_of(deviceNumber.begin(), deviceNumber.end(),
                     [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u'_'; });
}

bool IsSafeVantelFileName(std::u16string_view name) {
  // Only the exact names "." and ".." are refused here; dots within a longer name, as in "a.b",
  // pass.
  if (name.empty() || name == u"." || name == u"..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](char16_t c) { return c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F; });
}

// Index 0 gives " 1" and index 9 gives "10", which keeps the log columns aligned up to 99 sensors.
std::u16string VantelSensorNo(int32_t sensorIdx) { return foundation::PadLeftWithBlanks(IntToStr(sensorIdx + 1), 2); }

std::u16string VantelSensorInfoStr(const TSensorData& d) {
  return d.ProductName + u", " + d.DeviceNumberStr + u", " + d.FirmwareName;
}

std::u16string VantelSensorText(const TSensorData& d) {
  std::u16string text = VantelSensorInfoStr(d);
  // The initializer list needs one common type, and int64_t holds each field and has the one-byte
  // addresses printed as numbers, not as characters.
  for (const int64_t n : {int64_t{d.OwnAddr}, int64_t{d.GatewayAddr}, int64_t{d.FASenCnt}, int64_t{d.FAAddr},
                          int64_t{d.DoorAddr}, int64_t{d.ModulationFreq}, int64_t{d.DesIntegTime},
                          int64_t{d.DesPictureRate}, int64_t{d.CountCategories.CountCategoryCnt}})
    text += u", " + IntToStr(n);
  return text;
}

std::u16string VantelQueryLogLineA(int32_t sensorIdx, const void* configuration, int32_t errorNo) {
  // The handle is shown by the low 32 bits of its address, so on a 64-bit platform it identifies a
  // configuration in the log but is not its full address.
  const std::u16string handle =
      configuration == nullptr
          ? u"nil"
          : u"$" + foundation::LongWordToHex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(configuration)));
  return u"Sensor " + VantelSensorNo(sensorIdx) + u": " + handle + u", " + ErrorNoText(errorNo);
}

std::u16string VantelQueryLogLineB(int32_t sensorIdx, const TSensorData& data, bool ok, int32_t errorNo) {
  std::u16string line = u"Sensor " + VantelSensorNo(sensorIdx) + u": ";
  // ok decides before errorNo is looked at, so an error number passed along with a success does
  // not show in this line.
  if (ok) return line + VantelSensorText(data) + (data.DataValid ? u"" : u", TVantelLumo600 data not valid");
  if (errorNo == ErrNoSensorObject) return line + u"TVantelLumo600 object not assigned";
  if (errorNo == ErrParameterNotRead || errorNo == ErrParameterLength)
    return line + VantelSensorText(data) + u", Error on reading sensor configuration data";
  // This range test relies on the three category error numbers being consecutive, 1435 to 1437.
  if (errorNo >= ErrCategoriesRead && errorNo <= ErrTooManyCategories)
    return line + VantelSensorText(data) + u", Error on reading sensor count category list";
  // For other errors just the sensor prefix remains; the text of the number is in the line from
  // VantelQueryLogLineA.
  return line;
}

std::vector<std::u16string> VantelSensorBlock(const TSensorData& data, const std::u16string& url,
                                              const std::u16string& debugInfo,
                                              const std::u16string& unkToPcDebugInfo) {
  std::vector<std::u16string> lines{u"Sensor " + VantelSensorInfoStr(data) + u": ",
                                    u"",
                                    u"",
                                    u"URL = " + url,
                                    u"",
                                    u"Debug Info String =",
                                    u""};
  // The debug texts hold lines of their own; the file ends each with CR LF.
  auto addText = [&lines](const std::u16string& text) {
    const std::vector<std::u16string> textLines = foundation::SplitTextLines(text);
    // An empty debug text still takes one blank line, so the block keeps its layout.
    if (textLines.empty()) lines.emplace_back();
    lines.insert(lines.end(), textLines.begin(), textLines.end());
  };
  addText(debugInfo);
  lines.insert(lines.end(), {u"", u"Unknown To PC Debug Info String =", u""});
  addText(unkToPcDebugInfo);
  return lines;
}

std::string VantelFileBytes(const std::vector<std::u16string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += foundation::TextToAnsi(line) + "\r\n";
  return bytes;
}

namespace {

std::u16string withoutLeadingZeros(const std::u16string& text) {
  // "007" becomes "7"; a text of zeros alone, or an empty one, becomes "0".
  const size_t first = text.find_first_not_of(u'0');
  return first == std::u16string::npos ? u"0" : text.substr(first);
}

// Gathers the sensors of function area j (0-based here) at address addr and checks them; the
// area is filled as far as it goes.
bool gatherFunctionArea(const std::vector<TSensorData>& sensors, const std::vector<bool>& excluded, int32_t j,
                        uint16_t addr, TVantelFunctionAreas& result) {
  // This reference stays valid because FAs has its final size before the first call and is not
  // resized here.
  TFAData& fa = result.FAs[static_cast<size_t>(j)];
  std::vector<int32_t> gathered;
  for (size_t i = 0; i < sensors.size(); ++i) {
    const TSensorData& d = sensors[i];
    if (excluded[i] || !d.DataValid || d.FAAddr != addr) continue;
    // The index is set before the checks, so the sensors of an area that fails carry it too.
    result.FAIdx[i] = j;
    gathered.push_back(static_cast<int32_t>(i));
  }
  const int32_t senCnt = static_cast<int32_t>(gathered.size());
  for (const int32_t i : gathered) {
    const uint8_t own = sensors[static_cast<size_t>(i)].OwnAddr;
    // The own address is the slot number itself. Of two sensors with the same own address the
    // later one takes the slot; the check of the sorted addresses below then refuses the area.
    if (own >= TTavo5FASenNoLow && own <= TTavo5FASenNoHigh) fa.SenAssignments[own] = i;
  }
  fa.Addr = addr;
  // Clamped because the field has one byte: 256 would otherwise turn into 0. The checks below use
  // the unclamped senCnt.
  fa.SenCnt = static_cast<uint8_t>(std::min<int32_t>(senCnt, 255));
  // Logged ahead of the checks, so that an area that fails is described in the log as well. Areas
  // and sensors are shown 1-based.
  std::u16string line = u"Function area " + foundation::PadLeftWithBlanks(IntToStr(j + 1), 2) + u": " +
                        IntToStr(addr) + u", " + IntToStr(senCnt);
  for (int32_t k = 1; k <= std::min<int32_t>(senCnt, TTavo5FASenNoHigh); ++k)
    line += u", " + IntToStr(fa.SenAssignments[k] + 1);
  result.LogLines.push_back(line);

  // Records the error and its log line together and returns false, so each check can leave with
  // one return statement.
  auto fail = [&result](int32_t errorNo, const std::u16string& errorStr, const std::u16string& text) {
    result.ErrorNo = errorNo;
    result.ErrorStr = errorStr;
    result.LogLines.push_back(text + errorStr);
    return false;
  };
  for (const int32_t i : gathered) {
    const uint8_t gateway = sensors[static_cast<size_t>(i)].GatewayAddr;
    if (gateway != 1) return fail(ErrGatewayAddr, IntToStr(gateway), u"Invalid sensor UTP gateway address ");
  }
  // The area has 16 slots: more sensors on one address cannot form it.
  if (senCnt > TTavo5FASenNoHigh) return fail(ErrOwnAddr, IntToStr(senCnt), u"Invalid sensor UTP gateway address ");
  // The own addresses read 1, 2, ..., SenCnt once sorted (as numbers, so that 10 follows 9).
  std::vector<int32_t> own;
  for (const int32_t i : gathered) own.push_back(sensors[static_cast<size_t>(i)].OwnAddr);
  std::sort(own.begin(), own.end());
  // One comparison finds gaps, duplicates and zeros alike: 1, 3 fails at k = 2 and reports 3,
  // while 1, 2, 2 fails at k = 3 and reports 2.
  for (int32_t k = 1; k <= senCnt; ++k)
    if (own[static_cast<size_t>(k - 1)] != k)
      return fail(ErrOwnAddr, IntToStr(own[static_cast<size_t>(k - 1)]), u"Invalid sensor UTP gateway address ");
  for (const int32_t i : gathered) {
    const uint8_t count = sensors[static_cast<size_t>(i)].FASenCnt;
    // Each sensor's configured count must match the number gathered, which reveals an absent or
    // excluded member: own addresses 1 and 2 with a configured count of 3 pass the check above but
    // fail here.
    if (count != senCnt) return fail(ErrFASenCnt, IntToStr(count), u"Invalid function area sensor count");
  }
  fa.GroupComplete = true;
  // The area's address comes from a gateway sensor that passes the same filter, so at least one
  // sensor was gathered, and the sorted check has proved that own address 1 is among them.
  fa.DoorAddr = sensors[static_cast<size_t>(fa.SenAssignments[1])].DoorAddr;
  return true;
}

} // namespace

// excluded is read with the index of sensors and without a size check, so it needs at least as
// many entries.
TVantelFunctionAreas DetermineVantelFunctionAreas(const std::vector<TSensorData>& sensors,
                                                  const std::vector<bool>& excluded) {
  TVantelFunctionAreas result;
  result.FAIdx.assign(sensors.size(), 0);
  std::vector<std::u16string> addrTexts;
  for (size_t i = 0; i < sensors.size(); ++i) {
    const TSensorData& d = sensors[i];
    // Gateway sensors alone open an area; the others join by address later. Without any gateway
    // sensor the result has no areas and no error, and a sensor whose address no gateway has stays
    // ungrouped.
    if (!excluded[i] && d.DataValid && d.IsGatewaySensor)
      addrTexts.push_back(foundation::PadLeftWithZeros(IntToStr(d.FAAddr), 2));
  }
  // Looks for each address among those before it, while they are still in sensor order. With 05,
  // 12, 05 the third entry is found at the first place, and the error text is "5".
  for (size_t i = 0; i < addrTexts.size(); ++i) {
    if (std::find(addrTexts.begin(), addrTexts.begin() + static_cast<std::ptrdiff_t>(i), addrTexts[i]) ==
        addrTexts.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    result.ErrorStr = withoutLeadingZeros(addrTexts[i]);
    result.LogLines.push_back(u"Function area address " + result.ErrorStr + u" occurs at least twice");
    result.ErrorNo = ErrFAAddrTwice;
    return result;
  }
  // The order is that of texts, so addresses above 99 do not sort by value: 5, 12 and 100 give 05,
  // 100, 12.
  std::sort(addrTexts.begin(), addrTexts.end());
  // All areas are created up front; those after a failed one stay in the list with their initial
  // values.
  result.FAs.resize(addrTexts.size());
  result.LogLines.push_back(u"Count of TAVO Function Areas: " + IntToStr(static_cast<int64_t>(addrTexts.size())));
  for (size_t j = 0; j < addrTexts.size(); ++j) {
    // stoul reads base 10 by default, so the padding zero does no harm: "08" gives 8.
    const auto addr = static_cast<uint16_t>(std::stoul(std::string(addrTexts[j].begin(), addrTexts[j].end())));
    if (!gatherFunctionArea(sensors, excluded, static_cast<int32_t>(j), addr, result)) break;
  }
  return result;
}

} // namespace pendlor::sensorbridge
