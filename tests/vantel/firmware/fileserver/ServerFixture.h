#pragma once

// A file server on 127.0.0.1 on a free high port of the test's own, its status lines, and raw
// clients that speak to it byte by byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "vantel/firmware/fileserver/HttpServer.h"
#include "vantel/runtime/FileHelpers.h"

namespace zent::testing {

// A port that nothing listens on now: the kernel picks it for a moment.
inline int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// The status lines in the order they came, from whichever thread.
class Transcript {
public:
  void add(const std::string& line) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      lines.push_back(line);
    }
    changed.notify_all();
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> guard(mutex);
    return lines;
  }
  // True once a line equal to text has come, within a few seconds.
  bool waitFor(const std::string& text, int ms = 20000) {
    std::unique_lock<std::mutex> guard(mutex);
    return changed.wait_for(guard, std::chrono::milliseconds(ms), [&] {
      for (const auto& line : lines) {
        if (line == text) return true;
      }
      return false;
    });
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex);
    lines.clear();
  }

private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
};

// A connected client; every receive gives up after a few seconds.
class RawClient {
public:
  explicit RawClient(int port, int receiveBuffer = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      throw std::runtime_error("cannot connect");
    }
  }
  ~RawClient() {
    if (fd >= 0) ::close(fd);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Everything up to the server's close (or the receive time-out).
  std::string readAll() {
    std::string out;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  void close() {
    ::close(fd);
    fd = -1;
  }

  int fd = -1;
};

// A server over settings of its own, with files in a temporary folder.
class ServerFixture {
public:
  ServerFixture() : folder("fileserver") {
    settings.listenNicAddress = "127.0.0.1";
    settings.listenPort = freePort();
    server = std::make_unique<fileserver::HttpServer>(settings,
                                                                 [this](const std::string& line) { transcript.add(line); });
  }

  // Writes a file of the given bytes and returns its name.
  std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string exchange(const std::string& request) {
    RawClient client(settings.listenPort);
    client.send(request);
    return client.readAll();
  }

  TempFolder folder;
  fileserver::HttpServerSettings settings;
  Transcript transcript;
  std::unique_ptr<fileserver::HttpServer> server;
};

// Bytes 0, 1, 2, ... wrapping at 251, so that every slice is told apart from its neighbours.
inline std::string patternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

} // namespace zent::testing
