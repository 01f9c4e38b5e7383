#pragma once

#include <compare>

namespace zent::utp {

// One value of an enumeration of the protocol, held as its raw storage value. The tag only
// tells enumerations apart; on the wire the value travels as its storage bytes. Packed, so
// that the packed records of the payloads can hold it.
template <typename Tag, typename Storage>
class __attribute__((packed)) TypedEnum {
public:
  constexpr TypedEnum() = default;
  constexpr TypedEnum(Storage value) : value(value) {}

  constexpr Storage getValue() const { return value; }

  friend constexpr bool operator==(const TypedEnum&, const TypedEnum&) = default;
  friend constexpr auto operator<=>(const TypedEnum&, const TypedEnum&) = default;

private:
  Storage value{};
};

// Flags in payloads: 1 is true and 0 false.
struct __bool_flag {};

} // namespace zent::utp
