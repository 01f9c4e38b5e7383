#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace zent::fileserver {

// What a Range field asks for. It comes in the sensors' form "bytes first-last" (optionally
// "/size") and in the standard forms "bytes=first-last", "bytes=first-" and "bytes=-suffix".
struct RangeField {
  // A Range field was received in a form that is answered; a malformed standard value, several
  // ranges or another unit leave it false, and the whole entry is served.
  bool hasRange = false;
  bool standardForm = false;
  // The last byte is not below the first and both numbers could be read.
  bool rangeValid = false;
  // The sensors' form: first byte and count.
  int64_t rangeStart = 0;
  int64_t rangeLength = 0;
  // The standard form: which ends were given; numbers beyond 64 bits saturate.
  bool hasFirst = false;
  bool hasLast = false;
  uint64_t first = 0;
  uint64_t last = 0;
};

// Reads the head of one HTTP/1.1 request from bytes in any split: the request line, the header
// fields (names in lower case, the last field of a name winning) and the Range field.
class HttpRequestParser {
public:
  enum class Result { NeedMore, Complete, Failed };
  enum class Phase { RequestLine, Header, Done };

  // The request line and all header lines together may take at most headLimit bytes.
  explicit HttpRequestParser(size_t headLimit);

  // Takes bytes until the head is complete or has failed; returns how many it took. Bytes after
  // the head (a body) are not taken.
  size_t feed(const char* bytes, size_t size);

  Result result() const { return outcome; }
  Phase phase() const { return stage; }

  bool hasHeader(const std::string& name) const;
  std::string getHeader(const std::string& name) const;

  std::string method;
  std::string uri;
  std::string httpVersion;
  bool isHead = false;
  bool isOptions = false;
  std::map<std::string, std::string> header;
  RangeField range;

private:
  void handleRequestLine();
  void handleHeaderLine();
  void evaluateHeader();

  size_t headLimit;
  size_t headBytes = 0;
  std::string currentLine;
  std::string headerName;
  std::string headerValue;
  Result outcome = Result::NeedMore;
  Phase stage = Phase::RequestLine;
};

} // namespace zent::fileserver
