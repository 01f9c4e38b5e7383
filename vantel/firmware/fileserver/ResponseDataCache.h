#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vantel/firmware/fileserver/HttpResponseDataInfo.h"
#include "vantel/runtime/Mutex.h"

namespace zent::fileserver {

// Everything the server can deliver, held whole in memory under its decoded URL path. Files
// are read when they are registered; requests never reach the file system.
class ResponseDataCache {
public:
  ResponseDataCache() = default;
  ResponseDataCache(const ResponseDataCache&) = delete;
  ResponseDataCache& operator=(const ResponseDataCache&) = delete;

  void prepareResponseString(const std::string& path, const std::string& text);
  // Throws Exception 71 or 72, or the stamp function's text, when the file cannot be had.
  void prepareResponseBinaryFile(const std::string& path, const std::string& fileName);

  bool hasResponseFor(const std::string& path) const;
  void getResponseMetaFor(const std::string& path, HttpResponseDataInfo::Metadata& metadata) const;
  void getResponseDataFor(const std::string& path, std::vector<uint8_t>& out) const;
  // Appends count bytes from first; throws Exception 73 unless 0 < count, first < size and
  // count <= size - first.
  void getResponseDataRangeFor(const std::string& path, uint64_t first, uint64_t count, std::vector<uint8_t>& out) const;
  void removeResponseFor(const std::string& path);
  void listAvailablePaths(std::vector<std::string>& out) const;

private:
  mutable synchronization::Mutex mutex;
  std::map<std::string, HttpResponseDataInfo> responses;
};

} // namespace zent::fileserver
