/*
 * Tests named pipes made from Unix sockets in a private directory, from finding the directory to
 * refusing a peer of another user. Connecting waits for an answer that the server gives from
 * accept, so the tests run connectPipe on a second thread and join it before they touch its
 * socket. A server holds one client at a time: later ones are told it is busy, may wait, and have
 * to connect anew once release has been called.
 */
#include "platform/pipes/PipeServer.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/pipes/PipeDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace zent::platform::pipes;

// Each test gets a private pipe directory of its own.
class PipeServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The directory is only named here, not made, so that creating it is left to the code under
    // test.
    dir = root / "pipes";
    setenv(pipeDirectoryVariable, dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(pipeDirectoryVariable);
  }
  zent::testing::TempFolder temp{"pipetest-"};
  fs::path root = temp.path;
  fs::path dir;
};

TEST_F(PipeServerTest, DirectoryIsMadePrivateAndRefusedWhenNot) {
  auto made = pipeDirectory();
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, dir);
  // lstat looks at the entry itself, so a link in its place would not pass for a directory.
  struct stat info {};
  ASSERT_EQ(lstat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::string error;
  chmod(dir.c_str(), 0755);
  EXPECT_FALSE(pipeDirectory(&error));
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;

  fs::remove(dir);
  fs::create_directory(root / "elsewhere");
  // The target is itself private, which leaves the link as the only reason for the refusal.
  chmod((root / "elsewhere").c_str(), 0700);
  fs::create_directory_symlink(root / "elsewhere", dir);
  EXPECT_FALSE(pipeDirectory(&error)) << "a link could lead anywhere";
}

TEST_F(PipeServerTest, NamesMustBePlainFileNames) {
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(pipePath(bad)) << bad;
  // A Unix socket address on Linux has 108 bytes for the path, so 200 characters are too many even
  // without the directory in front.
  EXPECT_FALSE(pipePath(std::string(200, 'n'))) << "does not fit a socket address";
  EXPECT_EQ(pipePath("nolf_inbound").value(), dir / "nolf_inbound");
}

TEST_F(PipeServerTest, LocalPipeNames) {
  // The dot stands for the local machine. The names below are refused for naming another machine,
  // for having nothing after the prefix and for lacking the prefix.
  EXPECT_EQ(localPipeName(u"\\\\.\\pipe\\nolf_outbound").value(), "nolf_outbound");
  EXPECT_FALSE(localPipeName(u"\\\\server1\\pipe\\nolf_outbound"));
  EXPECT_FALSE(localPipeName(u"\\\\.\\pipe\\"));
  EXPECT_FALSE(localPipeName(u"nolf_outbound"));
}

TEST_F(PipeServerTest, OneClientAtATimeOthersWaitUntilFree) {
  PipeServer server("p");
  PipeSocket first, second, accepted;
  // The server answers from accept, so the client's connect and the accept interleave here.
  std::thread client([&] { EXPECT_EQ(connectPipe("p", first), ConnectResult::Connected); });
  EXPECT_TRUE(server.accept(accepted));
  client.join();
  EXPECT_TRUE(server.isBusy());

  PipeSocket none;
  // accept has to run even while the server is taken, since it is what tells the new client to
  // wait. It returns false because no client was taken on.
  client = std::thread([&] { EXPECT_EQ(connectPipe("p", second), ConnectResult::Busy); });
  EXPECT_FALSE(server.accept(none));
  client.join();
  EXPECT_FALSE(waitUntilFree(second, 0)) << "still busy";

  PipeSocket third;
  client = std::thread([&] { EXPECT_EQ(connectPipe("p", third), ConnectResult::Busy); });
  EXPECT_FALSE(server.accept(none));
  client.join();
  server.release();
  // Being free is only a signal: the waiting socket is closed afterwards and does not become the
  // accepted client.
  EXPECT_TRUE(waitUntilFree(third, 20000));
  EXPECT_FALSE(third.isOpen());
}

TEST_F(PipeServerTest, MessagesKeepTheirBoundaries) {
  PipeServer server("p");
  PipeSocket client, accepted;
  std::thread connecting([&] { connectPipe("p", client); });
  ASSERT_TRUE(server.accept(accepted));
  connecting.join();
  ASSERT_TRUE(client.send("abc", 3));
  ASSERT_TRUE(client.send("de", 2));
  char buffer[8];
  // Starting at true makes the check below prove that receive clears the flag.
  bool truncated = true;
  EXPECT_EQ(accepted.receive(buffer, sizeof buffer, &truncated), 3);
  EXPECT_FALSE(truncated);
  // The one-byte buffer takes the 'd' of "de". The 'e' is dropped with its message, which is why
  // the receive after the close gives 0 and not 1.
  EXPECT_EQ(accepted.receive(buffer, 1, &truncated), 1);
  EXPECT_TRUE(truncated) << "the rest of a longer message is gone";
  client.close();
  EXPECT_EQ(accepted.receive(buffer, sizeof buffer), 0);
}

TEST_F(PipeServerTest, MissingPipeAndLiveServerOnTheSameName) {
  PipeSocket socket;
  EXPECT_EQ(connectPipe("nobody", socket), ConnectResult::Missing);
  PipeServer server("p");
  // The name belongs to a server that is still alive, so the second one must fail and not take the
  // name over.
  EXPECT_THROW(PipeServer again("p"), std::system_error);
}

TEST_F(PipeServerTest, StaleSocketFileIsReplaced) {
  { PipeServer server("p"); }
  // A server that died leaves its file behind; that must not block the next one.
  auto path = pipePath("p").value();
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // bind fails if the path exists, so this also shows that the server destroyed above removed its
  // socket file.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing a bound socket does not remove its file, which leaves just what a crashed server
  // would.
  close(fd);
  EXPECT_NO_THROW(PipeServer server("p"));
}

TEST_F(PipeServerTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  PipeServer server("p");
  // Let the other user reach the socket, so that only the peer check stands in the way.
  chmod(dir.c_str(), 0755);
  chmod(root.c_str(), 0755);
  chmod(server.path().c_str(), 0777);
  pid_t child = fork();
  if (child == 0) {
    // The group is given up first, because a process that is no longer root may not change it.
    // Exit codes 3, 4 and 5 tell which step failed in the child: changing user, connecting, or
    // being closed without an answer.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    PipeSocket socket;
    // The directory is no longer private, so connect through the raw path.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server.path().c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    char answer = 0;
    _exit(recv(fd, &answer, 1, 0) == 0 ? 0 : 5);
  }
  PipeSocket accepted;
  EXPECT_FALSE(server.accept(accepted));
  // A refused peer must not count as the one client, or it could keep others out.
  EXPECT_FALSE(server.isBusy());
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the refused peer saw its connection closed without an answer";
}

} // namespace
