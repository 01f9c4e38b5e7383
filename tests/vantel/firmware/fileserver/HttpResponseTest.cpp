/*
 * Checks how an HttpResponse becomes bytes on the wire, over a real loopback connection. The tests
 * fill in status, fields and body, send them through the fixture's server-side socket and compare
 * what the raw client reads. They also cover writes to a closed socket and the time limit on a
 * send that makes no progress.
 */
#include "vantel/firmware/fileserver/HttpResponse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "tests/vantel/firmware/fileserver/ServerFixture.h"

namespace zent::fileserver {
namespace {

using boost::asio::ip::tcp;

// A connected pair on loopback: the server side for the response, a raw client to read it.
class HttpResponseTest : public ::testing::Test {
protected:
  // Port 0 lets the kernel pick a free port. The client can connect before accept() runs because
  // the listening socket queues the finished connection, so one thread is enough.
  void connect(int clientReceiveBuffer = 0) {
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    client = std::make_unique<zent::testing::RawClient>(acceptor.local_endpoint().port(), clientReceiveBuffer);
    acceptor.accept(socket);
  }
  // Closing the socket ends the client's readAll(); left open, the read would wait for its receive
  // time-out.
  std::string sentBytes(HttpResponse& response) {
    EXPECT_TRUE(response.send());
    socket.close();
    return client->readAll();
  }

  boost::asio::io_context io;
  tcp::socket socket{io};
  std::unique_ptr<zent::testing::RawClient> client;
};

TEST_F(HttpResponseTest, EmptyResponse) {
  connect();
  HttpResponse response(socket);
  EXPECT_EQ(sentBytes(response), "HTTP/1.1 200 OK\r\n\r\n");
}

TEST_F(HttpResponseTest, FieldsInByteOrderOfNames) {
  connect();
  HttpResponse response(socket);
  response.addToHeader("Server", "s");
  response.addToHeader("Content-Length", 1024u);
  // A repeated name replaces the earlier value, so only "bytes" is expected. Upper case sorts
  // before lower case, which puts "accept" after "Server".
  response.addToHeader("Accept-Ranges", "first");
  response.addToHeader("Accept-Ranges", "bytes");
  response.addToHeader("accept", "lower");
  response.statusCode = 416;
  response.setMessage("Range not satisfiable, wrong range");
  response.setData(std::string("body"));
  EXPECT_EQ(sentBytes(response),
            "HTTP/1.1 416 Range not satisfiable, wrong range\r\nAccept-Ranges: bytes\r\nContent-Length: 1024\r\n"
            "Server: s\r\naccept: lower\r\n\r\nbody");
  EXPECT_TRUE(response.sent);
  HttpResponse blank(socket);
  blank.message = "";
  EXPECT_EQ(blank.headerText(), "HTTP/1.1 200 \r\n\r\n");
}

TEST_F(HttpResponseTest, WritesOfNothingAndToClosedSockets) {
  connect();
  HttpResponse response(socket);
  EXPECT_FALSE(response.writeToSocket(std::vector<uint8_t>{}, true));
  EXPECT_TRUE(response.writeToSocket(std::string(), false));
  std::string text("ab\0cd", 5);
  EXPECT_TRUE(response.writeToSocket(text, false)) << "text mode stops at the NUL";
  socket.close();
  EXPECT_EQ(client->readAll(), "ab");
  EXPECT_FALSE(response.writeToSocket(std::string("x"), true));
  EXPECT_FALSE(response.send());
}

TEST_F(HttpResponseTest, LargeBodyArrivesWhole) {
  connect();
  HttpResponse response(socket);
  std::string body = zent::testing::patternBytes(8 * 1024 * 1024 + 3);
  response.setData(body);
  // The reader must already run in another thread, since a body this large can fill the socket
  // buffers and block send().
  auto received = std::async(std::launch::async, [&] { return client->readAll(); });
  EXPECT_TRUE(response.send());
  socket.close();
  EXPECT_EQ(received.get(), "HTTP/1.1 200 OK\r\n\r\n" + body);
}

TEST_F(HttpResponseTest, SendToClientThatStopsReadingIsBounded) {
  // These limits are static and outlive the test, so they are put back at the end. Here the bound
  // is 300 ms plus 0 for each 64 KiB.
  HttpResponse::sendBaseMs = 300;
  HttpResponse::sendMsPer64KiB = 0;
  connect(4096);
  HttpResponse response(socket);
  response.setData(zent::testing::patternBytes(64 * 1024 * 1024));
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(response.send());
  auto took = std::chrono::steady_clock::now() - started;
  // A send without its bound would hold the test until its time-out.
  EXPECT_GE(took, std::chrono::milliseconds(300));
  HttpResponse::sendBaseMs = 30000;
  HttpResponse::sendMsPer64KiB = 1000;
}

} // namespace
} // namespace zent::fileserver
