/*
 * Runs a whole file server on a loopback port and checks its life cycle: start, stop, restart,
 * failed starts and destruction. Requests go in through raw clients, while the status lines the
 * server reports are gathered in the fixture's transcript. The tests use those lines both as
 * expected results and as signals to wait for, because serving goes on while the test thread
 * continues. Waiting for a line before the next step is what makes the expected order dependable.
 */
#include "vantel/firmware/fileserver/HttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "vantel/firmware/fileserver/HttpServerException.h"

namespace zent::fileserver {
namespace {

using zent::testing::RawClient;

// Gives 0 when the action does not throw. An exception of another type is not caught here and
// fails the calling test.
int codeOf(const std::function<void()>& action, std::string* text = nullptr) {
  try {
    action();
  } catch (const HttpServerException& e) {
    if (text != nullptr) *text = e.getMessage();
    return e.getCode();
  }
  return 0;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The fixture builds the server but does not start it. Tests change the settings after that and
// expect the change to count, so the server has to see the fixture's settings object rather than
// its state at construction.
class HttpServerTest : public ::testing::Test, protected zent::testing::ServerFixture {};

TEST_F(HttpServerTest, DefaultSettings) {
  HttpServerSettings defaults;
  EXPECT_EQ(defaults.listenNicAddress, "");
  EXPECT_EQ(defaults.pathPrefix, "");
  EXPECT_EQ(defaults.listenPort, 80);
  EXPECT_EQ(defaults.socketReadSizeMax, 16384);
  EXPECT_EQ(defaults.timeoutReadMs, 3000);
  EXPECT_FALSE(defaults.autoStart);
}

TEST_F(HttpServerTest, WithoutStartNothingIsOpenedOrReported) {
  server->stopListening();
  EXPECT_FALSE(server->isListening());
  EXPECT_EQ(server->getHostName(), "127.0.0.1");
  // The settings already hold a free port here; getPort() stays 0 until the server has started.
  EXPECT_EQ(server->getPort(), 0u);
  server.reset();
  EXPECT_TRUE(transcript.all().empty());
}

TEST_F(HttpServerTest, StartStopAndRestartKeepTheFiles) {
  settings.pathPrefix = "upd";
  server->serveFile("a.bin", writeFile("a.bin", "content"));
  server->startListening();
  EXPECT_TRUE(server->isListening());
  EXPECT_EQ(server->getPort(), static_cast<uint32_t>(settings.listenPort));
  std::string text;
  EXPECT_EQ(codeOf([&] { server->startListening(); }, &text), 20);
  EXPECT_EQ(text, "HttpServer::startListening() already listening.");
  EXPECT_NE(exchange("GET /upd/a.bin HTTP/1.1\r\n\r\n").find("\r\n\r\ncontent"), std::string::npos);
  // The client can have its whole answer before the handler is gone. Stopping at that moment could
  // add a line about a remaining handler and upset the check of the last two lines.
  ASSERT_TRUE(transcript.waitFor("Deleted handlers=1; remaining=0"));
  server->stopListening();
  EXPECT_FALSE(server->isListening());
  server->stopListening();
  std::vector<std::string> lines = transcript.all();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Stopping");
  EXPECT_EQ(lines.back(), "Stopped listening");
  EXPECT_EQ(countOf(lines, "Stopping"), 1u) << "a second stop reports nothing";
  server->startListening();
  EXPECT_NE(exchange("GET /upd/a.bin HTTP/1.1\r\n\r\n").find("\r\n\r\ncontent"), std::string::npos);
}

TEST_F(HttpServerTest, AllInterfacesAndWidePortNumbers) {
  int port = settings.listenPort;
  settings.listenNicAddress = "";
  // Only the low 16 bits reach the socket: with port 40000 the setting is 105536, which wraps back
  // to 40000. The client narrows the number in the same way, while the status line shows it in
  // full.
  settings.listenPort = 65536 + port;
  server->startListening();
  EXPECT_EQ(server->getHostName(), "0.0.0.0");
  EXPECT_EQ(transcript.all().front(), "Now listening on interface 0.0.0.0:" + std::to_string(65536 + port));
  EXPECT_NE(exchange("OPTIONS * HTTP/1.1\r\n\r\n").find("Allow: "), std::string::npos);
}

TEST_F(HttpServerTest, StartFailuresGiveBoostErrors) {
  boost::asio::io_context io;
  // This constructor binds and listens at once, so the first address fails because its port is
  // taken. The second is not an address at all, yet must give the same code and message prefix.
  boost::asio::ip::tcp::acceptor occupant(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), settings.listenPort));
  for (const std::string& address : {std::string("127.0.0.1"), std::string("not.an.address")}) {
    transcript.clear();
    settings.listenNicAddress = address;
    std::string text;
    EXPECT_EQ(codeOf([&] { server->startListening(); }, &text), 11) << address;
    EXPECT_TRUE(startsWith(text, "HttpServer: Boost error: ")) << text;
    EXPECT_FALSE(server->isListening());
    ASSERT_FALSE(transcript.all().empty());
    EXPECT_TRUE(startsWith(transcript.all().front(), "StartupNetwork(): Boost error: "));
  }
  // With the port free again, the same server object must start, so a failed start may leave
  // nothing behind that blocks a later one.
  occupant.close();
  settings.listenNicAddress = "127.0.0.1";
  server->startListening();
  EXPECT_TRUE(server->isListening());
}

TEST_F(HttpServerTest, SecondClientWaitsForTheFirst) {
  server->servePage("p.htm", "page");
  server->startListening();
  RawClient first(settings.listenPort);
  // The blank line that ends the request is held back, which keeps the server busy with this
  // client until the test sends it.
  first.send("GET /p.htm HTTP/1.1\r\n");
  ASSERT_TRUE(transcript.waitFor("Incoming connection"));
  RawClient second(settings.listenPort);
  second.send("GET /p.htm HTTP/1.1\r\n\r\n");
  // The second is not accepted while the first is served.
  EXPECT_FALSE(transcript.waitFor("HTTP status code 200\n", 300));
  EXPECT_EQ(countOf(transcript.all(), "Incoming connection"), 1u);
  // Completes the first request. Both clients can then be read in turn, as the second one's
  // request is already waiting in its connection.
  first.send("\r\n");
  EXPECT_NE(first.readAll().find("\r\n\r\npage"), std::string::npos);
  EXPECT_NE(second.readAll().find("\r\n\r\npage"), std::string::npos);
  std::vector<std::string> lines = transcript.all();
  EXPECT_EQ(countOf(lines, "Incoming connection"), 2u);
  // Each search begins where the one before ended, so the lines are checked in order: first
  // answer, then removal of its handler, then the second accept.
  auto firstAnswer = std::find(lines.begin(), lines.end(), "HTTP status code 200\n");
  auto secondAccept = std::find(firstAnswer, lines.end(), "Incoming connection");
  EXPECT_NE(secondAccept, lines.end()) << "accepted after the first was answered";
  EXPECT_NE(std::find(firstAnswer, secondAccept, "Deleted handlers=1; remaining=0"), secondAccept);
}

TEST_F(HttpServerTest, StopWhileServingEndsTheConnection) {
  server->startListening();
  RawClient client(settings.listenPort);
  // The request is left unfinished so that a handler is still waiting for input when the stop
  // comes.
  client.send("GET /a HTTP/1.1\r\n");
  ASSERT_TRUE(transcript.waitFor("Incoming connection"));
  server->stopListening();
  std::vector<std::string> lines = transcript.all();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Stopping");
  EXPECT_EQ(lines[lines.size() - 2], "Shut down a remaining handler");
  EXPECT_EQ(lines.back(), "Stopped listening");
  EXPECT_EQ(client.readAll(), "") << "closed without an answer";
  server->startListening();
  // The 25 characters are the status line with its line break, 24 in all, and the first letter of
  // the next field.
  EXPECT_EQ(exchange("GET /a HTTP/1.1\r\n\r\n").substr(0, 25), "HTTP/1.1 404 not found\r\nA");
}

TEST_F(HttpServerTest, DestructionStopsAListeningServer) {
  server->startListening();
  RawClient client(settings.listenPort);
  // Makes sure that the server has taken the connection before it is destroyed, so destruction
  // meets a client that has sent nothing.
  ASSERT_TRUE(transcript.waitFor("Incoming connection"));
  server.reset();
  EXPECT_EQ(transcript.all().back(), "Stopped listening");
}

} // namespace
} // namespace zent::fileserver
