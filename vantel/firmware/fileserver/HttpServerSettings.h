#pragma once

#include <cstdint>
#include <string>

namespace zent::fileserver {

// Settings of the update file server; copied by value into every accepted connection.
struct HttpServerSettings {
  std::string hostedFile;
  // Dotted IPv4 address of the interface to listen on; empty listens on all of them.
  std::string listenNicAddress;
  // Put in front of every registered name; empty means none.
  std::string pathPrefix;
  // Only the low 16 bits reach the socket.
  int32_t listenPort = 80;
  // A request's head may take this many bytes plus one.
  int32_t socketReadSizeMax = 16384;
  bool autoStart = false;
  // The request line and all header lines must have arrived within this time.
  int32_t timeoutReadMs = 3000;
};

} // namespace zent::fileserver
