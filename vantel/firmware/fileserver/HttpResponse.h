#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vantel/runtime/Asio.h"

namespace zent::fileserver {

// One HTTP/1.1 answer: status line, fields in byte order of their names, body. The header
// block and the body go out as two writes.
class HttpResponse {
public:
  explicit HttpResponse(boost::asio::ip::tcp::socket& socket);
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;

  void setData(const std::vector<uint8_t>& bytes);
  void setData(const std::string& text);
  void setMessage(const std::string& text) { message = text; }
  void addToHeader(const std::string& name, const std::string& value);
  void addToHeader(const std::string& name, uint32_t value);
  void clearHeader() { header.clear(); }

  // The status line and the header block as they go on the wire.
  std::string headerText() const;

  bool sendHeader();
  bool send();
  bool writeToSocket(const uint8_t* bytes, uint32_t length, bool binary);
  bool writeToSocket(const std::vector<uint8_t>& bytes, bool binary);
  bool writeToSocket(const std::string& text, bool binary);

  // An answer must have gone out within sendBaseMs plus sendMsPer64KiB for every 64 KiB of its
  // body; a client that stops reading would otherwise hold the server, which serves one
  // connection at a time. Tests lower them.
  static inline std::atomic<int32_t> sendBaseMs{30000};
  static inline std::atomic<int32_t> sendMsPer64KiB{1000};
  // Within that bound, a send ends once the client has taken no byte for this long, so that a
  // client gone mid-download (a sensor rebooting) frees the server soon.
  static inline std::atomic<int32_t> sendStallMs{10000};

  boost::asio::ip::tcp::socket& socket;
  std::map<std::string, std::string> header;
  std::vector<uint8_t> data;
  bool sent = false;
  std::string message = "OK";
  uint32_t statusCode = 200;

private:
  std::chrono::steady_clock::time_point deadlineFor(uint64_t bodyBytes) const;

  // Set by send() for both writes of one answer.
  std::optional<std::chrono::steady_clock::time_point> sendDeadline;
};

} // namespace zent::fileserver
