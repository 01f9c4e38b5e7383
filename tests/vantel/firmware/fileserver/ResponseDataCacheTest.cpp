/*
 * Checks the in-memory store that answers are taken from. Pages and files are registered under a
 * path, then looked up for their metadata, their whole content or a byte range. The tests settle
 * how paths are decoded and listed, when output is replaced or added to, and what remains after a
 * failed or repeated registration.
 */
#include "vantel/firmware/fileserver/ResponseDataCache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempFolder.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/FileHelpers.h"

namespace zent::fileserver {
namespace {

// Gives 0 when nothing is thrown. Only the library's Exception type is turned into a code; a
// thrown std::string passes through, which is why the missing file below needs its own try block.
int codeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const exceptions::Exception& e) {
    return e.getCode();
  }
  return 0;
}

class ResponseDataCacheTest : public ::testing::Test {
protected:
  std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  zent::testing::TempFolder folder{"cache"};
  ResponseDataCache cache;
};

TEST_F(ResponseDataCacheTest, PageEntry) {
  cache.prepareResponseString("/info.htm", "twelve bytes");
  ASSERT_TRUE(cache.hasResponseFor("/info.htm"));
  HttpResponseDataInfo::Metadata metadata;
  cache.getResponseMetaFor("/info.htm", metadata);
  EXPECT_FALSE(metadata.isBinary);
  EXPECT_EQ(metadata.size, 12);
  EXPECT_EQ(metadata.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(metadata.lastModified, "");
  std::vector<uint8_t> data;
  cache.getResponseDataFor("/info.htm", data);
  EXPECT_EQ(std::string(data.begin(), data.end()), "twelve bytes");
}

TEST_F(ResponseDataCacheTest, FileEntryIsReadAtRegistrationAndKeyedDecoded) {
  std::string file = writeFile("a b.bin", std::string(1000, 'x'));
  cache.prepareResponseBinaryFile("/up/a%20b.bin", file);
  // Deleting the file before the lookups proves that its bytes were read at registration. The key
  // is the decoded path, and lookups decode too, so both spellings find the one entry.
  std::filesystem::remove(file);
  EXPECT_TRUE(cache.hasResponseFor("/up/a%20b.bin"));
  EXPECT_TRUE(cache.hasResponseFor("/up/a b.bin"));
  std::vector<std::string> paths;
  cache.listAvailablePaths(paths);
  EXPECT_EQ(paths, std::vector<std::string>{"/up/a b.bin"});
  HttpResponseDataInfo::Metadata metadata;
  cache.getResponseMetaFor("/up/a b.bin", metadata);
  EXPECT_TRUE(metadata.isBinary);
  EXPECT_EQ(metadata.size, 1000);
  EXPECT_NE(metadata.lastModified.find(" GMT"), std::string::npos);
  std::vector<uint8_t> data;
  cache.getResponseDataFor("/up/a b.bin", data);
  EXPECT_EQ(data.size(), 1000u) << "served from memory after the file is gone";
}

TEST_F(ResponseDataCacheTest, Ranges) {
  std::string bytes(1000, '\0');
  // The value is the low byte of the index, so byte 999 holds 999 - 768 = 231, the value expected
  // for the range that starts there.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  cache.prepareResponseBinaryFile("/f", writeFile("f", bytes));
  struct Case {
    uint64_t first;
    uint64_t count;
    bool served;
  };
  // A range must hold at least one byte and end within the 1000: 999 with 1 byte fits, with 2 it
  // does not. The last case would wrap even as a 64-bit sum, to 1.
  const Case cases[] = {
      {0, 1000, true},  {999, 1, true},          {999, 2, false},
      {0, 0, false},    {1000, 1, false},        {0, 1001, false},
      // As 32-bit sums these wrap below the size.
      {4294967286u, 16, false}, {1, 0xFFFFFFFFu, false}, {UINT64_MAX, 2, false},
  };
  for (const Case& c : cases) {
    // The leading 7 shows that a served range is added behind existing content and that a refused
    // one leaves the buffer as it was.
    std::vector<uint8_t> out{7};
    int code = codeOf([&] { cache.getResponseDataRangeFor("/f", c.first, c.count, out); });
    if (c.served) {
      EXPECT_EQ(code, 0);
      ASSERT_EQ(out.size(), c.count + 1) << "appended";
      EXPECT_EQ(out[0], 7);
      EXPECT_EQ(out[1], static_cast<uint8_t>(c.first));
    } else {
      EXPECT_EQ(code, 73) << c.first << "+" << c.count;
      EXPECT_EQ(out.size(), 1u);
    }
  }
  // An unknown path is no error here: nothing is thrown and nothing is added.
  std::vector<uint8_t> untouched;
  cache.getResponseDataRangeFor("/none", 0, 5, untouched);
  EXPECT_TRUE(untouched.empty());
}

TEST_F(ResponseDataCacheTest, FailedRegistrations) {
  EXPECT_EQ(codeOf([&] { cache.prepareResponseBinaryFile("/empty", writeFile("empty", "")); }), 72);
  ASSERT_TRUE(cache.hasResponseFor("/empty")) << "the entry stays, with no data";
  // The old byte must vanish, as fetching the whole content replaces the buffer, unlike fetching a
  // range.
  std::vector<uint8_t> data{1};
  cache.getResponseDataFor("/empty", data);
  EXPECT_TRUE(data.empty());
  try {
    cache.prepareResponseBinaryFile("/missing", folder / "missing");
    FAIL() << "no failure";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "getFileModifiedStamp: Failed accessing file.");
  }
}

TEST_F(ResponseDataCacheTest, ReregistrationAndOrder) {
  cache.prepareResponseString("/b", "page");
  // The second registration takes over the bytes and the binary flag, but the content type of the
  // first stays.
  cache.prepareResponseBinaryFile("/b", writeFile("b", "file"));
  HttpResponseDataInfo::Metadata metadata;
  cache.getResponseMetaFor("/b", metadata);
  EXPECT_TRUE(metadata.isBinary);
  EXPECT_EQ(metadata.contentType, "text/html; charset=utf-8") << "left as the page set it";
  std::vector<uint8_t> data;
  cache.getResponseDataFor("/b", data);
  EXPECT_EQ(std::string(data.begin(), data.end()), "file");
  cache.prepareResponseString("/a", "x");
  // The listing is added after what the vector already holds. "/a" precedes "/b" although it was
  // registered later, so the order is that of the names.
  std::vector<std::string> paths{"kept"};
  cache.listAvailablePaths(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"kept", "/a", "/b"}));
  cache.removeResponseFor("/a");
  EXPECT_FALSE(cache.hasResponseFor("/a"));
}

} // namespace
} // namespace zent::fileserver
