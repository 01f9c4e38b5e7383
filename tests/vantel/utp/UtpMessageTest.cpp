/*
 * Tests the message template itself rather than one family. The first tests compare all built
 * classes with the index and with empty payloads; the later ones use small layouts defined here to
 * reach the limits of field access: sixteen-bit wrap-around, truncated payloads, null sources and
 * fields too large to fit. Most follow one path: build a message from values or from raw bytes,
 * look at its payload, then read fields by position. Outputs are given a known value before a read
 * that must fail, so that an unwanted write shows up.
 */
#include "vantel/utp/UtpMessage.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/utp/UtpBuiltMessages.h"
#include "tests/vantel/utp/UtpMessageCases.h"
#include "tests/vantel/utp/UtpMessageIndex.h"
#include "vantel/runtime/Exception.h"

namespace zent::utp {
namespace {

using testing::ByteVector;
using testing::utpMessageIndex;

// Marks an output with a byte pattern, to see whether a getter wrote to it.
template <typename T>
void mark(T& value) {
  // Works on the raw bytes, so one helper serves integers, enumerations, structures and whole
  // arrays. For an array T is the array type, and sizeof covers all its elements.
  std::fill_n(reinterpret_cast<unsigned char*>(&value), sizeof value, 0x5A);
}

// True only if each byte still has the pattern, so even a partly written output is noticed.
template <typename T>
bool marked(const T& value) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  return std::all_of(bytes, bytes + sizeof value, [](unsigned char b) { return b == 0x5A; });
}

// The size test has to come first: the subtraction is unsigned and would wrap around if the text
// were shorter than the tail.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(UtpMessageIndexTest, ListsEveryClassOnceWithItsKind) {
  std::set<std::string> names;
  // Distinct hashes show two things at once: no two rows share their codes, and getTypeHash keeps
  // the listed combinations apart.
  std::set<uint32_t> codes;
  int requests = 0, responses = 0, spontaneous = 0, errors = 0;
  for (const auto& entry : utpMessageIndex) {
    const std::string name = entry.name;
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second);
    EXPECT_TRUE(codes.insert(Utp20Message::getTypeHash(entry.type, entry.version, entry.command)).second);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("Utp", 0), 0u);
    // The two symbols are handled before the letter tests, since neither is lower case and both
    // would otherwise land among the responses and fail isupper there.
    if (entry.command == '*') {
      ++spontaneous;
      EXPECT_TRUE(name.rfind("UtpSpontaneous", 0) == 0 || endsWith(name, "TransferMessage"));
    } else if (entry.command == '!') {
      ++errors;
      EXPECT_TRUE(endsWith(name, "ErrorMessage"));
    } else if (std::islower(entry.command)) {
      ++requests;
      EXPECT_TRUE(endsWith(name, "RequestMessage"));
    } else {
      ++responses;
      EXPECT_TRUE(std::isupper(entry.command));
      EXPECT_TRUE(endsWith(name, "ResponseMessage") || name == "UtpListSupportedMessagesReplyMessage");
    }
  }
  // The four kinds add up to this total: 82 + 55 + 8 + 3 = 148. All five numbers have to follow
  // when a row is added or removed.
  EXPECT_EQ(names.size(), 148u);
  EXPECT_EQ(requests, 82);
  EXPECT_EQ(responses, 55);
  EXPECT_EQ(spontaneous, 8);
  EXPECT_EQ(errors, 3);
  EXPECT_EQ(names.count("UtpActiveteMovieRequestMessage"), 1u);
}

