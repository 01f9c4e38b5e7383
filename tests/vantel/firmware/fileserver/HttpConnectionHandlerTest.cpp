/*
 * Checks what a connection does from its first byte to its close: the exact answer to good,
 * malformed and out-of-range requests, the transcript lines, and the bounds on slow clients. A
 * request goes out as raw bytes, and the answer is compared with text put together by the answer
 * helpers of the fixture class. A transcript line can come later than the answer it belongs to, so
 * tests wait for a line before they count on it. The read time-out is changed only while the
 * server is not listening. The send bounds are static members of HttpResponse, shared by all
 * tests, and are put back at the end of a test that changes them.
 */
#include "vantel/firmware/fileserver/HttpConnectionHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/OtherProcess.h"
#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "vantel/firmware/fileserver/HttpResponse.h"
#include "vantel/firmware/fileserver/ResponseChoice.h"
#include "vantel/runtime/Exception.h"

namespace zent::fileserver {
namespace {

const std::string closeField = "Connection: close\r\n";
// Ends with the empty line that closes the head, so it has to be the last field and a body can
// follow directly.
const std::string serverField = "Server: zentSensorUpdateFileServer\r\n\r\n";

// Raw requests over loopback against a running server with one file of 1000 bytes.
class HttpConnectionHandlerTest : public ::testing::Test, protected zent::testing::ServerFixture {
protected:
  void SetUp() override {
    file = zent::testing::patternBytes(1000);
    std::string path = writeFile("a.bin", file);
    stamp = filehelpers::getFileModifiedStamp(path, true);
    server->serveFile("a.bin", path);
    server->startListening();
  }

  // The whole expected answer for count bytes of the file from position first. An empty
  // contentRange leaves that field out; for the range 10-19 the call is ("200 OK", "bytes
  // 10-19/1000", 10, 10).
  std::string fileAnswer(const std::string& status, const std::string& contentRange, size_t first, size_t count) {
    return "HTTP/1.1 " + status + "\r\nAccept-Ranges: bytes\r\n" + closeField +
           "Content-Length: " + std::to_string(count) + "\r\n" +
           (contentRange.empty() ? "" : "Content-Range: " + contentRange + "\r\n") +
           "Content-type: application/octet-stream\r\nLast-Modified: " + stamp + "\r\n" + serverField +
           file.substr(first, count);
  }
  // An answer without a body also has no content type and no Last-Modified field.
  static std::string emptyAnswer(const std::string& status, const std::string& contentRange) {
    return "HTTP/1.1 " + status + "\r\nAccept-Ranges: bytes\r\n" + closeField + "Content-Length: 0\r\n" +
           (contentRange.empty() ? "" : "Content-Range: " + contentRange + "\r\n") + serverField;
  }
  // typed adds the Content-Type field, which the 404 page has and the 400 page lacks.
  static std::string pageAnswer(const std::string& status, const std::string& page, bool typed) {
    return "HTTP/1.1 " + status + "\r\nAccept-Ranges: bytes\r\n" + closeField + "Content-Length: " +
           std::to_string(page.size()) + "\r\n" + (typed ? "Content-Type: text/html\r\n" : "") + serverField + page;
  }

