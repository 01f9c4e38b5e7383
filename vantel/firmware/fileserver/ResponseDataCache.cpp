/*
 * Keeps response bodies and their metadata in one map, filled by the prepare methods and read by
 * the server through the getters. Paths pass through decodedUriString on storing as well as on
 * lookup, so an encoded and a plain spelling of a path reach the same entry. Each method holds the
 * mutex for its whole run, and the getters hand out copies, so a caller's data does not change
 * when the entry is replaced or removed later.
 */
#include "vantel/firmware/fileserver/ResponseDataCache.h"

#include <new>

#include "vantel/runtime/Exception.h"
#include "vantel/runtime/FileHelpers.h"
#include "vantel/runtime/Lock.h"
#include "vantel/runtime/StringHelpers.h"

namespace zent::fileserver {

using strhelpers::decodedUriString;
using synchronization::Lock;

// Registering a path again reuses its entry and replaces the text.
void ResponseDataCache::prepareResponseString(const std::string& path, const std::string& text) {
  Lock lock(mutex);
  HttpResponseDataInfo& entry = responses[decodedUriString(path)];
  entry.data.clear();
  entry.metadata.isBinary = false;
  entry.metadata.size = static_cast<int32_t>(text.size());
  entry.metadata.contentType = "text/html; charset=utf-8";
  entry.data.insert(entry.data.end(), text.begin(), text.end());
}

// The mutex is held while the file is read, so lookups from other threads wait until the
// registration has finished.
void ResponseDataCache::prepareResponseBinaryFile(const std::string& path, const std::string& fileName) {
  Lock lock(mutex);
  HttpResponseDataInfo& entry = responses[decodedUriString(path)];
  entry.data.clear();
  entry.metadata.isBinary = true;
  uint32_t size = filehelpers::getFileSize(fileName);
  entry.metadata.size = static_cast<int32_t>(size);
  entry.metadata.lastModified = filehelpers::getFileModifiedStamp(fileName, true);
  // The file goes into a buffer of its own first, so entry.data does not hold a partly read file.
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    throw exceptions::Exception(71, "ResponseDataCache: Failed to allocate buffer for file in prepareUriResponseBinaryFile");
  }
  if (!filehelpers::readFileToBuffer(fileName, buffer.data(), size)) {
    throw exceptions::Exception(72, "ResponseDataCache: Failed to read file in prepareUriResponseBinaryFile");
  }
  entry.data.insert(entry.data.end(), buffer.begin(), buffer.end());
}

bool ResponseDataCache::hasResponseFor(const std::string& path) const {
  Lock lock(mutex);
  return responses.count(decodedUriString(path)) != 0;
}

// An unknown path leaves metadata as the caller passed it, so ask hasResponseFor first.
void ResponseDataCache::getResponseMetaFor(const std::string& path, HttpResponseDataInfo::Metadata& metadata) const {
  Lock lock(mutex);
  auto found = responses.find(decodedUriString(path));
  if (found != responses.end()) metadata = found->second.metadata;
}

// Replaces what out held, unlike getResponseDataRangeFor, which appends. An unknown path leaves
// out untouched.
void ResponseDataCache::getResponseDataFor(const std::string& path, std::vector<uint8_t>& out) const {
  Lock lock(mutex);
  auto found = responses.find(decodedUriString(path));
  if (found != responses.end()) out = found->second.data;
}

// An unknown path returns without an exception and without data. In an entry of 1000 bytes, first
// 900 with count 100 passes, and count 101 throws because only 100 bytes remain.
void ResponseDataCache::getResponseDataRangeFor(const std::string& path, uint64_t first, uint64_t count,
                                                std::vector<uint8_t>& out) const {
  Lock lock(mutex);
  auto found = responses.find(decodedUriString(path));
  if (found == responses.end()) return;
  const std::vector<uint8_t>& data = found->second.data;
  // Checked without a sum that could wrap.
  if (count == 0 || first >= data.size() || count > data.size() - first) {
    throw exceptions::Exception(73, "ResponseDataCache: offset out of range");
  }
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(first),
             data.begin() + static_cast<std::ptrdiff_t>(first + count));
}

void ResponseDataCache::removeResponseFor(const std::string& path) {
  Lock lock(mutex);
  responses.erase(decodedUriString(path));
}

// Appends the decoded paths in the map's sorted order and does not clear out first.
void ResponseDataCache::listAvailablePaths(std::vector<std::string>& out) const {
  Lock lock(mutex);
  for (const auto& entry : responses) out.push_back(entry.first);
}

} // namespace zent::fileserver