// Every class that exists carries the codes and the name that the index gives it, and
// matches those codes and no other entry's.
TEST(UtpMessageIndexTest, BuiltClassesAgreeWithTheIndex) {
  std::set<std::string> built;
  testing::BuiltMessages::forEach([&]<typename M>() {
    // An empty payload is enough here, because conversion checks only the codes; a payload of the
    // wrong length does not make it throw.
    const Utp20Message plain(7, 3, M::messageType, M::messageVersion, M::messageCommand, 0, nullptr);
    const M message(&plain);
    const std::string name = message.getMessageClassName();
    SCOPED_TRACE(name);
    EXPECT_TRUE(built.insert(name).second);
    const testing::UtpIndexEntry* own = nullptr;
    for (const auto& entry : utpMessageIndex) {
      const bool same = entry.type == M::messageType && entry.version == M::messageVersion &&
                        entry.command == M::messageCommand;
      if (same) own = &entry;
      // Checked against every row, not just the class's own, so a class that ignored one of the
      // codes would also match a neighbour and fail here. The same question is then put through a
      // message object, which must give the same answer.
      EXPECT_EQ(M::isMatchingClass(entry.type, entry.version, entry.command), same) << entry.name;
      const Utp20Message other(7, 3, entry.type, entry.version, entry.command, 0, nullptr);
      EXPECT_EQ(M::isMatchingClass(&other), same) << entry.name;
    }
    // Stops before the null pointer is used below. It leaves only this lambda call, not the whole
    // test.
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(name, own->name);
    // Asking through the base pointer must give the derived class's name too, which holds only if
    // the call is dispatched at run time.
    const Message* asMessage = &message;
    EXPECT_STREQ(asMessage->getMessageClassName(), own->name);
    EXPECT_EQ(message.getTypeHash(), Utp20Message::getTypeHash(own->type, own->version, own->command));
    EXPECT_FALSE(M::isMatchingClass(nullptr));
  });
  // A class listed twice would shrink the set and fail here. Together with the next check this
  // covers both directions: each built name was found in the index, so equal sizes mean that no
  // row is left without a class.
  EXPECT_EQ(built.size(), testing::BuiltMessages::size);
  EXPECT_EQ(built.size(), std::size(utpMessageIndex)) << "every class of the index exists";
}

TEST(UtpMessageTest, ConvertingConstructorRefusesOtherCodes) {
  const Utp20Message ping(5, 7, 'p', 0x10, 'P', 0, nullptr);
  // The braces matter: with parentheses the statement would be parsed as the declaration of a
  // reference called ping.
  EXPECT_NO_THROW(UtpPingResponseMessage{&ping});
  // Caught by hand instead of with EXPECT_THROW, because the code and the text of the exception
  // are checked as well. The request differs from the response only in the case of its command,
  // 'p' against 'P'.
  try {
    UtpPingRequestMessage wrong(&ping);
    FAIL() << "no exception";
  } catch (const exceptions::Exception& e) {
    EXPECT_EQ(e.getCode(), 0);
    EXPECT_EQ(e.getMessage(), "Type mismatch in UtpMessage template constructor");
  }
  const Utp20Message otherVersion(5, 7, 'p', 0x11, 'P', 0, nullptr);
  EXPECT_THROW(UtpPingResponseMessage{&otherVersion}, exceptions::Exception);
}

TEST(UtpMessageTest, ConvertedCopyKeepsHeaderFlagsAndPayload) {
  const ByteVector payload = {0x02, 0x00, 'h', 'i'};
  // The first argument is the receiver and the second the sender, as the text "0<-12" below
  // confirms. The payload is a two-byte little-endian length, 2, followed by "hi"; its unprintable
  // bytes 02 00 appear as dots in that text.
  Utp20Message received(0, 12, 'p', 0x10, 'P', 4, reinterpret_cast<const char*>(payload.data()));
  // Level and CAN flag are set after construction, so the conversion has to copy them from the
  // source object; the codes and payload do not carry them.
  received.setLevel(0);
  received.setReceivedViaCan(true);
  UtpPingResponseMessage reply(&received);
  EXPECT_EQ(reply.getSender(), 12);
  EXPECT_EQ(reply.getLevel(), 0);
  EXPECT_TRUE(reply.isReceivedViaCan());
  EXPECT_EQ(testing::payloadOf(reply), payload);
  std::ostringstream out;
  out << static_cast<Message*>(&reply);
  EXPECT_EQ(out.str(), "UtpPingResponseMessage { 0<-12 | p 1.0 P | [..hi] }");
}

