// The option validators nested in Driver.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "vantel/drivers/Driver.h"

namespace zent::drivers {

// Four dotted parts of 0 to 255, then '#' and a single digit from 1 to 8; an address without the
// '#' part does not match.
const char* const Driver::ipAddressPattern =
    "\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)#[1-8]\\b";

namespace {
// Neither a sign nor an empty text matches.
const char* const digitsPattern = "[0-9]+";
const char* const decimalPattern = "[-+]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?";
} // namespace

Driver::OptionValidator::~OptionValidator() = default;

Driver::ChoiceValidator::ChoiceValidator(const std::list<std::string>& choices) : choices(choices) {}

bool Driver::ChoiceValidator::validate(const std::string& value) const {
  // The comparison is exact, so "On" does not match the choice "on".
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

Driver::OnOffOptionValidator::OnOffOptionValidator() : ChoiceValidator(makeChoiceList()) {}

std::list<std::string> Driver::OnOffOptionValidator::makeChoiceList() { return {"on", "off"}; }

// The pattern is compiled once, here; a malformed one makes the constructor throw.
Driver::RegExValidator::RegExValidator(const std::string& pattern)
    : pattern(pattern), expression(pattern, boost::regex::perl) {}

// regex_match demands that the whole text fits, so "12a" fails against digitsPattern.
bool Driver::RegExValidator::validate(const std::string& value) const { return boost::regex_match(value, expression); }

Driver::IntegerValidator::IntegerValidator(int minimum, int maximum)
    : RegExValidator(digitsPattern), minimum(minimum), maximum(maximum) {}

bool Driver::IntegerValidator::validate(const std::string& value) const {
  if (!RegExValidator::validate(value)) return false;
  // More digits than any int has are out of range, whatever strtoll would make of them.
  const auto significant = value.find_first_not_of('0');
  // Leading zeros do not count: "00000000042" has two significant digits and passes. At most ten
  // remain, which long long holds without overflow. A text of zeros gives npos and reads as 0.
  if (significant != std::string::npos && value.size() - significant > 10) return false;
  const long long number = std::strtoll(value.c_str(), nullptr, 10);
  return minimum <= number && number <= maximum;
}

Driver::DoubleValidator::DoubleValidator(double minimum, double maximum)
    : RegExValidator(decimalPattern), minimum(minimum), maximum(maximum) {}

bool Driver::DoubleValidator::validate(const std::string& value) const {
  if (!RegExValidator::validate(value)) return false;
  // from_chars reads the same text whatever locale the program has set.
  const char* first = value.data() + (value[0] == '+' ? 1 : 0);
  double number = 0;
  // from_chars accepts a leading minus but no plus, which is why first steps over one.
  const auto [end, error] = std::from_chars(first, value.data() + value.size(), number);
  // A number too large for double, such as "1e999", comes back with an error and is refused. Both
  // limits are inclusive.
  return error == std::errc() && end == value.data() + value.size() && minimum <= number && number <= maximum;
}

Driver::IpAddressValidator::IpAddressValidator() : RegExValidator(ipAddressPattern) {}

Driver::IpNetworkValidator::IpNetworkValidator() : RegExValidator(ipAddressPattern) {}

} // namespace zent::drivers
