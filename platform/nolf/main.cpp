// The Nolf stand-in program, installed twice as a service:
//   nolfhelper --role protocol --interface IF   "NolfProt": binds to the interface and holds it
//   nolfhelper --role helper --interface IF     "NolfProtHelper": serves the two pipes and moves
//                                               the frames
// Options: --netns NAME joins the network namespace NAME (made with ip netns) first;
// --pipe-dir DIR serves the pipes in DIR. There is no default interface.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/nolf/NolfHelper.h"
#include "platform/nolf/NolfWire.h"
#include "platform/nolf/RawEthernetSocket.h"
#include "platform/pipes/PipeDirectory.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: nolfhelper [--role helper|protocol] --interface NAME [--netns NAME] [--pipe-dir DIR]\n");
  return 2;
}

bool enterNetworkNamespace(const std::string& name) {
  const std::string path = "/run/netns/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path.c_str());
    return false;
  }
  const bool entered = setns(fd, CLONE_NEWNET) == 0;
  if (!entered) std::perror("setns");
  close(fd);
  return entered;
}

// A descriptor that becomes readable on SIGTERM, SIGINT or SIGHUP.
int stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  return signalfd(-1, &signals, SFD_CLOEXEC);
}

} // namespace

int main(int argc, char** argv) {
  std::string role = "helper", interfaceName, netns, pipeDir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--role") {
      role = argv[++i];
    } else if (arg == "--interface") {
      interfaceName = argv[++i];
    } else if (arg == "--netns") {
      netns = argv[++i];
    } else if (arg == "--pipe-dir") {
      pipeDir = argv[++i];
    } else {
      return usage();
    }
  }
  if (interfaceName.empty() || (role != "helper" && role != "protocol")) return usage();
  if (!pipeDir.empty()) setenv(zent::platform::pipes::pipeDirectoryVariable, pipeDir.c_str(), 1);
  if (!netns.empty() && !enterNetworkNamespace(netns)) return 1;
  const int stop = stopSignals();
  try {
    zent::platform::nolf::RawEthernetSocket port(interfaceName, zent::platform::nolf::nolfEtherType);
    if (role == "protocol") {
      std::printf("nolfhelper: bound to %s\n", interfaceName.c_str());
      std::fflush(stdout);
      pollfd wait{stop, POLLIN, 0};
      while (poll(&wait, 1, -1) < 0) {
      }
      return 0;
    }
    zent::platform::nolf::NolfHelper helper(port);
    std::printf("nolfhelper: serving the pipes on %s\n", interfaceName.c_str());
    std::fflush(stdout);
    helper.run(stop);
    const auto& c = helper.counters();
    std::printf("nolfhelper: %llu frames sent, %llu received, %llu messages dropped\n",
                static_cast<unsigned long long>(c.framesSent), static_cast<unsigned long long>(c.framesReceived),
                static_cast<unsigned long long>(c.messagesDropped));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nolfhelper: %s\n", e.what());
    return 1;
  }
  return 0;
}