// Built from an empty payload, every getter of every class fails and leaves its output and
// the payload length as they were; only classes without fields pass their length rule.
TEST(UtpMessageTest, EmptyPayloadFailsEveryGetter) {
  testing::BuiltMessages::forEach([]<typename M>() {
    const Utp20Message plain(1, 2, M::messageType, M::messageVersion, M::messageCommand, 0, nullptr);
    const M message(&plain);
    SCOPED_TRACE(message.getMessageClassName());
    EXPECT_EQ(message.checkPayloadLength(), M::fieldCount == 0);
    testing::forEachField<M>([&]<std::size_t I>() {
      using F = typename M::template Field<I>;
      // Three kinds of field have three getter forms: a counted array is read by element or into a
      // buffer, a fixed array only as a whole, and anything else as a single value. Each form must
      // fail without touching its output.
      if constexpr (ArrayField<F>) {
        typename F::Element element{};
        mark(element);
        // The index is given its type explicitly, because a plain 0 could also be taken as a null
        // pointer and so fit the getter that copies into a buffer.
        EXPECT_FALSE(message.template field<I>(uint16_t{0}, element));
        EXPECT_TRUE(marked(element));
        // A value that no successful read here could give, so it shows that a failed read does not
        // even reset the count to 0.
        uint16_t copied = 0x4242;
        EXPECT_FALSE(message.template field<I>(&element, 1, &copied));
        EXPECT_EQ(copied, 0x4242);
      } else if constexpr (FixedArrayField<F>) {
        typename F::Element elements[F::extent];
        mark(elements);
        EXPECT_FALSE(message.template field<I>(elements));
        EXPECT_TRUE(marked(elements));
      } else {
        typename F::Type value{};
        mark(value);
        EXPECT_FALSE(message.template field<I>(value)) << "field " << I;
        EXPECT_TRUE(marked(value));
      }
    });
    EXPECT_EQ(message.getPayloadLen(), 0);
  });
}

// Test-only layouts that reach what the families above cannot: wide counts, two arrays in a
// row and a 32-bit enumeration.
struct __wide_code {};
using WideMessage = UtpMessage<"WideMessage", 'x', 0x10, 'w', U16, Array<uint32_t, 0>>;
using TwoTextsMessage = UtpMessage<"TwoTextsMessage", 'x', 0x10, 't', U16, U16, Bytes<0>, Bytes<1>>;
using CodeMessage = UtpMessage<"CodeMessage", 'x', 0x10, 'c', Value<TypedEnum<__wide_code, uint32_t>>, U8>;
using FixedMessage = UtpMessage<"FixedMessage", 'x', 0x10, 'f', FixedArray<uint16_t, 3>, U8, Bytes<1>>;
using OversizeMessage = UtpMessage<"OversizeMessage", 'x', 0x10, 'o', FixedArray<uint32_t, 400>, U8>;
using ExactMessage = UtpMessage<"ExactMessage", 'x', 0x10, 'e', U16, ExactBytes<0>>;
using ShortsMessage = UtpMessage<"ShortsMessage", 'x', 0x10, 's', U8, Array<uint16_t, 0>>;

// The message states 0x4000 elements and carries none. The length must be computed in more than
// sixteen bits, or the rule would accept it and the element getter would read behind the payload.
TEST(UtpMessageTest, LengthRuleDoesNotWrapAround) {
  // 2 + 4 * 0x4000 is 0x10002: 2 in sixteen bits, which a two-byte payload would match.
  const ByteVector payload = {0x00, 0x40};
  const Utp20Message received(0, 1, 'x', 0x10, 'w', 2, reinterpret_cast<const char*>(payload.data()));
  const WideMessage message(&received);
  EXPECT_FALSE(message.checkPayloadLength());
  uint32_t element = 7;
  EXPECT_FALSE(message.field<1>(0, element));
  EXPECT_EQ(element, 7u);
}

TEST(UtpMessageTest, ElementOffsetsDoNotWrapAround) {
  const uint32_t values[] = {0x11111111, 0x22222222};
  // The payload is 2 + 2 * 4 = 10 bytes, and element 1 starts at offset 2 + 4 = 6.
  const WideMessage message(0, 1, 2, values);
  uint32_t element = 0;
  EXPECT_TRUE(message.field<1>(1, element));
  EXPECT_EQ(element, 0x22222222u);
  // 2 + 4 * 0x4000 is 2 in sixteen bits, the first element's offset.
  element = 9;
  EXPECT_FALSE(message.field<1>(0x4000, element));
  EXPECT_FALSE(message.field<1>(0xFFFF, element));
  EXPECT_EQ(element, 9u);
}

