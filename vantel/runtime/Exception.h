#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "vantel/runtime/Export.h"

namespace zent::exceptions {

// The library's own failure: a numeric code and a text. Exported so that a throw in the
// library is caught by type in plug-in drivers and in the program.
class VANTEL_API Exception : public std::exception {
public:
  Exception(int code, std::string message);
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);
  ~Exception() override;

  int getCode() const noexcept { return code; }
  std::string getMessage() const { return message; }

  // Generic handlers (catch std::exception) must see the text too.
  const char* what() const noexcept override;

private:
  int32_t code;
  std::string message;
};

} // namespace zent::exceptions
