/*
 * Looks up a file's version texts by name in a list filled on the first lookup. That lookup reads
 * the file's version data, takes language and character set from its translation entry, and
 * collects the known properties from the matching string table. Later lookups search the list
 * without touching the file again.
 */
#include "pendlor/foundation/VersionInfo.h"

#include <array>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "platform/process/Utf16.h"
#include "platform/versiondata/VersionData.h"

namespace pendlor::foundation {

namespace {
constexpr std::array<const char16_t*, 12> propertyNames = {
    u"CompanyName", u"FileDescription", u"FileVersion", u"InternalName", u"LegalCopyright", u"LegalTradeMarks",
    u"OriginalFilename", u"ProductName", u"ProductVersion", u"Comments", u"PrivateBuild", u"SpecialBuild"};
} // namespace

TVersionInfo::TVersionInfo(std::u16string path) : fPath(std::move(path)), fLangIDStr(u"0409"), fCharSetIDStr(u"04E4") {}

std::u16string TVersionInfo::Property(const std::u16string& name) const {
  if (!FVersionProperties) Load();
  // The "=" makes the whole name match, not just its beginning.
  const std::u16string prefix = name + u"=";
  for (const auto& line : FVersionProperties->Items())
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  return {};
}

void TVersionInfo::Load() const {
  // Created before reading, so a file without version data leaves an empty list and is not read
  // again.
  FVersionProperties = std::make_unique<TStringList>();
  namespace vd = zent::platform::versiondata;
  try {
    const auto data = vd::readVersionDataOfFile(zent::platform::toUtf8(fPath));
    if (!data) return;
    if (const std::string* translation = data->find("VarFileInfo\\Translation"); translation && translation->size() >= 4) {
      uint32_t value = 0;
      // Little-endian, first entry only: bytes 09 04 E4 04 give 0x04E40409, so language 0409 and
      // character set 04E4.
      for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>((*translation)[static_cast<size_t>(i)]);
      fLangIDStr = WordToHex(static_cast<uint16_t>(value & 0xFFFF));
      fCharSetIDStr = WordToHex(static_cast<uint16_t>(value >> 16));
    }
    const std::string table = "StringFileInfo\\" + zent::platform::toUtf8(fLangIDStr + fCharSetIDStr) + "\\";
    for (const char16_t* name : propertyNames) {
      const std::string* value = data->find(table + zent::platform::toUtf8(name));
      if (!value) continue;
      const std::u16string text = Trim(zent::platform::fromUtf8(*value));
      // A blank text is left out; Property returns an empty string for it anyway.
      if (!text.empty()) FVersionProperties->Add(std::u16string(name) + u"=" + text);
    }
  } catch (...) {
    // A damaged file gives what was read before the failure; nothing is reported.
  }
}

} // namespace pendlor::foundation