TEST(UtpMessageTest, ArrayGetterCopiesTheLeastOfCountPayloadAndDestination) {
  const uint32_t values[] = {1, 2, 3};
  const WideMessage full(0, 1, 3, values);
  uint32_t out[5] = {0, 0, 0, 0, 0};
  uint16_t copied = 0;
  // Capacity 2 is the smallest limit here, against a count of 3; with capacity 5 the count becomes
  // the limit. The capacity is in elements, not bytes.
  EXPECT_TRUE(full.field<1>(out, 2, &copied));
  EXPECT_EQ(copied, 2);
  EXPECT_EQ(out[1], 2u);
  EXPECT_EQ(out[2], 0u) << "nothing beyond the destination's capacity";
  EXPECT_TRUE(full.field<1>(out, 5, &copied));
  EXPECT_EQ(copied, 3) << "nothing beyond the count";
  EXPECT_EQ(out[3], 0u);

  // The count announces 3 elements, the payload holds 2 and a half.
  ByteVector cut = testing::payloadOf(full);
  // Leaves 12 of 14 bytes: 2 for the count and 10 for elements, which is two whole ones of 4 bytes
  // and half of a third. The length rule fails, yet the getter still delivers the whole elements,
  // so callers that need all of them must compare the copied number with the count.
  cut.resize(cut.size() - 2);
  const Utp20Message received(0, 1, 'x', 0x10, 'w', static_cast<uint16_t>(cut.size()),
                              reinterpret_cast<const char*>(cut.data()));
  const WideMessage shorter(&received);
  EXPECT_FALSE(shorter.checkPayloadLength());
  EXPECT_TRUE(shorter.field<1>(out, 5, &copied));
  EXPECT_EQ(copied, 2);
  EXPECT_EQ(shorter.getPayloadLen(), cut.size());
}

TEST(UtpMessageTest, ArraysFollowEachOther) {
  const uint8_t first[] = {'a', 'b'};
  const uint8_t second[] = {'x', 'y', 'z'};
  // The second array has no fixed offset: it starts after the two counts and the first array, at 4
  // + 2 = 6. Reading it depends on the first count.
  const TwoTextsMessage message(0, 1, 2, 3, first, second);
  EXPECT_EQ(testing::payloadOf(message), (ByteVector{2, 0, 3, 0, 'a', 'b', 'x', 'y', 'z'}));
  EXPECT_TRUE(message.checkPayloadLength());
  uint8_t byte = 0;
  EXPECT_TRUE(message.field<3>(0, byte));
  EXPECT_EQ(byte, 'x');
  uint8_t text[8] = {};
  uint16_t copied = 0;
  EXPECT_TRUE(message.field<3>(text, sizeof text, &copied));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), copied), "xyz");
  EXPECT_TRUE(message.field<2>(text, sizeof text, &copied));
  EXPECT_EQ(copied, 2);
}

TEST(UtpMessageTest, EnumerationsTravelAsTheirStorage) {
  // The digits of the value are chosen so that little-endian order shows in the payload as 1, 2,
  // 3, 4.
  const CodeMessage message(0, 1, 0x04030201u, 9);
  EXPECT_EQ(testing::payloadOf(message), (ByteVector{1, 2, 3, 4, 9}));
  TypedEnum<__wide_code, uint32_t> code;
  EXPECT_TRUE(message.field<0>(code));
  EXPECT_EQ(code.getValue(), 0x04030201u);

  using Mode = TypedEnum<__bool_flag, unsigned char>;
  // The set needs an ordering for the enumeration and treats equal values as one, so four
  // insertions leave 1, 2 and 3.
  std::set<Mode> ordered = {Mode(3), Mode(1), Mode(2), Mode(1)};
  EXPECT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered.begin()->getValue(), 1);
  EXPECT_EQ(Mode(1), Mode(1));
  EXPECT_NE(Mode(1), Mode(0));
}

TEST(UtpMessageTest, FixedArrayHoldsItsPlaceBeforeTheFieldsBehindIt) {
  const uint16_t values[] = {0x0102, 0x0304, 0x0506};
  const uint8_t text[] = {'o', 'k'};
  // No count for the fixed array goes into the payload: its 3 * 2 = 6 bytes are followed directly
  // by the length 2 at offset 6 and the text at offset 7.
  const FixedMessage message(0, 1, values, 2, text);
  const ByteVector payload = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 2, 'o', 'k'};
  EXPECT_EQ(testing::payloadOf(message), payload);
  EXPECT_TRUE(message.checkPayloadLength());
  uint16_t read[3] = {};
  EXPECT_TRUE(message.field<0>(read));
  EXPECT_EQ(read[2], 0x0506);
  uint8_t byte = 0;
  EXPECT_TRUE(message.field<2>(1, byte));
  EXPECT_EQ(byte, 'k');

  // Five bytes hold two and a half elements: nothing is read.
  const Utp20Message cut(0, 1, 'x', 0x10, 'f', 5, reinterpret_cast<const char*>(payload.data()));
  const FixedMessage shorter(&cut);
  uint16_t untouched[3] = {7, 7, 7};
  // Unlike a counted array, which gives the whole elements that are there, a fixed array is read
  // completely or not at all.
  EXPECT_FALSE(shorter.field<0>(untouched));
  EXPECT_EQ(untouched[0], 7);
  EXPECT_FALSE(shorter.checkPayloadLength());
}

