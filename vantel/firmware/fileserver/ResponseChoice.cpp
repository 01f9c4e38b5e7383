/*
 * Turns a parsed request head into a status, header fields and a body held in memory.
 * chooseResponse first splits off incomplete heads and OPTIONS, then looks the URI up in the
 * cache, works out a byte range if one was sent, and falls back to the info page or the 404 page.
 * The range arithmetic is kept apart from the cache, which still has the last word on whether the
 * bytes exist. Content-Length is set near the end because it depends on the body that the earlier
 * steps left.
 */
#include "vantel/firmware/fileserver/ResponseChoice.h"

#include <algorithm>
#include <vector>

#include "vantel/runtime/Exception.h"
#include "vantel/runtime/StringHelpers.h"

namespace zent::fileserver {

using strhelpers::stringFromInt64;
using strhelpers::stringFromUInt64;

// Has to stay above the pages: they are built from it during start-up, and strings in one source
// file are constructed in the order in which they are written.
const std::string htmlDocumentType =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">";
const std::string page400 = htmlDocumentType +
                            "<html><head><title>TAVO temporary update fileserver - error</title></head><body>TAVO "
                            "temporary update fileserver: 400 Bad Request.</body></html>";
const std::string page404 = htmlDocumentType +
                            "<html><head><title>TAVO temporary update fileserver - error</title></head><body>TAVO "
                            "temporary update fileserver: 404 Resource not found.</body></html>";
const std::string page408 = htmlDocumentType +
                            "<html><head><title>TAVO temporary update fileserver - timeout</title></head><body>TAVO "
                            "temporary update fileserver: 408 Read timeout.</body></html>";

namespace {

const std::string infoPath = "/zentFileServer.htm";

// Works character by character on the input, so the ampersands it inserts are not escaped a second
// time. The double quote is covered because infoPage also puts the result inside a double-quoted
// href.
std::string escapedForHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void setBody(HttpResponse& response, const std::string& text) { response.data.assign(text.begin(), text.end()); }

// The range's place in an entry of size bytes, or none when the range cannot be served there.
struct Slice {
  // Stays false on the early returns of standardSlice, which is how a range that cannot be served
  // is told apart from one that starts at 0.
  bool served = false;
  uint64_t start = 0;
  uint64_t count = 0;
};

Slice standardSlice(const RangeField& range, uint64_t size) {
  Slice slice;
  if (range.hasFirst) {
    if (range.first >= size) return slice;
    slice.start = range.first;
    // The last position is inclusive and is cut to the end of the entry: with 1000 bytes, first
    // 900 and last 2000 become last 999 and count 100. size - 1 cannot wrap, because a size of 0
    // was turned away by the test on first.
    uint64_t last = range.hasLast ? std::min(range.last, size - 1) : size - 1;
    slice.count = last - range.first + 1;
  } else {
    // Without a first position, range.last is a number of bytes counted from the end: 200 of 1000
    // gives start 800 and count 200, while 5000 of 1000 gives the whole entry.
    if (range.last == 0 || size == 0) return slice;
    slice.start = range.last >= size ? 0 : size - range.last;
    slice.count = size - slice.start;
  }
  slice.served = true;
  return slice;
}

std::string requestText(const std::string& remoteAddress, const HttpRequestParser& request) {
  std::string text = remoteAddress + " " + request.method + " " + request.uri + " " + request.httpVersion + "\n";
  for (const auto& [name, value] : request.header) text += "\t" + name + ":" + value + "\n";
  return text;
}

} // namespace

// A null cache leaves the listing out altogether, while a cache without entries shows the word
// None.
std::string infoPage(const ResponseDataCache* cache) {
  std::string page = htmlDocumentType +
                     "<html><head><title>TAVO temporary update fileserver info</title></head><body>"
                     "<p>TAVO temporary update fileserver is running</p>";
  if (cache != nullptr) {
    page += "<p>File listing:</p>";
    std::vector<std::string> paths;
    cache->listAvailablePaths(paths);
    if (paths.empty()) {
      page += "None";
    } else {
      page += "<ul>";
      for (const std::string& path : paths) {
        std::string shown = escapedForHtml(path);
        page += "<li><a href=\"" + shown + "\">" + shown + "</a></li>";
      }
      page += "</ul>";
    }
  }
  page += "</body></html>";
  return page;
}

void chooseResponse(bool complete, const std::string& remoteAddress, const HttpRequestParser& request,
                    const ResponseDataCache* cache, HttpResponse& response, const StatusReport& report) {
  response.addToHeader("Server", "zentSensorUpdateFileServer");
  response.addToHeader("Accept-Ranges", "bytes");
  // The connection is closed after every answer; clients must not try to reuse it.
  response.addToHeader("Connection", "close");

  // The request text is not reported on this path; only the status line near the end is.
  if (!complete) {
    setBody(response, page400);
    response.statusCode = 400;
    response.message = "Bad Request";
  } else {
    report(requestText(remoteAddress, request));
    if (request.isOptions) {
      response.addToHeader("Allow", "OPTIONS, GET, HEAD, POST");
    } else {
      // Kept apart from serve: a known path with a bad range has found true and serve false, so it
      // keeps its 416 instead of being turned into a 404.
      bool found = false;
      const std::string& uri = request.uri;
      if (cache != nullptr && cache->hasResponseFor(uri)) {
        found = true;
        HttpResponseDataInfo::Metadata metadata;
        cache->getResponseMetaFor(uri, metadata);
        const RangeField& range = request.range;
        // A negative size counts as 0, for which standardSlice rejects any range.
        uint64_t size = metadata.size > 0 ? static_cast<uint64_t>(metadata.size) : 0;
        bool serve = false;
        if (!range.hasRange) {
          cache->getResponseDataFor(uri, response.data);
          serve = true;
        } else if (!range.rangeValid) {
          response.statusCode = 416;
          response.message = "Range not satisfiable, wrong range";
        } else {
          uint64_t start = 0;
          uint64_t count = 0;
          bool fits = true;
          if (range.standardForm) {
            Slice slice = standardSlice(range, size);
            fits = slice.served;
            start = slice.start;
            count = slice.count;
          } else {
            // These two numbers are not checked here; the cache does that. A negative value turns
            // into a huge unsigned one and fails the same check.
            start = static_cast<uint64_t>(range.rangeStart);
            count = static_cast<uint64_t>(range.rangeLength);
          }
          if (!fits) {
            response.addToHeader("Content-Range", "bytes */" + stringFromUInt64(size));
          } else {
            // The end position is inclusive, hence the minus 1: start 800 and count 200 in an
            // entry of 1000 bytes read 800-999/1000.
            response.addToHeader("Content-Range", "bytes " + stringFromUInt64(start) + "-" +
                                                      stringFromUInt64(start + count - 1) + "/" +
                                                      stringFromInt64(metadata.size));
            try {
              cache->getResponseDataRangeFor(uri, start, count, response.data);
              serve = true;
            } catch (const exceptions::Exception& e) {
              // Code 73 is the cache's refusal of a range, for example 20 bytes from 990 in an
              // entry of 1000, and becomes a 416. Other exceptions go on to the caller.
              if (e.getCode() != 73) throw;
              fits = false;
            }
          }
          if (!fits) {
            response.data.clear();
            response.statusCode = 416;
            response.message = "Range not satisfiable by cache";
          }
        }
        if (serve) {
          response.addToHeader("Content-type", metadata.isBinary ? "application/octet-stream" : metadata.contentType);
          if (!metadata.fileName.empty()) {
            response.addToHeader("Content-Disposition", "attachment; filename=\"" + metadata.fileName + "\"");
          }
          response.addToHeader("Last-Modified", metadata.lastModified);
          if (!request.isHead) report("Serving binary file of " + stringFromUInt64(response.data.size()) + " bytes.\n");
        }
      }
      // Compared with request.uri as it stands, without the decoding that the cache applies to its
      // keys. It is tested before found, so the info page also takes the place of the body of an
      // entry registered under this path.
      if (uri == infoPath) {
        response.addToHeader("Content-Type", "text/html");
        setBody(response, infoPage(cache));
      } else if (!found) {
        response.addToHeader("Content-Type", "text/html");
        setBody(response, page404);
        response.statusCode = 404;
        response.message = "not found";
      }
    }
  }
  report("HTTP status code " + stringFromUInt64(response.statusCode) + "\n");
  // Has to come before the body is dropped for HEAD, so that a HEAD answer states the length that
  // the same GET would deliver.
  response.addToHeader("Content-Length", static_cast<uint32_t>(response.data.size()));
  if (request.isHead && response.statusCode == 200) response.data.clear();
}

} // namespace zent::fileserver
