// A simulated sensor downloads a 12 MiB firmware container from the update file server on
// 127.0.0.1 in ranges of 64 KiB, one connection per range as the server serves them, and
// checks that it is a container with an application image. Reported: the seconds per download
// and the requests per second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/support/UpdateContainer.h"
#include "tools/sensorsim/HttpFetch.h"
#include "tools/sensorsim/UpdateHandlers.h"
#include "vantel/firmware/fileserver/HttpServer.h"

namespace {

using zent::fileserver::HttpServer;
using zent::fileserver::HttpServerSettings;
using zent::sensorsim::RangeForm;

constexpr size_t containerBytes = 12 * 1024 * 1024;
constexpr size_t applicationBytes = 1024 * 1024;
constexpr size_t rangeBytes = 64 * 1024;

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

void BM_RangedContainerDownload(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "bench-update.l6fc").string();
  // The FPGA image fills the container up to 12 MiB, less the chunk overhead.
  if (!zent::testing::writeUpdateContainer(path, "Lumo600_Application_3.ldr",
                                           zent::testing::imageBytes(applicationBytes, 1),
                                           containerBytes - applicationBytes - 4096)) {
    state.SkipWithError("cannot write the container");
    return;
  }
  HttpServerSettings settings;
  settings.listenNicAddress = "127.0.0.1";
  settings.listenPort = freePort();
  HttpServer server(settings, [](const std::string&) {});
  server.serveFile("update.l6fc", path);
  server.startListening();
  const std::string uri = "http://127.0.0.1:" + std::to_string(settings.listenPort) + "/update.l6fc";

  int64_t requests = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const zent::sensorsim::FetchResult result = zent::sensorsim::fetchHttp(uri, RangeForm::Standard, rangeBytes);
    if (!result.ok || !zent::sensorsim::applicationImageOf(result.body)) {
      state.SkipWithError(("download failed: " + result.error).c_str());
      break;
    }
    requests += result.requests;
    bytes = result.body.size();
  }
  server.stopListening();
  std::filesystem::remove(path);
  state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
  state.counters["container_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_RangedContainerDownload)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

} // namespace
