/*
 * Parses a request head out of bytes that may arrive cut anywhere. feed gathers them in
 * currentLine up to a line feed, then hands the line to handleRequestLine or handleHeaderLine by
 * the current stage. The empty line that ends the header runs evaluateHeader, which turns a Range
 * field into range. outcome stays NeedMore until the head ends or breaks a rule, and from then on
 * feed takes nothing.
 */
#include "vantel/firmware/fileserver/HttpRequestParser.h"

#include <limits>
#include <optional>
#include <vector>

#include "vantel/runtime/StringHelpers.h"

namespace zent::fileserver {

using strhelpers::stringToLower;
using strhelpers::tokenize;
using strhelpers::trimBothEnds;

namespace {

const std::string lineEnd = "\r\n";
const std::string lineTrim = " \t\r\n";
const std::string blanks = " \t";

bool endsWithLineEnd(const std::string& line) {
  return line.size() >= lineEnd.size() && line.compare(line.size() - lineEnd.size(), lineEnd.size(), lineEnd) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number of the sensors' form: white space, then digits up to the first other byte, no digits
// giving 0. A sign or a value beyond 64 bits (signed) has no value.
std::optional<int64_t> sensorNumber(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) return std::nullopt;
  int64_t value = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    int digit = text[at] - '0';
    // Checked before the multiplication, because signed overflow is undefined. At
    // 922337203685477580 a digit 7 still fits and gives the largest value, while a digit 8 is
    // refused.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Digits only, saturating at the largest 64-bit value: a first byte that large lies past every
// entry, a last byte that large is cut to the entry's end.
std::optional<uint64_t> standardNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Once saturated, the value stays at the maximum, and the loop goes on so that a later byte
    // that is no digit still rejects the text.
    value = value > (std::numeric_limits<uint64_t>::max() - digit) / 10 ? std::numeric_limits<uint64_t>::max()
                                                                          : value * 10 + digit;
  }
  return value;
}

} // namespace

HttpRequestParser::HttpRequestParser(size_t headLimit) : headLimit(headLimit) {}

size_t HttpRequestParser::feed(const char* bytes, size_t size) {
  size_t taken = 0;
  while (taken < size && outcome == Result::NeedMore) {
    // Counts the byte before taking it: a head of exactly headLimit bytes passes, while one that
    // needs a byte more fails.
    if (++headBytes > headLimit) {
      outcome = Result::Failed;
      break;
    }
    char c = bytes[taken++];
    currentLine += c;
    if (c != '\n') continue;
    if (stage == Phase::RequestLine) {
      handleRequestLine();
    } else {
      handleHeaderLine();
    }
    currentLine.clear();
  }
  if (outcome != Result::NeedMore) stage = Phase::Done;
  return taken;
}

void HttpRequestParser::handleRequestLine() {
  // A line ended by a bare line feed, without the carriage return, fails the request.
  if (!endsWithLineEnd(currentLine)) {
    outcome = Result::Failed;
    return;
  }
  std::vector<std::string> words = tokenize(trimBothEnds(currentLine, lineTrim), ' ');
  // httpVersion stays empty on this path, which is how HttpRequest::handleRead knows to go
  // straight to the complete state.
  if (words.size() == 2) {
    method = words[0];
    uri = words[1];
    if (method == "HEAD") {
      isHead = true;
      outcome = Result::Complete;
    } else if (method == "OPTIONS") {
      isOptions = true;
      outcome = Result::Complete;
    } else {
      outcome = Result::Failed;
    }
    return;
  }
  if (words.size() != 3) {
    // One word, or four and more (two blanks in a row among them), is no request line.
    outcome = Result::Failed;
    return;
  }
  method = words[0];
  uri = words[1];
  httpVersion = words[2];
  if (method != "HEAD" && method != "GET" && method != "POST" && method != "OPTIONS") {
    outcome = Result::Failed;
    return;
  }
  isHead = method == "HEAD";
  isOptions = method == "OPTIONS";
  headerName.clear();
  stage = Phase::Header;
}

void HttpRequestParser::handleHeaderLine() {
  if (currentLine == lineEnd) {
    evaluateHeader();
    outcome = Result::Complete;
    return;
  }
  if (!endsWithLineEnd(currentLine)) {
    outcome = Result::Failed;
    return;
  }
  std::string text = trimBothEnds(currentLine, lineTrim);
  size_t colon = text.find(':');
  if (colon == std::string::npos) {
    // A continuation line joins the current value without a separator.
    headerValue += text;
  } else {
    headerName = trimBothEnds(text.substr(0, colon), blanks);
    headerValue = trimBothEnds(text.substr(colon + 1), blanks);
  }
  // Stored after each line, so a continuation line replaces the entry with the lengthened value;
  // headerName still holds the field it continues.
  header[stringToLower(headerName)] = headerValue;
}

void HttpRequestParser::evaluateHeader() {
  auto field = header.find("range");
  if (field == header.end()) return;
  const std::string& value = field->second;
  size_t equals = value.find('=');
  // Without an equals sign the value is read in the sensors' form: "bytes 0-499" gives rangeStart
  // 0 and rangeLength 500, since the last byte is included.
  if (equals == std::string::npos) {
    std::vector<std::string> pieces = tokenize(value, " -/");
    if (pieces.size() < 3) return;
    std::optional<int64_t> first = sensorNumber(trimBothEnds(pieces[1], blanks));
    std::optional<int64_t> last = sensorNumber(trimBothEnds(pieces[2], blanks));
    // Set before the numbers are checked, so that an unreadable number shows as an invalid range
    // instead of as no range.
    range.hasRange = true;
    if (!first || !last) return;
    range.rangeValid = *first <= *last;
    range.rangeStart = *first;
    // Both are below 2^63, so only the largest span needs holding back from the sign bit.
    int64_t span = *last - *first;
    range.rangeLength = span == std::numeric_limits<int64_t>::max() ? span : span + 1;
    return;
  }
  if (stringToLower(trimBothEnds(value.substr(0, equals), blanks)) != "bytes") return;
  std::string ranges = trimBothEnds(value.substr(equals + 1), blanks);
  size_t dash = ranges.find('-');
  if (dash == std::string::npos || ranges.find(',') != std::string::npos) return;
  // "bytes=500-" leaves lastText empty and "bytes=-500" leaves firstText empty; an empty end is
  // accepted as long as the other one holds a number.
  std::string firstText = ranges.substr(0, dash);
  std::string lastText = ranges.substr(dash + 1);
  std::optional<uint64_t> first = standardNumber(firstText);
  std::optional<uint64_t> last = standardNumber(lastText);
  if ((!firstText.empty() && !first) || (!lastText.empty() && !last) || (!first && !last)) return;
  range.hasRange = true;
  range.standardForm = true;
  range.hasFirst = first.has_value();
  range.hasLast = last.has_value();
  range.first = first.value_or(0);
  range.last = last.value_or(0);
  // Reversed ends such as "bytes=9-5" keep hasRange true with rangeValid false; with one end
  // missing there is nothing to compare.
  range.rangeValid = !(range.hasFirst && range.hasLast && range.last < range.first);
}

bool HttpRequestParser::hasHeader(const std::string& name) const { return header.count(stringToLower(name)) != 0; }

// A missing field and a field with an empty value both give an empty string; hasHeader tells them
// apart.
std::string HttpRequestParser::getHeader(const std::string& name) const {
  auto found = header.find(stringToLower(name));
  return found == header.end() ? std::string() : found->second;
}

} // namespace zent::fileserver
