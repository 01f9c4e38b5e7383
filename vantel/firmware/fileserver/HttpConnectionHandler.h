#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "vantel/firmware/fileserver/HttpRequest.h"
#include "vantel/firmware/fileserver/HttpServerSettings.h"
#include "vantel/firmware/fileserver/ResponseDataCache.h"
#include "vantel/runtime/Asio.h"
#include "vantel/runtime/Event.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/Thread.h"

namespace zent::fileserver {

using HttpStatusCallback = std::function<void(const std::string&)>;

// The report line of the exception being handled, in the accept path's words
// ("HttpConnectionHandler::processInbound(): ..."). Call it inside a catch block only.
std::string processInboundFailureText();

// Serves one accepted connection on a thread of its own: reads one request, answers it from the
// cache and closes the connection. A read timer answers 408 when the request is too slow.
class HttpConnectionHandler : public threads::Thread {
public:
  // The read time-out counts from here, before the thread starts.
  HttpConnectionHandler(std::unique_ptr<boost::asio::ip::tcp::socket> socket, const HttpServerSettings& settings,
                        HttpStatusCallback statusCallback);
  // Ends the thread and waits for it, then for the timer's completion: only then is the handler
  // freed. An answer still being sent is cut off.
  ~HttpConnectionHandler() override;

  // Hides Thread::start so that the destruction knows whether a thread has to be waited for.
  void start();
  // Tells the thread to end and wakes it where it waits for its request.
  void stop();
  // True once the thread has left processInbound for good.
  bool hasEnded() { return ended.waitFor(0); }

  // 0 answered, 1 the read time-out had answered, 2 told to terminate, 3 socket not open.
  int processInbound();
  void on_readTimeout(const boost::system::error_code& error);
  void sendStatus(const std::string& text);

  // Called on the handler's thread once it has ended; the server's wait for the connection.
  std::function<void()> onEnded;

  std::unique_ptr<boost::asio::ip::tcp::socket> socket;
  HttpServerSettings settings;
  synchronization::Mutex mutex;
  std::atomic<bool> finished{false};
  HttpStatusCallback statusCallback;
  ResponseDataCache* responseDataCache = nullptr;
  boost::asio::steady_timer readTimer;

protected:
  int execute() override;

private:
  // Close goes under socketLock so that a shutdown from another thread never meets a reused
  // descriptor.
  bool closeSocket();
  void interruptSocket();

  ReadProgress progress;
  // Under mutex: the request being read, and whether reading has ended.
  HttpRequest* activeRequest = nullptr;
  bool readingOver = false;
  std::atomic<bool> timeoutAnswered{false};
  std::atomic<bool> started{false};
  synchronization::Event ended;
  std::mutex socketLock;
  std::mutex timerLock;
  std::condition_variable timerDone;
  bool timerPending = false;
};

} // namespace zent::fileserver
