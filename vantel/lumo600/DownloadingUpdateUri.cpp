/*
 * Builds the URI under which a sensor fetches an update container, and the URL of its group
 * master.
 */
#include "vantel/lumo600/DownloadingUpdateUri.h"

#include "vantel/runtime/StringHelpers.h"

namespace zent::lumo600 {

namespace {

constexpr int defaultHttpPort = 80;

} // namespace

std::string downloadingUpdateFileName(const std::string& path) {
  // A path without a separator is itself the name; one that ends in a separator gives an empty
  // name.
  const size_t separator = path.find_last_of("/\\");
  return strhelpers::utf8ToPercentEncoding(separator == std::string::npos ? path : path.substr(separator + 1));
}

std::string downloadingUpdateFileUri(const fileserver::HttpServerSettings& settings,
                                     const std::string& path) {
  const int32_t port = settings.listenPort == 0 ? defaultHttpPort : settings.listenPort;
  std::string uri = "http://" + settings.listenNicAddress + ":" + std::to_string(port) + "/";
  if (!settings.pathPrefix.empty()) uri += settings.pathPrefix + "/";
  return uri + downloadingUpdateFileName(path);
}

// Without a "#", find returns npos and substr keeps the whole URL: both "x" and "x#3" give "x#1".
std::string masterUrlOf(const std::string& sensorUrl) { return sensorUrl.substr(0, sensorUrl.find('#')) + "#1"; }

} // namespace zent::lumo600
