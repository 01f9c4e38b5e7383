/*
 * Checks which response is chosen for a request, without any network traffic. A request text goes
 * through the parser, chooseResponse() fills an HttpResponse from the cache, and the tests compare
 * the header text, the body and the reported lines. The fixture registers one 1000-byte file, so
 * ranges, lookups and error pages can be checked against known bytes. Expected headers are written
 * out in full, which also fixes the order of the fields.
 */
#include "vantel/firmware/fileserver/ResponseChoice.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempFolder.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/FileHelpers.h"

namespace zent::fileserver {
namespace {

// What one request led to: the header text, the body that would follow it, and the report lines in
// the order they were made.
struct Answer {
  std::string head;
  std::string body;
  std::vector<std::string> reports;
};

class ResponseChoiceTest : public ::testing::Test {
protected:
  ResponseChoiceTest() {
    std::string bytes(1000, '\0');
    // The values wrap at 251, not at 256, so a slice taken from the wrong offset differs from the
    // expected one.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    file = bytes;
    std::string path = folder / "a.bin";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its time stamp is read and the cache loads it.
    std::ofstream(path, std::ios::binary) << bytes;
    stamp = filehelpers::getFileModifiedStamp(path, true);
    cache.prepareResponseBinaryFile("/upd/a.bin", path);
  }

  // The socket is never opened: the response needs one to be built, but choosing an answer and
  // forming the header text do not write to it.
  Answer answer(const std::string& request, const ResponseDataCache* from) {
    HttpRequestParser parser(16385);
    parser.feed(request.data(), request.size());
    boost::asio::ip::tcp::socket unopened(io);
    HttpResponse response(unopened);
    Answer out;
    chooseResponse(parser.result() == HttpRequestParser::Result::Complete, "127.0.0.1", parser, from, response,
                   [&](const std::string& text) { out.reports.push_back(text); });
    out.head = response.headerText();
    out.body.assign(response.data.begin(), response.data.end());
    return out;
  }
  Answer answer(const std::string& request) { return answer(request, &cache); }

  // Fields are in byte order of their names, so "Content-Length" precedes "Content-type" because
  // "L" sorts before "t". Only the length varies between callers.
  std::string fileFields(size_t length) {
    return "Accept-Ranges: bytes\r\nConnection: close\r\nContent-Length: " + std::to_string(length) +
           "\r\nContent-type: application/octet-stream\r\nLast-Modified: " + stamp +
           "\r\nServer: zentSensorUpdateFileServer\r\n\r\n";
  }

