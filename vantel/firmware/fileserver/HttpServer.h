#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantel/firmware/fileserver/HttpConnectionHandler.h"
#include "vantel/firmware/fileserver/HttpServerSettings.h"
#include "vantel/firmware/fileserver/ResponseDataCache.h"
#include "vantel/runtime/Asio.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/Thread.h"

namespace zent::fileserver {

// Runs the server's io_service until it is stopped.
class IoServiceThread : public threads::Thread {
public:
  explicit IoServiceThread(boost::asio::io_service& ioService);

  boost::asio::io_service& ioService;

protected:
  int execute() override;
};

// A small HTTP/1.1 server for the files that sensors download during an update. It serves the
// registered files and pages from memory, one connection at a time, and reports every event as
// a text line to the status callback.
class HttpServer {
public:
  // The caller keeps settings alive as long as the server.
  HttpServer(HttpServerSettings& settings, HttpStatusCallback statusCallback);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // Throws HttpServerException 20 when listening already, 21, 11 or 12 when the start fails.
  void startListening();
  void stopListening();
  // Registers under "/" + pathPrefix + "/" + name ("/" + name without a prefix).
  void serveFile(const std::string& name, const std::string& fileName);
  void servePage(const std::string& name, const std::string& text);
  void sendStatus(const std::string& text);

  // What the C interface reads.
  bool isListening() const { return ioServiceThread != nullptr; }
  const std::string& getHostName() const { return hostName; }
  // listenPort once started; with listenPort 0 (in its low 16 bits) the port the system picked.
  uint32_t getPort() const { return port; }

private:
  // True when the socket is asked for port 0, so that the system picks the port.
  bool pickedPort() const;
  bool startupNetwork();
  void shutdownNetwork();
  void expectConnection();
  void handleReceive(const boost::system::error_code& error);
  void serveConnection();
  void cleanupHandlers();
  void shutdownHandlers();
  void checkBoostResult(const boost::system::error_code& error);
  std::string pathFor(const std::string& name) const;
  void endIoThreads();

  // Runs the io_service beside ioServiceThread. The accept completion holds one of the two for
  // as long as a connection is served; the other keeps the connection's reads and timer going.
  std::unique_ptr<IoServiceThread> spareIoServiceThread;
  std::unique_ptr<IoServiceThread> ioServiceThread;
  HttpServerSettings& settings;
  std::vector<std::unique_ptr<HttpConnectionHandler>> handlers;
  ResponseDataCache responseDataCache;
  std::string hostName;
  uint32_t port = 0;
  std::unique_ptr<boost::asio::io_service> ioService;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_service::executor_type>> keepRunning;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor;
  std::unique_ptr<boost::asio::ip::tcp::socket> pendingSocket;
  synchronization::Mutex mutex;
  std::atomic<bool> networkUp{false};
  HttpStatusCallback statusCallback;
  // Signalled when a served connection's thread has ended, and by a stop.
  synchronization::Event connectionEvent;
};

} // namespace zent::fileserver
