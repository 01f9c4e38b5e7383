// The update file server through the C functions: the settings record, null arguments, and a
// server on 127.0.0.1 that serves a registered file to a client and reports its status lines.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "vantel/capi/Handles.h"
#include "vantel/firmware/fileserver/HttpServerException.h"
#include "vantel/runtime/Asio.h"

using zent::capi::objectOf;
using zent::fileserver::HttpServerException;
using zent::testing::Transcript;

namespace {

// A function-local static, because the status callback gets nothing but its line and needs a fixed
// place to put it. The same object serves every test in the process, so a test that waits for
// lines clears it before making its server.
Transcript& lines() {
  static Transcript transcript;
  return transcript;
}

// The status callback reads its line through the string functions, as a C caller does.
void onStatusLine(const zent_string* line) {
  std::string text(static_cast<size_t>(string_length(line)), '\0');
  // One char more than string_length, all zero at the start, so the text still ends in a zero when
  // string_read fills no more than the length it is given.
  std::vector<char> buffer(text.size() + 1);
  string_read(line, buffer.data(), string_length(line));
  lines().add(buffer.data());
}

// One request through an asio socket; the server closes the connection after its answer.
std::string fetch(uint16_t port, const std::string& request) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
  boost::asio::write(socket, boost::asio::buffer(request));
  std::string answer;
  boost::system::error_code error;
  // Reads until the server closes the connection, which asio reports as the end-of-file error.
  // Taking the error as a value keeps that normal end from throwing and losing the answer. After
  // some other read error the caller gets the bytes that came in until then. A server that kept
  // the connection open would block the test here.
  boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
  return answer;
}

// Ties the C handle to a scope, so the record is deleted on every way out of a test, exceptions
// included. Use it as a local and don't copy it, since each destructor deletes the handle it
// holds.
struct Settings {
  Settings() : handle(fileserver_HttpServerSettings_new()) {}
  ~Settings() { fileserver_HttpServerSettings_delete(handle); }
  // The C++ record behind the handle. The tests write through the C functions and read back here,
  // so no C getter takes part in the check.
  zent::fileserver::HttpServerSettings& record() { return *objectOf(handle); }
  zent_HttpServerSettings* handle;
};

} // namespace

// Each value set differs from the default checked before it, so a setter that did nothing would be
// noticed. The three numbers 8080, 512 and 250 also differ from each other, which shows a setter
// that fills a neighbouring member.
TEST(CapiFileServer, SettingsStartWithTheDefaultsAndTheSettersFillTheirMember) {
  Settings s;
  EXPECT_EQ(s.record().hostedFile, "");
  EXPECT_EQ(s.record().listenNicAddress, "");
  EXPECT_EQ(s.record().pathPrefix, "");
  EXPECT_EQ(s.record().listenPort, 80);
  EXPECT_EQ(s.record().socketReadSizeMax, 16384);
  EXPECT_FALSE(s.record().autoStart);
  EXPECT_EQ(s.record().timeoutReadMs, 3000);

  fileserver_HttpServerSettings_setHostedFile(s.handle, "a.l6fc");
  fileserver_HttpServerSettings_setListenNicAddress(s.handle, "127.0.16.1");
  fileserver_HttpServerSettings_setPathPrefix(s.handle, "upd");
  fileserver_HttpServerSettings_setListenPort(s.handle, 8080);
  fileserver_HttpServerSettings_setSocketReadSizeMax(s.handle, 512);
  fileserver_HttpServerSettings_setAutoStart(s.handle, true);
  fileserver_HttpServerSettings_setTimeoutReadMs(s.handle, 250);
  // A null text leaves its member alone.
  fileserver_HttpServerSettings_setPathPrefix(s.handle, nullptr);
  EXPECT_EQ(s.record().hostedFile, "a.l6fc");
  EXPECT_EQ(s.record().listenNicAddress, "127.0.16.1");
  EXPECT_EQ(s.record().pathPrefix, "upd");
  EXPECT_EQ(s.record().listenPort, 8080);
  EXPECT_EQ(s.record().socketReadSizeMax, 512);
  EXPECT_TRUE(s.record().autoStart);
  EXPECT_EQ(s.record().timeoutReadMs, 250);
}

// The calls without an expectation pass by returning normally. Those with a result must give the
// neutral one: null, false or 0.
TEST(CapiFileServer, NullHandlesDoNothing) {
  fileserver_HttpServerSettings_setListenPort(nullptr, 8080);
  fileserver_HttpServerSettings_setHostedFile(nullptr, "x");
  fileserver_HttpServerSettings_setAutoStart(nullptr, true);
  fileserver_HttpServerSettings_delete(nullptr);
  fileserver_HttpServer_startListening(nullptr);
  fileserver_HttpServer_stopListening(nullptr);
  fileserver_HttpServer_servePage(nullptr, "a", "b");
  fileserver_HttpServer_serveFile(nullptr, "a", "b");
  fileserver_HttpServer_delete(nullptr);
  // A valid callback is not enough: without a settings record no server is made.
  EXPECT_EQ(fileserver_HttpServer_new(nullptr, onStatusLine), nullptr);
  EXPECT_FALSE(fileserver_HttpServer_isListening(nullptr));
  EXPECT_EQ(fileserver_HttpServer_getHostName(nullptr), nullptr);
  EXPECT_EQ(fileserver_HttpServer_getPort(nullptr), 0u);
}

