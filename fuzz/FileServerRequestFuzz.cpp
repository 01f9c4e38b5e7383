// The update file server's request reader and answer choice. The first byte chooses where the
// bytes are split; the head goes into the parser in those pieces, and the answer is chosen from
// a cache with one file and one page. Every run must end complete, failed or waiting within the
// head bound, and every body must be a page or a slice of an entry, with its Content-Length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vantel/firmware/fileserver/ResponseChoice.h"
#include "vantel/runtime/FileHelpers.h"
#include "vantel/runtime/StringHelpers.h"

using namespace zent::fileserver;

namespace {

constexpr size_t headLimit = 257;

struct Fixture {
  Fixture() {
    for (int i = 0; i < 300; ++i) file.push_back(static_cast<char>(i % 251));
    std::string path = zent::filehelpers::getTempFileName();
    zent::filehelpers::writeBufferToFile(path, reinterpret_cast<const unsigned char*>(file.data()),
                                         static_cast<uint32_t>(file.size()));
    cache.prepareResponseBinaryFile("/a.bin", path);
    zent::filehelpers::deleteFile(path);
    cache.prepareResponseString("/p.htm", page);
  }
  std::string file;
  std::string page = "<p>page</p>";
  ResponseDataCache cache;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket unopened{io};
  // One response for every run: its 16 MiB body reservation is made once.
  HttpResponse response{unopened};
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

bool isSliceOf(const std::string& body, const std::string& entry, const std::string& contentRange) {
  if (contentRange.empty()) return body == entry;
  // "bytes first-last/size" as the answer states it.
  std::vector<std::string> parts = zent::strhelpers::tokenize(contentRange.substr(6), "-/");
  if (parts.size() != 3) return false;
  uint64_t first = std::stoull(parts[0]);
  uint64_t last = std::stoull(parts[1]);
  if (std::stoull(parts[2]) != entry.size() || last < first || last >= entry.size()) return false;
  return body == entry.substr(first, last - first + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const uint8_t splitSeed = data[0];
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  const size_t length = size - 1;

  HttpRequestParser parser(headLimit);
  size_t at = 0;
  size_t piece = 1 + splitSeed % 17;
  while (at < length && parser.result() == HttpRequestParser::Result::NeedMore) {
    size_t take = std::min(piece, length - at);
    size_t taken = parser.feed(bytes + at, take);
    if (taken > take) __builtin_trap();
    at += taken;
    if (taken < take && parser.result() == HttpRequestParser::Result::NeedMore) __builtin_trap();
    piece = 1 + (piece * 7 + splitSeed) % 23;
  }
  if (at > headLimit) __builtin_trap();
  if (parser.result() == HttpRequestParser::Result::NeedMore && at != length) __builtin_trap();

  HttpResponse& response = f.response;
  response.clearHeader();
  response.data.clear();
  response.statusCode = 200;
  response.message = "OK";
  chooseResponse(parser.result() == HttpRequestParser::Result::Complete, "127.0.0.1", parser, &f.cache, response,
                 [](const std::string&) {});
  const std::string body(response.data.begin(), response.data.end());
  const std::string& declared = response.header["Content-Length"];
  const std::string& contentRange = response.header["Content-Range"];
  if (response.statusCode == 200 && parser.isHead) {
    if (!body.empty()) __builtin_trap();
    return 0;
  }
  if (declared != std::to_string(body.size())) __builtin_trap();
  if (body.empty()) return 0;
  bool known = body == page400 || body == page404 || body == infoPage(&f.cache) ||
               (response.statusCode == 200 && (isSliceOf(body, f.file, contentRange) || isSliceOf(body, f.page, contentRange)));
  if (!known) __builtin_trap();
  return 0;
}
