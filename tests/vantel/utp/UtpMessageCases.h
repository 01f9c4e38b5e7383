#pragma once

// Shared by the typed-message tests: each case is one message built with its sending
// constructor, the payload it must have, and the getter checks on the received copy.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/utp/FrameCodec.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::utp::testing {

using ByteVector = std::vector<uint8_t>;

inline ByteVector payloadOf(const Utp20Message& message) {
  const auto* begin = reinterpret_cast<const uint8_t*>(message.getPayload());
  return ByteVector(begin, begin + message.getPayloadLen());
}

inline ByteVector join(ByteVector head, const ByteVector& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline std::unique_ptr<Utp20Message> messageWithPayload(const Utp20Message& codes, const ByteVector& payload) {
  return std::make_unique<Utp20Message>(codes.getReceiver(), codes.getSender(), codes.getType(), codes.getVersion(),
                                        codes.getCommand(), static_cast<uint16_t>(payload.size()),
                                        reinterpret_cast<const char*>(payload.data()));
}

// Frames the message as a driver sends it and rebuilds it as a receive thread does.
inline std::unique_ptr<Utp20Message> sendAndReceive(const Utp20Message& message) {
  ByteVector body{message.getCommand()};
  const ByteVector payload = payloadOf(message);
  body.insert(body.end(), payload.begin(), payload.end());
  ByteVector frame(body.size() + 14);
  const uint16_t frameLength =
      makeFrame(reinterpret_cast<char*>(frame.data()), message.getReceiver(), message.getSender(), message.getType(),
                message.getVersion(), reinterpret_cast<const char*>(body.data()),
                static_cast<uint16_t>(body.size()), static_cast<uint8_t>(message.getLevel() + 1));
  uint8_t receiver = 0, sender = 0, type = 0, version = 0, level = 0;
  std::vector<char> destination(frameLength);
  int16_t n = 0;
  if (!decodeFrame(frame.data(), frameLength, &receiver, &sender, &type, &version, destination.data(), &n, false,
                   &level) ||
      n < 1) {
    ADD_FAILURE() << "frame did not decode";
    return nullptr;
  }
  return std::make_unique<Utp20Message>(receiver, sender, type, version, static_cast<uint8_t>(destination[0]),
                                        static_cast<uint16_t>(n - 1), destination.data() + 1);
}

// The value's width bytes, least significant first.
inline ByteVector littleEndian(uint64_t value, std::size_t width) {
  ByteVector bytes(width);
  for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// A message as a sensor would send it: M's codes and the given payload.
template <typename M>
std::unique_ptr<Utp20Message> received(const ByteVector& payload) {
  return std::make_unique<Utp20Message>(0, 5, M::messageType, M::messageVersion, M::messageCommand,
                                        static_cast<uint16_t>(payload.size()),
                                        reinterpret_cast<const char*>(payload.data()));
}

struct MessageCase {
  std::shared_ptr<Utp20Message> sent;
  ByteVector payload;
  std::function<void(const Utp20Message&)> read;
  std::function<bool(const Utp20Message&)> lengthOk;
};

// read receives the typed copy that the converting constructor makes of the received message.
template <typename M, typename Read>
MessageCase messageCase(std::shared_ptr<M> sent, ByteVector payload, Read read) {
  return {sent, std::move(payload), [read](const Utp20Message& received) { read(M(&received)); },
          [](const Utp20Message& received) { return M(&received).checkPayloadLength(); }};
}

template <typename M>
MessageCase messageCase(std::shared_ptr<M> sent, ByteVector payload) {
  return messageCase(std::move(sent), std::move(payload), [](const M&) {});
}

// Every case: the exact payload, a frame round trip, the getters, and the length rule, which
// refuses every shorter payload and one byte more.
inline void runCases(const std::vector<MessageCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent->getMessageClassName());
    EXPECT_EQ(payloadOf(*c.sent), c.payload);
    auto received = sendAndReceive(*c.sent);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->getTypeHash(), c.sent->getTypeHash());
    EXPECT_EQ(received->getReceiver(), c.sent->getReceiver());
    EXPECT_EQ(payloadOf(*received), c.payload);
    EXPECT_TRUE(c.lengthOk(*received));
    c.read(*received);
    for (size_t length = 0; length < c.payload.size(); ++length) {
      const ByteVector shorter(c.payload.begin(), c.payload.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(c.lengthOk(*messageWithPayload(*received, shorter))) << "payload of " << length << " bytes";
    }
    ByteVector longer = c.payload;
    longer.push_back(0);
    EXPECT_FALSE(c.lengthOk(*messageWithPayload(*received, longer))) << "one byte too many";
  }
}

// make(n) builds a message whose last array has n elements. With most elements the payload
// is length bytes long and passes the length rule; with one more the array does not fit, is
// left out, and the rule fails.
template <typename Make>
void expectLargestThatFits(Make make, uint16_t most, uint16_t length) {
  const auto largest = make(most);
  SCOPED_TRACE(largest->getMessageClassName());
  EXPECT_EQ(largest->getPayloadLen(), length);
  EXPECT_TRUE(largest->checkPayloadLength());
  const auto tooLarge = make(static_cast<uint16_t>(most + 1));
  EXPECT_LT(tooLarge->getPayloadLen(), length);
  EXPECT_FALSE(tooLarge->checkPayloadLength());
}

} // namespace zent::utp::testing
