/*
 * Serves one named pipe through a listening socket file and gives it to one client at a time. The
 * constructor clears a leftover file and puts the new socket in place; accept then checks who is
 * calling and answers with one byte. The busy flag links accept and release: once a client is
 * taken, later callers are parked in waiting until the owner calls release. A parked connection
 * does not turn into the client: its peer gets the free answer, is hung up on and has to connect
 * again.
 */
#include "platform/pipes/PipeServer.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include "platform/pipes/PipeDirectory.h"

namespace zent::platform::pipes {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_un addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

} // namespace

PipeServer::PipeServer(const std::string& name) {
  std::string error;
  const auto path = pipePath(name, &error);
  if (!path) throw std::system_error(std::make_error_code(std::errc::invalid_argument), error);
  socketPath = *path;
  struct stat info {};
  if (stat(socketPath.parent_path().c_str(), &info) != 0) throwErrno("stat " + socketPath.parent_path().string());
  directoryOwner = info.st_uid;

  const sockaddr_un address = addressOf(socketPath);
  // lstat looks at the name itself, so a symbolic link counts as a non-socket and is refused. A
  // socket file that still accepts a connection has a running server behind it.
  if (lstat(socketPath.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      throw std::system_error(std::make_error_code(std::errc::file_exists), socketPath.string() + " is not a socket");
    }
    PipeSocket probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (connect(probe.descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      throw std::system_error(std::make_error_code(std::errc::address_in_use), socketPath.string() + " is served");
    }
    unlink(socketPath.c_str());
  }
  // Bound and listening under a temporary name first, then renamed into place: whoever sees
  // the name can connect.
  const std::filesystem::path temporary = socketPath.string() + ".new-" + std::to_string(getpid());
  unlink(temporary.c_str());
  // addressOf cuts a long path silently, so the suffix must fit the 24 bytes pipePath keeps spare:
  // ".new-" and a ten-digit process number take 15.
  const sockaddr_un temporaryAddress = addressOf(temporary);
  listener = PipeSocket(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!listener.isOpen()) throwErrno("socket");
  if (bind(listener.descriptor(), reinterpret_cast<const sockaddr*>(&temporaryAddress), sizeof temporaryAddress) != 0) {
    throwErrno("bind " + temporary.string());
  }
  if (listen(listener.descriptor(), 16) != 0 || rename(temporary.c_str(), socketPath.c_str()) != 0) {
    // The destructor does not run when the constructor throws, so the temporary file is removed
    // here. unlink may change errno, which throwErrno still has to report.
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    throwErrno("serve " + socketPath.string());
  }
}

PipeServer::~PipeServer() {
  waiting.clear();
  listener.close();
  unlink(socketPath.c_str());
}

// Compares the user that the kernel recorded for the peer. A server run by root in a directory of
// user 1000 admits users 1000 and 0 and turns away 1001.
bool PipeServer::peerAllowed(int fd) const {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid() || peer.uid == directoryOwner || peer.uid == 0;
}

bool PipeServer::accept(PipeSocket& client) {
  PipeSocket peer(accept4(listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!peer.isOpen() || !peerAllowed(peer.descriptor())) return false;
  if (!busy) {
    // The answer goes out before busy is set, so a peer that has already hung up does not occupy
    // the pipe.
    if (!peer.send(&answerConnected, 1, true)) return false;
    busy = true;
    client = std::move(peer);
    return true;
  }
  // Waiting peers that gave up have hung up; drop them before adding another.
  std::erase_if(waiting, [](const PipeSocket& s) {
    char ignored;
    // A quiet live peer is not readable and stays; without the waitReadable test, recv would give
    // -1 for it and drop it. A hung-up peer is readable and recv gives 0.
    return s.waitReadable(0) && recv(s.descriptor(), &ignored, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
  });
  if (peer.send(&answerBusy, 1, true)) waiting.push_back(std::move(peer));
  return false;
}

void PipeServer::release() {
  busy = false;
  for (PipeSocket& peer : waiting) peer.send(&answerFree, 1, true);
  waiting.clear();
}

} // namespace zent::platform::pipes
