#pragma once

// The program's ini files: TZentIniFile holds a whole file in memory with typed readers for
// addresses, COM ports, baud rates and lists, and writes it back whole; TZentFastIniFile
// writes an ini text line by line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace pendlor::foundation {

// The most bytes of a file that is read whole; a larger file is refused.
struct TMaxFileSize {
  size_t Bytes = NoFileSizeLimit;
};
// Settings and language files are a few kilobytes; one far beyond that is no such file, and
// reading it would hold up the start for a long time.
inline constexpr TMaxFileSize MaxSettingsFileSize{16u << 20};

// Sections and keys are found without regard to case; a value is the text after the first
// "=", trimmed. Where a name stands twice, the first one counts. Lines that are no key
// (comments, blank lines, text before the first section) are kept as they are and written
// back in place. Sections and keys are indexed when the file is read, so that every lookup
// takes constant time.
class TZentIniFile {
public:
  // Reads the file when it exists, finding its encoding from its byte-order mark (ANSI
  // without one), and writes it back in that encoding. A file that exists but cannot be read
  // (or is larger than maxSize) raises std::system_error. The long-path form is the path
  // itself on Linux.
  TZentIniFile(const std::u16string& filePath, bool isLongFilePath, TMaxFileSize maxSize = {});
  // The same; a file without mark is read in UTF-8 or ANSI, and written back in it.
  TZentIniFile(const std::u16string& filePath, bool isLongFilePath, bool useUtf8, TMaxFileSize maxSize = {});
  // Writes the file back unless ReadOnly or written since the last change; a failure here
  // is lost, so callers that must know call UpdateFile first.
  ~TZentIniFile();
  TZentIniFile(const TZentIniFile&) = delete;
  TZentIniFile& operator=(const TZentIniFile&) = delete;

  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool readOnly) { fReadOnly = readOnly; }
  const std::u16string& FileName() const { return fFilePath; }
  // The encoding the file was read in and will be written in.
  TTextEncoding Encoding() const { return fEncoding; }

  // Writes the whole file now (nothing when ReadOnly): through a temporary file in the same
  // folder, so the old file stays whole when writing fails. Raises std::system_error. Text
  // without a CP1252 form makes an ANSI file UTF-8 with its mark, so that nothing is lost.
  void UpdateFile();

  // The file's text as read: bytes with or without mark, in the encoding when there is none.
  void LoadFromBytes(std::string_view bytes, TTextEncoding noMarkEncoding);
  // The bytes UpdateFile writes.
  std::string ToBytes();

  bool SectionExists(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view key) const;
  // Section names, and the key names of a section, in file order.
  void ReadSections(TStringList& list) const;
  void ReadSection(std::u16string_view section, TStringList& list) const;

  std::u16string ReadString(std::u16string_view section, std::u16string_view key, const std::u16string& def) const;
  // The same, but of a key given twice in the section the last line counts.
  std::u16string ReadStringLast(std::u16string_view section, std::u16string_view key, const std::u16string& def) const;
  // Control characters in the section, key and value are written as blanks: no value can
  // start a line of its own (a folder name of Linux may hold a line break). Every writer
  // below goes through here.
  void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Decimal, or hexadecimal after "$" or "0x"; a text that is no number gives def.
  int32_t ReadInteger(std::u16string_view section, std::u16string_view key, int32_t def) const;
  void WriteInteger(std::u16string_view section, std::u16string_view key, int32_t value);
  // Any integer other than 0 is true; written as "1" or "0".
  bool ReadBool(std::u16string_view section, std::u16string_view key, bool def) const;
  void WriteBool(std::u16string_view section, std::u16string_view key, bool value);
  // With the user's decimal separator.
  double ReadFloat(std::u16string_view section, std::u16string_view key, double def) const;
  void WriteFloat(std::u16string_view section, std::u16string_view key, double value);

  std::u16string ReadIPAddressStr(std::u16string_view section, std::u16string_view key, const std::u16string& def) const;
  // A value beginning with "/" is a device path and keeps its case.
  std::u16string ReadComPortName(std::u16string_view section, std::u16string_view key, const std::u16string& def) const;
  std::u16string ReadComBaudRateStr(std::u16string_view section, std::u16string_view key, const std::u16string& def) const;
  // The items of the comma text up to the first empty one; a missing key, or a value whose
  // first item is empty, leaves the list as it is. False when list is null.
  bool ReadStringList(std::u16string_view section, std::u16string_view key, TStringList* list) const;
  bool ReadComPortNameList(std::u16string_view section, std::u16string_view key, TStringList* list) const;
  bool ReadComBaudRateStrList(std::u16string_view section, std::u16string_view key, TStringList* list) const;

