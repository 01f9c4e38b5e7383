/*
 * Checks when a version-info object reads its file and what it returns. Each object is built from
 * a path alone; the first text property loads the data, while the language and character set
 * getters report defaults until then. The tests therefore depend on the order of their calls.
 */
#include "pendlor/foundation/VersionInfo.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/process/Utf16.h"
#include "tests/support/TempFolder.h"

namespace {

using pendlor::foundation::TVersionInfo;
using zent::platform::fromUtf8;

// Calling every getter also triggers the load, so ids checked afterwards are those left by a read
// attempt.
std::vector<std::u16string> allTexts(const TVersionInfo& v) {
  return {v.CompanyName(),      v.FileDescription(), v.FileVersion(),    v.InternalName(),
          v.LegalCopyright(),   v.LegalTradeMarks(), v.OriginalFilename(), v.ProductName(),
          v.ProductVersion(),   v.Comments(),        v.PrivateBuild(),   v.SpecialBuild()};
}

TEST(VersionInfoTest, GermanOnlyTableIsFoundThroughTheTranslation) {
  const TVersionInfo info(fromUtf8(GERMAN_FIXTURE));
  // Must stay ahead of the first text property: the next call loads the file and the id changes
  // from 0409 to 0407.
  EXPECT_EQ(info.LangIDStr(), u"0409") << "nothing is read before the first property";
  EXPECT_EQ(info.ProductVersion(), u"2.5.1");
  EXPECT_EQ(info.LangIDStr(), u"0407");
  EXPECT_EQ(info.CharSetIDStr(), u"04E4");
  EXPECT_EQ(info.CompanyName(), u"Zent");
  EXPECT_EQ(info.FileDescription(), u"Testfahrt mit Fahrgastz\u00E4hlung") << "trimmed at both ends";
  EXPECT_EQ(info.LegalCopyright(), u"(C) Zent");
  EXPECT_EQ(info.Comments(), u"") << "a blank value counts as missing";
  EXPECT_EQ(info.FileVersion(), u"");
  EXPECT_EQ(info.SpecialBuild(), u"");
}

TEST(VersionInfoTest, FilesWithoutVersionDataGiveEmptyTexts) {
  zent::testing::TempFolder folder("versioninfo");
  std::ofstream(folder / "notes.txt") << "no ELF file at all\n";
  for (const std::string& path : {std::string(PLAIN_FIXTURE), folder / "notes.txt", folder / "missing.so", folder.path.string()}) {
    const TVersionInfo info(fromUtf8(path));
    // Twelve default-constructed strings, one per getter in allTexts; a getter added there needs
    // this count raised too.
    EXPECT_EQ(allTexts(info), std::vector<std::u16string>(12)) << path;
    EXPECT_EQ(info.LangIDStr(), u"0409") << path;
    EXPECT_EQ(info.CharSetIDStr(), u"04E4") << path;
  }
}

TEST(VersionInfoTest, ReadsTheFileAtTheFirstPropertyAndOnlyThen) {
  zent::testing::TempFolder folder("versioninfo");
  const std::string path = folder / "libLater.so";
  // No file exists at this path yet, so a constructor that read it would leave ProductVersion
  // empty below.
  const TVersionInfo info(fromUtf8(path));
  std::filesystem::copy_file(GERMAN_FIXTURE, path);
  EXPECT_EQ(info.ProductVersion(), u"2.5.1");
  // The replacement yields only empty texts, so a second read would show.
  std::filesystem::copy_file(PLAIN_FIXTURE, path, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(info.ProductVersion(), u"2.5.1") << "loaded once per object";
}

} // namespace
