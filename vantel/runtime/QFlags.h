/*
 * Wraps an int so that bits of one enumeration combine without casts, while a plain int enters
 * only through an explicit constructor.
 */
#pragma once

#include <type_traits>

namespace zent::service {

// A set of the bits of an enumeration, as the service flags use it.
template <typename Enum>
class QFlags {
public:
  using Int = int;

  constexpr QFlags() noexcept = default;
  constexpr QFlags(Enum flag) noexcept : bits(static_cast<Int>(flag)) {}
  constexpr explicit QFlags(Int value) noexcept : bits(value) {}

  constexpr operator Int() const noexcept { return bits; }
  constexpr bool testFlag(Enum flag) const noexcept {
    Int f = static_cast<Int>(flag);
    // A flag of several bits counts only when all are set: bits 5 has 4 but not 6, as 5 & 6 is 4.
    // Zero would match every set that way, so it asks for an empty one instead.
    return f == 0 ? bits == 0 : (bits & f) == f;
  }

  constexpr QFlags operator|(QFlags other) const noexcept { return QFlags(bits | other.bits); }
  constexpr QFlags operator&(QFlags other) const noexcept { return QFlags(bits & other.bits); }
  constexpr QFlags operator|(Enum flag) const noexcept { return *this | QFlags(flag); }
  constexpr QFlags operator&(Enum flag) const noexcept { return *this & QFlags(flag); }
  // Also sets bits that have no enumerator; masking drops them again, as in 5 & ~4, which is 1.
  constexpr QFlags operator~() const noexcept { return QFlags(~bits); }
  constexpr QFlags& operator|=(QFlags other) noexcept {
    bits |= other.bits;
    return *this;
  }
  constexpr QFlags& operator&=(QFlags other) noexcept {
    bits &= other.bits;
    return *this;
  }
  constexpr bool operator==(const QFlags&) const noexcept = default;

private:
  Int bits = 0;
};

} // namespace zent::service
