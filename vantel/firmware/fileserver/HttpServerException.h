#pragma once

#include <string>

#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Export.h"

namespace zent::fileserver {

// The server's failures. Exported so that the program catches it by type.
class VANTEL_API HttpServerException : public zent::exceptions::Exception {
public:
  HttpServerException(int code, const std::string& text);
  ~HttpServerException() override;
};

} // namespace zent::fileserver
