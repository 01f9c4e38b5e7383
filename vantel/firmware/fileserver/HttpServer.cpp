/*
 * Accepts TCP connections and serves them one after the other. startupNetwork opens the acceptor
 * and starts two threads on one io_service; an accept then runs handleReceive and serveConnection,
 * which waits for the connection's handler to end before expectConnection asks for the next. mutex
 * guards the handlers and the sockets, and is taken again by the thread that holds it, so it must
 * be recursive. networkUp tells the accept path to give up, and a stop must clear it before it
 * takes mutex.
 */
#include "vantel/firmware/fileserver/HttpServer.h"

#include <boost/exception/diagnostic_information.hpp>

#include "vantel/firmware/fileserver/HttpServerException.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/StringHelpers.h"

namespace zent::fileserver {

using boost::asio::ip::tcp;
using strhelpers::stringFromInteger;
using synchronization::Lock;

IoServiceThread::IoServiceThread(boost::asio::io_service& ioService) : Thread(nullptr, nullptr), ioService(ioService) {}

// run() returns once the io_service is stopped; until then this thread carries out completions,
// accepts among them.
int IoServiceThread::execute() {
  ioService.run();
  return 0;
}

HttpServer::HttpServer(HttpServerSettings& settings, HttpStatusCallback statusCallback)
    : settings(settings), hostName(settings.listenNicAddress), statusCallback(std::move(statusCallback)) {}

// The accept completion captures this, so the I/O threads must have ended before the members are
// destroyed.
HttpServer::~HttpServer() {
  try {
    stopListening();
  } catch (...) {
    // A destructor must not throw; the stop has ended what it could.
  }
}

void HttpServer::sendStatus(const std::string& text) {
  if (statusCallback) statusCallback(text);
}

// With the prefix "fw" the name "a.bin" becomes "/fw/a.bin", and without a prefix "/a.bin".
std::string HttpServer::pathFor(const std::string& name) const {
  return settings.pathPrefix.empty() ? "/" + name : "/" + settings.pathPrefix + "/" + name;
}

void HttpServer::serveFile(const std::string& name, const std::string& fileName) {
  responseDataCache.prepareResponseBinaryFile(pathFor(name), fileName);
}

void HttpServer::servePage(const std::string& name, const std::string& text) {
  responseDataCache.prepareResponseString(pathFor(name), text);
}

void HttpServer::startListening() {
  cleanupHandlers();
  // ioServiceThread is the last thing a successful start sets and is reset by a stop, so it marks
  // a server that is listening.
  if (ioServiceThread) throw HttpServerException(20, "HttpServer::startListening() already listening.");
  // startupNetwork returns false only when the network is already up; its other failures arrive as
  // exceptions with codes of their own.
  if (!startupNetwork()) {
    throw HttpServerException(21, "HttpServer::startListening() failed listening at " + settings.listenNicAddress +
                                      ":" + stringFromInteger(settings.listenPort));
  }
  sendStatus("Now listening on interface " + hostName + ":" +
             stringFromInteger(pickedPort() ? static_cast<int>(port) : settings.listenPort));
}

// Looks at the same 16 bits that the endpoint is built from: 65536 is cut to 0 there, so it too
// lets the system pick.
bool HttpServer::pickedPort() const { return (settings.listenPort & 0xFFFF) == 0; }

// Reports the error and lets the caller go on; used for settings the server can do without.
void HttpServer::checkBoostResult(const boost::system::error_code& error) {
  if (error) sendStatus("Error code: " + stringFromInteger(error.value()) + "\n");
}

bool HttpServer::startupNetwork() {
  if (networkUp.load()) return false;
  try {
    if (!ioService) ioService = std::make_unique<boost::asio::io_service>();
    // A stopped io_service returns from run() at once until it is restarted.
    if (ioService->stopped()) ioService->restart();
    // Keeps run() from returning at moments when no operation is pending.
    keepRunning.emplace(ioService->get_executor());
    tcp::endpoint endpoint(settings.listenNicAddress.empty()
                               ? boost::asio::ip::address_v4::any()
                               : boost::asio::ip::make_address_v4(settings.listenNicAddress),
                           static_cast<uint16_t>(settings.listenPort));
    acceptor = std::make_unique<tcp::acceptor>(*ioService);
    acceptor->open(endpoint.protocol());
    // Must precede bind, so that the port can be bound again while old connections on it are still
    // timing out.
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen(10);
    pendingSocket = std::make_unique<tcp::socket>(*ioService);
    boost::system::error_code error;
    acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    checkBoostResult(error);
    acceptor->non_blocking(true, error);
    checkBoostResult(error);
    acceptor->set_option(boost::asio::socket_base::receive_buffer_size(0x40000), error);
    checkBoostResult(error);
    acceptor->listen(10, error);
    checkBoostResult(error);
    hostName = acceptor->local_endpoint().address().to_string();
    // With port 0 on the socket the system picks one: the server names the port it got.
    port = pickedPort() ? acceptor->local_endpoint().port() : static_cast<uint32_t>(settings.listenPort);
    // Set before the first accept, because handleReceive drops a connection while networkUp is
    // false.
    networkUp.store(true);
    expectConnection();
    {
      // An accept completion has to take mutex, so no connection is served until both threads are
      // in place.
      Lock lock(mutex);
      // Kept only once started, so that a stop never waits for a thread that was not made.
      auto spare = std::make_unique<IoServiceThread>(*ioService);
      spare->start();
      spareIoServiceThread = std::move(spare);
      // Two threads are needed: serveConnection blocks one for the whole connection, while the
      // other completes that connection's reads and timer.
      auto main = std::make_unique<IoServiceThread>(*ioService);
      main->start();
      ioServiceThread = std::move(main);
    }
  } catch (const boost::system::system_error& e) {
    networkUp.store(false);
    std::string text = boost::diagnostic_information(e);
    sendStatus("StartupNetwork(): Boost error: " + text);
    throw HttpServerException(11, "HttpServer: Boost error: " + text);
  } catch (const boost::exception& e) {
    networkUp.store(false);
    std::string text = boost::diagnostic_information(e);
    sendStatus("StartupNetwork(): Boost error: " + text);
    throw HttpServerException(11, "HttpServer: Boost error: " + text);
  } catch (...) {
    // Clearing the flag lets a later start get past the check at the top. What was already built
    // stays until stopListening removes it.
    networkUp.store(false);
    sendStatus("StartupNetwork(): Unknown exception");
    throw HttpServerException(12, "HttpServer: Unknown error");
  }
  return true;
}

void HttpServer::expectConnection() {
  Lock lock(mutex);
  try {
    // Lands in the last catch below and leaves as code 33.
    if (!acceptor || !acceptor->is_open()) throw 0;
    // The socket is passed by reference and must live until the completion runs; serveConnection
    // then moves it out.
    acceptor->async_accept(*pendingSocket, [this](const boost::system::error_code& error) { handleReceive(error); });
  } catch (const std::string& text) {
    throw HttpServerException(31, "Async accept exception: " + text + "\n");
  } catch (const boost::system::system_error& e) {
    throw HttpServerException(32, "Async accept boost error: " + boost::diagnostic_information(e));
  } catch (const boost::exception& e) {
    throw HttpServerException(32, "Async accept boost error: " + boost::diagnostic_information(e));
  } catch (...) {
    throw HttpServerException(33, "Async accept failed due to unknown exception.\n");
  }
}

void HttpServer::handleReceive(const boost::system::error_code& error) {
  if (error) {
    // An accept cancelled by a stop is no error of the connection.
    if (networkUp.load()) sendStatus("Boost error on receive");
    return;
  }
  try {
    // Held until the connection has been served, so a stop that wants mutex waits for
    // serveConnection to return.
    Lock lock(mutex);
    // Checked again under the lock, since a stop may have come between the accept and this point.
    if (!networkUp.load() || !pendingSocket || !pendingSocket->is_open()) return;
    serveConnection();
  } catch (...) {
    // The accept loop ends here; the server stays stoppable.
    sendStatus(processInboundFailureText());
  }
}

void HttpServer::serveConnection() {
  cleanupHandlers();
  sendStatus("Incoming connection");
  std::unique_ptr<HttpConnectionHandler> handler;
  try {
    // The handler takes over the accepted socket, so a new pendingSocket has to be made before the
    // next accept.
    handler = std::make_unique<HttpConnectionHandler>(std::move(pendingSocket), settings, statusCallback);
  } catch (...) {
    throw HttpServerException(40, "Failed to allocate HttpConnectionHandler");
  }
  // The cache and onEnded must be set before the start, as the handler's thread uses them.
  handler->responseDataCache = &responseDataCache;
  handler->onEnded = [this] { connectionEvent.signal(); };
  // The plain pointer stays valid through the wait: handlers owns the object, and erasing from it
  // needs mutex, which this thread holds.
  HttpConnectionHandler* served = handler.get();
  handlers.push_back(std::move(handler));
  try {
    pendingSocket = std::make_unique<tcp::socket>(*ioService);
    boost::system::error_code error;
    acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    checkBoostResult(error);
  } catch (...) {
    throw HttpServerException(33, "handleReceive failed at creating socket.");
  }
  // Reset before the start: this clears a signal left by the previous connection, while a reset
  // after the start could swallow this one's.
  connectionEvent.reset();
  served->start();
  while (networkUp.load() && !served->hasEnded()) connectionEvent.waitFor(1000);
  // After a stop the handler is left to shutdownNetwork and no further accept is requested.
  if (networkUp.load()) {
    cleanupHandlers();
    expectConnection();
  }
}

void HttpServer::cleanupHandlers() {
  Lock lock(mutex);
  size_t removed = 0;
  for (auto it = handlers.begin(); it != handlers.end();) {
    if ((*it)->finished.load()) {
      (*it)->stop();
      (*it)->waitFor(1000);
      // Erasing destroys the handler, whose destructor waits for its thread, so the wait above may
      // time out without harm.
      it = handlers.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  if (removed > 0) {
    sendStatus("Deleted handlers=" + stringFromInteger(static_cast<int>(removed)) +
               "; remaining=" + stringFromInteger(static_cast<int>(handlers.size())));
  }
}

// Unlike cleanupHandlers, this also ends handlers that are not finished; an answer still being
// sent is cut off.
void HttpServer::shutdownHandlers() {
  Lock lock(mutex);
  std::string text;
  while (!handlers.empty()) {
    handlers.front()->stop();
    handlers.front()->waitFor(1000);
    handlers.erase(handlers.begin());
    text += "Shut down a remaining handler";
  }
  if (!text.empty()) sendStatus(text);
}

void HttpServer::stopListening() {
  // pendingSocket is tested too, so that a start that failed before its threads were made is still
  // taken down.
  if (!ioServiceThread && !pendingSocket) return;
  sendStatus("Stopping");
  shutdownNetwork();
  sendStatus("Stopped listening");
}

// The io_service must be stopped before this call, otherwise run() would not return and the wait
// would not end.
void HttpServer::endIoThreads() {
  // The io_service is destroyed only once every thread that ran it has returned from it.
  for (auto* thread : {&ioServiceThread, &spareIoServiceThread}) {
    if (!*thread) continue;
    (*thread)->terminate();
    while (!(*thread)->waitFor(1000)) {
    }
    thread->reset();
  }
}

void HttpServer::shutdownNetwork() {
  // networkUp is still set during this pause, so a connection being served can finish in the
  // normal way.
  if (ioServiceThread) threads::Thread::sleep(300);
  // Clearing networkUp first lets an accept completion that serves a connection let go of mutex.
  networkUp.store(false);
  // Wakes serveConnection at once; otherwise it would notice the cleared flag only when its wait
  // of up to 1000 ms runs out.
  connectionEvent.signal();
  {
    // The handlers end while the io_service still runs, so that their reads and timers complete.
    Lock lock(mutex);
    cleanupHandlers();
    shutdownHandlers();
  }
  keepRunning.reset();
  if (ioService) ioService->stop();
  endIoThreads();
  boost::system::error_code ignored;
  if (acceptor) {
    // Closed only after the I/O threads have ended, so no completion can be using the acceptor or
    // pendingSocket.
    acceptor->close(ignored);
    acceptor.reset();
  }
  if (pendingSocket) {
    pendingSocket->shutdown(tcp::socket::shutdown_both, ignored);
    pendingSocket->close(ignored);
    pendingSocket.reset();
  }
  // Goes last, because the acceptor and the sockets were built on it and must be destroyed first.
  ioService.reset();
}

} // namespace zent::fileserver