TEST(UtpMessageTest, FieldThatDoesNotFitIsLeftOutAndTheNextStillWritten) {
  const std::vector<uint32_t> huge(400, 1);
  // The array needs 400 * 4 = 1600 bytes, more than a payload can take, so the 9 ends up at offset
  // 0. The length rule is what reveals this, since it still expects 1601 bytes.
  const OversizeMessage oversize(0, 1, huge.data(), 9);
  EXPECT_EQ(testing::payloadOf(oversize), (ByteVector{9}));
  EXPECT_FALSE(oversize.checkPayloadLength());

  std::vector<uint32_t> many(400, 0xAB);
  const WideMessage tooMany(0, 1, 400, many.data());
  // The count 400 is 0x0190 and is written even though its elements are left out. A receiver would
  // see a promise of 1600 more bytes, which checkPayloadLength refuses.
  EXPECT_EQ(testing::payloadOf(tooMany), (ByteVector{0x90, 0x01}));
  EXPECT_FALSE(tooMany.checkPayloadLength());

  const uint8_t text[] = {'a'};
  // A null source with a count of 4 is treated like an array that does not fit: the counts stay as
  // given and the second text follows them directly.
  const TwoTextsMessage noPointer(0, 1, 4, 1, nullptr, text);
  EXPECT_EQ(testing::payloadOf(noPointer), (ByteVector{4, 0, 1, 0, 'a'}));
}

TEST(UtpMessageTest, FixedArrayWithoutValuesIsLeftOut) {
  const uint8_t text[] = {'o', 'k'};
  const FixedMessage noValues(0, 1, nullptr, 2, text);
  // Only 3 bytes are written where the layout needs 6 + 1 + 2 = 9, so the length rule fails.
  EXPECT_EQ(testing::payloadOf(noValues), (ByteVector{2, 'o', 'k'}));
  EXPECT_FALSE(noValues.checkPayloadLength());
}

TEST(UtpMessageTest, ExactArrayCopiesItsWholeCountOrNothing) {
  const uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
  const ExactMessage message(0, 1, 5, text);
  uint8_t out[8] = {};
  uint16_t copied = 0;
  EXPECT_TRUE(message.field<1>(out, 5, &copied));
  EXPECT_EQ(copied, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "hello");

  // Marked once for the three failing reads that follow; the checks after them cover the whole
  // buffer and the count together.
  mark(out);
  copied = 0x4242;
  EXPECT_FALSE(message.field<1>(out, 4, &copied)) << "destination too small";
  EXPECT_FALSE(message.field<1>(nullptr, 8, &copied));
  // States five bytes but carries three. An ordinary counted array would give those three, while
  // this kind refuses.
  const auto cut = testing::received<ExactMessage>({0x05, 0x00, 'h', 'e', 'l'});
  EXPECT_FALSE(ExactMessage(cut.get()).field<1>(out, 8, &copied)) << "payload too short";
  EXPECT_TRUE(marked(out));
  EXPECT_EQ(copied, 0x4242);

  const ExactMessage empty(0, 1, 0, nullptr);
  // Nothing to copy is a success, even with a null destination, and it sets the count to 0 instead
  // of leaving the old 0x4242.
  EXPECT_TRUE(empty.field<1>(nullptr, 0, &copied));
  EXPECT_EQ(copied, 0);
}

// Index 0 and a 16-bit element must reach the element getter, not the array getter.
TEST(UtpMessageTest, ElementGetterOfSixteenBitArraysTakesALiteralIndex) {
  const uint16_t values[] = {0x0102, 0x0304};
  const ShortsMessage message(0, 1, 2, values);
  uint16_t element = 0;
  // The literal 0 also converts to a null uint16_t pointer, and the element to a capacity, so both
  // getters could accept these arguments; overload choice has to favour the index.
  EXPECT_TRUE(message.field<1>(0, element));
  EXPECT_EQ(element, 0x0102);
  uint16_t all[2] = {};
  // The pointer for the copied count may be left out.
  EXPECT_TRUE(message.field<1>(all, 2));
  EXPECT_EQ(all[1], 0x0304);
}

} // namespace
} // namespace zent::utp