private:
  // Names compared without regard to case, found from a view without a copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const;
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
  };
  using NameIndex = std::unordered_map<std::u16string, size_t, NameHash, NameEqual>;

  enum class LineKind { Other, Key };
  struct Line {
    std::u16string Text; // as in the file
    LineKind Kind = LineKind::Other;
    std::u16string Key;
    std::u16string Value;
  };
  struct Section {
    std::u16string Name;
    std::u16string Header; // the header line as in the file
    std::vector<Line> Lines;
    // Every key line by the hash of its key, then by its place in Lines (so the first of
    // equal keys comes first): one flat array, no allocation per key. Only blank lines
    // follow the place where a new key goes in, so the places stay valid.
    struct KeyRef {
      size_t Hash;
      size_t Line;
      bool operator<(const KeyRef& other) const { return Hash != other.Hash ? Hash < other.Hash : Line < other.Line; }
    };
    std::vector<KeyRef> KeyIndex;
  };

  void Load(bool isLongFilePath, TMaxFileSize maxSize);
  void AddSection(Section section);
  // Adds a key line to the section's index, in order.
  static void IndexKey(Section& section, size_t lineIndex);
  const Section* FindSection(std::u16string_view name) const;
  Section& SectionForWriting(std::u16string_view name);
  static const Line* FindKey(const Section& section, std::u16string_view key);
  std::u16string Text() const;

  std::u16string fFilePath;
  TTextEncoding fEncoding = TTextEncoding::Ansi;
  bool fReadOnly = false;
  // Written back on destruction while set: from the start, as the file is always written
  // back, and again after each change.
  bool fUnwritten = true;
  std::u16string fLineBreak = u"\r\n";
  bool fFinalLineBreak = true;
  std::vector<Line> fPreamble; // lines before the first section
  std::vector<Section> fSections;
  NameIndex fSectionIndex; // name -> index of its first section
};

// The text with each control character (codes below 32) made a blank.
std::u16string BlankControlChars(std::u16string_view text);
// The same appended to out.
void AppendBlankControlChars(std::u16string& out, std::u16string_view text);

// The comma text of a list: items joined by ",", each in double quotes (quotes inside
// doubled) when it is empty or holds a blank, a control character, a comma or a quote, so
// that splitting it as comma text gives the items back.
std::u16string CommaTextOf(const TStringList& list);

// Writes an ini text line by line, each line ended by CR LF, in UTF-8 (with EF BB BF at the
// start) or ANSI. Control characters in a line's text are written as blanks, so that each
// operation writes exactly one line. Every line reaches the file (or fails) at once.
class TZentFastIniFile {
public:
  // Creates or truncates the file; raises std::system_error when it cannot.
  TZentFastIniFile(const std::u16string& filePath, bool useUtf8);
  // Does not close the file: the owner calls Close first.
  ~TZentFastIniFile() = default;
  TZentFastIniFile(const TZentFastIniFile&) = delete;
  TZentFastIniFile& operator=(const TZentFastIniFile&) = delete;

  // The line operations give false when writing failed (a full disk among others) and leave
  // the file open.
  bool WriteSectionName(std::u16string_view name);
  bool WriteKeyValue(std::u16string_view key, std::u16string_view value);
  bool WriteKey(std::u16string_view text);
  bool WriteComment(std::u16string_view comment);
  // These two raise std::system_error on failure.
  bool WriteEmptyLine();
  bool Close();
  bool Open() const { return !fFilePath.empty(); }

private:
  bool WriteLine(std::u16string_view text);

  std::u16string fFilePath;
  bool fUseUtf8;
  TTextFile fIniFile;
};

} // namespace pendlor::foundation
