#pragma once

// The version texts of a program or library file, read from the version data embedded in it
// when a property is first asked for.

#include <memory>
#include <string>

#include "pendlor/foundation/StringList.h"

namespace pendlor::foundation {

class TVersionInfo {
public:
  // Stores the path; reads nothing yet.
  explicit TVersionInfo(std::u16string path);
  virtual ~TVersionInfo() = default;
  TVersionInfo(const TVersionInfo&) = delete;
  TVersionInfo& operator=(const TVersionInfo&) = delete;

  std::u16string CompanyName() const { return Property(u"CompanyName"); }
  std::u16string FileDescription() const { return Property(u"FileDescription"); }
  std::u16string FileVersion() const { return Property(u"FileVersion"); }
  std::u16string InternalName() const { return Property(u"InternalName"); }
  std::u16string LegalCopyright() const { return Property(u"LegalCopyright"); }
  std::u16string LegalTradeMarks() const { return Property(u"LegalTradeMarks"); }
  std::u16string OriginalFilename() const { return Property(u"OriginalFilename"); }
  std::u16string ProductName() const { return Property(u"ProductName"); }
  std::u16string ProductVersion() const { return Property(u"ProductVersion"); }
  std::u16string Comments() const { return Property(u"Comments"); }
  std::u16string PrivateBuild() const { return Property(u"PrivateBuild"); }
  std::u16string SpecialBuild() const { return Property(u"SpecialBuild"); }

  const std::u16string& Path() const { return fPath; }
  const std::u16string& LangIDStr() const { return fLangIDStr; }
  const std::u16string& CharSetIDStr() const { return fCharSetIDStr; }

private:
  std::u16string Property(const std::u16string& name) const;
  void Load() const;

  // Lines "name=value"; absent until the first property read.
  mutable std::unique_ptr<TStringList> FVersionProperties;
  std::u16string fPath;
  mutable std::u16string fLangIDStr;
  mutable std::u16string fCharSetIDStr;
};

} // namespace pendlor::foundation
