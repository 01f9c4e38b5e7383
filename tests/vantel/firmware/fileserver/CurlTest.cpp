// The server against a real HTTP client: curl from the distribution, over loopback.

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/OtherProcess.h"
#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "vantel/firmware/fileserver/ResponseChoice.h"

// POSIX leaves the declaration of environ to the program. The spawned curl gets this process's
// environment through it.
extern char** environ;

namespace zent::fileserver {
namespace {

struct Fetched {
  // Stays -1 when curl could not be started or was ended by a signal, so a test that expects 0
  // fails in both cases.
  int exitCode = -1;
  std::string fields;
  std::string body;
};

class CurlTest : public ::testing::Test, protected zent::testing::ServerFixture {
protected:
  void SetUp() override {
    file = zent::testing::patternBytes(100000);
    std::string path = writeFile("update file.bin", file);
    stamp = filehelpers::getFileModifiedStamp(path, true);
    settings.pathPrefix = "upd";
    // The name is registered with its blank escaped as %20, the way a client asks for it, while
    // the file on disk has a real blank. With the prefix it is reached as /upd/update%20file.bin.
    server->serveFile("update%20file.bin", path);
    server->startListening();
  }

  // Runs curl with the given options on a path of the server; fields and body from its files.
  Fetched curl(const std::vector<std::string>& options, const std::string& path) {
    std::string fieldsFile = folder / "fields";
    std::string bodyFile = folder / "body";
    // Left in place, the files of an earlier call could pass for the output of a curl that wrote
    // nothing.
    std::filesystem::remove(fieldsFile);
    std::filesystem::remove(bodyFile);
    // The environment is inherited, so --noproxy keeps a proxy set there from taking the loopback
    // request. --max-time ends a hanging transfer after 20 seconds, which also bounds the waitpid
    // below.
    std::vector<std::string> argv{CURL_PROGRAM, "--silent", "--noproxy", "*", "--max-time", "20",
                                  "--dump-header", fieldsFile, "--output", bodyFile};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("http://127.0.0.1:" + std::to_string(settings.listenPort) + path);
    // posix_spawn takes an array of mutable char pointers closed by a null pointer. The pointers
    // lead into the strings of argv, so argv must not change from here until the spawn.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    Fetched out;
    pid_t pid = 0;
    // No search along PATH takes place, so the first argument has to be a usable path of the
    // program. Failure is reported as a nonzero return value.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return out;
    int status = 0;
    waitpid(pid, &status, 0);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.fields = zent::testing::readFile(fieldsFile);
    out.body = zent::testing::readFile(bodyFile);
    return out;
  }

  std::string file;
  std::string stamp;
};

const std::string fileFields = "Accept-Ranges: bytes\r\nConnection: close\r\n";

TEST_F(CurlTest, GetHeadAndRange) {
  Fetched get = curl({}, "/upd/update%20file.bin");
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.fields, "HTTP/1.1 200 OK\r\n" + fileFields +
                            "Content-Length: 100000\r\nContent-type: application/octet-stream\r\nLast-Modified: " +
                            stamp + "\r\nServer: zentSensorUpdateFileServer\r\n\r\n");
  EXPECT_EQ(get.body, file);

  Fetched head = curl({"--head"}, "/upd/update%20file.bin");
  EXPECT_EQ(head.exitCode, 0);
  // A HEAD answer has the same fields as the GET, Content-Length 100000 included, though no body
  // follows.
  EXPECT_EQ(head.fields, get.fields);

  Fetched range = curl({"--range", "10-19"}, "/upd/update%20file.bin");
  EXPECT_EQ(range.exitCode, 0);
  EXPECT_NE(range.fields.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  // Both ends of a range count: 10-19 is 19 - 10 + 1 = 10 bytes.
  EXPECT_NE(range.fields.find("\r\nContent-Length: 10\r\nContent-Range: bytes 10-19/100000\r\n"), std::string::npos);
  EXPECT_EQ(range.body, file.substr(10, 10));

  // An end past the file is cut to its last byte: from 99990 on, 10 of the 100000 bytes are left.
  Fetched tail = curl({"--range", "99990-200000"}, "/upd/update%20file.bin");
  EXPECT_EQ(tail.body, file.substr(99990));
}

TEST_F(CurlTest, OptionsInfoPageAndNotFound) {
  Fetched options = curl({"--request", "OPTIONS"}, "/anything");
  EXPECT_EQ(options.exitCode, 0);
  EXPECT_NE(options.fields.find("\r\nAllow: OPTIONS, GET, HEAD, POST\r\n"), std::string::npos);
  EXPECT_NE(options.fields.find("\r\nContent-Length: 0\r\n"), std::string::npos);

  Fetched info = curl({}, "/zentFileServer.htm");
  EXPECT_EQ(info.exitCode, 0);
  // The 14 characters cut off are the closing body and html tags, since the listing goes in before
  // them. The link shows the name with its blank decoded.
  EXPECT_EQ(info.body, infoPage(nullptr).substr(0, infoPage(nullptr).size() - 14) +
                           "<p>File listing:</p><ul><li><a href=\"/upd/update file.bin\">/upd/update file.bin</a></li>"
                           "</ul></body></html>");

  Fetched missing = curl({}, "/upd/other.bin");
  // Without --fail, curl counts an HTTP error status as a successful transfer.
  EXPECT_EQ(missing.exitCode, 0);
  EXPECT_EQ(missing.fields.substr(0, 24), "HTTP/1.1 404 not found\r\n");
  EXPECT_EQ(missing.body, page404);
}

} // namespace
} // namespace zent::fileserver