  std::string file;
  std::string stamp;
};

TEST_F(HttpConnectionHandlerTest, AnswersByteForByte) {
  const std::string bad = pageAnswer("400 Bad Request", page400, false);
  const std::string notFound = pageAnswer("404 not found", page404, true);
  // Holds no line end, so only the size bound can turn it down; without that bound the server
  // would wait for more.
  const std::string longLine(settings.socketReadSizeMax + 2, 'a');
  // Each line of the flood is well formed and only 12 bytes long, and the closing empty line never
  // comes. The bound therefore has to count the lines together.
  std::string flood = "GET /a.bin HTTP/1.1\r\n";
  while (flood.size() <= static_cast<size_t>(settings.socketReadSizeMax) + 1) flood += "X-Flood: 1\r\n";
  struct Case {
    std::string request;
    std::string answer;
  };
  // The two Range forms differ past the end of the file. With a blank after bytes, 990-1000 is
  // refused, because the last position of 1000 bytes is 999; with an equals sign, 990-5000 is cut
  // to 990-999. 4294967286 is 2^32 - 10, which 32 bits would turn into -10, and
  // 18446744073709551616 is 2^64, one more than 64 bits hold. The HEAD row takes the GET answer
  // and drops its last 1000 characters, the body.
  const Case cases[] = {
      // One row per answer of the handler.
      {"GET /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", fileAnswer("200 OK", "", 0, 1000)},
      {"POST /a.bin HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", fileAnswer("200 OK", "", 0, 1000)},
      {"HEAD /a.bin HTTP/1.1\r\n\r\n", fileAnswer("200 OK", "", 0, 1000).substr(0, fileAnswer("200 OK", "", 0, 1000).size() - 1000)},
      {"GET /b.bin HTTP/1.1\r\n\r\n", notFound},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes 20-10\r\n\r\n", emptyAnswer("416 Range not satisfiable, wrong range", "")},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes 990-1000\r\n\r\n",
       emptyAnswer("416 Range not satisfiable by cache", "bytes 990-1000/1000")},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes 10-19\r\n\r\n", fileAnswer("200 OK", "bytes 10-19/1000", 10, 10)},
      {"OPTIONS * HTTP/1.1\r\n\r\n",
       "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nAllow: OPTIONS, GET, HEAD, POST\r\n" + closeField +
           "Content-Length: 0\r\n" + serverField},
      {"GET /a.bin HTTP/1.1\r\n\n", bad},
      // Malformed requests.
      {"PUT /a.bin HTTP/1.1\r\n\r\n", bad},
      {"get /a.bin HTTP/1.1\r\n\r\n", bad},
      {"GET /a.bin HTTP/1.1\n\r\n", bad},
      {"GET /a.bin HTTP/1.1\r\nHost: x\n\r\n", bad},
      {longLine, bad},
      {flood, bad},
      {"GET\r\n", bad},
      {"GET /a.bin HTTP/1.1 more\r\n", bad},
      // Both Range forms past the end, and numbers that wrap in 32 or overflow 64 bits.
      {"GET /a.bin HTTP/1.1\r\nRange: bytes=990-5000\r\n\r\n", fileAnswer("200 OK", "bytes 990-999/1000", 990, 10)},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes=1000-\r\n\r\n", emptyAnswer("416 Range not satisfiable by cache", "bytes */1000")},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes 4294967286-5\r\n\r\n", emptyAnswer("416 Range not satisfiable, wrong range", "")},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes 4294967286-4294967295\r\n\r\n",
       emptyAnswer("416 Range not satisfiable by cache", "bytes 4294967286-4294967295/1000")},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes 0-18446744073709551616\r\n\r\n",
       emptyAnswer("416 Range not satisfiable, wrong range", "")},
      {"GET /a.bin HTTP/1.1\r\nRange: bytes=18446744073709551616-\r\n\r\n",
       emptyAnswer("416 Range not satisfiable by cache", "bytes */1000")},
      // Paths never reach the file system.
      {"GET /../a.bin HTTP/1.1\r\n\r\n", notFound},
      {"GET %2e%2e%2fa.bin HTTP/1.1\r\n\r\n", notFound},
      {"GET http://127.0.0.1/a.bin HTTP/1.1\r\n\r\n", notFound},
      {"GET /a.bin%00 HTTP/1.1\r\n\r\n", notFound},
      {"GET " + folder.path.string() + "/a.bin HTTP/1.1\r\n\r\n", notFound},
      // The connection closes whatever the client asks.
      {"GET /a.bin HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", fileAnswer("200 OK", "", 0, 1000)},
  };
  for (const Case& c : cases) {
    // The message shows at most 80 characters of the request, as two of the requests are longer
    // than the read size.
    EXPECT_EQ(exchange(c.request), c.answer) << c.request.substr(0, 80);
  }
}

