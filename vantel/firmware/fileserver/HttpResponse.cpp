/*
 * Assembles one answer in memory and writes it to the client within a time bound. send fixes a
 * single deadline from the body size, then sends the header text and the body through the same
 * pointer overload of writeToSocket. That overload alternates non-blocking sends with waits for
 * room, and reports a socket error or a time-out as false.
 */
#include "vantel/firmware/fileserver/HttpResponse.h"

#include <poll.h>

#include <cstring>

#include "vantel/runtime/StringHelpers.h"

namespace zent::fileserver {

namespace {
constexpr size_t reservedBodyBytes = 16777216;
}

// The space is taken up front, so a body of up to 16 MiB is copied in without another allocation.
HttpResponse::HttpResponse(boost::asio::ip::tcp::socket& socket) : socket(socket) { data.reserve(reservedBodyBytes); }

void HttpResponse::setData(const std::vector<uint8_t>& bytes) { data = bytes; }

void HttpResponse::setData(const std::string& text) { data.assign(text.begin(), text.end()); }

void HttpResponse::addToHeader(const std::string& name, const std::string& value) { header[name] = value; }

void HttpResponse::addToHeader(const std::string& name, uint32_t value) {
  header[name] = strhelpers::stringFromUInt64(value);
}

std::string HttpResponse::headerText() const {
  std::string text = "HTTP/1.1 " + strhelpers::stringFromUInt64(statusCode) + " " + message + "\r\n";
  for (const auto& [name, value] : header) text += name + ": " + value + "\r\n";
  text += "\r\n";
  return text;
}

bool HttpResponse::sendHeader() { return writeToSocket(headerText(), false); }

bool HttpResponse::send() {
  sendDeadline = deadlineFor(data.size());
  sent = sendHeader();
  // The empty body is skipped because writeToSocket reports a length of 0 as a failure, and an
  // answer without a body still counts as sent.
  if (sent && !data.empty()) sent = writeToSocket(data, true);
  sendDeadline.reset();
  return sent;
}

bool HttpResponse::writeToSocket(const std::vector<uint8_t>& bytes, bool binary) {
  return writeToSocket(bytes.data(), static_cast<uint32_t>(bytes.size()), binary);
}

bool HttpResponse::writeToSocket(const std::string& text, bool binary) {
  if (text.empty()) return true;
  return writeToSocket(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), binary);
}

std::chrono::steady_clock::time_point HttpResponse::deadlineFor(uint64_t bodyBytes) const {
  // Multiplying before dividing keeps part blocks: with the defaults, 1 MiB gives 30000 + 16000 ms
  // and 32 KiB gives 30000 + 500 ms.
  int64_t ms = sendBaseMs.load() + static_cast<int64_t>(sendMsPer64KiB.load()) * static_cast<int64_t>(bodyBytes) / 65536;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

bool HttpResponse::writeToSocket(const uint8_t* bytes, uint32_t length, bool binary) {
  if (length == 0 || bytes == nullptr || !socket.is_open()) return false;
  size_t take = length;
  if (!binary) {
    // Text ends at its first zero byte; binary data goes out in full length.
    const void* nul = std::memchr(bytes, 0, length);
    if (nul != nullptr) take = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
  }
  auto deadline = sendDeadline ? *sendDeadline : deadlineFor(take);
  try {
    // Non-blocking sends with a wait for room in between, so that the bound holds.
    socket.non_blocking(true);
    const auto stall = std::chrono::milliseconds(sendStallMs.load());
    auto lastProgress = std::chrono::steady_clock::now();
    size_t done = 0;
    while (done < take) {
      if (!socket.is_open()) break;
      boost::system::error_code error;
      size_t n = socket.send(boost::asio::buffer(bytes + done, take - done), 0, error);
      if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
        auto now = std::chrono::steady_clock::now();
        // The earlier bound wins: the deadline of the whole answer, or the stall time since the
        // client last took a byte.
        const auto giveUp = std::min(deadline, lastProgress + stall);
        if (now >= giveUp) return false;
        // Rounded up, because a rest below one millisecond would otherwise become a zero time-out
        // and make the loop spin.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - now);
        pollfd room{socket.native_handle(), POLLOUT, 0};
        ::poll(&room, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        continue;
      }
      if (error) throw boost::system::system_error(error);
      done += n;
      if (n > 0) lastProgress = std::chrono::steady_clock::now();
    }
  } catch (...) {
    return false;
  }
  return true;
}

} // namespace zent::fileserver
