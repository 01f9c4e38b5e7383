#include "vantel/firmware/fileserver/HttpConnectionHandler.h"

#include <chrono>

#include <boost/exception/diagnostic_information.hpp>

#include "vantel/firmware/fileserver/HttpResponse.h"
#include "vantel/firmware/fileserver/ResponseChoice.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Lock.h"

namespace zent::fileserver {

using synchronization::Lock;

namespace {

// A status line is one line: the diagnostic's lines joined by "; ".
std::string oneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += "; ";
      continue;
    }
    line += c;
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  return line;
}

} // namespace

std::string processInboundFailureText() {
  const std::string prefix = "HttpConnectionHandler::processInbound(): ";
  try {
    throw;
  } catch (const std::string& text) {
    return prefix + "exception string caught: " + text;
  } catch (const char* text) {
    return prefix + "exception string caught: " + (text != nullptr ? text : "");
  } catch (const exceptions::Exception& e) {
    return prefix + "zent exception: " + e.getMessage();
  } catch (const boost::system::system_error& e) {
    return prefix + "boost exception: " + oneLine(e.what());
  } catch (const boost::exception& e) {
    return prefix + "boost exception: " + oneLine(boost::diagnostic_information(e));
  } catch (...) {
    return prefix + "unknown exception";
  }
}

HttpConnectionHandler::HttpConnectionHandler(std::unique_ptr<boost::asio::ip::tcp::socket> socket,
                                             const HttpServerSettings& settings, HttpStatusCallback statusCallback)
    : Thread(nullptr, nullptr),
      socket(std::move(socket)),
      settings(settings),
      statusCallback(std::move(statusCallback)),
      readTimer(this->socket->get_executor()) {
  readTimer.expires_after(std::chrono::milliseconds(this->settings.timeoutReadMs));
  timerPending = true;
  readTimer.async_wait([this](const boost::system::error_code& error) {
    on_readTimeout(error);
    // The last touch of the handler: its destruction waits for this. The notification goes under
    // the lock, as the destruction frees the condition as soon as it gets the lock back.
    std::lock_guard<std::mutex> guard(timerLock);
    timerPending = false;
    timerDone.notify_all();
  });
}

HttpConnectionHandler::~HttpConnectionHandler() {
  stop();
  interruptSocket();
  if (started.load()) {
    while (!ended.waitFor(1000)) {
    }
    waitFor(1000);
  }
  {
    Lock lock(mutex);
    if (socket) {
      boost::system::error_code ignored;
      if (socket->is_open()) socket->cancel(ignored);
      socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
      closeSocket();
    }
  }
  finished.store(true);
  boost::system::error_code ignored;
  readTimer.cancel(ignored);
  {
    std::unique_lock<std::mutex> guard(timerLock);
    timerDone.wait(guard, [this] { return !timerPending; });
  }
  Lock lock(mutex);
  socket.reset();
}

void HttpConnectionHandler::start() {
  started.store(true);
  try {
    Thread::start();
  } catch (...) {
    started.store(false);
    throw;
  }
}

void HttpConnectionHandler::stop() {
  terminate();
  progress.wake();
}

void HttpConnectionHandler::sendStatus(const std::string& text) {
  if (statusCallback) statusCallback(text);
}

int HttpConnectionHandler::execute() {
  int result = 3;
  try {
    result = processInbound();
  } catch (...) {
    // The socket is closed by the destruction.
    sendStatus(processInboundFailureText());
  }
  finished.store(true);
  ended.signal();
  if (onEnded) onEnded();
  return result;
}

bool HttpConnectionHandler::closeSocket() {
  std::lock_guard<std::mutex> guard(socketLock);
  boost::system::error_code error;
  if (socket) socket->close(error);
  return !error;
}

void HttpConnectionHandler::interruptSocket() {
  std::lock_guard<std::mutex> guard(socketLock);
  boost::system::error_code ignored;
  if (socket && socket->is_open()) socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
}

int HttpConnectionHandler::processInbound() {
  // The request reads the peer's address from the socket, which the read time-out may close at
  // any moment: under the mutex that the time-out holds.
  HttpRequest request = [this] {
    Lock lock(mutex);
    return HttpRequest(*socket, settings, progress);
  }();
  {
    Lock lock(mutex);
    activeRequest = &request;
  }
  // The loop ends on the time-out's own answer, not on finished: a time-out that comes after the
  // head was read sets finished too, and that request must still be answered.
  while (!request.isDone() && !timeoutAnswered.load()) {
    if (isTerminated()) break;
    {
      Lock lock(mutex);
      request.read();
    }
    progress.waitUntil([&] { return !request.isWaiting() || isTerminated() || timeoutAnswered.load(); });
  }
  {
    // The request is freed below, so no read of it may stay outstanding.
    Lock lock(mutex);
    readingOver = true;
    activeRequest = nullptr;
    boost::system::error_code ignored;
    if (request.isWaiting() && socket->is_open()) socket->cancel(ignored);
  }
  progress.waitUntil([&] { return !request.isWaiting(); });

  boost::system::error_code ignored;
  readTimer.cancel(ignored);
  Lock lock(mutex);
  if (timeoutAnswered.load()) return 1;
  if (isTerminated()) {
    finished.store(true);
    return 2;
  }
  if (!socket->is_open()) {
    sendStatus("Error: Socket not open.\n");
    return 3;
  }
  HttpResponse response(*socket);
  chooseResponse(request.state.load() == HttpRequest::STATE_COMPLETE, request.remoteAddress, request.head(),
                 responseDataCache, response, [this](const std::string& text) { sendStatus(text); });
  bool sent = false;
  try {
    sent = response.send();
    if (!sent) sendStatus("Sending failed.\n");
  } catch (...) {
    sendStatus("Exception at sending response.\n");
  }
  if (!closeSocket()) sendStatus("Exception at closing socket after processing.\n");
  finished.store(true);
  return 0;
}

void HttpConnectionHandler::on_readTimeout(const boost::system::error_code& error) {
  if (error == boost::asio::error::operation_aborted || isTerminated()) {
    finished.store(true);
    progress.wake();
    return;
  }
  try {
    Lock lock(mutex);
    // A request that was read in time is answered by the handler's thread, never by the time-out.
    bool requestRead = readingOver || (activeRequest != nullptr && (activeRequest->isDone() ||
                                                                    activeRequest->state.load() ==
                                                                        HttpRequest::STATE_READ_BODY));
    if (!requestRead && socket) {
      boost::system::error_code ignored;
      socket->cancel(ignored);
      timeoutAnswered.store(true);
      HttpResponse response(*socket);
      response.addToHeader("Content-Type", "text/html");
      response.addToHeader("Connection", "close");
      response.setData(page408);
      response.statusCode = 408;
      response.message = "Request Timeout";
      sendStatus("HTTP status code 408 (" + response.message + ")\n");
      response.send();
      closeSocket();
    }
  } catch (...) {
    // This runs on the I/O thread, which must go on serving.
    sendStatus(processInboundFailureText());
  }
  finished.store(true);
  progress.wake();
}

} // namespace zent::fileserver
