#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "vantel/firmware/fileserver/HttpRequestParser.h"
#include "vantel/firmware/fileserver/HttpServerSettings.h"
#include "vantel/runtime/Asio.h"

namespace zent::fileserver {

// Wakes the connection thread when a read of its request completes, or when something else
// (a time-out, a stop) wants it to look again.
class ReadProgress {
public:
  // Runs change and wakes the waiters under the lock: a waiter returns only once the lock is
  // released, after which nothing here is touched, so it may free this at once.
  template <typename Change>
  void publish(Change change) {
    std::lock_guard<std::mutex> guard(mutex);
    change();
    changed.notify_all();
  }
  void wake() { publish([] {}); }
  template <typename Done>
  void waitUntil(Done done) {
    std::unique_lock<std::mutex> guard(mutex);
    changed.wait(guard, done);
  }

private:
  std::mutex mutex;
  std::condition_variable changed;
};

// Reads one request from an accepted connection: the asio reads feed an HttpRequestParser, and
// the state tells the connection handler where the request stands.
class HttpRequest {
public:
  enum State : int32_t {
    STATE_READ_REQUEST_LINE = 0,
    STATE_WAIT_REQUEST_LINE = 1,
    STATE_READ_HEADER = 2,
    STATE_WAIT_HEADER = 3,
    STATE_READ_BODY = 4,
    STATE_COMPLETE = 5,
    STATE_FAILED = 6,
  };

  // Throws boost::system::system_error when the peer's address cannot be read.
  HttpRequest(boost::asio::ip::tcp::socket& socket, HttpServerSettings& settings, ReadProgress& progress);
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // One step: starts a read, or finishes the request. Never blocks; in a waiting state it does
  // nothing, and the caller waits on the progress signal.
  void read();
  bool isWaiting() const;
  bool isDone() const;

  bool hasHeader(const std::string& name) const { return parser.hasHeader(name); }
  std::string getHeader(const std::string& name) const { return parser.getHeader(name); }
  std::map<std::string, std::string> getAllHeaders() const { return parser.header; }
  const HttpRequestParser& head() const { return parser; }

  boost::asio::ip::tcp::socket& socket;
  HttpServerSettings& settings;
  std::string remoteAddress;
  std::atomic<int32_t> state{STATE_READ_REQUEST_LINE};

private:
  void startRead(State waiting);
  void handleRead(const boost::system::error_code& error, size_t transferred);

  ReadProgress& progress;
  HttpRequestParser parser;
  std::array<char, 4096> receiveBuffer{};
};

} // namespace zent::fileserver