  boost::asio::io_context io;
  zent::testing::TempFolder folder{"choice"};
  ResponseDataCache cache;
  std::string file;
  std::string stamp;
};

const std::string plainFields = "Accept-Ranges: bytes\r\nConnection: close\r\n";
const std::string serverField = "Server: zentSensorUpdateFileServer\r\n\r\n";

TEST_F(ResponseChoiceTest, WholeFileHeadAndPost) {
  Answer get = answer("GET /upd/a.bin HTTP/1.1\r\nHost: 10.0.0.5\r\n\r\n");
  EXPECT_EQ(get.head, "HTTP/1.1 200 OK\r\n" + fileFields(1000));
  EXPECT_EQ(get.body, file);
  EXPECT_EQ(get.reports, (std::vector<std::string>{"127.0.0.1 GET /upd/a.bin HTTP/1.1\n\thost:10.0.0.5\n",
                                                   "Serving binary file of 1000 bytes.\n", "HTTP status code 200\n"}));
  // HEAD gives the same fields as GET, including the length of 1000, but no body and no line about
  // serving a file.
  Answer head = answer("HEAD /upd/a.bin HTTP/1.1\r\n\r\n");
  EXPECT_EQ(head.head, "HTTP/1.1 200 OK\r\n" + fileFields(1000));
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.reports.size(), 2u) << "no serving report for HEAD";
  // "%2E" decodes to a dot, so this finds the registered path; POST is answered like GET.
  EXPECT_EQ(answer("POST /upd/a%2Ebin HTTP/1.1\r\n\r\n").body, file);
}

// Two notations are accepted and differ at the end of the file. With "bytes 990-1000" the last
// index is past 999 and the request is refused, while "bytes=990-5000" is cut to 990-999. A suffix
// such as "bytes=-5" starts at 1000 - 5 = 995, and one longer than the file gives the whole file.
TEST_F(ResponseChoiceTest, Ranges) {
  struct Case {
    std::string range;
    std::string status;
    std::string contentRange;  // empty: no such field
    size_t first;
    size_t count;  // of the body, which is a slice of the file when served
  };
  // The numbers near 4294967295 catch 32-bit arithmetic: 4294967286-5 would seem to be 16 bytes
  // long, and 4294967286 plus 10 bytes would wrap to 0. Several ranges, another unit or an
  // unreadable "bytes=" value make the server ignore the field and send the whole file.
  const Case cases[] = {
      {"bytes 10-19", "200 OK", "bytes 10-19/1000", 10, 10},
      {"bytes 10-19/1000", "200 OK", "bytes 10-19/1000", 10, 10},
      {"bytes 990-999", "200 OK", "bytes 990-999/1000", 990, 10},
      {"bytes 990-1000", "416 Range not satisfiable by cache", "bytes 990-1000/1000", 0, 0},
      {"bytes 20-10", "416 Range not satisfiable, wrong range", "", 0, 0},
      {"bytes 4294967286-5", "416 Range not satisfiable, wrong range", "", 0, 0},
      {"bytes 4294967286-4294967295", "416 Range not satisfiable by cache", "bytes 4294967286-4294967295/1000", 0, 0},
      {"bytes 0-99999999999999999999", "416 Range not satisfiable, wrong range", "", 0, 0},
      {"bytes=10-19", "200 OK", "bytes 10-19/1000", 10, 10},
      {"bytes=990-5000", "200 OK", "bytes 990-999/1000", 990, 10},
      {"bytes=990-99999999999999999999", "200 OK", "bytes 990-999/1000", 990, 10},
      {"bytes=995-", "200 OK", "bytes 995-999/1000", 995, 5},
      {"bytes=-5", "200 OK", "bytes 995-999/1000", 995, 5},
      {"bytes=-5000", "200 OK", "bytes 0-999/1000", 0, 1000},
      {"bytes=1000-", "416 Range not satisfiable by cache", "bytes */1000", 0, 0},
      {"bytes=99999999999999999999-", "416 Range not satisfiable by cache", "bytes */1000", 0, 0},
      {"bytes=-0", "416 Range not satisfiable by cache", "bytes */1000", 0, 0},
      {"bytes=20-10", "416 Range not satisfiable, wrong range", "", 0, 0},
      {"bytes=0-1,5-6", "200 OK", "", 0, 1000},
      {"items=0-5", "200 OK", "", 0, 1000},
      {"bytes=x-5", "200 OK", "", 0, 1000},
  };
  for (const Case& c : cases) {
    Answer a = answer("GET /upd/a.bin HTTP/1.1\r\nRange: " + c.range + "\r\n\r\n");
    bool served = c.status == "200 OK";
    // Refused ranges carry no type or modification date and have a length of 0. Content-Range,
    // where expected, sorts between Content-Length and Content-type.
    std::string expected = "HTTP/1.1 " + c.status + "\r\n" + plainFields + "Content-Length: " +
                           std::to_string(c.count) + "\r\n" +
                           (c.contentRange.empty() ? "" : "Content-Range: " + c.contentRange + "\r\n") +
                           (served ? "Content-type: application/octet-stream\r\nLast-Modified: " + stamp + "\r\n" : "") +
                           serverField;
    EXPECT_EQ(a.head, expected) << c.range;
    EXPECT_EQ(a.body, file.substr(c.first, c.count)) << c.range;
  }
}

TEST_F(ResponseChoiceTest, OnlyRegisteredPathsAreAnswered) {
  // This file really exists beside the registered one, so a lookup that reached the disk would
  // find it.
  std::ofstream(folder / "x", std::ios::binary) << "secret";
  const std::string notFound = "HTTP/1.1 404 not found\r\n" + plainFields + "Content-Length: " +
                               std::to_string(page404.size()) + "\r\nContent-Type: text/html\r\n" + serverField;
  // Paths are matched exactly after decoding. Dot segments are not resolved, case counts, and a
  // trailing slash or an encoded NUL makes a different path, even where the rest names the
  // registered file.
  for (const std::string& uri : std::vector<std::string>{"/../x", "%2e%2e%2fx", "/upd/../upd/a.bin", "http://127.0.0.1/upd/a.bin", "/upd/a.bin%00",
                          folder / "x", "/upd/A.BIN", "/upd/a.bin/"}) {
    Answer a = answer("GET " + uri + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(a.head, notFound) << uri;
    EXPECT_EQ(a.body, page404) << uri;
  }
}

TEST_F(ResponseChoiceTest, BadRequestsOptionsAndInfoPage) {
  // PUT does not give a complete parse, so the answer is the 400 page. It has no content type, and
  // the request itself is not reported.
  Answer bad = answer("PUT /upd/a.bin HTTP/1.1\r\n\r\n");
  EXPECT_EQ(bad.head, "HTTP/1.1 400 Bad Request\r\n" + plainFields + "Content-Length: " +
                          std::to_string(page400.size()) + "\r\n" + serverField);
  EXPECT_EQ(bad.body, page400);
  EXPECT_EQ(bad.reports, std::vector<std::string>{"HTTP status code 400\n"});

  Answer options = answer("OPTIONS /nothing HTTP/1.1\r\n\r\n");
  EXPECT_EQ(options.head, "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nAllow: OPTIONS, GET, HEAD, POST\r\n"
                          "Connection: close\r\nContent-Length: 0\r\n" + serverField);

  // The name holds characters that are special in HTML, so the listing must escape them both in
  // the link target and in its text. It comes first in the list because "<" sorts before "u".
  cache.prepareResponseString("/<b>&\"q\".htm", "<p>page</p>");
  Answer info = answer("GET /zentFileServer.htm HTTP/1.1\r\n\r\n");
  const std::string page = htmlDocumentType +
                           "<html><head><title>TAVO temporary update fileserver info</title></head><body><p>TAVO "
                           "temporary update fileserver is running</p><p>File listing:</p><ul>"
                           "<li><a href=\"/&lt;b&gt;&amp;&quot;q&quot;.htm\">/&lt;b&gt;&amp;&quot;q&quot;.htm</a></li>"
                           "<li><a href=\"/upd/a.bin\">/upd/a.bin</a></li></ul></body></html>";
  EXPECT_EQ(info.body, page);
  EXPECT_EQ(info.head, "HTTP/1.1 200 OK\r\n" + plainFields + "Content-Length: " + std::to_string(page.size()) +
                           "\r\nContent-Type: text/html\r\n" + serverField);
  ResponseDataCache empty;
  EXPECT_NE(answer("GET /zentFileServer.htm HTTP/1.1\r\n\r\n", &empty).body.find("<p>File listing:</p>None</body>"),
            std::string::npos);

  // The encoded characters decode to the registered name, while "&" may stand as it is. The page
  // is 11 bytes long, and since it does not come from a file, its Last-Modified field is present
  // but empty.
  Answer registeredPage = answer("GET /%3Cb%3E&%22q%22.htm HTTP/1.1\r\n\r\n");
  EXPECT_EQ(registeredPage.head, "HTTP/1.1 200 OK\r\n" + plainFields +
                                     "Content-Length: 11\r\nContent-type: text/html; charset=utf-8\r\n"
                                     "Last-Modified: \r\n" + serverField);
}

TEST_F(ResponseChoiceTest, HeadOfMissingPathKeepsItsBody) {
  // Unlike HEAD for a registered file, the 404 answer is not stripped of its body.
  Answer a = answer("HEAD /missing HTTP/1.1\r\n\r\n");
  EXPECT_EQ(a.body, page404);
}

} // namespace
} // namespace zent::fileserver
