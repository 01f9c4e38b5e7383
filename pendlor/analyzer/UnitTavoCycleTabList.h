#pragma once

// The element-combination list: which cycle tables an analyzer may run, how their elements are
// called and how the sensors of a combination are named. It is kept in a plain ini text
// (".tut") and a coded copy (".tuc"); the program reads only the coded copy and codes it again
// from the plain text whenever that is newer.

#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"
#include "pendlor/foundation/UnitTavoLanguage.h"
#include "pendlor/foundation/UnitZentIni.h"

namespace pendlor::analyzer {

class TTavoFA;

// A signal-file header that cannot describe a function area.
class ESignalHeaderError : public std::exception {
public:
  explicit ESignalHeaderError(std::u16string message);
  const std::u16string& Message() const { return fMessage; }
  const char* what() const noexcept override { return fWhat.c_str(); }

private:
  std::u16string fMessage;
  std::string fWhat;
};

// The unit's texts, translated from the language library file under "UnitTavoCycleTabList".
inline constexpr int CycleTabListMsgInvalidFile = 6;
inline constexpr int CycleTabListMsgEvaluationError = 7;
inline constexpr int CycleTabListMsgNotDecodable = 8;
inline constexpr int CycleTabListMsgSignalHeader = 9;
foundation::TMsgs& CycleTabListMsgs();
// Replaces the texts that the language library file translates.
void LoadCycleTabListLanguageTexts(const std::u16string& languageLibFileName);

// ---- The coded file ----
//
// The coding only keeps the list from being read or edited by chance; it protects nothing. The
// heading, the block, the key table and the mask byte are ours: a coded file of another make
// reads only with the same values.
inline constexpr size_t TavoCodedHeadingLen = 40;
inline constexpr size_t TavoCodedBlockLen = 4;
inline constexpr size_t TavoCodedKeyLen = 30;
extern const std::array<uint8_t, TavoCodedHeadingLen> TavoCodedHeading;
extern const std::array<uint8_t, TavoCodedBlockLen> TavoCodedBlock;
extern const std::array<uint8_t, TavoCodedKeyLen> TavoCodedKey;
inline constexpr uint8_t TavoCodedMask = 0x5A;
// A record: 2 length bytes, salt, pad count, the characters, the pad bytes, 2 checksum bytes.
inline constexpr size_t TavoCodedRecordOverhead = 6;
inline constexpr size_t TavoCodedRecordMax = 4096;

// The coder's error numbers; the I/O errors of the system come as they are.
inline constexpr int32_t TavoCodeErrFileMissing = 2;
inline constexpr int32_t TavoCodeErrShortOrChecksum = 16;
inline constexpr int32_t TavoCodeErrRecord = 17;
inline constexpr int32_t TavoCodeErrTruncatedStart = 18;
inline constexpr int32_t TavoCodeErrHeading = 19;
// A coded file beyond the bound below (the system's "file too large").
inline constexpr int32_t TavoCodeErrTooLarge = EFBIG;

// The most bytes of a coded file, as for every other file the program reads whole: the list is
// some kilobytes, and a file far beyond that is refused before it is read.
inline constexpr size_t MaxCodedListFileSize = foundation::MaxSettingsFileSize.Bytes;

// Where the coder's salt and pad bytes start from: the clock in use, a fixed seed in tests.
using TTavoCodeSeedSource = std::function<uint32_t()>;
void SetTavoCodeSeedSource(TTavoCodeSeedSource source); // empty: the clock again

// The plain text's lines (CR LF, LF or CR end one) coded with the seed. A line whose record
// would exceed the decoder's limit gives 17 and no text.
bool EncodeText(std::string_view plain, uint32_t seed, std::string& coded, int32_t& errorNo);
// The text of a coded stream, each record one line ended by CR LF; errors 16 to 19, and
// TavoCodeErrTooLarge when the stream holds more than maxCodedBytes. The text is never longer
// than the stream, so that a caller who knows the stream's size can reserve the text's room.
bool DecodeText(std::istream& coded, std::string& plain, int32_t& errorNo,
                size_t maxCodedBytes = MaxCodedListFileSize);

// The files: the coded file is written whole or not at all, so a failed coding keeps the old
// one; the decoded file likewise.
bool EncodeTextFile(const std::u16string& plainFileName, const std::u16string& codedFileName, int32_t& errorNo);
bool DecodeTextFile(const std::u16string& codedFileName, const std::u16string& plainFileName, int32_t& errorNo);

bool HasSuffix180(std::u16string_view name);
std::u16string RemoveSuffix180(std::u16string_view name);
// For a non-empty name while active: takes a trailing ".180" off, or puts one on.
void ToggleElemComb180Suffix(bool active, std::u16string& name);
void DeleteFileIfExists(const std::u16string& fileName);

// ---- The list ----

class TTavoCycleTabList : public TTavoCycleTabListPrototype {
public:
  TTavoCycleTabList() = default;

  // Codes the plain file when it is newer, then reads the coded one; problems show in boxes and
  // the list keeps what was read before them. True when the list was read without a problem.
  bool ReadCycleTabListFromFile(const std::u16string& cycleTabListFileName, bool permitAllCycleTabs) override;
  // The decoded text (CP1252 ini text); the coded path only names the file in the boxes.
  bool ReadCycleTabListFromText(std::string_view text, bool permitAllCycleTabs, const std::u16string& codedPath);

  // Finds the table's combination by its sensors' names (or types), takes over its view
  // indexes, names and sensors, and sets CycleTabListNo (0 when none fits).
  bool DetermineElemComb(TTavoCycleTab* tavoCycleTab) override;
  bool DetermineElemComb(TTavoFA* tavoFA);
  bool DetermineElemCombSType(TTavoCycleTab* tavoCycleTab) override;
  bool DetermineElemCombSType(TTavoFA* tavoFA);
  // Empty outside 1..Count.
  std::u16string GetElemCombDesc(int elemCombNo) override;

  TTavoAnaListCycleTabList& GetTavoAnaListCycleTabList() { return fTavoAnaListCycleTabList; }

private:
  bool DetermineElemCombBy(TTavoCycleTab* tavoCycleTab, bool bySType);
};

// Shows the busy pointer while the list is evaluated (true) and takes it back (false); none
// shows nothing, as without windows.
extern std::function<void(bool busy)> TavoCycleTabListHourglass;

// The program's one list, made by the analyzer query dialog.
extern std::unique_ptr<TTavoCycleTabList> TavoCycleTabList;

} // namespace pendlor::analyzer
