/*
 * Runs the reading and writing pipe clients against a scripted Unix socket server and checks
 * opening, retries, message boundaries, refusals and the exact bytes of requests. SetUp points the
 * pipe directory at a fresh temporary folder, so servers are built inside the test bodies. The
 * server's worker thread plays one answer for each connection and ends at the first accepted
 * client. From then on the test thread uses that socket through send and receive. SOCK_SEQPACKET
 * keeps messages apart, which the read and envelope tests count on.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pipes/PipeDirectory.h"
#include "platform/pipes/PipeSocket.h"
#include "vantel/drivers/nolf/ReadingNolfPipeClient.h"
#include "vantel/drivers/nolf/WritingNolfPipeClient.h"

namespace {

namespace fs = std::filesystem;
namespace pipes = zent::platform::pipes;
using Bytes = std::vector<uint8_t>;
using namespace zent::drivers::nolf;

// A pipe server that answers each connection from a script of handshake answers, with raw
// sockets, so that the clients are tested against the wire and not against our own server.
// A busy answer is followed at once by the notice that the pipe is free.
class ScriptedPipeServer {
public:
  // Binds and listens before the worker starts, so a client that opens right after construction
  // finds the socket and waits in its queue. The checks are EXPECT because ASSERT cannot be used
  // in a constructor.
  ScriptedPipeServer(const std::string& name, std::string answers) {
    path = pipes::pipePath(name).value();
    listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and the copy stops one byte short, which keeps the path terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener, 8), 0);
    worker = std::thread([this, answers] {
      for (char answer : answers) {
        int peer = accept(listener, nullptr, nullptr);
        if (peer < 0) return;
        // Counted before the answer goes out, so the count is up to date once openPipe has
        // returned.
        ++connections;
        ::send(peer, &answer, 1, MSG_NOSIGNAL);
        if (answer == pipes::answerConnected) {
          // Needs no lock, as the test thread reads client only after joining the worker.
          client = peer;
          return;
        }
        ::send(peer, &pipes::answerFree, 1, MSG_NOSIGNAL);
        close(peer);
      }
    });
  }
  ~ScriptedPipeServer() {
    // Wakes a worker that still waits in accept, for example when no client came; the join would
    // hang otherwise. The descriptor is closed only after the join, since the worker uses it until
    // then.
    shutdown(listener, SHUT_RDWR);
    if (worker.joinable()) worker.join();
    close(listener);
    if (client >= 0) close(client);
    unlink(path.c_str());
  }

  // The accepted client end, once the script has run up to its connection.
  int connectedClient() {
    // Call this only after a client has opened the pipe: until then the worker waits in accept and
    // the join does not return. Later calls find the worker joined and return the same descriptor.
    if (worker.joinable()) worker.join();
    return client;
  }
  void send(const Bytes& message) { ::send(connectedClient(), message.data(), message.size(), MSG_NOSIGNAL); }
  Bytes receive() {
    uint8_t buffer[4000];
    // The 4000 bytes hold the largest envelope of 2061, so it is not cut. End of stream and errors
    // both give an empty result.
    ssize_t n = recv(connectedClient(), buffer, sizeof buffer, 0);
    return Bytes(buffer, buffer + (n > 0 ? n : 0));
  }
  std::atomic<int> connections{0};

private:
  fs::path path;
  int listener = -1;
  int client = -1;
  std::thread worker;
};

class PipeClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    // An array and not a literal pointer, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/pipeclient-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv(pipes::pipeDirectoryVariable, dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(pipes::pipeDirectoryVariable);
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(PipeClientTest, FullPipeNames) {
  EXPECT_EQ(PipeEndpoint::makeFullRemotePipeName("server1", "nolf_outbound"), u"\\\\server1\\pipe\\nolf_outbound");
  EXPECT_EQ(PipeEndpoint::makeFullLocalPipeName("nolf_outbound"), u"\\\\.\\pipe\\nolf_outbound");
  EXPECT_EQ(ReadingNolfPipeClient().getPipeName(), u"\\\\.\\pipe\\nolf_inbound");
  // The client brings its own pipe name; the host only takes the place of the dot.
  EXPECT_EQ(WritingNolfPipeClient("host").getPipeName(), u"\\\\host\\pipe\\nolf_outbound");
}

TEST_F(PipeClientTest, OpenWaitsWhileBusyUpToFiveAttempts) {
  struct Case {
    const char* script;
    bool opens;
    int connections;
  };
  // A accepts and B is busy. BBBBA opens on the fifth connection, while BBBBB uses up its five
  // attempts and fails without a sixth.
  for (const Case& c : {Case{"A", true, 1}, Case{"BBBBA", true, 5}, Case{"BBBBB", false, 5}}) {
    ScriptedPipeServer server("nolf_inbound", c.script);
    ReadingNolfPipeClient client;
    EXPECT_EQ(client.openPipe(), c.opens) << c.script;
    EXPECT_EQ(server.connections, c.connections) << c.script;
    EXPECT_EQ(client.isOpen(), c.opens);
  }
}

TEST_F(PipeClientTest, OpenFailsAtOnceWithoutAServerOrOnAnotherHost) {
  ReadingNolfPipeClient local;
  EXPECT_FALSE(local.openPipe());
  // A local server of the same name now exists, so the remote open would succeed if the host were
  // ignored. The count of 0 shows that nothing connected.
  ScriptedPipeServer server("nolf_inbound", "A");
  ReadingNolfPipeClient remote("server1");
  EXPECT_FALSE(remote.openPipe()) << "pipes of other hosts do not exist here";
  EXPECT_EQ(server.connections, 0);
}

TEST_F(PipeClientTest, ReadsTakeOneMessageEachAndShortOnesAsTheyAre) {
  ScriptedPipeServer server("nolf_inbound", "A");
  ReadingNolfPipeClient client;
  ASSERT_TRUE(client.openPipe());
  // All three are queued before the first read, so a client that read across message ends would
  // get more than five bytes.
  server.send({3, 0, 0, 0, 0xAA});
  server.send({1, 2, 3, 4, 5, 6, 7, 8});
  server.send(Bytes(10, 0x55));

  uint8_t buffer[3000];
  int length = -1;
  ASSERT_TRUE(client.readData(buffer, sizeof buffer, &length));
  EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{3, 0, 0, 0, 0xAA}));
  ASSERT_TRUE(client.readData(buffer, 4, &length));
  EXPECT_EQ(Bytes(buffer, buffer + length), (Bytes{1, 2, 3, 4})) << "cut to the read size";
  ASSERT_TRUE(client.readData(buffer, sizeof buffer, &length));
  EXPECT_EQ(length, 10) << "the rest of a cut message does not run into the next one";
}

TEST_F(PipeClientTest, ReadFailsWhenTheServerGoesOrTheReaderIsInterrupted) {
  {
    ScriptedPipeServer server("nolf_inbound", "A");
    ReadingNolfPipeClient client;
    ASSERT_TRUE(client.openPipe());
    server.connectedClient();
    std::atomic<bool> done{false};
    std::thread reader([&] {
      uint8_t buffer[16];
      EXPECT_FALSE(client.readData(buffer, sizeof buffer));
      done = true;
    });
    // Nothing orders this call against the start of the read, so an interrupt has to work on a
    // waiting read and on one that begins later.
    client.interrupt();
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(client.isOpen()) << "interrupt wakes the reader but leaves closing to it";
  }
  // The first server is gone at the end of its block, so the same name can be bound again.
  ScriptedPipeServer server("nolf_inbound", "A");
  ReadingNolfPipeClient client;
  ASSERT_TRUE(client.openPipe());
  close(server.connectedClient());
  uint8_t buffer[16];
  EXPECT_FALSE(client.readData(buffer, sizeof buffer));
  shutdown(server.connectedClient(), SHUT_RDWR);
}

TEST_F(PipeClientTest, DirectionAndClosedHandleAreRefusedWithoutTouchingThePipe) {
  ScriptedPipeServer inbound("nolf_inbound", "A");
  ScriptedPipeServer outbound("nolf_outbound", "A");
  ReadingNolfPipeClient reader;
  WritingNolfPipeClient writer;
  uint8_t buffer[8] = {};
  EXPECT_FALSE(reader.readData(buffer, sizeof buffer)) << "not open yet";
  EXPECT_FALSE(writer.writeData(buffer, sizeof buffer)) << "not open yet";
  ASSERT_TRUE(reader.openPipe());
  ASSERT_TRUE(writer.openPipe());
  EXPECT_FALSE(reader.writeData(buffer, sizeof buffer));
  EXPECT_FALSE(writer.readData(buffer, sizeof buffer));
  EXPECT_TRUE(writer.writeData("x", 1));
  // This is the first message to arrive, so the refused writes before it put nothing on this pipe.
  EXPECT_EQ(outbound.receive(), Bytes{'x'});
  EXPECT_TRUE(reader.closePipe());
  EXPECT_TRUE(writer.closePipe());
  EXPECT_FALSE(reader.readData(buffer, sizeof buffer));
  EXPECT_FALSE(writer.writeData(buffer, sizeof buffer));
}

TEST_F(PipeClientTest, RequestsToTheHelperAreWholeEnvelopesWithNothingBehindTheirContent) {
  ScriptedPipeServer server("nolf_outbound", "A");
  WritingNolfPipeClient client;
  ASSERT_TRUE(client.openPipe());

  NolfFrame record;
  std::memset(&record, 0xA5, sizeof record);
  ASSERT_TRUE(client.forwardOutboundFrameToServer(record));
  Bytes message = server.receive();
  // Four bytes of type, 1416 of record and 641 zeros make 2061. The 0xA5 fill shows where the
  // record ends and that the rest is cleared.
  ASSERT_EQ(message.size(), 2061u);
  EXPECT_EQ(Bytes(message.begin(), message.begin() + 4), (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(Bytes(message.begin() + 4, message.begin() + 1420), Bytes(1416, 0xA5));
  EXPECT_EQ(Bytes(message.begin() + 1420, message.end()), Bytes(641, 0));

  // Requests without content are sent as the bare four-byte type, not padded to 2061.
  ASSERT_TRUE(client.requestAdapterList());
  EXPECT_EQ(server.receive(), (Bytes{0, 0, 0, 0}));
  ASSERT_TRUE(client.requestAdapterMac());
  EXPECT_EQ(server.receive(), (Bytes{7, 0, 0, 0}));

  ASSERT_TRUE(client.requestAdapterSelection(u"veth\u00e40"));
  message = server.receive();
  ASSERT_EQ(message.size(), 2061u);
  Bytes expected(2061, 0);
  // The name follows the type as UTF-16, low byte first, so U+00E4 becomes E4 00.
  const Bytes head{5, 0, 0, 0, 'v', 0, 'e', 0, 't', 0, 'h', 0, 0xE4, 0, '0', 0};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(message, expected);

  // Behind the type are 2057 bytes, room for 1028 UTF-16 units. A name of 1027 and its terminator
  // just fit; a name of 1028 would need 2058 bytes.
  EXPECT_TRUE(client.requestAdapterSelection(std::u16string(1027, u'n')));
  message = server.receive();
  EXPECT_EQ(message[4 + 2 * 1026], 'n');
  EXPECT_EQ(message[4 + 2 * 1027], 0) << "terminator";
  EXPECT_FALSE(client.requestAdapterSelection(std::u16string(1028, u'n'))) << "no room for the terminator";
  ASSERT_TRUE(client.requestAdapterMac());
  EXPECT_EQ(server.receive(), (Bytes{7, 0, 0, 0})) << "the refused name wrote nothing";
}

} // namespace
