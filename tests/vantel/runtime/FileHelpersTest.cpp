/*
 * Exercises the file helpers on real files in a temporary folder, with as much weight on how they
 * fail as on what they do. Failure is reported as false, 0 or a null handle, except by the
 * modification stamp, which throws a std::string. Tests that change environment variables put them
 * back before their first check, so a failed assertion cannot leave them changed for later tests.
 */
#include "vantel/runtime/FileHelpers.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using namespace zent::filehelpers;
using Bytes = std::vector<unsigned char>;
using zent::testing::TempFolder;

namespace {

class FileHelpersTest : public ::testing::Test {
protected:
  // The UTF-8 switch is not part of the fixture, so a test that turns it on would otherwise change
  // how names are handled in the tests after it.
  void TearDown() override { setFileHelpersUtf8(false); }

  std::string path(const std::string& name) const { return folder / name; }

  static std::string contentOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  // Sets access and modification time to a whole second. A failed assertion leaves only this
  // helper; the calling test goes on.
  static void setModified(const std::string& name, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  }

  TempFolder folder{"filehelpers"};
  // Refers into folder, so it is valid only as long as that member lives.
  const fs::path& dir = folder.path;
};

// A name with letters outside ASCII and a character outside the 16-bit range.
const std::string nonAsciiName = "Gr\xC3\xB6\xC3\x9F" "e-\xE2\x82\xAC-\xF0\x9F\x98\x80.bin";

} // namespace

TEST_F(FileHelpersTest, WritesAndReadsWholeFiles) {
  const Bytes data{0x00, 0x01, 0xFE, 0xFF, '\n', '\r'};
  const std::string name = path("data.bin");
  ASSERT_TRUE(writeBufferToFile(name, data.data(), 6));
  EXPECT_EQ(getFileSize(name), 6u);

  Bytes buffer(6, 0xAA);
  EXPECT_TRUE(readFileToBuffer(name, buffer.data(), 6));
  EXPECT_EQ(buffer, data);

  // The 0xAA filling would reveal a partial read: 6 bytes do not fit into 5, and the helper must
  // refuse before it stores any of them.
  Bytes small(5, 0xAA);
  EXPECT_FALSE(readFileToBuffer(name, small.data(), 5));  // one byte too large
  EXPECT_EQ(small, Bytes(5, 0xAA));

  EXPECT_FALSE(writeBufferToFile(name, data.data(), 0));  // leaves an empty file
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(getFileSize(name), 0u);
  // An empty file counts as a failed read, even though the buffer is large enough.
  EXPECT_FALSE(readFileToBuffer(name, buffer.data(), 6));

  EXPECT_FALSE(readFileToBuffer(path("missing"), buffer.data(), 6));
  EXPECT_EQ(getFileSize(path("missing")), 0u);
  EXPECT_FALSE(writeBufferToFile(path("no/such/folder/x"), data.data(), 6));
}

TEST_F(FileHelpersTest, NamesThatAreNotRegularFilesFailWithoutBlocking) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes buffer(16, 0xAA);
  // Each entry returns true when its helper reports failure in its own way: size 0, false, or the
  // thrown text.
  const std::function<bool(const std::string&)> helpers[] = {
      [](const std::string& name) { return getFileSize(name) == 0; },
      [&](const std::string& name) { return !readFileToBuffer(name, buffer.data(), 16); },
      [](const std::string& name) {
        try {
          getFileModifiedStamp(name, true);
          return false;
        } catch (const std::string& text) {
          return text == "getFileModifiedStamp: Failed accessing file.";
        }
      },
  };
  for (const std::string& name : {fifo, dir.string(), std::string("/dev/null")}) {
    for (size_t i = 0; i < std::size(helpers); ++i) {
      // Opening a FIFO for reading normally waits for a writer, so each helper runs on its own
      // thread and a hang is noticed after 20 seconds. The future of std::async waits for its task
      // when read or destroyed, so a blocked open has to be released before the test can go on.
      auto result = std::async(std::launch::async, helpers[i], name);
      if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "helper " << i << " blocks on " << name;
        // Give the blocked open a writer so that the test can end.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      }
      EXPECT_TRUE(result.get()) << "helper " << i << " on " << name;
    }
  }
  EXPECT_EQ(buffer, Bytes(16, 0xAA));
}

