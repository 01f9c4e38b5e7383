/*
 * Turns parameter texts into the bytes and list entries a sensor configuration takes, and maps
 * firmware codes, file names and versions to texts and yes/no answers. Entries of an ini file pass
 * from ReadVantelParamEntries through AddToLumo600ParamList into the caller's list, still as text.
 * ConvertVantelParamValue works apart from that: one text and a type number go in, the binary form
 * comes out in a fixed buffer. Nothing is remembered between calls, so no order of calls is
 * needed.
 */
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"

#include <array>
#include <bit>
#include <new>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::sensorbridge {

namespace {

// The value in the buffer, low byte first.
template <class T>
int32_t storeLittleEndian(T value, TTavo5SensorConfParamBuf& buffer) {
  using U = std::make_unsigned_t<T>;
  // The unsigned copy keeps the bit pattern of a negative number: an int16_t of -2 becomes 0xFFFE
  // and is stored as FE FF.
  const auto bits = static_cast<U>(value);
  // Shifting instead of copying memory makes the result independent of the host's byte order.
  for (size_t i = 0; i < sizeof(T); ++i) buffer[i] = static_cast<uint8_t>(bits >> (8 * i));
  return static_cast<int32_t>(sizeof(T));
}

} // namespace

int32_t ConvertVantelParamValue(int32_t paramType, std::u16string_view text, TTavo5SensorConfParamBuf& buffer,
                                int32_t& length) {
  // Both outputs are reset before the type is looked at, so an unknown type also leaves zeros, and
  // a short value is followed by zeros.
  buffer.fill(0);
  length = 0;
  bool ok = false;
  int32_t size = 0;
  // Each numeric case parses into a variable of the exact width, because that width decides both
  // the accepted range and the number of bytes stored.
  switch (paramType) {
  case 0: {
    uint8_t v = 0;
    ok = foundation::TryStrToByte(text, v);
    if (ok) size = storeLittleEndian(v, buffer);
    break;
  }
  case 1: {
    int8_t v = 0;
    ok = foundation::TryStrToShortInt(text, v);
    if (ok) size = storeLittleEndian(v, buffer);
    break;
  }
  case 2: {
    uint16_t v = 0;
    ok = foundation::TryStrToWord(text, v);
    if (ok) size = storeLittleEndian(v, buffer);
    break;
  }
  case 3: {
    int16_t v = 0;
    ok = foundation::TryStrToSmallInt(text, v);
    if (ok) size = storeLittleEndian(v, buffer);
    break;
  }
  case 8: {
    float v = 0;
    ok = foundation::TryStrToSingle(text, v);
    // The float travels as its 32-bit pattern, since make_unsigned_t does not take a floating
    // type: 1.0 is 0x3F800000, stored as 00 00 80 3F.
    if (ok) size = storeLittleEndian(std::bit_cast<uint32_t>(v), buffer);
    break;
  }
  case 10: {
    bool v = false;
    ok = foundation::ZeroOneToBool(text, v);
    // A bool has no unsigned counterpart in make_unsigned_t either, so it is stored as one byte of
    // 0 or 1.
    if (ok) size = storeLittleEndian(static_cast<uint8_t>(v ? 1 : 0), buffer);
    break;
  }
  case 11: {
    foundation::TByteArrayDyn bytes;
    int count = 0;
    // The count is held against both the target buffer and the source array, because the copy
    // indexes both with it. A count of 0 passes and gives success with length 0.
    ok = foundation::StrToByteArray(text, static_cast<int>(buffer.size()), bytes, count) && count >= 0 &&
         static_cast<size_t>(count) <= buffer.size() && static_cast<size_t>(count) <= bytes.size();
    if (ok) {
      for (int i = 0; i < count; ++i) buffer[static_cast<size_t>(i)] = bytes[static_cast<size_t>(i)];
      size = count;
    }
    break;
  }
  default:
    return ErrParamType;
  }
  if (!ok) {
    buffer.fill(0);
    return ErrParamValue;
  }
  // The length is handed out at this single point, so a caller sees a nonzero length only together
  // with the result 0.
  length = size;
  return 0;
}

bool AddToLumo600ParamList(const std::u16string& groupName, const std::u16string& paramName, int32_t& errorNo,
                           TVantelLumo600ParamList& list, const std::u16string& paramStr) {
  try {
    TVantelLumo600Param param;
    // The parameter is completed in a local object first, so one that is refused never reaches the
    // list. errorNo is written on failure alone; a success leaves the caller's value as it was.
    if (!param.SetValue(groupName, paramName, paramStr)) {
      errorNo = ErrParamTextEmpty;
      return false;
    }
    list.push_back(std::move(param));
    return true;
  } catch (const std::bad_alloc&) {
    errorNo = ErrParamAdd;
    return false;
  }
}

// Appends to whatever the list already holds, and leaves msg untouched on success.
bool ReadVantelParamEntries(const foundation::TZentIniFile& file, TVantelLumo600ParamList& list, std::u16string& msg) {
  foundation::TStringList sections;
  file.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    const std::u16string section = sections[s];
    foundation::TStringList keys;
    file.ReadSection(section, keys);
    for (int k = 0; k < keys.Count(); ++k) {
      const std::u16string key = keys[k];
      // A key without a value gives an empty text, which AddToLumo600ParamList refuses, so such an
      // entry ends the reading.
      const std::u16string value = file.ReadString(section, key, u"");
      int32_t errorNo = 0;
      if (!AddToLumo600ParamList(section, key, errorNo, list, value)) {
        msg = u"LUMO600 parameter [" + section + u"], " + key + u"=" + value + u" not valid, error " +
              ErrorNoText(errorNo);
        return false;
      }
    }
  }
  return true;
}

std::u16string VantelIPParamText(std::u16string_view dottedText) {
  std::u16string text(dottedText);
  for (char16_t& c : text)
    if (c == u'.') c = u' ';
  return text;
}

std::u16string VantelFirmwareCheckText(int32_t code) {
  // The code is the index into this array, so the order of the texts carries meaning: 0 is the
  // passed check, 14 the hardware mismatch.
  static constexpr std::array<std::u16string_view, 15> texts = {
      u"Firmware check passed",        u"Firmware check failed",
      u"File extension not valid",     u"Cannot open container",
      u"No application found",         u"Cannot decode hex file",
      u"Hex file address rage faulty", u"Memory allocation failed",
      u"No zent authentication",       u"No LDR file found",
      u"Cannot read firmware version", u"Check message support failed",
      u"Get revision code failed",     u"Unknown revision code",
      u"Firmware does not match hardware"};
  if (code < 0 || static_cast<size_t>(code) >= texts.size()) return u"Unknown result code";
  return std::u16string(texts[static_cast<size_t>(code)]);
}

bool IsVantelCl6fcFile(std::u16string_view path) {
  // The extension is compared in upper case and with its dot, so the literal has to keep both.
  return foundation::UpperCase(foundation::ExtractFileExt(path)) == u".CL6FC";
}

bool VantelUpdateMethodFitsVersion(UPDATE_METHOD method, uint32_t version) {
  // The ranges of the two methods do not overlap, and version 0 fits neither: 2 is still
  // address-based, 3 is a download.
  if (method == UPDATE_METHOD_ADDRESSBASED) return version == 1 || version == 2;
  if (method == UPDATE_METHOD_DOWNLOAD) return version > 2;
  return false;
}

} // namespace pendlor::sensorbridge
