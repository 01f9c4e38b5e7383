// The update file server as a program for the benchmark script: serves the given files under
// their base names on 127.0.0.1 and the given port until it is sent SIGINT or SIGTERM. With
// ZENT_FILESERVER_STATUS set, the status lines go to standard error.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vantel/firmware/fileserver/HttpServer.h"
#include "vantel/runtime/StringHelpers.h"

using namespace zent::fileserver;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PORT FILE...\n", argv[0]);
    return 2;
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any thread starts, so that only sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  HttpServerSettings settings;
  settings.listenNicAddress = "127.0.0.1";
  settings.listenPort = std::atoi(argv[1]);
  HttpStatusCallback status;
  if (std::getenv("ZENT_FILESERVER_STATUS") != nullptr) {
    status = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
  HttpServer server(settings, status);
  try {
    for (int i = 2; i < argc; ++i) server.serveFile(zent::strhelpers::getBasename(argv[i]), argv[i]);
    server.startListening();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot serve: %s\n", e.what());
    return 1;
  }
  std::printf("listening on 127.0.0.1:%s\n", argv[1]);
  std::fflush(stdout);
  int received = 0;
  sigwait(&stopSignals, &received);
  server.stopListening();
  return 0;
}
