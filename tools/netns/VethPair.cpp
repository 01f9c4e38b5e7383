#include "tools/netns/VethPair.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "tools/netns/ChildProcess.h"

namespace zent::netns {

namespace {
std::atomic<int> pairsMade{0};

// True once the kernel has made the interface operational and given it its queue: until then
// (a link-state worker that runs late on a loaded machine) frames sent on it are dropped silently.
bool carriesFrames(const std::string& ns, const std::string& interface) {
  const std::string command = "ip -n " + ns + " link show dev " + interface + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string shown;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) shown += buffer;
  pclose(pipe);
  return shown.find("state UP") != std::string::npos && shown.find("qdisc noop") == std::string::npos;
}
} // namespace

VethPair::VethPair() {
  const int n = pairsMade++;
  const std::string tag = std::to_string(n) + "-" + std::to_string(getpid());
  nsA = "zent-a" + tag;
  nsB = "zent-b" + tag;
  // Interface names have at most 15 characters.
  ifA = "za" + std::to_string(n) + "x" + std::to_string(getpid());
  ifB = "zb" + std::to_string(n) + "x" + std::to_string(getpid());
  char mac[18];
  std::snprintf(mac, sizeof mac, "02:5a:%02x:%02x:%02x:0a", n & 0xFF, (getpid() >> 8) & 0xFF, getpid() & 0xFF);
  macTextA = mac;
  std::snprintf(mac, sizeof mac, "02:5a:%02x:%02x:%02x:0b", n & 0xFF, (getpid() >> 8) & 0xFF, getpid() & 0xFF);
  macTextB = mac;

  if (geteuid() != 0) {
    why = "network namespaces need root";
    return;
  }
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "netns", "add", nsA},
      {"ip", "netns", "add", nsB},
      {"ip", "link", "add", ifA, "address", macTextA, "netns", nsA, "type", "veth", "peer", "name", ifB, "address",
       macTextB, "netns", nsB},
      {"ip", "-n", nsA, "link", "set", ifA, "up"},
      {"ip", "-n", nsB, "link", "set", ifB, "up"},
  };
  for (const auto& step : steps) {
    if (runProgram(step) != 0) {
      why = "cannot make network namespaces with a veth pair here (step: ";
      for (const auto& word : step) why += word + " ";
      why.back() = ')';
      removeAll();
      return;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Past the bound the pair is handed over as it is, so that a test fails on its lost frames
  // rather than being skipped.
  while (!(carriesFrames(nsA, ifA) && carriesFrames(nsB, ifB)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  made = true;
}

VethPair::~VethPair() { removeAll(); }

void VethPair::removeAll() {
  // The pair goes with either namespace; deleting a namespace that is not there is harmless.
  for (const std::string& ns : {nsA, nsB}) {
    const std::string path = "/run/netns/" + ns;
    if (access(path.c_str(), F_OK) == 0) runProgram({"ip", "netns", "delete", ns});
  }
}

bool VethPair::runInNamespace(const std::string& name, const std::function<void()>& fn) {
  bool entered = false;
  // A thread of its own, so that the caller's thread never changes namespace.
  std::thread worker([&] {
    const std::string path = "/run/netns/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (entered) fn();
  });
  worker.join();
  return entered;
}

} // namespace zent::netns
