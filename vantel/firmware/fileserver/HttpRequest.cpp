#include "vantel/firmware/fileserver/HttpRequest.h"

#include <algorithm>

namespace zent::fileserver {

namespace {
size_t headLimitOf(const HttpServerSettings& settings) {
  return settings.socketReadSizeMax < 0 ? 1 : static_cast<size_t>(settings.socketReadSizeMax) + 1;
}
} // namespace

HttpRequest::HttpRequest(boost::asio::ip::tcp::socket& socket, HttpServerSettings& settings, ReadProgress& progress)
    : socket(socket), settings(settings), progress(progress), parser(headLimitOf(settings)) {
  remoteAddress = socket.remote_endpoint().address().to_string();
}

bool HttpRequest::isWaiting() const {
  int32_t now = state.load();
  return now == STATE_WAIT_REQUEST_LINE || now == STATE_WAIT_HEADER;
}

bool HttpRequest::isDone() const {
  int32_t now = state.load();
  return now == STATE_COMPLETE || now == STATE_FAILED;
}

void HttpRequest::read() {
  switch (state.load()) {
    case STATE_READ_REQUEST_LINE: startRead(STATE_WAIT_REQUEST_LINE); break;
    case STATE_READ_HEADER: startRead(STATE_WAIT_HEADER); break;
    // No body is read: the body of a POST and its Content-Length are ignored.
    case STATE_READ_BODY: state.store(STATE_COMPLETE); break;
    default: break;
  }
}

void HttpRequest::startRead(State waiting) {
  // The waiting state is set first, so the completion's change is never overwritten.
  state.store(waiting);
  socket.async_read_some(boost::asio::buffer(receiveBuffer),
                         [this](const boost::system::error_code& error, size_t transferred) {
                           handleRead(error, transferred);
                         });
}

void HttpRequest::handleRead(const boost::system::error_code& error, size_t transferred) {
  State next = STATE_FAILED;
  if (!error) {
    try {
      parser.feed(receiveBuffer.data(), std::min(transferred, receiveBuffer.size()));
    } catch (...) {
      // Out of memory for the head: the request fails; the I/O thread must go on.
      progress.publish([&] { state.store(STATE_FAILED); });
      return;
    }
    switch (parser.result()) {
      case HttpRequestParser::Result::Failed: next = STATE_FAILED; break;
      case HttpRequestParser::Result::Complete:
        // A two-word HEAD or OPTIONS line has no header to end.
        next = parser.httpVersion.empty() ? STATE_COMPLETE : STATE_READ_BODY;
        break;
      case HttpRequestParser::Result::NeedMore:
        next = parser.phase() == HttpRequestParser::Phase::Header ? STATE_READ_HEADER : STATE_READ_REQUEST_LINE;
        break;
    }
  }
  progress.publish([&] { state.store(next); });
}

} // namespace zent::fileserver
