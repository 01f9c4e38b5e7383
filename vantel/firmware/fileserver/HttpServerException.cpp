#include "vantel/firmware/fileserver/HttpServerException.h"

namespace zent::fileserver {

HttpServerException::HttpServerException(int code, const std::string& text) : Exception(code, text) {}

// Out of line so that the type information has one home in the library.
HttpServerException::~HttpServerException() = default;

} // namespace zent::fileserver
