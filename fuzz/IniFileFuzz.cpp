// The ini reader on arbitrary bytes, with and without byte-order marks: every typed reader on
// every key, then a write-back with changed values and a new key that must read back to the
// same values. The first byte picks the encoding of a file without mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentIni.h"

using namespace pendlor::foundation;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Value {
  std::u16string section, key, value;
};

std::vector<Value> allValues(const TZentIniFile& ini) {
  std::vector<Value> values;
  TStringList sections, keys;
  ini.ReadSections(sections);
  for (const auto& section : sections.Items()) {
    ini.ReadSection(section, keys);
    for (const auto& key : keys.Items()) values.push_back({section, key, ini.ReadString(section, key, u"\x01")});
  }
  return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TTextEncoding noMark = data[0] & 1 ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  TZentIniFile ini(u"", false);
  ini.SetReadOnly(true);
  ini.LoadFromBytes(bytes, noMark);
  const auto values = allValues(ini);
  TStringList list{u"default"};
  for (const auto& v : values) {
    check(ini.SectionExists(v.section) && ini.ValueExists(v.section, v.key));
    (void)ini.ReadInteger(v.section, v.key, 0);
    (void)ini.ReadBool(v.section, v.key, false);
    (void)ini.ReadFloat(v.section, v.key, 0);
    (void)ini.ReadIPAddressStr(v.section, v.key, u"");
    (void)ini.ReadComPortName(v.section, v.key, u"");
    (void)ini.ReadComBaudRateStr(v.section, v.key, u"");
    check(ini.ReadStringList(v.section, v.key, &list));
    check(ini.ReadComPortNameList(v.section, v.key, &list));
    check(ini.ReadComBaudRateStrList(v.section, v.key, &list));
  }

  // Unchanged, a text with LF line ends is written back byte for byte.
  if (ini.Encoding() == TTextEncoding::Ansi && bytes.find('\r') == std::string::npos) check(ini.ToBytes() == bytes);

  // Names with control characters are written as other names (blanks in their place): those
  // values stay as they were read. Every other value reads back changed, its control
  // characters as blanks.
  std::vector<std::u16string> expected;
  for (const auto& v : values) {
    const bool plainNames = BlankControlChars(v.section) == v.section && BlankControlChars(v.key) == v.key;
    expected.push_back(plainNames ? BlankControlChars(v.value + u"x") : v.value);
    if (plainNames) ini.WriteString(v.section, v.key, v.value + u"x");
  }
  TZentIniFile back(u"", false);
  back.SetReadOnly(true);
  back.LoadFromBytes(ini.ToBytes(), noMark);
  for (size_t i = 0; i < values.size(); ++i) check(back.ReadString(values[i].section, values[i].key, u"\x01") == expected[i]);

  // A character without CP1252 form: the text becomes UTF-8 and keeps every value. A value
  // with line breaks stays one line.
  const bool injectedBefore = back.SectionExists(u"Fuzz Injected");
  ini.WriteString(u"Fuzz New", u"Key", u"v\u0142\r\n[Fuzz Injected]\r\nk=v");
  back.LoadFromBytes(ini.ToBytes(), noMark);
  for (size_t i = 0; i < values.size(); ++i)
    if (!SameText(values[i].section, u"Fuzz New")) check(back.ReadString(values[i].section, values[i].key, u"\x01") == expected[i]);
  check(back.ReadString(u"fuzz new", u"key", u"") == u"v\u0142  [Fuzz Injected]  k=v");
  check(back.SectionExists(u"Fuzz Injected") == injectedBefore);
  return 0;
}
