/*
 * Holds a settings file in memory as its original lines, grouped by section, so that comments,
 * order and untouched lines survive writing back. Loading decodes the bytes, splits them into
 * lines and builds hash indexes; the typed readers all go through these to a key's line and fall
 * back to a default. Writers funnel into WriteString, which changes or inserts one line and marks
 * the object unwritten until UpdateFile or the destructor stores it. TZentFastIniFile is separate:
 * it sends lines straight to a text file and looks nothing up.
 */
#include "pendlor/foundation/UnitZentIni.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "pendlor/foundation/PortNamesAndRates.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"

namespace pendlor::foundation {

namespace {

// The text without blanks and control characters at either end.
std::u16string_view TrimmedView(std::u16string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && IsBlankOrControl(s[first])) ++first;
  while (last > first && IsBlankOrControl(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// Texts that sort after a single blank: neither empty nor made of one blank.
bool SortsAfterBlank(std::u16string_view s) { return s > std::u16string_view(u" "); }

// The class library's shortest text of a double: 15 significant digits, exponent form from
// 1E15 and below 1E-4 ("1E-5", no "+", no leading zeros).
std::u16string FloatToStr(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  std::u16string text;
  const char* p = buffer;
  for (; *p && *p != 'E'; ++p) text += *p == '.' ? DecimalSeparator() : static_cast<char16_t>(*p);
  // The C library writes "1E+15" and "1E-05"; dropping the plus and the leading zeros gives "1E15"
  // and "1E-5".
  if (*p == 'E') {
    text += u'E';
    ++p;
    if (*p == '+') ++p;
    else if (*p == '-') text += *p++;
    while (*p == '0' && p[1]) ++p;
    for (; *p; ++p) text += static_cast<char16_t>(*p);
  }
  return text;
}

bool NeedsQuotes(std::u16string_view item) {
  // Quotes tell a list with one empty item from an empty list, whose text is empty.
  if (item.empty()) return true;
  for (char16_t c : item)
    if (IsBlankOrControl(c) || c == u',' || c == u'"') return true;
  return false;
}

} // namespace

// ---- TZentIniFile --------------------------------------------------------------------------

TZentIniFile::TZentIniFile(const std::u16string& filePath, bool isLongFilePath, TMaxFileSize maxSize)
    : fFilePath(filePath) {
  Load(isLongFilePath, maxSize);
}

TZentIniFile::TZentIniFile(const std::u16string& filePath, bool isLongFilePath, bool useUtf8, TMaxFileSize maxSize)
    : fFilePath(filePath) {
  fEncoding = useUtf8 ? TTextEncoding::Utf8 : TTextEncoding::Ansi;
  const TTextEncoding given = fEncoding;
  Load(isLongFilePath, maxSize);
  // Loading sets fEncoding from the byte-order mark. Putting the caller's choice back means the
  // file is read in its own encoding but written in the chosen one.
  fEncoding = given;
}

// Changes not yet stored are written here, and a failure is swallowed because a destructor must
// not throw. A caller that needs to know about failures has to call UpdateFile itself.
TZentIniFile::~TZentIniFile() {
  if (fReadOnly || !fUnwritten) return;
  try {
    UpdateFile();
  } catch (const std::exception&) {
  }
}

void TZentIniFile::Load(bool isLongFilePath, TMaxFileSize maxSize) {
  const std::u16string path = isLongFilePath ? AddLongPathPrefix(fFilePath) : fFilePath;
  // A missing file is no error: the object simply has no sections, and reads give their defaults.
  if (path.empty() || !FileExists(path)) return;
  LoadFromBytes(ReadFileBytes(path, maxSize.Bytes), fEncoding);
}

// Names that SameText treats as equal must get the same hash, or the indexes would miss them; a
// change to the case folding must therefore be made in both. The multiplication wraps around,
// which is well defined for size_t.
size_t TZentIniFile::NameHash::operator()(std::u16string_view name) const {
  size_t hash = 14695981039346656037u; // FNV-1a over the upper-cased characters
  for (char16_t c : name) {
    hash = (hash ^ UpCaseChar(c)) * 1099511628211u;
  }
  return hash;
}

bool TZentIniFile::NameEqual::operator()(std::u16string_view a, std::u16string_view b) const { return SameText(a, b); }

// Inserts the reference at its sorted place, since FindKey and ReadStringLast search KeyIndex by
// bisection. The line must already be in Lines.
void TZentIniFile::IndexKey(Section& section, size_t lineIndex) {
  const Section::KeyRef ref{NameHash{}(section.Lines[lineIndex].Key), lineIndex};
  section.KeyIndex.insert(std::upper_bound(section.KeyIndex.begin(), section.KeyIndex.end(), ref), ref);
}

void TZentIniFile::AddSection(Section section) {
  // emplace leaves an existing entry alone, so with a repeated section name the first one is
  // found. The later one is still kept in fSections and written back.
  fSectionIndex.emplace(section.Name, fSections.size());
  fSections.push_back(std::move(section));
}

void TZentIniFile::LoadFromBytes(std::string_view bytes, TTextEncoding noMarkEncoding) {
  size_t markLength = 0;
  fEncoding = DetectByteOrderMark(bytes, noMarkEncoding, markLength);
  const std::u16string text = DecodeText(bytes.substr(markLength), fEncoding);
  fPreamble.clear();
  fSections.clear();
  fSectionIndex.clear();
  const size_t firstBreak = text.find_first_of(u"\r\n");
  fLineBreak = u"\r\n";
  // The first line break sets the style for the whole file: a text starting "a\nb\r\n" is written
  // back with "\n" throughout. Without a break it is "\r\n".
  if (firstBreak != std::u16string::npos && text.compare(firstBreak, 2, u"\r\n") != 0)
    fLineBreak = std::u16string(1, text[firstBreak]);
  fFinalLineBreak = text.empty() || text.back() == u'\r' || text.back() == u'\n';
  for (auto& raw : SplitTextLines(text)) {
    const std::u16string_view s = TrimmedView(raw);
    if (!s.empty() && s.front() == u'[' && s.back() == u']') {
      // s is a view into raw, so the name must be taken before raw is moved; the braces guarantee
      // evaluation from left to right.
      AddSection({Trim(s.substr(1, s.size() - 2)), std::move(raw), {}, {}});
      continue;
    }
    Line line;
    const size_t eq = s.find(u'=');
    // Lines before the first section header never become keys, even with "=" in them; they go to
    // the preamble as plain text. Only the first "=" separates, so "Path=a=b" has the key "Path"
    // and the value "a=b".
    if (!fSections.empty() && !s.empty() && s.front() != u';' && eq != std::u16string::npos) {
      line.Kind = LineKind::Key;
      line.Key = Trim(s.substr(0, eq));
      line.Value = Trim(s.substr(eq + 1));
    }
    // Key and Value are copied out first, because s refers to raw and is not usable after the
    // move.
    line.Text = std::move(raw);
    if (fSections.empty()) {
      fPreamble.push_back(std::move(line));
      continue;
    }
    Section& section = fSections.back();
    // References are appended unsorted and sorted once after the loop, which is cheaper than
    // keeping order at each line. Lines.size() is the position that the push_back below gives this
    // line.
    if (line.Kind == LineKind::Key) section.KeyIndex.push_back({NameHash{}(line.Key), section.Lines.size()});
    section.Lines.push_back(std::move(line));
  }
  for (auto& section : fSections) std::sort(section.KeyIndex.begin(), section.KeyIndex.end());
}

std::u16string TZentIniFile::Text() const {
  std::u16string text;
  auto add = [&](const std::u16string& line) {
    text += line;
    text += fLineBreak;
  };
  for (const auto& line : fPreamble) add(line.Text);
  for (const auto& section : fSections) {
    add(section.Header);
    for (const auto& line : section.Lines) add(line.Text);
  }
  // Every line was added with a break, so the last one is taken off when the loaded text did not
  // end with one and nothing has been written since.
  if (!fFinalLineBreak && !text.empty()) text.resize(text.size() - fLineBreak.size());
  return text;
}

std::string TZentIniFile::ToBytes() {
  const std::u16string text = Text();
  // Text that the ANSI code page cannot hold switches the object to UTF-8 instead of losing
  // characters, and it stays so for later writes.
  if (fEncoding == TTextEncoding::Ansi && !HasAnsiForm(text)) fEncoding = TTextEncoding::Utf8;
  return ByteOrderMark(fEncoding) + EncodeTextAs(text, fEncoding);
}

void TZentIniFile::UpdateFile() {
  if (fReadOnly) return;
  WriteFileWhole(fFilePath, ToBytes());
  // Reached only when the write did not throw, so after a failure the destructor tries once more.
  fUnwritten = false;
}

// The pointer refers into fSections and is valid only until a section is added.
const TZentIniFile::Section* TZentIniFile::FindSection(std::u16string_view name) const {
  const auto it = fSectionIndex.find(name);
  return it == fSectionIndex.end() ? nullptr : &fSections[it->second];
}

const TZentIniFile::Line* TZentIniFile::FindKey(const Section& section, std::u16string_view key) {
  const size_t hash = NameHash{}(key);
  auto it = std::lower_bound(section.KeyIndex.begin(), section.KeyIndex.end(), Section::KeyRef{hash, 0});
  for (; it != section.KeyIndex.end() && it->Hash == hash; ++it)
    if (SameText(section.Lines[it->Line].Key, key)) return &section.Lines[it->Line];
  return nullptr;
}

TZentIniFile::Section& TZentIniFile::SectionForWriting(std::u16string_view name) {
  // Set before any value is compared, so writing a value equal to the present one also causes the
  // file to be stored.
  fUnwritten = true;
  fFinalLineBreak = true;
  if (const Section* found = FindSection(name)) return const_cast<Section&>(*found);
  // A new section follows an empty line and ends with one, as the class library writes them.
  std::vector<Line>& before = fSections.empty() ? fPreamble : fSections.back().Lines;
  const std::u16string& lastLine = !before.empty() ? before.back().Text : fSections.empty() ? u"" : fSections.back().Header;
  // In an empty file lastLine is empty and nothing is added, so the new header becomes the very
  // first line.
  if (!Trim(lastLine).empty()) before.push_back({});
  std::u16string sectionName(name);
  // The section starts with one empty line, and WriteString puts keys before it: the result is
  // "[Name]", the keys, then the empty line.
  AddSection({sectionName, u"[" + sectionName + u"]", {Line{}}, {}});
  return fSections.back();
}

bool TZentIniFile::SectionExists(std::u16string_view section) const { return FindSection(section) != nullptr; }

bool TZentIniFile::ValueExists(std::u16string_view section, std::u16string_view key) const {
  const Section* s = FindSection(section);
  return s && FindKey(*s, key);
}

void TZentIniFile::ReadSections(TStringList& list) const {
  list.Clear();
  for (const auto& section : fSections)
    if (FindSection(section.Name) == &section) list.Add(section.Name);
}

// Lists a repeated key once, at its first line, because FindKey returns that line: the keys A, b,
// a give A, b.
void TZentIniFile::ReadSection(std::u16string_view section, TStringList& list) const {
  list.Clear();
  if (const Section* s = FindSection(section))
    for (const auto& line : s->Lines)
      if (line.Kind == LineKind::Key && FindKey(*s, line.Key) == &line) list.Add(line.Key);
}

std::u16string TZentIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                        const std::u16string& def) const {
  const Section* s = FindSection(section);
  const Line* line = s ? FindKey(*s, key) : nullptr;
  // The default stands only for a missing section or key; a key with nothing after "=" gives an
  // empty text.
  return line ? line->Value : def;
}

// Differs from ReadString only for repeated keys, where the last line wins. It searches one
// section, the one FindSection gives, not later ones of the same name.
std::u16string TZentIniFile::ReadStringLast(std::u16string_view section, std::u16string_view key,
                                            const std::u16string& def) const {
  const Section* s = FindSection(section);
  if (!s) return def;
  // Equal keys follow each other in the index in the order of their lines.
  const size_t hash = NameHash{}(key);
  const Line* last = nullptr;
  for (auto it = std::lower_bound(s->KeyIndex.begin(), s->KeyIndex.end(), Section::KeyRef{hash, 0});
       it != s->KeyIndex.end() && it->Hash == hash; ++it)
    if (SameText(s->Lines[it->Line].Key, key)) last = &s->Lines[it->Line];
  return last ? last->Value : def;
}

void TZentIniFile::WriteString(std::u16string_view sectionName, std::u16string_view keyName, std::u16string_view valueText) {
  // A line break inside a value would otherwise start a new line in the file, which the next load
  // could take for a key or a section header.
  const std::u16string section = BlankControlChars(sectionName);
  const std::u16string key = BlankControlChars(keyName);
  const std::u16string value = BlankControlChars(valueText);
  Section& s = SectionForWriting(section);
  // Of repeated keys the first line is changed. The new key differs from the old one at most in
  // case, so its hash and its place in KeyIndex stay right.
  if (Line* line = const_cast<Line*>(FindKey(s, key))) {
    // An unchanged value keeps its line as written (blanks around "=" and all).
    if (line->Value == value) return;
    *line = {key + u"=" + value, LineKind::Key, Trim(key), Trim(value)};
    return;
  }
  // After the section's last line that is not empty, so that the empty line before the
  // next section stays where it is.
  auto at = s.Lines.end();
  while (at != s.Lines.begin() && Trim(std::prev(at)->Text).empty()) --at;
  const size_t index = static_cast<size_t>(at - s.Lines.begin());
  s.Lines.insert(at, {key + u"=" + value, LineKind::Key, Trim(key), Trim(value)});
  // The lines moved down by the insertion are all empty, so no existing reference in KeyIndex
  // changes its line number.
  IndexKey(s, index);
}

int32_t TZentIniFile::ReadInteger(std::u16string_view section, std::u16string_view key, int32_t def) const {
  std::u16string text = ReadString(section, key, u"");
  // Turns the prefix of "0x1F" into "$1F", the Pascal form of a hexadecimal number.
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text = u"$" + text.substr(2);
  return StrToIntDef(text, def);
}

void TZentIniFile::WriteInteger(std::u16string_view section, std::u16string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

bool TZentIniFile::ReadBool(std::u16string_view section, std::u16string_view key, bool def) const {
  // Every number other than 0 counts as true, "-1" too; a text that is not a number, such as
  // "yes", gives the default.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TZentIniFile::WriteBool(std::u16string_view section, std::u16string_view key, bool value) {
  WriteString(section, key, value ? u"1" : u"0");
}

double TZentIniFile::ReadFloat(std::u16string_view section, std::u16string_view key, double def) const {
  const std::u16string text = ReadString(section, key, u"");
  return text.empty() ? def : StrToExtendedDef(text, def);
}

void TZentIniFile::WriteFloat(std::u16string_view section, std::u16string_view key, double value) {
  // Fifteen significant digits do not identify every double, so a value read back can differ in
  // its last bits.
  WriteString(section, key, FloatToStr(value));
}

std::u16string TZentIniFile::ReadIPAddressStr(std::u16string_view section, std::u16string_view key,
                                              const std::u16string& def) const {
  const std::u16string value = ReadString(section, key, def);
  // The default is returned unchecked, so the caller must pass one that suits its use.
  return IsValidIPv4Text(value) ? value : def;
}

std::u16string TZentIniFile::ReadComPortName(std::u16string_view section, std::u16string_view key,
                                             const std::u16string& def) const {
  std::u16string value = ReadString(section, key, u"");
  if (!SortsAfterBlank(value)) return def;
  // Device paths are returned before the upper-casing below, so their letter case is kept.
  if (IsDevicePathName(value)) return value;
  value = UpperCase(value);
  ComPortNameFromNumber(value);
  return value;
}

std::u16string TZentIniFile::ReadComBaudRateStr(std::u16string_view section, std::u16string_view key,
                                                const std::u16string& def) const {
  const std::u16string value = ReadString(section, key, u"");
  return SortsAfterBlank(value) ? NormalizeComBaudRateStr(value) : def;
}

bool TZentIniFile::ReadStringList(std::u16string_view section, std::u16string_view key, TStringList* list) const {
  if (!list) return false;
  try {
    const Section* s = FindSection(section);
    const Line* line = s ? FindKey(*s, key) : nullptr;
    auto items = SplitDelimitedText(line ? std::u16string_view(line->Value) : std::u16string_view(), u',', u'"');
    // The list ends at the first item that is empty or a single blank: "COM1,,COM3" gives only
    // COM1.
    const auto end = std::find_if(items.begin(), items.end(), [](const std::u16string& item) { return !SortsAfterBlank(item); });
    if (end == items.begin()) return true; // nothing taken: the list keeps its entries
    items.erase(end, items.end());
    // A sorted list is filled through Add, one item at a time; otherwise the items are handed over
    // at once.
    if (list->Sorted()) {
      list->Clear();
      for (const auto& item : items) list->Add(item);
    } else {
      list->ReplaceItems(std::move(items));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TZentIniFile::ReadComPortNameList(std::u16string_view section, std::u16string_view key, TStringList* list) const {
  if (!ReadStringList(section, key, list)) return false;
  // Works on whatever the list now holds, so entries kept because the key was missing are brought
  // into the same form.
  for (int i = 0; i < list->Count(); ++i) {
    std::u16string& name = (*list)[i];
    if (IsDevicePathName(name)) continue;
    name = UpperCase(name);
    ComPortNameFromNumber(name);
  }
  return true;
}

bool TZentIniFile::ReadComBaudRateStrList(std::u16string_view section, std::u16string_view key,
                                          TStringList* list) const {
  if (!ReadStringList(section, key, list)) return false;
  // In one pass: deleting entries one by one from the middle takes seconds on a long value.
  std::vector<std::u16string> rates;
  rates.reserve(list->Items().size());
  for (const auto& entry : list->Items())
    if (StrToEffectiveComBaudRate(entry, 0) != 0) rates.push_back(NormalizeComBaudRateStr(entry));
  // Entries without an effective rate are gone now, and the list is empty when none had one.
  list->ReplaceItems(std::move(rates));
  return true;
}

std::u16string BlankControlChars(std::u16string_view text) {
  std::u16string r(text);
  for (auto& c : r)
    if (c < u' ') c = u' ';
  return r;
}

void AppendBlankControlChars(std::u16string& out, std::u16string_view text) {
  // Only the part appended from here on is changed; what out held before stays as it was.
  const size_t from = out.size();
  out += text;
  for (size_t i = from; i < out.size(); ++i)
    if (out[i] < u' ') out[i] = u' ';
}

std::u16string CommaTextOf(const TStringList& list) {
  std::u16string text;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0) text += u',';
    const std::u16string& item = list[i];
    if (!NeedsQuotes(item)) {
      text += item;
      continue;
    }
    // A quote inside an item is doubled, so the items A, B C and d"e become A,"B C","d""e".
    text += u'"';
    for (char16_t c : item) {
      if (c == u'"') text += u'"';
      text += c;
    }
    text += u'"';
  }
  return text;
}

// ---- TZentFastIniFile ----------------------------------------------------------------------

TZentFastIniFile::TZentFastIniFile(const std::u16string& filePath, bool useUtf8) : fFilePath(filePath), fUseUtf8(useUtf8) {
  AssignTextFile(fIniFile, fFilePath);
  RewriteTextFile(fIniFile, fUseUtf8);
}

// Turns an exception into false, so callers must check the result to notice a lost line. Blanking
// control characters keeps each call to one line of the file.
bool TZentFastIniFile::WriteLine(std::u16string_view text) {
  try {
    WriteLnTextEnc(fIniFile, BlankControlChars(text), fUseUtf8);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TZentFastIniFile::WriteSectionName(std::u16string_view name) { return WriteLine(u"[" + std::u16string(name) + u"]"); }

// Nothing is looked up or compared: a key written twice appears twice, and it belongs to the
// section name written last.
bool TZentFastIniFile::WriteKeyValue(std::u16string_view key, std::u16string_view value) {
  return WriteLine(std::u16string(key) + u"=" + std::u16string(value));
}

bool TZentFastIniFile::WriteKey(std::u16string_view text) { return WriteLine(text); }

bool TZentFastIniFile::WriteComment(std::u16string_view comment) { return WriteLine(u";" + std::u16string(comment)); }

// Calls the text writer directly, so an exception from it reaches the caller.
bool TZentFastIniFile::WriteEmptyLine() {
  WriteLnTextEnc(fIniFile, u"", fUseUtf8);
  return true;
}

bool TZentFastIniFile::Close() {
  CloseTextFile(fIniFile);
  return true;
}

} // namespace pendlor::foundation
