#pragma once

// Message tables and the language files that translate them: each unit keeps its built-in
// English texts in a TMsgs table and replaces them from the language library file; each
// window replaces its captions, hints and texts from the language application file.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/foundation/StringList.h"

namespace pendlor::foundation {

class TZentIniFile;

// A message table, entries numbered from 0.
class TMsgs : public TStringList {
public:
  int MsgCount() const { return Count(); }
  // Replaces entry index when there is one; any other index appends the text.
  void SetMsg(int index, const std::u16string& text);
  // Empty for an index outside the table.
  std::u16string GetMsg(int index) const;
};

// Key numbers above this are ignored: no table comes near it, and a file must not make one
// of billions of entries.
inline constexpr int32_t MaxLanguageMsgNumber = 9999;

// Sets entries 0..M of table empty, M the highest key number of section name + "Const", then
// each non-empty "Msg" + n of it as entry n.
void LoadConstSection(const TZentIniFile& file, std::u16string_view name, TMsgs& table);
// Replaces the entries of the table that section name + "Msgs" translates; never adds one.
void LoadMsgsSection(const TZentIniFile& file, std::u16string_view name, TMsgs& table);
// Both sections of a unit, when fileName names an existing file; nothing otherwise.
void LoadUnitLanguageTexts(const std::u16string& fileName, std::u16string_view unitName, TMsgs* constTable,
                           TMsgs* msgsTable);

// The texts of section formName + "Caps": the window's caption and, by component name,
// captions and hints. Reading them needs no window.
class TFormCaptions {
public:
  TFormCaptions() = default;
  TFormCaptions(const TZentIniFile& file, std::u16string_view formName);

  // The value of the key, empty when it is missing; names are compared without regard to case.
  std::u16string Value(std::u16string_view key) const;
  std::u16string FormCaption() const { return Value(fFormName); }
  // The caption of a component, each "\" made a line feed.
  std::u16string Caption(std::u16string_view componentName) const;
  // The hint of a component, unchanged.
  std::u16string Hint(std::u16string_view componentName) const;
  bool Empty() const { return fValues.empty(); }

private:
  std::u16string fFormName;
  std::map<std::u16string, std::u16string> fValues; // upper-cased key -> value
};

// A form's name as its language sections know it: without leading "_" and without trailing
// digits and "_" ("FormMain_2" is "FormMain").
std::u16string LanguageFormName(std::u16string_view componentName);
std::u16string ReplaceBackslashByLineFeed(std::u16string_view s);
// A language file read for translating (byte-order mark detection, ANSI without one); null
// when the name is empty or the file does not exist or cannot be read.
std::unique_ptr<TZentIniFile> OpenLanguageFile(const std::u16string& fileName);

// The constant texts of this unit, translated through its Const table (entries 0..5).
extern std::u16string StrYes, StrNo, StrValid, StrInvalid, StrKnown, StrUnknown;
extern TMsgs TavoLanguageMsgs;
std::u16string GetMsgNoComPortInstalled();

// The unit's start-up after the settings: built-in texts, then the language library file.
void InitializeUnitTavoLanguage(const std::u16string& languageLibFilePath);

} // namespace pendlor::foundation
