/*
 * Feeds bytes straight into the request parser, without a socket, and checks its result and the
 * fields it fills. The parser keeps its state between calls of feed and reports that it needs
 * more, is complete or has failed. Tables cover the accepted request lines and the Range forms;
 * further tests cover the splitting of input, the joining of header lines and the bound on the
 * size of the head.
 */
#include "vantel/firmware/fileserver/HttpRequestParser.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zent::fileserver {
namespace {

using Result = HttpRequestParser::Result;

constexpr size_t headLimit = 16385;

// Feeds everything in one call and drops the number of bytes taken, so tests that care about that
// number call feed themselves.
HttpRequestParser parsed(const std::string& bytes, size_t limit = headLimit) {
  HttpRequestParser parser(limit);
  parser.feed(bytes.data(), bytes.size());
  return parser;
}

TEST(HttpRequestParserTest, GetWithHostInAnySplitIsComplete) {
  const std::string request = "GET /a.bin HTTP/1.1\r\nHost: 10.0.0.5\r\n\r\nbody";
  // Both ends are included, so either feed may also get no bytes at all.
  for (size_t split = 0; split <= request.size(); ++split) {
    HttpRequestParser parser(headLimit);
    size_t taken = parser.feed(request.data(), split);
    // Goes on from the bytes taken, not from the split, as the two differ once the head is
    // complete. The request has 43 bytes and its head 39: at split 41 the first call takes 39, and
    // this one starts there and takes none.
    taken += parser.feed(request.data() + taken, request.size() - taken);
    ASSERT_EQ(parser.result(), Result::Complete) << split;
    EXPECT_EQ(taken, request.size() - 4) << "the body is not taken";
    EXPECT_EQ(parser.method, "GET");
    EXPECT_EQ(parser.uri, "/a.bin");
    EXPECT_EQ(parser.httpVersion, "HTTP/1.1");
    EXPECT_EQ(parser.header, (std::map<std::string, std::string>{{"host", "10.0.0.5"}}));
    EXPECT_FALSE(parser.range.hasRange);
  }
}

TEST(HttpRequestParserTest, RequestLines) {
  struct Case {
    std::string bytes;
    Result result;
    bool isHead;
    bool isOptions;
  };
  // Two words are enough for HEAD and OPTIONS, which are complete at the end of that line, while
  // GET needs a third. The third word may be anything, but a doubled blank, a fourth word or a
  // bare line feed fails. The flags stay false in the failed rows.
  const Case cases[] = {
      {"HEAD /a\r\n", Result::Complete, true, false},
      {"OPTIONS *\r\n", Result::Complete, false, true},
      {"GET /a\r\n", Result::Failed, false, false},
      {"get /a HTTP/1.1\r\n\r\n", Result::Failed, false, false},
      {"PUT /a HTTP/1.1\r\n\r\n", Result::Failed, false, false},
      {"POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\n", Result::Complete, false, false},
      {"HEAD /a HTTP/1.1\r\n\r\n", Result::Complete, true, false},
      {"OPTIONS /a HTTP/1.1\r\n\r\n", Result::Complete, false, true},
      {"GET /a SOMETHING\r\n\r\n", Result::Complete, false, false},
      {"GET\r\n", Result::Failed, false, false},
      {"GET /a HTTP/1.1 extra\r\n", Result::Failed, false, false},
      {"GET  /a HTTP/1.1\r\n", Result::Failed, false, false},
      {"GET /a HTTP/1.1\n", Result::Failed, false, false},
      {"\r\n", Result::Failed, false, false},
  };
  for (const Case& c : cases) {
    HttpRequestParser parser = parsed(c.bytes);
    EXPECT_EQ(parser.result(), c.result) << c.bytes;
    EXPECT_EQ(parser.isHead, c.isHead) << c.bytes;
    EXPECT_EQ(parser.isOptions, c.isOptions) << c.bytes;
  }
  // The parser is complete after the first line, so the Host line behind it is left unread.
  HttpRequestParser head = parsed("HEAD /a\r\nHost: x\r\n");
  EXPECT_EQ(head.httpVersion, "");
  EXPECT_TRUE(head.header.empty()) << "no header lines after a two-word line";
}

TEST(HttpRequestParserTest, HeaderFields) {
  // A line without a colon continues the field before it, so one and two are joined without a
  // blank. Field names are compared without regard to case, which makes the second Host replace
  // the first. Blanks around a value are removed.
  HttpRequestParser parser = parsed(
      "GET / HTTP/1.1\r\nX-A: one\r\ntwo\r\nHost: 10.0.0.1:80\r\nHOST:  10.0.0.2:81 \r\nEmpty:\r\n  \r\n\r\n");
  ASSERT_EQ(parser.result(), Result::Complete);
  EXPECT_EQ(parser.getHeader("x-a"), "onetwo");
  EXPECT_EQ(parser.getHeader("Host"), "10.0.0.2:81") << "the last field wins, port kept";
  // A line of blanks is no empty line: it is a continuation, line end included.
  EXPECT_EQ(parser.getHeader("empty"), "  \r\n");
  EXPECT_TRUE(parser.hasHeader("EMPTY"));
  EXPECT_FALSE(parser.hasHeader("range"));
}

TEST(HttpRequestParserTest, HeaderLineWithBareLineFeedFails) {
  EXPECT_EQ(parsed("GET / HTTP/1.1\r\nHost: x\n\r\n").result(), Result::Failed);
}

TEST(HttpRequestParserTest, HeadIsBounded) {
  const std::string line = "GET / HTTP/1.1\r\n";
  EXPECT_EQ(parsed(line + "\r\n", line.size() + 2).result(), Result::Complete);
  EXPECT_EQ(parsed(line + "\r\n", line.size() + 1).result(), Result::Failed);
  EXPECT_EQ(parsed(std::string(headLimit + 1, 'a')).result(), Result::Failed);
  // Many short fields, or continuation lines, count together.
  std::string flood = line;
  while (flood.size() <= headLimit) flood += "X: 1\r\n";
  // No single line here is long; the head fails because the bound covers the sum.
  EXPECT_EQ(parsed(flood).result(), Result::Failed);
  std::string continued = line + "X: 1\r\n";
  while (continued.size() <= headLimit) continued += "y\r\n";
  HttpRequestParser parser = parsed(continued);
  EXPECT_EQ(parser.result(), Result::Failed);
  // Even after the failure, the value joined from the continuation lines has not grown past the
  // bound.
  EXPECT_LE(parser.getHeader("x").size(), headLimit);
  // Under the bound, waiting for more.
  EXPECT_EQ(parsed(std::string(headLimit, 'a')).result(), Result::NeedMore);
}

TEST(HttpRequestParserTest, RangeFields) {
  struct Case {
    std::string value;
    bool hasRange;
    bool standardForm;
    bool valid;
    int64_t start;
    int64_t length;
  };
  const int64_t max = std::numeric_limits<int64_t>::max();
  // In the form with a blank, the length is last - first + 1: 20-10 gives -9 and is invalid, and a
  // missing first number counts as 0, so -500 gives 501. For 0 to the largest int64 the sum would
  // overflow, so the length stays at that maximum; one more no longer fits and makes the range
  // invalid. A list, another unit or a sign in the form with an equals sign counts as no range at
  // all.
  const Case cases[] = {
      {"bytes 10-19", true, false, true, 10, 10},
      {"bytes 10-19/2000", true, false, true, 10, 10},
      {"bytes 20-10", true, false, false, 20, -9},
      {"bytes -500", true, false, true, 0, 501},
      {"bytes 4294967286-5", true, false, false, 4294967286, -4294967280},
      {"bytes 4294967286-4294967295", true, false, true, 4294967286, 10},
      {"bytes 0-9223372036854775807", true, false, true, 0, max},
      {"bytes 0-9223372036854775808", true, false, false, 0, 0},
      {"bytes 99999999999999999999-1", true, false, false, 0, 0},
      {"bytes +10-19", true, false, false, 0, 0},
      {"bytes 10", false, false, false, 0, 0},
      {"bytes=10-19", true, true, true, 0, 0},
      {"bytes=10-", true, true, true, 0, 0},
      {"bytes=-5", true, true, true, 0, 0},
      {"Bytes=20-10", true, true, false, 0, 0},
      {"bytes=0-1,5-6", false, false, false, 0, 0},
      {"items=0-1", false, false, false, 0, 0},
      {"bytes=-", false, false, false, 0, 0},
      {"bytes=a-b", false, false, false, 0, 0},
      {"bytes=+1-2", false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    HttpRequestParser parser = parsed("GET / HTTP/1.1\r\nrAnGe: " + c.value + "\r\n\r\n");
    ASSERT_EQ(parser.result(), Result::Complete);
    const RangeField& range = parser.range;
    EXPECT_EQ(range.hasRange, c.hasRange) << c.value;
    EXPECT_EQ(range.standardForm, c.standardForm) << c.value;
    EXPECT_EQ(range.rangeValid, c.valid) << c.value;
    // Two zeros in a row of the table mean that start and length are not compared. This holds for
    // the rows with an equals sign, whose numbers are kept in first and last.
    if (c.start != 0 || c.length != 0) {
      EXPECT_EQ(range.rangeStart, c.start) << c.value;
      EXPECT_EQ(range.rangeLength, c.length) << c.value;
    }
  }
  // Without a first number, last holds the count of bytes wanted from the end of the file. The
  // range is copied because the parser is a temporary.
  const RangeField suffix = parsed("GET / HTTP/1.1\r\nRange: bytes=-5\r\n\r\n").range;
  EXPECT_FALSE(suffix.hasFirst);
  EXPECT_EQ(suffix.last, 5u);
  const RangeField huge = parsed("GET / HTTP/1.1\r\nRange: bytes=1-99999999999999999999999\r\n\r\n").range;
  EXPECT_TRUE(huge.hasLast);
  // A number too large for 64 bits is held at the maximum instead of wrapping to a small one, so
  // it still lies past the end of the file.
  EXPECT_EQ(huge.last, std::numeric_limits<uint64_t>::max());
}

} // namespace
} // namespace zent::fileserver