TEST_F(HttpConnectionHandlerTest, RequestInPiecesIsAnswered) {
  zent::testing::RawClient client(settings.listenPort);
  // The request goes out as 32 sends of one byte. The pause makes it likely that the server reads
  // them in many pieces, so what it has parsed must carry over from one read to the next.
  for (char c : std::string("GET /a.bin HTTP/1.1\r\nHost: x\r\n\r\n")) {
    client.send(std::string(1, c));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(client.readAll(), fileAnswer("200 OK", "", 0, 1000));
}

TEST_F(HttpConnectionHandlerTest, TranscriptOfOneGet) {
  EXPECT_EQ(exchange("GET /a.bin HTTP/1.1\r\nHost: h\r\n\r\n"), fileAnswer("200 OK", "", 0, 1000));
  // The client has its answer before the handler is deleted, so comparing without this wait could
  // miss the last line.
  ASSERT_TRUE(transcript.waitFor("Deleted handlers=1; remaining=0"));
  // The order of the lines is part of the check. The request is logged as one entry, with the
  // client's address in front and the field name in lower case behind a tab.
  EXPECT_EQ(transcript.all(), (std::vector<std::string>{"Now listening on interface 127.0.0.1:" +
                                                            std::to_string(settings.listenPort),
                                                        "Incoming connection", "127.0.0.1 GET /a.bin HTTP/1.1\n\thost:h\n",
                                                        "Serving binary file of 1000 bytes.\n", "HTTP status code 200\n",
                                                        "Deleted handlers=1; remaining=0"}));
}

TEST_F(HttpConnectionHandlerTest, SilentClientGets408AndNextClientIsServed) {
  // The new time-out is set between stop and start. Clearing the transcript afterwards drops the
  // lines of the restart.
  server->stopListening();
  settings.timeoutReadMs = 200;
  server->startListening();
  transcript.clear();
  auto started = std::chrono::steady_clock::now();
  zent::testing::RawClient silent(settings.listenPort);
  // This answer has no Content-Length, so the client knows the end of the page by the close of the
  // connection.
  EXPECT_EQ(silent.readAll(), "HTTP/1.1 408 Request Timeout\r\n" + closeField + "Content-Type: text/html\r\n\r\n" + page408);
  // The clock starts before the connection is made, so the full time-out lies within the measured
  // time. There is no upper limit, which a busy machine could exceed.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  ASSERT_TRUE(transcript.waitFor("HTTP status code 408 (Request Timeout)\n"));
  // A request that stops half-way gets the same answer.
  zent::testing::RawClient halfway(settings.listenPort);
  halfway.send("GET /a.bin HTTP/1.1\r\nHost:");
  EXPECT_EQ(halfway.readAll().substr(0, 30), "HTTP/1.1 408 Request Timeout\r\n");
  // The next client sends its whole request: a time-out that a loaded machine keeps.
  server->stopListening();
  settings.timeoutReadMs = 20000;
  server->startListening();
  EXPECT_EQ(exchange("GET /a.bin HTTP/1.1\r\n\r\n"), fileAnswer("200 OK", "", 0, 1000));
}

TEST_F(HttpConnectionHandlerTest, ClientThatLeavesAtOnceIsHandled) {
  for (int i = 0; i < 3; ++i) {
    zent::testing::RawClient gone(settings.listenPort);
    // Lingering switched on with zero seconds makes close reset the connection instead of ending
    // it in order. The server can meet the error at any step, even before it reads.
    linger off{1, 0};
    ::setsockopt(gone.fd, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
    gone.close();
  }
  zent::testing::RawClient halfClosed(settings.listenPort);
  // The request line is complete but the empty line is missing, and the shutdown of the sending
  // side tells the server that nothing more comes. It answers 400 at once rather than waiting for
  // the time-out, and the client can still read that.
  halfClosed.send("GET /a.bin HTTP/1.1\r\n");
  ::shutdown(halfClosed.fd, SHUT_WR);
  EXPECT_EQ(halfClosed.readAll(), pageAnswer("400 Bad Request", page400, false));
  // Shows that neither the resets nor the half-closed connection stopped the server from
  // accepting.
  EXPECT_EQ(exchange("GET /a.bin HTTP/1.1\r\n\r\n"), fileAnswer("200 OK", "", 0, 1000));
}

TEST_F(HttpConnectionHandlerTest, ClientThatStopsReadingIsCutOffAtTheSendBound) {
  // 48 MiB are far more than the socket buffers take, so the send has to wait for a client that
  // does not read.
  const std::string big = zent::testing::patternBytes(48 * 1024 * 1024);
  server->serveFile("big.bin", writeFile("big.bin", big));
  // With nothing added per 64 KiB, the bound is 500 ms whatever the size of the file. That is well
  // below the stall bound of 10000 ms, so it is the send bound that ends this connection.
  HttpResponse::sendBaseMs = 500;
  HttpResponse::sendMsPer64KiB = 0;
  zent::testing::RawClient stalled(settings.listenPort, 4096);
  // The bound runs from the send's start, which follows this request: however late this thread
  // wakes, the next answer comes no sooner than the bound after it.
  const auto requested = std::chrono::steady_clock::now();
  stalled.send("GET /big.bin HTTP/1.1\r\n\r\n");
  // The request is then known to be taken, so the second client below really comes after the
  // stalled one.
  ASSERT_TRUE(transcript.waitFor("Serving binary file of 50331648 bytes.\n"));
  EXPECT_EQ(exchange("GET /a.bin HTTP/1.1\r\n\r\n"), fileAnswer("200 OK", "", 0, 1000));
  EXPECT_GE(std::chrono::steady_clock::now() - requested, std::chrono::milliseconds(HttpResponse::sendBaseMs.load()));
  // The next client is taken only once the stalled one is cut off.
  const std::vector<std::string> lines = transcript.all();
  // Splits the transcript at the failed send. One incoming connection before it and one after it
  // show that the second client was not accepted while the first still held the server.
  const auto cut = std::find(lines.begin(), lines.end(), "Sending failed.\n");
  ASSERT_NE(cut, lines.end());
  EXPECT_EQ(std::count(lines.begin(), cut, "Incoming connection"), 1);
  EXPECT_EQ(std::count(cut, lines.end(), "Incoming connection"), 1);
  // The values are static and would otherwise shorten the sends of the tests that follow.
  HttpResponse::sendBaseMs = 30000;
  HttpResponse::sendMsPer64KiB = 1000;
}

} // namespace
} // namespace zent::fileserver

