/*
 * Carries a failure's code and text; the pointer from what leads into the stored text and lasts
 * until the exception is destroyed or assigned to.
 */
#include "vantel/runtime/Exception.h"

#include <utility>

namespace zent::exceptions {

Exception::Exception(int code, std::string message) : code(code), message(std::move(message)) {}

Exception::Exception(const Exception& other) = default;

Exception& Exception::operator=(const Exception& other) = default;

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message.c_str(); }

} // namespace zent::exceptions
