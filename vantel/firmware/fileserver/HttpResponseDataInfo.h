#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zent::fileserver {

// A prepared body with what the connection handler needs for its header fields.
struct HttpResponseDataInfo {
  struct Metadata {
    std::string lastModified;
    std::string contentType;
    // Offered for saving; empty when there is none.
    std::string fileName;
    int32_t size = 0;
    // A served file rather than a page.
    bool isBinary = false;
  };

  std::vector<uint8_t> data;
  Metadata metadata;
};

} // namespace zent::fileserver
