// Feeds arbitrary payloads to every typed message class under its own codes: the length rule
// and every getter must stay inside the payload and the caller's array, never change the
// payload length, and agree with each other on a payload that passes the rule.
//
// Input: one byte picks the class, two bytes give an element index and an array capacity,
// the rest is the payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/vantel/utp/UtpBuiltMessages.h"

namespace {

using zent::utp::ArrayField;
using zent::utp::FixedArrayField;
using zent::utp::testing::BuiltMessages;
using zent::utp::testing::forEachField;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

template <typename M>
void exercise(const uint8_t* payload, uint16_t length, uint16_t index) {
  const Utp20Message received(1, 2, M::messageType, M::messageVersion, M::messageCommand, length,
                              reinterpret_cast<const char*>(payload));
  const M message(&received);
  const bool whole = message.checkPayloadLength();
  forEachField<M>([&]<std::size_t I>() {
    using F = typename M::template Field<I>;
    if constexpr (ArrayField<F>) {
      typename F::Element element{};
      const bool first = message.template field<I>(uint16_t{0}, element);
      message.template field<I>(index, element);
      // The destination is exactly as large as the capacity given, so that a copy beyond it
      // is caught by the address sanitizer.
      const uint16_t capacity = index % 2048;
      std::vector<typename F::Element> destination(capacity);
      uint16_t copied = 0xFFFF;
      const bool read = message.template field<I>(destination.data(), capacity, &copied);
      require(!read || copied <= capacity);
      typename M::template Field<F::countField>::Type count{};
      const bool counted = message.template field<F::countField>(count);
      // An exact array copies its whole count or nothing.
      if constexpr (F::exact) require(!read || copied == count);
      if (whole) {
        require(counted);
        if constexpr (F::exact) {
          require(read == (count <= capacity));
        } else {
          require(read && copied == std::min<uint32_t>(count, capacity));
        }
        require(count == 0 || first);
      }
    } else if constexpr (FixedArrayField<F>) {
      // Heap storage of exactly the field's size, so that a copy beyond it is caught.
      struct Block {
        typename F::Element elements[F::extent];
      };
      const auto block = std::make_unique<Block>();
      const bool read = message.template field<I>(block->elements);
      require(!whole || read);
    } else {
      typename F::Type value{};
      const bool read = message.template field<I>(value);
      require(!whole || read);
    }
  });
  require(message.getPayloadLen() == length);
}

} // namespace

static_assert(BuiltMessages::size <= 256, "one input byte picks the class");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::size_t pick = data[0] % BuiltMessages::size;
  const auto index = static_cast<uint16_t>(data[1] | data[2] << 8);
  const auto length = static_cast<uint16_t>(std::min<size_t>(size - 3, Utp20Message::capacity));
  std::size_t at = 0;
  BuiltMessages::forEach([&]<typename M>() {
    if (at++ == pick) exercise<M>(data + 3, length, index);
  });
  return 0;
}