namespace zent::fileserver {
namespace {

// processInboundFailureText takes no argument and works on the exception being handled, so it has
// to be called inside a catch block.
TEST(HttpConnectionHandlerFailureTest, ExceptionsAreReportedInTheAcceptPathsWords) {
  struct Case {
    std::function<void()> raise;
    std::string line;
  };
  const std::string prefix = "HttpConnectionHandler::processInbound(): ";
  // A thrown string and a zent exception pass on their text, without the number 73. Any other type
  // gets a fixed wording.
  const Case cases[] = {
      {[] { throw std::string("text"); }, prefix + "exception string caught: text"},
      {[] { throw exceptions::Exception(73, "zent text"); }, prefix + "zent exception: zent text"},
      {[] { throw 5; }, prefix + "unknown exception"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
    } catch (...) {
      EXPECT_EQ(processInboundFailureText(), c.line);
    }
  }
  try {
    throw boost::system::system_error(boost::asio::error::not_connected);
  } catch (...) {
    // Only the start is compared, because the rest of the text comes from the boost library. A
    // result of 0 from rfind with position 0 means that the line begins with the prefix.
    EXPECT_EQ(processInboundFailureText().rfind(prefix + "boost exception: ", 0), 0u);
  }
}

TEST(HttpConnectionHandlerFailureTest, PeerGoneBeforeTheRequestEndsTheThreadCleanly) {
  boost::asio::io_context io;
  // Without the guard, run would return at once if it found no work, and the handler's operations
  // would never be carried out.
  auto guard = boost::asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
  // The socket is open but was never connected, so asking for its peer fails just as it does when
  // a client has already gone.
  socket->open(boost::asio::ip::tcp::v4());
  zent::testing::Transcript transcript;
  HttpServerSettings settings;
  {
    // The callback refers to the transcript, which is declared before the handler and so outlives
    // it. The inner block destroys the handler while the io_context is still running.
    HttpConnectionHandler handler(std::move(socket), settings, [&](const std::string& line) { transcript.add(line); });
    handler.start();
    ASSERT_TRUE(zent::testing::eventually([&] { return handler.hasEnded(); }));
    EXPECT_TRUE(handler.finished.load());
  }
  std::vector<std::string> lines = transcript.all();
  // Exactly one line: the failure is reported once, and no request or status code is logged.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("HttpConnectionHandler::processInbound(): boost exception: ", 0), 0u) << lines[0];
  // One status line, naming the cause.
  EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Transport endpoint is not connected"), std::string::npos) << lines[0];
  // Lets run return once its work is done; joining before this would wait for ever.
  guard.reset();
  runner.join();
}

} // namespace
} // namespace zent::fileserver