TEST(CapiFileServer, AServerServesItsRegisteredFileAndRefusesASecondStart) {
  zent::testing::TempFolder folder("capi-fileserver");
  const std::string file = folder / "image.bin";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file, so the bytes are on disk before the server reads them.
  std::ofstream(file, std::ios::binary) << "firmware bytes";
  const int port = zent::testing::freePort();
  Settings s;
  fileserver_HttpServerSettings_setListenNicAddress(s.handle, "127.0.0.1");
  fileserver_HttpServerSettings_setListenPort(s.handle, port);
  lines().clear();
  zent_HttpServer* server = fileserver_HttpServer_new(s.handle, onStatusLine);
  // The settings already hold the port, yet getPort gives 0 until the server has started. The host
  // name is available from the beginning.
  EXPECT_EQ(fileserver_HttpServer_getPort(server), 0u) << "not started yet";
  EXPECT_FALSE(fileserver_HttpServer_isListening(server));
  EXPECT_STREQ(fileserver_HttpServer_getHostName(server), "127.0.0.1");

  // The name is registered without a leading slash, and the client asks for it as /image.bin.
  fileserver_HttpServer_serveFile(server, "image.bin", file.c_str());
  // Registrations with a null argument register nothing.
  fileserver_HttpServer_serveFile(server, "missing.bin", nullptr);
  fileserver_HttpServer_serveFile(server, nullptr, file.c_str());
  fileserver_HttpServer_servePage(server, "page", nullptr);
  fileserver_HttpServer_servePage(server, "info", "<p>hello</p>");

  fileserver_HttpServer_startListening(server);
  EXPECT_TRUE(fileserver_HttpServer_isListening(server));
  EXPECT_EQ(fileserver_HttpServer_getPort(server), static_cast<uint32_t>(port));
  EXPECT_TRUE(lines().waitFor("Now listening on interface 127.0.0.1:" + std::to_string(port)));

  // The first 15 characters of the answer are the start of its status line. Matching the end
  // together with the blank line before it shows that the body is exactly the file's 14 bytes,
  // with nothing in front of them.
  const std::string answer = fetch(static_cast<uint16_t>(port), "GET /image.bin HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(answer.ends_with("\r\n\r\nfirmware bytes")) << answer;
  EXPECT_TRUE(fetch(static_cast<uint16_t>(port), "GET /info HTTP/1.1\r\n\r\n").ends_with("<p>hello</p>"));
  // These are the names given above with a null file or a null page. Twelve characters reach just
  // past the 404, so the wording after the code is left open.
  for (const char* path : {"/missing.bin", "/page"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fetch(static_cast<uint16_t>(port), std::string("GET ") + path + " HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 404");
  }
  EXPECT_TRUE(lines().waitFor("Incoming connection"));

  // A second start passes the server's exception to a C++ caller by type.
  try {
    // The throw skips the ADD_FAILURE, which is reached only if the second start returns normally.
    fileserver_HttpServer_startListening(server);
    ADD_FAILURE() << "no exception";
  } catch (const HttpServerException& e) {
    EXPECT_EQ(e.getCode(), 20);
    EXPECT_EQ(e.getMessage(), "HttpServer::startListening() already listening.");
  }
  // A caller without exceptions gets the code and text through its stored handler.
  static int32_t handledCode = 0;
  // Static, as is the code before it, because a lambda that captures nothing can still use
  // statics, and only such a lambda converts to the plain function pointer the handler must be.
  static std::string handledText;
  const zent_ExceptionHandler previous = setZentExceptionHandler([](int32_t code, const zent_string* text) {
    handledCode = code;
    std::vector<char> buffer(static_cast<size_t>(string_length(text)) + 1);
    string_read(text, buffer.data(), string_length(text));
    handledText = buffer.data();
  });
  fileserver_HttpServer_startListening(server);
  // The previous handler is put back before the expectations, so later calls pass their exceptions
  // on as they did before.
  setZentExceptionHandler(previous);
  EXPECT_EQ(handledCode, 20);
  EXPECT_EQ(handledText, "HttpServer::startListening() already listening.");
  // The refused starts leave the running server as it was.
  EXPECT_TRUE(fileserver_HttpServer_isListening(server));

  fileserver_HttpServer_stopListening(server);
  EXPECT_FALSE(fileserver_HttpServer_isListening(server));
  // The last status line is awaited while the server still exists; deleting it comes after.
  EXPECT_TRUE(lines().waitFor("Stopped listening"));
  fileserver_HttpServer_delete(server);
}
