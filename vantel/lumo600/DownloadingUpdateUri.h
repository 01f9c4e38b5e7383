#pragma once

#include <string>

#include "vantel/firmware/fileserver/HttpServerSettings.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// The container file's base name (after the last "/" or "\"), percent-encoded: the name under
// which the file server offers it.
VANTEL_API std::string downloadingUpdateFileName(const std::string& path);
// "http://" address ":" port "/" [prefix "/"] name, with port 0 written as 80.
VANTEL_API std::string downloadingUpdateFileUri(const fileserver::HttpServerSettings& settings,
                                                const std::string& path);
// The URL of a sensor's group master: the URL up to its first "#", then "#1".
VANTEL_API std::string masterUrlOf(const std::string& sensorUrl);

} // namespace zent::lumo600
