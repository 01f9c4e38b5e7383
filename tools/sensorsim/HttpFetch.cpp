/*
 * Downloads a file over plain HTTP with blocking POSIX sockets, in one GET or range by range. The
 * URI is split once into a target; each round then builds a request, sends it on a fresh
 * connection and splits the reply into status, head and body, which are checked before any bytes
 * are taken. The bytes collected so far are the only progress kept: their count is the offset of
 * the next range. A failure ends the fetch with an error text and ok left false, so the body may
 * be partial unless ok is true.
 */
#include "tools/sensorsim/HttpFetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zent::sensorsim {

namespace {

struct Target {
  std::string host;
  uint16_t port = 80;
  std::string path;
};

// Gives none for another scheme (the match is case-sensitive) or a bad port. The host is not
// checked here; a name instead of a dotted IPv4 address fails later, in exchange.
std::optional<Target> parseUri(const std::string& uri) {
  const std::string scheme = "http://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  const size_t slash = uri.find('/', scheme.size());
  const std::string authority = uri.substr(scheme.size(), slash == std::string::npos ? std::string::npos
                                                                                      : slash - scheme.size());
  Target target;
  // The slash stays part of the path, and a URI without one asks for the root: "host:8080/a.bin"
  // after the scheme gives port 8080 and path "/a.bin".
  target.path = slash == std::string::npos ? "/" : uri.substr(slash);
  const size_t colon = authority.find(':');
  target.host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    // strtol gives 0 when no digit follows the colon, so an empty port is refused together with 0.
    const long port = std::strtol(authority.c_str() + colon + 1, nullptr, 10);
    if (port <= 0 || port > 65535) return std::nullopt;
    target.port = static_cast<uint16_t>(port);
  }
  return target;
}

struct Response {
  int status = 0;
  // Holds the status line and the fields, with the last field's line end, because fieldOf finds a
  // field by the line end before it and cuts its value at the one after it.
  std::string head;
  std::string body;
};

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of a header field, or none.
std::optional<std::string> fieldOf(const std::string& head, const std::string& name) {
  const std::string lower = lowered(head);
  // The line end in front ties the name to the start of a line, so "Range" is not found inside
  // "Content-Range". Lowering keeps the length, so the position also fits the original head.
  const size_t at = lower.find("\r\n" + lowered(name) + ":");
  if (at == std::string::npos) return std::nullopt;
  // Skips the line end, the name and the colon: 2 + 14 + 1 = 17 characters for "Content-Length".
  size_t begin = at + 2 + name.size() + 1;
  while (begin < head.size() && head[begin] == ' ') ++begin;
  return head.substr(begin, head.find("\r\n", begin) - begin);
}

// One request on a connection of its own; the server closes it after its reply.
std::optional<Response> exchange(const Target& target, const std::string& request, int timeoutMs, std::string& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "no socket";
    return std::nullopt;
  }
  // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. The limit holds for
  // each socket call, not for the exchange as a whole.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(target.port);
  std::optional<Response> response;
  if (::inet_pton(AF_INET, target.host.c_str(), &address.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = "cannot connect to " + target.host + ":" + std::to_string(target.port);
    ::close(fd);
    return response;
  }
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only a part, so the loop goes on from there. MSG_NOSIGNAL turns a connection
    // closed by the peer into an error return; the SIGPIPE would otherwise end the process.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string all;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // 0 is the server's close, a negative value a timeout or an error. Both end the reading, and a
    // body cut short is found later by lengthMatches.
    if (n <= 0) break;
    all.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  const size_t end = all.find("\r\n\r\n");
  // The prefix is 9 characters long, so the status number parsed below starts at offset 9.
  if (sent != request.size() || end == std::string::npos || all.compare(0, 9, "HTTP/1.1 ") != 0) {
    error = "no HTTP reply";
    return response;
  }
  response.emplace();
  response->status = std::atoi(all.c_str() + 9);
  response->head = all.substr(0, end + 2);
  response->body = all.substr(end + 4);
  return response;
}