TEST_F(FileHelpersTest, StreamSizeKeepsThePosition) {
  put(path("f"), "0123456789");
  FILE* file = getOpenedFileHandle(path("f").c_str(), "rb", false);
  ASSERT_NE(file, nullptr);
  // Moves the position to 1, so that the next read gives "1" only if the size query restored it; a
  // rewind would give "0" and a stop at the end EOF.
  ASSERT_EQ(std::fgetc(file), '0');
  EXPECT_EQ(getFileSize(file), 10u);
  EXPECT_EQ(std::fgetc(file), '1');
  EXPECT_TRUE(closeFileHandle(file));
  EXPECT_FALSE(closeFileHandle(nullptr));
  EXPECT_EQ(getOpenedFileHandle(path("missing").c_str(), "rb", false), nullptr);
}

TEST_F(FileHelpersTest, NonAsciiNamesWithAndWithoutTheUtf8Switch) {
  const Bytes data{1, 2, 3};
  for (bool utf8 : {false, true}) {
    setFileHelpersUtf8(utf8);
    const std::string name = path(nonAsciiName);
    ASSERT_TRUE(writeBufferToFile(name, data.data(), 3)) << utf8;
    // The lookup uses the original bytes, so the name on disk has to be the same with the switch
    // on and off.
    EXPECT_TRUE(fs::exists(fs::path(name)));
    EXPECT_EQ(getFileSize(name), 3u);
    Bytes back(3);
    EXPECT_TRUE(readFileToBuffer(name, back.data(), 3));
    EXPECT_EQ(back, data);
    EXPECT_NO_THROW(getFileModifiedStamp(name, true));
    EXPECT_TRUE(deleteFile(name));
    EXPECT_FALSE(fs::exists(fs::path(name)));
  }
}

TEST_F(FileHelpersTest, Utf8SwitchRefusesNamesThatDoNotConvertWhole) {
  const Bytes data{7};
  const std::string invalid = path("bad\xFF" "name");
  std::string deep = dir.string();
  // Built from parts of 200 bytes because Linux file systems commonly limit one name to 255. The
  // whole path passes 1100 bytes yet stays below the system's limit of 4096, so the system accepts
  // what the UTF-8 conversion refuses.
  while (deep.size() < 1100) {
    deep += "/" + std::string(200, 'd');
    fs::create_directory(deep);
  }
  const std::string tooLong = deep + "/file";

  setFileHelpersUtf8(true);
  EXPECT_FALSE(writeBufferToFile(invalid, data.data(), 1));
  EXPECT_FALSE(fs::exists(path("bad")));  // never the shortened name
  EXPECT_FALSE(writeBufferToFile(tooLong, data.data(), 1));
  // A mode string that is too long is refused as well, not shortened.
  EXPECT_EQ(getOpenedFileHandle(path("x").c_str(), std::string(40, 'w').c_str(), true), nullptr);

  setFileHelpersUtf8(false);  // bytes go to the system as they are
  EXPECT_TRUE(writeBufferToFile(invalid, data.data(), 1));
  EXPECT_TRUE(writeBufferToFile(tooLong, data.data(), 1));
  // C file functions end a name at the zero byte, so passing this one on would create "cut".
  EXPECT_FALSE(writeBufferToFile(path(std::string("cut\0off", 7)), data.data(), 1));
  EXPECT_FALSE(fs::exists(path("cut")));
}

TEST_F(FileHelpersTest, DeleteRemovesAndNeverTruncates) {
  put(path("a"), "content");
  EXPECT_TRUE(deleteFile(path("a")));
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_TRUE(deleteFile(path("a")));  // already gone
  EXPECT_FALSE(fs::exists(path("a")));

  // The folder is empty on purpose: the C function remove would delete it, and the helper must
  // not.
  fs::create_directory(path("sub"));
  EXPECT_FALSE(deleteFile(path("sub")));  // a folder is no file
  EXPECT_TRUE(fs::is_directory(path("sub")));
}

