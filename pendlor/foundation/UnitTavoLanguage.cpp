/*
 * Replaces built-in texts by those of a language file. OpenLanguageFile yields a read-only ini
 * file or null, and the section loaders and TFormCaptions pick their sections from it by a name
 * plus "Const", "Msgs" or "Caps". A Const section sizes its table itself, while a Msgs section
 * only replaces entries already present, so a unit must fill its message table before loading.
 * InitializeUnitTavoLanguage keeps that order for this unit's own table and constants.
 */
#include "pendlor/foundation/UnitTavoLanguage.h"

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "platform/process/Utf16.h"

namespace pendlor::foundation {

std::u16string StrYes, StrNo, StrValid, StrInvalid, StrKnown, StrUnknown;
TMsgs TavoLanguageMsgs;

namespace {

struct BuiltInText {
  std::u16string* constant;
  const char16_t* text;
};
// The position here is the entry number in the Const table: "Msg0" translates StrYes and "Msg5"
// StrUnknown, so reordering would swap translations.
const BuiltInText kConstants[] = {{&StrYes, u"yes"},         {&StrNo, u"no"},       {&StrValid, u"valid"},
                                  {&StrInvalid, u"invalid"}, {&StrKnown, u"known"}, {&StrUnknown, u"unknown"}};

// The built-in texts hold before the start-up too.
const bool kConstantsSet = [] {
  // The strings are defined above in the same file, so they are constructed before this
  // initializer assigns them.
  for (const auto& c : kConstants) *c.constant = c.text;
  return true;
}();

std::u16string MsgKey(int n) { return u"Msg" + IntToStr(n); }

} // namespace

void TMsgs::SetMsg(int index, const std::u16string& text) {
  // Index Count() appends and so becomes the new last entry; filling upwards from 0 therefore
  // leaves no gap.
  if (index >= 0 && index < Count()) fItems[static_cast<size_t>(index)] = text;
  else fItems.push_back(text);
}

std::u16string TMsgs::GetMsg(int index) const {
  return index >= 0 && index < Count() ? fItems[static_cast<size_t>(index)] : std::u16string();
}

void LoadConstSection(const TZentIniFile& file, std::u16string_view name, TMsgs& table) {
  const std::u16string section = std::u16string(name) + u"Const";
  TStringList keys;
  file.ReadSection(section, keys);
  int32_t highest = 0;
  for (const auto& key : keys.Items()) {
    // The part after the first three characters is the number: "Msg12" counts as 12, while "Msg"
    // alone or a rest that is no number counts as 0.
    const int32_t n = key.size() > 3 ? StrToIntDef(std::u16string_view(key).substr(3), 0) : 0;
    if (n <= MaxLanguageMsgNumber) highest = std::max(highest, n);
  }
  // Going upwards lets SetMsg grow the table: with 2 entries and highest 4, entries 0 and 1 are
  // emptied and 2 to 4 appended. Entry 0 is emptied even when the section is missing; entries
  // above highest stay.
  for (int n = 0; n <= highest; ++n) table.SetMsg(n, {});
  for (int n = 0; n <= highest; ++n)
    if (auto text = file.ReadString(section, MsgKey(n), {}); !text.empty()) table.SetMsg(n, text);
}

void LoadMsgsSection(const TZentIniFile& file, std::u16string_view name, TMsgs& table) {
  const std::u16string section = std::u16string(name) + u"Msgs";
  // The bound is the table's own size, so SetMsg always finds the entry and never appends.
  for (int n = 0; n < table.MsgCount(); ++n)
    if (auto text = file.ReadString(section, MsgKey(n), {}); !text.empty()) table.SetMsg(n, text);
}

std::unique_ptr<TZentIniFile> OpenLanguageFile(const std::u16string& fileName) {
  if (fileName.empty() || !FileExists(fileName)) return nullptr;
  try {
    auto file = std::make_unique<TZentIniFile>(fileName, false, MaxSettingsFileSize);
    file->SetReadOnly(true);
    return file;
  } catch (const std::system_error& e) {
    // A file far too large for a language file is told once; every unit and window reads it.
    static std::set<std::u16string> told;
    if (e.code() == std::errc::file_too_large && told.insert(fileName).second)
      ShowWarningBox(u"Language file not used: " + zent::platform::fromUtf8(e.what()));
    return nullptr;
  } catch (const std::exception&) {
    return nullptr; // an unreadable language file leaves the built-in texts, like a missing one
  }
}

void LoadUnitLanguageTexts(const std::u16string& fileName, std::u16string_view unitName, TMsgs* constTable,
                           TMsgs* msgsTable) {
  const auto file = OpenLanguageFile(fileName);
  if (!file) return;
  if (constTable) LoadConstSection(*file, unitName, *constTable);
  if (msgsTable) LoadMsgsSection(*file, unitName, *msgsTable);
}

TFormCaptions::TFormCaptions(const TZentIniFile& file, std::u16string_view formName) : fFormName(formName) {
  const std::u16string section = std::u16string(formName) + u"Caps";
  TStringList keys;
  file.ReadSection(section, keys);
  for (const auto& key : keys.Items()) fValues.emplace(UpperCase(key), file.ReadString(section, key, {}));
}

std::u16string TFormCaptions::Value(std::u16string_view key) const {
  const auto it = fValues.find(UpperCase(key));
  return it == fValues.end() ? std::u16string() : it->second;
}

std::u16string TFormCaptions::Caption(std::u16string_view componentName) const {
  return ReplaceBackslashByLineFeed(Value(componentName));
}

std::u16string TFormCaptions::Hint(std::u16string_view componentName) const {
  return Value(std::u16string(componentName) + u"Hint");
}

std::u16string LanguageFormName(std::u16string_view componentName) {
  size_t first = 0, last = componentName.size();
  while (first < last && componentName[first] == u'_') ++first;
  // Digits and "_" may alternate at the end: "_Form1_2" becomes "Form". A name made only of these
  // characters becomes empty.
  while (last > first && (componentName[last - 1] == u'_' || (componentName[last - 1] >= u'0' && componentName[last - 1] <= u'9')))
    --last;
  return std::u16string(componentName.substr(first, last - first));
}

std::u16string ReplaceBackslashByLineFeed(std::u16string_view s) {
  std::u16string r(s);
  std::replace(r.begin(), r.end(), u'\\', u'\n');
  return r;
}

std::u16string GetMsgNoComPortInstalled() { return TavoLanguageMsgs.GetMsg(0); }

void InitializeUnitTavoLanguage(const std::u16string& languageLibFilePath) {
  TavoLanguageMsgs.Clear();
  TavoLanguageMsgs.SetMsg(0, u"No COM port installed in this computer.");
  // Resetting first keeps texts of an earlier language from surviving a second call with another
  // file.
  for (const auto& c : kConstants) *c.constant = c.text;
  TMsgs constTable;
  LoadUnitLanguageTexts(languageLibFilePath, u"UnitTavoLanguage", &constTable, &TavoLanguageMsgs);
  // GetMsg is empty for entries the file lacks, even when the table is shorter than six, and the
  // built-in text then stays.
  for (int n = 0; n < 6; ++n)
    if (auto text = constTable.GetMsg(n); !text.empty()) *kConstants[n].constant = std::move(text);
}

} // namespace pendlor::foundation