namespace zent::fileserver {
namespace {

// The time-out and the end of the request meet: each connection gets exactly one answer, either
// the file or the 408 page, and a 408 is never sent for a request that was read.
TEST(HttpConnectionHandlerRaceTest, TimeoutAndCompleteRequestGiveOneAnswer) {
  // A plain TEST with its own fixture object, since the server must not be listening before the
  // first time-out is set.
  zent::testing::ServerFixture fixture;
  fixture.server->serveFile("a.bin", fixture.writeFile("a.bin", "content"));
  int served = 0;
  int timedOut = 0;
  // Six time-outs with five requests each, from 0 to 5 ms, lie near the time a loopback request
  // takes, so either side can win.
  for (int timeout : {0, 1, 2, 3, 4, 5}) {
    fixture.settings.timeoutReadMs = timeout;
    fixture.server->startListening();
    for (int i = 0; i < 5; ++i) {
      fixture.transcript.clear();
      std::string answer = fixture.exchange("GET /a.bin HTTP/1.1\r\n\r\n");
      // The handler has to be gone before the transcript is read and cleared again; otherwise its
      // last line could count for the next connection.
      ASSERT_TRUE(fixture.transcript.waitFor("Deleted handlers=1; remaining=0"));
      std::vector<std::string> lines = fixture.transcript.all();
      // Exactly one such line is asked for, so a status logged twice counts as not said and fails
      // the check below.
      bool said408 = std::count(lines.begin(), lines.end(), "HTTP status code 408 (Request Timeout)\n") == 1;
      bool said200 = std::count(lines.begin(), lines.end(), "HTTP status code 200\n") == 1;
      if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0) {
        EXPECT_TRUE(said200 && !said408);
        EXPECT_EQ(answer.substr(answer.size() - 7), "content");
        ++served;
      } else {
        std::string said;
        for (const auto& line : lines) said += "[" + line + "]";
        EXPECT_EQ(answer.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << answer << said;
        EXPECT_TRUE(said408 && !said200);
        // The search starts behind the first character to pass over the status line already found.
        // A second match would mean that two answers were sent.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "a single answer";
        ++timedOut;
      }
    }
    fixture.server->stopListening();
  }
  // Only the sum is fixed, 6 times 5. How it divides depends on the machine, so neither count is
  // checked alone.
  EXPECT_EQ(served + timedOut, 30);
}

} // namespace
} // namespace zent::fileserver

namespace zent::fileserver {
namespace {

// A client that stops taking bytes is cut off once it has taken none for the stall bound, long
// before the send bound of a large file, so that the next client is served.
TEST_F(HttpConnectionHandlerTest, ClientThatStopsReadingIsCutOffAtTheStallBound) {
  const std::string big = zent::testing::patternBytes(48 * 1024 * 1024);
  server->serveFile("big.bin", writeFile("big.bin", big));
  // Only the stall bound is lowered. The send bound stays at 30000 ms plus 1000 ms per 64 KiB:
  // 50331648 bytes are 768 such pieces, which makes 798 seconds.
  HttpResponse::sendStallMs = 400;
  zent::testing::RawClient stalled(settings.listenPort, 4096);
  stalled.send("GET /big.bin HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(transcript.waitFor("Serving binary file of 50331648 bytes.\n"));
  // The send bound of this file is over 13 minutes; the client's receive gives up after 10 s.
  EXPECT_EQ(exchange("GET /a.bin HTTP/1.1\r\n\r\n"), fileAnswer("200 OK", "", 0, 1000));
  // Ties the freed server to a send that was given up, not to one that went through.
  EXPECT_TRUE(transcript.waitFor("Sending failed.\n"));
  // Puts back the shared static value for later tests.
  HttpResponse::sendStallMs = 10000;
}

} // namespace
} // namespace zent::fileserver
