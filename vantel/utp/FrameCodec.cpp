#include "vantel/utp/FrameCodec.h"

#include <cstdio>
#include <cstring>

extern "C" {

int32_t compat_mode = 0;

namespace {

constexpr int shortFormLimit = 190;

bool useShortForm(uint32_t lowBits) { return compat_mode != 0 && lowBits <= shortFormLimit; }

uint8_t checkByte(const uint8_t* bytes, size_t count) {
  uint8_t check = 0xFF;
  for (size_t i = 0; i < count; ++i) check ^= bytes[i];
  return check;
}

} // namespace

int32_t computeFrameLength(int32_t n) {
  return useShortForm(static_cast<uint16_t>(n)) ? n + 10 : n + 14;
}

uint16_t makeFrame(char* buffer, uint8_t receiver, uint8_t sender, uint8_t type, uint8_t version,
                   const char* commandAndPayload, uint16_t n, uint8_t level) {
  if (buffer == nullptr) return 0;
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  const bool shortForm = useShortForm(n);
  const uint16_t length = static_cast<uint16_t>(n + 2);
  size_t pos = 0;
  out[pos++] = 'T';
  out[pos++] = 'A';
  out[pos++] = 'V';
  out[pos++] = 'O';
  if (shortForm) {
    out[pos++] = receiver;
    out[pos++] = sender;
    out[pos++] = static_cast<uint8_t>(length);
  } else {
    out[pos++] = 0x00;
    out[pos++] = 0x00;
    out[pos++] = compat_mode != 0 ? 0x20 : static_cast<uint8_t>(0x20 | (level & 0x0F));
    out[pos++] = receiver;
    out[pos++] = sender;
    out[pos++] = static_cast<uint8_t>(length & 0xFF);
    out[pos++] = static_cast<uint8_t>(length >> 8);
  }
  out[pos++] = type;
  out[pos++] = version;
  if (n > 0 && commandAndPayload != nullptr) std::memcpy(out + pos, commandAndPayload, n);
  pos += n;
  out[pos] = checkByte(out, pos);
  return static_cast<uint16_t>(pos + 1);
}

int32_t extractPayloadLength(const uint8_t* frame, uint16_t frameLength, uint8_t* receiver, uint8_t* sender,
                             uint8_t* type, uint8_t* version, const uint8_t** payload, uint8_t* level) {
  if (frame == nullptr || frameLength < 10) {
    std::printf("too short %d\n", static_cast<int>(frameLength));
    return -1;
  }
  static const char magic[4] = {'T', 'A', 'V', 'O'};
  for (int i = 0; i < 4; ++i) {
    if (frame[i] != static_cast<uint8_t>(magic[i])) {
      std::printf("%c ?\n", magic[i]);
      return -1;
    }
  }
  int32_t length = 0;
  if (frame[4] != 0 || frame[5] != 0) {
    length = frame[6];
    if (frameLength != length + 8) {
      std::printf("pl wrong, frameLen=%d, pl=%d\n", static_cast<int>(frameLength), static_cast<int>(length));
      return -1;
    }
    *receiver = frame[4];
    *sender = frame[5];
    *type = frame[7];
    *version = frame[8];
    *payload = frame + 9;
    *level = 3;
  } else {
    if ((frame[6] & 0xF0) != 0x20) {
      std::printf("not utp 2.0\n");
      return -1;
    }
    uint8_t frameLevel = frame[6] & 0x0F;
    if (frameLevel == 0) frameLevel = 3;
    if (frameLength < 14) {
      std::printf("too short %d\n", static_cast<int>(frameLength));
      return -1;
    }
    length = frame[9] | (frame[10] << 8);
    if (frameLength != length + 12) {
      std::printf("pl wrong, frameLen=%d, pl=%d\n", static_cast<int>(frameLength), static_cast<int>(length));
      return -1;
    }
    *receiver = frame[7];
    *sender = frame[8];
    *type = frame[11];
    *version = frame[12];
    *payload = frame + 13;
    *level = frameLevel;
  }
  return length - 2;
}

bool decodeFrame(const uint8_t* frame, uint16_t frameLength, uint8_t* receiver, uint8_t* sender, uint8_t* type,
                 uint8_t* version, char* destination, int16_t* length, bool skipCheck, uint8_t* level) {
  uint8_t r = 0, s = 0, t = 0, v = 0, l = 0;
  const uint8_t* payload = nullptr;
  const int32_t n = extractPayloadLength(frame, frameLength, &r, &s, &t, &v, &payload, &l);
  if (n < 0) return false;
  if (!skipCheck && checkByte(frame, frameLength - 1u) != frame[frameLength - 1]) return false;
  *receiver = r;
  *sender = s;
  *type = t;
  *version = v;
  *level = l;
  *length = static_cast<int16_t>(n);
  if (destination != nullptr && n > 0) std::memcpy(destination, payload, static_cast<size_t>(n));
  return true;
}

} // extern "C"
