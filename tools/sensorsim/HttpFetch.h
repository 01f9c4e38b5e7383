#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zent::sensorsim {

// How a simulated sensor asks for the update file: whole, or range by range in the standard
// form ("Range: bytes=first-last") or in the sensor's own form ("Range: bytes first-last").
enum class RangeForm { Whole, Standard, SensorForm };

struct FetchResult {
  bool ok = false;
  std::string body;
  std::string error;
  int requests = 0;
};

// Fetches an "http://host[:port]/path" URI from an IPv4 host with one GET per connection, as
// the update file server serves it. Ranged, it asks for rangeSize bytes at a time and takes
// the file's size from the first reply's Content-Range (or from the refusal of a first range
// that passes the end), cutting the last range to the file. Every receive gives up after
// timeoutMs. The body must be exactly as long as the replies announce.
FetchResult fetchHttp(const std::string& uri, RangeForm form, size_t rangeSize, int timeoutMs = 5000);

} // namespace zent::sensorsim
