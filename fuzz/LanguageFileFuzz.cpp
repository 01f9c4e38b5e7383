// Arbitrary bytes as a language file (any byte-order mark, ANSI without one): every section
// it names is loaded as a unit's Const and Msgs tables and as a window's captions. A Const
// table never grows beyond the key-number bound, and a Msgs table never grows at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentStrings.h"

using namespace pendlor::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TZentIniFile file(u"", false);
  file.SetReadOnly(true);
  file.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), TTextEncoding::Ansi);
  TStringList sections;
  file.ReadSections(sections);
  for (const auto& section : sections.Items()) {
    for (std::u16string_view suffix : {u"Const", u"Msgs", u"Caps"}) {
      if (section.size() < suffix.size() || !SameText(std::u16string_view(section).substr(section.size() - suffix.size()), suffix))
        continue;
      const std::u16string name = section.substr(0, section.size() - suffix.size());
      TMsgs consts;
      LoadConstSection(file, name, consts);
      if (consts.MsgCount() < 1 || consts.MsgCount() > MaxLanguageMsgNumber + 1) std::abort();
      TMsgs msgs;
      for (int n = 0; n < 8; ++n) msgs.SetMsg(n, u"built-in");
      LoadMsgsSection(file, name, msgs);
      if (msgs.MsgCount() != 8) std::abort();
      const TFormCaptions captions(file, name);
      TStringList keys;
      file.ReadSection(section, keys);
      for (const auto& key : keys.Items()) {
        if (captions.Caption(key).find(u'\\') != std::u16string::npos) std::abort();
        (void)captions.Hint(key);
      }
      (void)captions.FormCaption();
      (void)LanguageFormName(name);
    }
  }
  return 0;
}
