#pragma once

// The typed UTP messages: one class per (type, version, command), declared as its codes and
// the list of its payload fields. A class of a family reads, for example:
//
//   class UtpPingRequestMessage final
//       : public UtpMessage<"UtpPingRequestMessage", 'p', 0x10, 'p', U16, Bytes<0>> {
//   public:
//     using UtpMessage::UtpMessage;
//     ZENT_UTP_GETTER(getPingLength, 0)
//     ZENT_UTP_GETTER(getPingData, 1)
//   };
//
// From the field list the template makes the sending constructor (receiver, sender, then one
// argument per field: the value, or a pointer for an array), the converting constructor,
// isMatchingClass, checkPayloadLength and the generic getters field<I>; ZENT_UTP_GETTER gives
// field I its name. Field kinds:
//   Value<T>        one value: an integer (little-endian), a TypedEnum (its storage) or a packed
//                   record (byte for byte); aliases U8, U16, U32, U64, S32, Enum<Tag>.
//   Array<T, C>     as many T as the integer field C (an earlier field) announces; Bytes<C>
//                   for bytes. Arrays may follow each other; each starts behind the one before.
//   ExactArray<T, C> an Array whose whole-array getter copies all C elements or nothing (for
//                   counted texts that the reader needs whole); ExactBytes<C> for bytes.
//   FixedArray<T, N> exactly N of T, always; its getter fills a T[N] whole or not at all, and
//                   the sending constructor reads N elements from its pointer.
// Classes that share a layout derive from one small template over name and command (see
// PingEchoLayout). A getter name that the generic message already has (getType, getLength)
// needs a using-declaration beside it, so that both stay callable.
// A family is a header of such declarations, its tags and its packed records (with a
// static_assert on each size); the test list in tests/vantel/utp/UtpBuiltMessages.h names its
// classes so that the index test and the payload fuzzer cover them.
//
// Reads never trust the payload: every getter is bounded by the payload length (a field that
// is not wholly inside it gives false and leaves the output alone) and never moves the
// position or the length; offsets and lengths are computed in 64 bits, so no count wraps
// around to a plausible length.

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vantel/utp/TypedEnum.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::utp {

// A class name as a template argument, so that getMessageClassName needs no body per class.
template <std::size_t N>
struct ClassName {
  constexpr ClassName(const char (&text)[N]) { std::copy_n(text, N, value); }
  char value[N];
};

// How one value travels in a payload. Records are copied byte for byte.
template <typename T>
struct Wire {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(std::endian::native == std::endian::little, "records are copied byte for byte");
  static constexpr uint32_t size = sizeof(T);
  static void encode(const T& value, uint8_t* out) { std::memcpy(out, &value, size); }
  static T decode(const uint8_t* in) {
    T value;
    std::memcpy(&value, in, size);
    return value;
  }
};

template <std::integral T>
struct Wire<T> {
  static constexpr uint32_t size = sizeof(T);
  static void encode(T value, uint8_t* out) {
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (uint32_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  static T decode(const uint8_t* in) {
    std::make_unsigned_t<T> bits = 0;
    for (uint32_t i = 0; i < size; ++i) bits |= static_cast<std::make_unsigned_t<T>>(in[i]) << (8 * i);
    return static_cast<T>(bits);
  }
};

template <typename Tag, typename Storage>
struct Wire<TypedEnum<Tag, Storage>> {
  static constexpr uint32_t size = Wire<Storage>::size;
  static void encode(TypedEnum<Tag, Storage> value, uint8_t* out) { Wire<Storage>::encode(value.getValue(), out); }
  static TypedEnum<Tag, Storage> decode(const uint8_t* in) { return Wire<Storage>::decode(in); }
};

template <typename T>
struct Value {
  using Type = T;
  using Arg = T;
};

template <typename T, std::size_t CountField>
struct Array {
  using Element = T;
  using Arg = const T*;
  static constexpr std::size_t countField = CountField;
  static constexpr bool exact = false;
};

template <typename T, std::size_t CountField>
struct ExactArray : Array<T, CountField> {
  static constexpr bool exact = true;
};

template <typename T, std::size_t N>
struct FixedArray {
  static_assert(N > 0);
  using Element = T;
  using Arg = const T*;
  static constexpr std::size_t extent = N;
};

using U8 = Value<uint8_t>;
using U16 = Value<uint16_t>;
using U32 = Value<uint32_t>;
using U64 = Value<uint64_t>;
using S32 = Value<int32_t>;
template <typename Tag>
using Enum = Value<TypedEnum<Tag, unsigned char>>;
template <std::size_t CountField>
using Bytes = Array<uint8_t, CountField>;
template <std::size_t CountField>
using ExactBytes = ExactArray<uint8_t, CountField>;

// A counted array; a fixed array is not one.
template <typename F>
concept ArrayField = requires { F::countField; };
template <typename F>
concept FixedArrayField = requires { F::extent; };

template <ClassName Name, uint8_t T, uint8_t V, uint8_t X, typename... F>
class UtpMessage : public Utp20Message {
  using FieldTuple = std::tuple<F...>;

public:
  static constexpr uint8_t messageType = T;
  static constexpr uint8_t messageVersion = V;
  static constexpr uint8_t messageCommand = X;
  static constexpr std::size_t fieldCount = sizeof...(F);
  template <std::size_t I>
  using Field = std::tuple_element_t<I, FieldTuple>;

  // Appends the fields in order. A field that would pass the capacity is left out and the
  // next one is still written; an array is written whole or not at all.
  UtpMessage(uint8_t receiver, uint8_t sender, typename F::Arg... args)
      : Utp20Message(receiver, sender, T, V, X, 0, nullptr) {
    const std::tuple<typename F::Arg...> values(args...);
    [&]<std::size_t... I>(std::index_sequence<I...>) { (append<I>(values), ...); }(std::index_sequence_for<F...>{});
  }

  // Copies header and payload; throws zent::exceptions::Exception on other codes.
  explicit UtpMessage(const Utp20Message* message) : Utp20Message(message, T, V, X) {}

  static bool isMatchingClass(uint8_t type, uint8_t version, uint8_t command) {
    return type == T && version == V && command == X;
  }
  static bool isMatchingClass(const Utp20Message* message) {
    return message != nullptr && isMatchingClass(message->getType(), message->getVersion(), message->getCommand());
  }

  // The payload holds exactly the fields, with every array as long as its count says.
  bool checkPayloadLength() const {
    uint64_t end = 0;
    return offsetOf<fieldCount>(end) && end == getPayloadLen();
  }

  const char* getMessageClassName() const override { return Name.value; }

  // A value field.
  template <std::size_t I>
  bool field(typename Field<I>::Type& out) const {
    using W = Wire<typename Field<I>::Type>;
    uint64_t at = 0;
    uint8_t bytes[W::size];
    if (!offsetOf<I>(at) || !peek(at, bytes, W::size)) return false;
    out = W::decode(bytes);
    return true;
  }

  // One element of an array field; the index is not compared with the count.
  template <std::size_t I>
    requires ArrayField<Field<I>>
  bool field(uint16_t index, typename Field<I>::Element& out) const {
    using W = Wire<typename Field<I>::Element>;
    uint64_t base = 0;
    uint8_t bytes[W::size];
    if (!offsetOf<I>(base) || !peek(base + uint64_t{index} * W::size, bytes, W::size)) return false;
    out = W::decode(bytes);
    return true;
  }

  // A whole array field: copies as many elements as the count announces, the payload holds
  // and the destination holds (capacity elements), whichever is least, and stores that number
  // in copied when given. False, with nothing copied, when the count is not in the payload,
  // and for an ExactArray also when fewer than count elements can be copied. The destination
  // must be an element pointer, so that (0, element) picks the element getter also for arrays
  // of 16-bit values.
  template <std::size_t I, typename Destination>
    requires ArrayField<Field<I>> &&
             (std::same_as<Destination, typename Field<I>::Element*> || std::same_as<Destination, std::nullptr_t>)
  bool field(Destination destination, uint16_t capacity, uint16_t* copied = nullptr) const {
    return copyArray<I>(destination, capacity, copied);
  }

  // A whole fixed array, only when the payload holds all of it.
  template <std::size_t I>
    requires FixedArrayField<Field<I>>
  bool field(typename Field<I>::Element (&destination)[Field<I>::extent]) const {
    using W = Wire<typename Field<I>::Element>;
    constexpr uint64_t n = Field<I>::extent;
    uint64_t base = 0;
    if (!offsetOf<I>(base) || base + n * W::size > getPayloadLen()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(getPayload()) + base;
    for (uint64_t k = 0; k < n; ++k) destination[k] = W::decode(bytes + k * W::size);
    return true;
  }

private:
  template <std::size_t I>
  bool copyArray(typename Field<I>::Element* destination, uint16_t capacity, uint16_t* copied) const {
    using W = Wire<typename Field<I>::Element>;
    uint64_t base = 0;
    uint64_t count = 0;
    if (!offsetOf<I>(base) || !countOf<Field<I>::countField>(count)) return false;
    const uint64_t length = getPayloadLen();
    const uint64_t held = length > base ? (length - base) / W::size : 0;
    const uint64_t n = destination == nullptr ? 0 : std::min({count, held, uint64_t{capacity}});
    if (Field<I>::exact && n != count) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(getPayload()) + base;
    for (uint64_t k = 0; k < n; ++k) destination[k] = W::decode(bytes + k * W::size);
    if (copied != nullptr) *copied = static_cast<uint16_t>(n);
    return true;
  }

  bool peek(uint64_t at, void* destination, uint32_t n) const {
    return at + n <= getPayloadLen() && peekBlock(static_cast<uint32_t>(at), destination, n);
  }

  template <std::size_t C>
  bool countOf(uint64_t& count) const {
    using CountType = typename Field<C>::Type;
    static_assert(std::is_unsigned_v<CountType> && sizeof(CountType) <= 4, "a count is an unsigned integer field");
    CountType value{};
    if (!field<C>(value)) return false;
    count = value;
    return true;
  }

  template <typename Tuple, std::size_t C>
  static uint64_t countArgument(const Tuple& values) {
    using CountType = typename Field<C>::Type;
    static_assert(std::is_unsigned_v<CountType> && sizeof(CountType) <= 4, "a count is an unsigned integer field");
    return std::get<C>(values);
  }

  // Where field I begins: behind the fixed fields and the arrays before it.
  template <std::size_t I>
  bool offsetOf(uint64_t& offset) const {
    uint64_t at = 0;
    bool known = true;
    [&]<std::size_t... J>(std::index_sequence<J...>) {
      ((known = known && advance<J>(at)), ...);
    }(std::make_index_sequence<I>{});
    if (known) offset = at;
    return known;
  }

  template <std::size_t J>
  bool advance(uint64_t& at) const {
    using FJ = Field<J>;
    if constexpr (ArrayField<FJ>) {
      static_assert(FJ::countField < J, "a count comes before its array");
      uint64_t count = 0;
      if (!countOf<FJ::countField>(count)) return false;
      at += count * Wire<typename FJ::Element>::size;
    } else if constexpr (FixedArrayField<FJ>) {
      at += uint64_t{FJ::extent} * Wire<typename FJ::Element>::size;
    } else {
      at += Wire<typename FJ::Type>::size;
    }
    return true;
  }

  template <std::size_t I, typename Tuple>
  void append(const Tuple& values) {
    using FI = Field<I>;
    if constexpr (ArrayField<FI>) {
      using W = Wire<typename FI::Element>;
      static_assert(FI::countField < I, "a count comes before its array");
      appendElements<W>(std::get<I>(values), countArgument<Tuple, FI::countField>(values));
    } else if constexpr (FixedArrayField<FI>) {
      appendElements<Wire<typename FI::Element>>(std::get<I>(values), FI::extent);
    } else {
      using W = Wire<typename FI::Type>;
      uint8_t bytes[W::size];
      W::encode(std::get<I>(values), bytes);
      writeBlock(bytes, W::size);
    }
  }

  template <typename W, typename E>
  void appendElements(const E* elements, uint64_t count) {
    if (count == 0 || elements == nullptr) return;
    if (getPosition() + count * W::size > getMaxLength()) return;
    uint8_t bytes[W::size];
    for (uint64_t k = 0; k < count; ++k) {
      W::encode(elements[k], bytes);
      writeBlock(bytes, W::size);
    }
  }
};

} // namespace zent::utp

// Names field Index of the class's field list: every form of field<Index> under that name.
#define ZENT_UTP_GETTER(name, Index)                                                     \
  template <typename... Args>                                                            \
  auto name(Args&&... args) const -> decltype(this->template field<Index>(std::forward<Args>(args)...)) { \
    return this->template field<Index>(std::forward<Args>(args)...);                     \
  }