std::string requestFor(const Target& target, const std::string& range) {
  std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: " + target.host + "\r\nUser-Agent: Lumo600\r\n";
  if (!range.empty()) request += "Range: " + range + "\r\n";
  return request + "\r\n";
}

// The body's length matches what the reply announces.
bool lengthMatches(const Response& response) {
  // A reply without Content-Length counts as a mismatch.
  const std::optional<std::string> length = fieldOf(response.head, "Content-Length");
  return length && std::strtoull(length->c_str(), nullptr, 10) == response.body.size();
}

// "bytes first-last/size" of a ranged reply.
bool parseContentRange(const std::string& head, uint64_t& first, uint64_t& last, uint64_t& size) {
  const std::optional<std::string> value = fieldOf(head, "Content-Range");
  if (!value) return false;
  unsigned long long a = 0, b = 0, c = 0;
  if (std::sscanf(value->c_str(), "bytes %llu-%llu/%llu", &a, &b, &c) != 3) return false;
  first = a;
  last = b;
  size = c;
  // These bounds also keep gotLast - gotFirst + 1 in fetchHttp from wrapping.
  return first <= last && last < size;
}

} // namespace

FetchResult fetchHttp(const std::string& uri, RangeForm form, size_t rangeSize, int timeoutMs) {
  FetchResult result;
  const std::optional<Target> target = parseUri(uri);
  if (!target) {
    result.error = "not an http URI";
    return result;
  }
  // A range size of 0 cannot form a range, as the last byte would lie before the first, so it
  // falls back to the whole file.
  if (form == RangeForm::Whole || rangeSize == 0) {
    ++result.requests;
    std::optional<Response> response = exchange(*target, requestFor(*target, {}), timeoutMs, result.error);
    if (!response) return result;
    if (response->status != 200 || !lengthMatches(*response)) {
      result.error = "status " + std::to_string(response->status) + " or a short body";
      return result;
    }
    result.body = std::move(response->body);
    result.ok = true;
    return result;
  }
  uint64_t size = 0;
  bool sizeKnown = false;
  // Runs at least once, since the size is unknown at first. With rangeSize 1000 and a file of 2500
  // bytes it asks for 0-999, 1000-1999 and 2000-2499.
  while (!sizeKnown || result.body.size() < size) {
    const uint64_t first = result.body.size();
    // The sensor's own form is served only inside the file, so the last range is cut to it.
    const uint64_t last = sizeKnown ? std::min<uint64_t>(first + rangeSize, size) - 1 : first + rangeSize - 1;
    const std::string range = (form == RangeForm::Standard ? "bytes=" : "bytes ") + std::to_string(first) + "-" +
                              std::to_string(last);
    ++result.requests;
    std::optional<Response> response = exchange(*target, requestFor(*target, range), timeoutMs, result.error);
    if (!response) return result;
    // Only while the size is unknown; a later 416 falls through to the check below and ends the
    // fetch.
    if (response->status == 416 && !sizeKnown) {
      // The first range passed the end; the refusal tells the file's size.
      const std::optional<std::string> value = fieldOf(response->head, "Content-Range");
      unsigned long long total = 0;
      if (value && std::sscanf(value->c_str(), "bytes */%llu", &total) == 1 && total > 0) {
        size = total;
        sizeKnown = true;
        // Nothing was stored, so the next round asks from 0 again, now with the range cut to the
        // file.
        continue;
      }
    }
    uint64_t gotFirst = 0, gotLast = 0, gotSize = 0;
    // A range is taken only with status 200, and it must start where the body ends. It may be
    // shorter than asked, as the next round starts from the new body size; it holds at least one
    // byte, so the loop moves on.
    if (response->status != 200 || !lengthMatches(*response) ||
        !parseContentRange(response->head, gotFirst, gotLast, gotSize) || gotFirst != first ||
        gotLast - gotFirst + 1 != response->body.size() || (sizeKnown && gotSize != size)) {
      result.error = "range " + range + " answered with status " + std::to_string(response->status);
      return result;
    }
    size = gotSize;
    sizeKnown = true;
    result.body += response->body;
  }
  result.ok = true;
  return result;
}

} // namespace zent::sensorsim