TEST_F(FileHelpersTest, FailedDeleteKeepsTheContent) {
  const std::string locked = path("locked");
  fs::create_directory(locked);
  put(locked + "/f", "keep me");
  // A folder whose entries cannot be removed: read-only for a normal user, immutable for root.
  std::function<void()> unlock;
  if (geteuid() != 0) {
    // Removing a file needs write permission on its folder, not on the file. Root bypasses these
    // permission bits, hence the other branch.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    unlock = [&] { fs::permissions(locked, fs::perms::owner_all); };
  } else {
    int fd = open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool immutable = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    immutable = immutable && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    // Not every file system or container allows the immutable flag; without it the delete would
    // succeed and the test would prove nothing.
    if (!immutable) {
      if (fd >= 0) close(fd);
      GTEST_SKIP() << "cannot make a folder whose files cannot be removed";
    }
    // The descriptor stays open until unlock runs, which clears the flag in its own copy of flags
    // and then closes it.
    unlock = [fd, flags]() mutable {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
      close(fd);
    };
  }
  bool deleted = deleteFile(locked + "/f");
  // Unlocking comes before the checks, so the folder can be cleaned up whatever they find.
  unlock();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(contentOf(locked + "/f"), "keep me");
}

TEST_F(FileHelpersTest, TempFileNamesAreNewEmptyFilesInTheTempFolder) {
  const char* old = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards old only
  // tells whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.c_str(), 1);
  const std::string first = getTempFileName(), second = getTempFileName();
  old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");

  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), dir);
  EXPECT_TRUE(fs::is_regular_file(first));
  // The file already exists when the name is returned, so a second call cannot hand out the same
  // name.
  EXPECT_EQ(fs::file_size(first), 0u);
}

TEST_F(FileHelpersTest, EmbeddedNames) {
  // Only a colon in first place marks an embedded name; one further in does not.
  const struct {
    const char* name;
    bool embedded;
  } cases[] = {{":abc", true}, {":", true}, {"a:bc", false}, {"", false}, {"abc", false}};
  for (const auto& c : cases) EXPECT_EQ(isEmbeddedFilename(c.name), c.embedded) << c.name;
}

TEST_F(FileHelpersTest, ModifiedStampInGmtAndLocalTime) {
  std::tm fields{};
  // Converts calendar fields to a time with timegm, which reads them as UTC whatever TZ says.
  // Years count from 1900 and months from 0, so March 2014 is stored as 114 and 2.
  auto utc = [&fields](int year, int month, int day, int h, int m, int s) {
    fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = h;
    fields.tm_min = m;
    fields.tm_sec = s;
    return timegm(&fields);
  };
  // A day below 10 is padded with a space, not a zero, which gives two spaces after the comma.
  const struct {
    std::time_t when;
    const char* gmt;
  } cases[] = {
      {utc(2014, 3, 5, 8, 7, 6), "Wed,  5 Mar 2014 08:07:06 GMT"},
      {utc(2023, 12, 31, 23, 59, 59), "Sun, 31 Dec 2023 23:59:59 GMT"},
      {utc(2000, 2, 29, 0, 0, 0), "Tue, 29 Feb 2000 00:00:00 GMT"},
      {utc(1999, 7, 10, 12, 30, 9), "Sat, 10 Jul 1999 12:30:09 GMT"},
  };
  const std::string name = path("stamped");
  put(name, "x");
  for (const auto& c : cases) {
    setModified(name, c.when);
    EXPECT_EQ(getFileModifiedStamp(name, true), c.gmt);
  }

  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // The sign in a POSIX TZ string is reversed, so -2 lies ahead of UTC: 23:59:59 on 31 December
  // becomes 01:59:59 on 1 January 2024. The local form carries no zone suffix.
  setenv("TZ", "ZZZ-2", 1);  // two hours east of UTC
  tzset();
  setModified(name, utc(2023, 12, 31, 23, 59, 59));
  const std::string local = getFileModifiedStamp(name, false);
  old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
  // The C library keeps the zone it last loaded, so restoring the variable takes effect with this
  // call.
  tzset();
  EXPECT_EQ(local, "Mon,  1 Jan 2024 01:59:59");
}

TEST_F(FileHelpersTest, ModifiedStampFailuresThrowText) {
  // The name with a zero byte fails at the conversion, before any file access, and therefore has
  // its own text, even with the UTF-8 switch off.
  const struct {
    std::string name;
    const char* message;
  } cases[] = {
      {path("missing"), "getFileModifiedStamp: Failed accessing file."},
      {dir.string(), "getFileModifiedStamp: Failed accessing file."},
      {path(std::string("a\0b", 3)), "getFileModifiedStamp: File name conversion failed"},
  };
  for (const auto& c : cases) {
    try {
      getFileModifiedStamp(c.name, true);
      ADD_FAILURE() << c.name;
    } catch (const std::string& text) {
      EXPECT_EQ(text, c.message);
    }
  }
}
