// The Nolf stand-in program; one program for both services (see README.md):
//   nolfhelper --role protocol --interface IF    as "NolfProt": binds to the interface, holds it
//   nolfhelper --role helper --interface IF      as "NolfProtHelper": serves the two pipes and
//                                                moves the frames
//   nolfhelper --install --interface IF          installs both services with these options
//   nolfhelper --uninstall                       removes both
// Options: --netns NAME joins the network namespace NAME (made with ip netns) first;
// --pipe-dir DIR serves the pipes in DIR. There is no default interface.
// Started by the service manager it runs under its dispatcher; started otherwise it runs in the
// foreground until SIGTERM, SIGINT or SIGHUP.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

#include "platform/advapi32/Advapi32.h"
#include "platform/nolf/NolfHelper.h"
#include "platform/nolf/NolfWire.h"
#include "platform/nolf/RawEthernetSocket.h"
#include "platform/pipes/PipeDirectory.h"
#include "platform/process/Utf16.h"

namespace {

struct Options {
  std::string role = "helper";
  std::string interfaceName;
  std::string netns;
  std::string pipeDir;
};

struct Role {
  const char* name;
  const char16_t* service;
  const char16_t* description;
};
const Role roles[] = {
    {"protocol", u"NolfProt", u"Nolf protocol: raw Ethernet frames on one interface"},
    {"helper", u"NolfProtHelper", u"Nolf protocol helper: the pipes nolf_outbound and nolf_inbound"},
};

int usage() {
  std::fprintf(stderr, "usage: nolfhelper [--role helper|protocol] --interface NAME [--netns NAME] [--pipe-dir DIR]\n"
                       "       nolfhelper --install --interface NAME [--netns NAME] [--pipe-dir DIR]\n"
                       "       nolfhelper --uninstall\n");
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

// Opens the interface and serves until stopFd becomes readable; ready runs once serving.
// Runs on the thread that calls it: the namespace is joined by that thread alone.
int serve(const Options& options, int stopFd, const std::function<void()>& ready) {
  if (!options.netns.empty() && !enterNetworkNamespace(options.netns)) return 1;
  try {
    zent::platform::nolf::RawEthernetSocket port(options.interfaceName, zent::platform::nolf::nolfEtherType);
    if (options.role == "protocol") {
      ready();
      pollfd wait{stopFd, POLLIN, 0};
      while (poll(&wait, 1, -1) < 0) {
      }
      return 0;
    }
    zent::platform::nolf::NolfHelper helper(port);
    ready();
    helper.run(stopFd);
    const auto& c = helper.counters();
    std::fprintf(stderr, "nolfhelper: %llu frames sent, %llu received, %llu messages dropped\n",
                 static_cast<unsigned long long>(c.framesSent), static_cast<unsigned long long>(c.framesReceived),
                 static_cast<unsigned long long>(c.messagesDropped));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nolfhelper: %s\n", e.what());
    return 1;
  }
}

std::string selfPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

int install(const Options& options) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, 0xF003F);
  if (manager == nullptr) {
    std::fprintf(stderr, "nolfhelper: no service manager (error %u)\n", GetLastError());
    return 1;
  }
  int result = 0;
  for (const Role& role : roles) {
    std::string command = quoted(selfPath()) + " --role " + role.name + " --interface " + quoted(options.interfaceName);
    if (!options.netns.empty()) command += " --netns " + quoted(options.netns);
    if (!options.pipeDir.empty()) command += " --pipe-dir " + quoted(options.pipeDir);
    const std::u16string path = zent::platform::fromUtf8(command);
    SC_HANDLE service = CreateServiceW(manager, role.service, role.service, 0xF01FF, 0x10, 3, 1, path.c_str(),
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service == nullptr) {
      std::fprintf(stderr, "nolfhelper: cannot install %s (error %u)\n",
                   zent::platform::toUtf8(role.service).c_str(), GetLastError());
      result = 1;
      continue;
    }
    std::u16string text = role.description;
    SERVICE_DESCRIPTIONW description{text.data()};
    ChangeServiceConfig2W(service, 1, &description);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return result;
}

int uninstall() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, 0xF003F);
  if (manager == nullptr) return 1;
  int result = 0;
  for (const Role& role : roles) {
    SC_HANDLE service = OpenServiceW(manager, role.service, 0x10000);
    if (service == nullptr || !DeleteService(service)) result = 1;
    if (service != nullptr) CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return result;
}

// Under the service manager: the stop control ends the loop through stopEvent.
Options serviceOptions;
const Role* serviceRole = nullptr;
int stopEvent = -1;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{0x10, 2, 0, 0, 0, 0, 0};
// The stop control comes on the dispatcher's thread while the service's own thread reports its
// start and end: one status at a time.
std::mutex statusLock;

void report(ADV_DWORD state, ADV_DWORD exitCode = 0) {
  std::lock_guard<std::mutex> guard(statusLock);
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == 4 ? 1 : 0;  // stop, once running
  status.dwWin32ExitCode = exitCode;
  SetServiceStatus(statusHandle, &status);
}

void controlHandler(ADV_DWORD control) {
  if (control != 1) return;
  report(3);
  const uint64_t one = 1;
  (void)!write(stopEvent, &one, sizeof one);
}

void serviceMain(ADV_DWORD, char16_t**) {
  statusHandle = RegisterServiceCtrlHandlerW(serviceRole->service, controlHandler);
  if (statusHandle == nullptr) return;
  report(2);
  // Running only once the interface is bound and the pipes are served.
  const int result = serve(serviceOptions, stopEvent, [] { report(4); });
  report(1, result == 0 ? 0 : 1067);
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  bool doInstall = false, doUninstall = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--install") {
      doInstall = true;
    } else if (arg == "--uninstall") {
      doUninstall = true;
    } else if (i + 1 >= argc) {
      return usage();
    } else if (arg == "--role") {
      options.role = argv[++i];
    } else if (arg == "--interface") {
      options.interfaceName = argv[++i];
    } else if (arg == "--netns") {
      options.netns = argv[++i];
    } else if (arg == "--pipe-dir") {
      options.pipeDir = argv[++i];
    } else {
      return usage();
    }
  }
  if (doUninstall) return uninstall();
  const Role* role = nullptr;
  for (const Role& r : roles) {
    if (options.role == r.name) role = &r;
  }
  if (options.interfaceName.empty() || role == nullptr) return usage();
  if (doInstall) return install(options);
  if (!options.pipeDir.empty()) setenv(zent::platform::pipes::pipeDirectoryVariable, options.pipeDir.c_str(), 1);
  std::signal(SIGPIPE, SIG_IGN);

  serviceOptions = options;
  serviceRole = role;
  stopEvent = eventfd(0, EFD_CLOEXEC);
  const SERVICE_TABLE_ENTRYW table[] = {{role->service, serviceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return 0;
  if (GetLastError() != ADV_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return 1;

  // Not started as a service: in the foreground until a stop signal.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int stop = signalfd(-1, &signals, SFD_CLOEXEC);
  return serve(options, stop, [&] {
    std::printf("nolfhelper: %s running on %s\n", role->name, options.interfaceName.c_str());
    std::fflush(stdout);
  });
}
