// The bus's Linux backend: every node is a Unix-domain datagram socket in the bus's private
// directory, and a sender writes each frame to every other node's socket.
#include "platform/softing/VirtualCanNode.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/privatedir/PrivateDirectory.h"

namespace zent::platform::softing {

namespace {

constexpr const char* nodeSuffix = ".node";
// How long a sender waits for a node whose queue is full before that node misses the frame;
// a node that missed one is not waited for again until it takes a frame. A socket's queue holds
// only 10 frames, and a reader that the machine holds up (a loaded machine starves a thread for
// a tenth of a second and more) is no stalled node: only one that takes nothing for seconds is.
constexpr int stallWaitMs = 2000;

std::runtime_error failure(const std::string& what) {
  return std::runtime_error("virtual CAN bus: " + what + ": " + std::strerror(errno));
}

bool isPlainName(const std::string& name) {
  if (name.empty() || name.size() > 48 || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Makes the directory when missing and insists that it is ours and closed to everybody else.
void ensurePrivateDirectory(const std::string& path) {
  using privatedir::Problem;
  switch (privatedir::makePrivateDirectory(path, getuid())) {
    case Problem::None: return;
    case Problem::CannotMake: throw failure("cannot make " + path);
    case Problem::CannotInspect: throw failure("cannot inspect " + path);
    default: break;
  }
  errno = EPERM;
  throw failure(path + " is not a private directory of this user");
}

std::string baseDirectory() {
  if (const char* own = std::getenv(VirtualCanNode::directoryVariable); own != nullptr && *own != '\0') return own;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    return std::string(runtime) + "/zent-can";
  }
  return "/tmp/zent-can-" + std::to_string(getuid());
}

int64_t nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t nowNanos() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return nanos(t);
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    throw failure("socket path too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::atomic<unsigned> nodeCounter{0};

} // namespace

struct VirtualCanNode::Backend {
  struct Peer {
    std::string path;
    sockaddr_un address;
    bool stalled = false;
  };

  std::string busName;
  std::string directory;
  std::string ownName;
  std::string ownPath;
  uint32_t bitRate = 0;
  int socketFd = -1;
  bool bound = false;  // ownPath is our socket's name, to be removed when we leave
  int wakeFd = -1;

  std::mutex sendMutex;  // guards the peer list
  std::vector<Peer> peers;
  int64_t listedMtime = -1;

  ~Backend() {
    if (socketFd >= 0) close(socketFd);
    if (bound) unlink(ownPath.c_str());
    if (wakeFd >= 0) close(wakeFd);
  }

  // Lists the nodes again when the directory changed. Directory times are coarse, so a
  // directory changed a moment ago is listed again on every send until it settles.
  void refreshPeers(bool force) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) return;
    const int64_t mtime = nanos(info.st_mtim);
    if (!force && mtime == listedMtime && nowNanos() - mtime > 50'000'000) return;
    listedMtime = mtime;
    std::vector<Peer> fresh;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == ownName || name.size() <= std::strlen(nodeSuffix) ||
          name.compare(name.size() - std::strlen(nodeSuffix), std::string::npos, nodeSuffix) != 0) {
        continue;
      }
      Peer peer{directory + "/" + name, addressOf(directory + "/" + name)};
      for (const Peer& old : peers) {
        if (old.path == peer.path) peer.stalled = old.stalled;
      }
      fresh.push_back(peer);
    }
    closedir(dir);
    peers = std::move(fresh);
  }
};

std::string VirtualCanNode::busNameFromEnvironment() {
  const char* name = std::getenv(busVariable);
  return name != nullptr && *name != '\0' ? name : "default";
}

VirtualCanNode::VirtualCanNode(const std::string& busName, uint32_t bitRate) : backend(std::make_unique<Backend>()) {
  if (!isPlainName(busName)) {
    errno = EINVAL;
    throw failure("bad bus name \"" + busName + "\"");
  }
  Backend& b = *backend;
  b.busName = busName;
  b.bitRate = bitRate;
  const std::string base = baseDirectory();
  ensurePrivateDirectory(base);
  b.directory = base + "/" + busName;
  ensurePrivateDirectory(b.directory);
  b.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (b.wakeFd < 0) throw failure("eventfd");
  b.socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (b.socketFd < 0) throw failure("socket");
  // Several libraries of one process may join one bus, each with a counter of its own, so a
  // taken name (or a dead process's leftover) just moves on to the next number.
  for (;;) {
    b.ownName = std::to_string(getpid()) + "-" + std::to_string(nodeCounter.fetch_add(1)) + nodeSuffix;
    b.ownPath = b.directory + "/" + b.ownName;
    const sockaddr_un own = addressOf(b.ownPath);
    if (bind(b.socketFd, reinterpret_cast<const sockaddr*>(&own), sizeof own) == 0) break;
    if (errno != EADDRINUSE) throw failure("cannot join bus " + busName);
  }
  b.bound = true;
  const timeval wait{stallWaitMs / 1000, (stallWaitMs % 1000) * 1000};
  setsockopt(b.socketFd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

VirtualCanNode::~VirtualCanNode() = default;

uint32_t VirtualCanNode::getBitRate() const { return backend->bitRate; }

const std::string& VirtualCanNode::getBusName() const { return backend->busName; }

int VirtualCanNode::send(const BusFrame& frame) {
  BusFrame stamped = frame;
  stamped.bitRate = backend->bitRate;
  uint8_t wire[BusFrame::wireSize];
  stamped.encode(wire);

  Backend& b = *backend;
  std::lock_guard<std::mutex> guard(b.sendMutex);
  b.refreshPeers(false);
  int reached = 0;
  bool relist = false;
  for (Backend::Peer& peer : b.peers) {
    const int flags = MSG_NOSIGNAL | (peer.stalled ? MSG_DONTWAIT : 0);
    const ssize_t sent = sendto(b.socketFd, wire, sizeof wire, flags, reinterpret_cast<const sockaddr*>(&peer.address),
                                sizeof peer.address);
    if (sent == static_cast<ssize_t>(sizeof wire)) {
      peer.stalled = false;
      ++reached;
    } else if (errno == ECONNREFUSED) {
      // Nobody listens on it any more: the node's process ended without leaving.
      unlink(peer.path.c_str());
      relist = true;
    } else if (errno == ENOENT) {
      relist = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      peer.stalled = true;
    }
  }
  if (relist) b.refreshPeers(true);
  return reached;
}

std::optional<VirtualCanNode::Received> VirtualCanNode::receive(int timeoutMs) {
  Backend& b = *backend;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    uint8_t wire[64];
    const ssize_t size = recv(b.socketFd, wire, sizeof wire, MSG_DONTWAIT);
    if (size >= 0) {
      if (auto frame = BusFrame::decode(wire, static_cast<size_t>(size))) {
        return Received{frame->bitRate != b.bitRate, *frame};
      }
      continue;  // not one of ours
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fds[2] = {{b.socketFd, POLLIN, 0}, {b.wakeFd, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      ssize_t ignored = read(b.wakeFd, &count, sizeof count);
      (void)ignored;
      return std::nullopt;
    }
  }
}

int VirtualCanNode::descriptor() const { return backend->socketFd; }

void VirtualCanNode::wake() {
  const uint64_t one = 1;
  ssize_t ignored = write(backend->wakeFd, &one, sizeof one);
  (void)ignored;
}

} // namespace zent::platform::softing
