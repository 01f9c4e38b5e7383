/*
 * Checks makePrivateDirectory against real directories: it creates what is missing with mode 0700,
 * and reports a problem for an existing path that is not a private directory of the expected
 * owner. Each test works in its own temporary folder, and results are compared both by the
 * returned Problem and by the mode on disk.
 */
#include "platform/privatedir/PrivateDirectory.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using zent::platform::privatedir::makePrivateDirectory;
using zent::platform::privatedir::Problem;
using zent::testing::TempFolder;

// Uses lstat so that a link is not followed, and keeps only the permission bits, without the file
// type.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(PrivateDirectoryTest, MakesMissingDirectoriesPrivate) {
  const TempFolder temp("privatedir-");
  const fs::path& root = temp.path;
  const fs::path single = root / "single";
  EXPECT_EQ(makePrivateDirectory(single, geteuid()), Problem::None);
  EXPECT_EQ(modeOf(single), 0700u);
  EXPECT_EQ(makePrivateDirectory(single, geteuid()), Problem::None) << "an existing private directory serves";

  const fs::path nested = root / "a" / "b" / "c";
  // Cleared first, so that ENOENT below must come from this call; callers can read errno after
  // CannotMake.
  errno = 0;
  EXPECT_EQ(makePrivateDirectory(nested, geteuid()), Problem::CannotMake) << "parents only when asked";
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(makePrivateDirectory(nested, geteuid(), true), Problem::None);
  for (const fs::path& level : {root / "a", root / "a" / "b", nested}) EXPECT_EQ(modeOf(level), 0700u) << level;
}

TEST(PrivateDirectoryTest, RefusesWhatIsNotPrivate) {
  const TempFolder temp("privatedir-");
  const fs::path& root = temp.path;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    // An empty value means that the owner is not checked at all.
    std::optional<uid_t> owner;
    Problem expected;
  };
  const uid_t me = geteuid();
  const Case cases[] = {
      {"open to others", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0750); }, me,
       Problem::OpenToOthers},
      {"a plain file", [](const fs::path& p) { std::ofstream(p) << "x"; }, me, Problem::NotADirectory},
      {"a link to a private directory",
       [](const fs::path& p) {
         // The target would pass every check on its own, so the refusal comes from the link alone.
         const fs::path target = p.string() + "-target";
         fs::create_directory(target);
         chmod(target.c_str(), 0700);
         fs::create_directory_symlink(target, p);
       },
       me, Problem::NotADirectory},
      {"another owner expected", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0700); }, me + 1,
       Problem::OtherOwner},
      {"any owner accepted", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0700); }, std::nullopt,
       Problem::None},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh name for each case keeps one case's file or link from affecting the next.
    const fs::path dir = root / ("case" + std::to_string(n++));
    c.make(dir);
    EXPECT_EQ(makePrivateDirectory(dir, c.owner), c.expected) << c.what;
    // Runs on the path the first call left behind. The same result shows that a refusal repairs
    // nothing and that asking for parents does not loosen the checks.
    EXPECT_EQ(makePrivateDirectory(dir, c.owner, true), c.expected) << c.what << ", with parents";
  }
}

} // namespace
