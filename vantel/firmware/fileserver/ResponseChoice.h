#pragma once

#include <functional>
#include <string>

#include "vantel/firmware/fileserver/HttpRequestParser.h"
#include "vantel/firmware/fileserver/HttpResponse.h"
#include "vantel/firmware/fileserver/ResponseDataCache.h"

namespace zent::fileserver {

using StatusReport = std::function<void(const std::string&)>;

// The HTML 4.01 Strict document type; every page starts with it.
extern const std::string htmlDocumentType;
extern const std::string page400;
extern const std::string page404;
extern const std::string page408;

// The info page listing the cache's paths; the paths are escaped for HTML.
std::string infoPage(const ResponseDataCache* cache);

// Fills the response that answers a request head: status, fields and body, from the cache only.
// An incomplete head gets the 400 answer. Reports go to report in the order they happen.
void chooseResponse(bool complete, const std::string& remoteAddress, const HttpRequestParser& request,
                    const ResponseDataCache* cache, HttpResponse& response, const StatusReport& report);

} // namespace zent::fileserver
