// The stripping of a half-duplex adapter's local echo over random frames, echoes and chunk
// splits. The first byte gives the frame length and how the echo comes (true, with one byte
// changed, or none), the next bytes the frame, then one byte per chunk its length, the rest is
// the stream after the echo. Over a frame never more bytes are handed on than came, the error
// flag comes only with an echo that differs from the frame, and a true echo is held back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pendlor/comm/UnitZentComPort.h"

using pendlor::comm::StripComFrameEcho;
using pendlor::comm::TComEchoStep;
using pendlor::comm::TComFrameEcho;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t frameLen = data[0] % 32;
  const int mode = data[0] >> 5; // 0..3 true echo, 4..5 one byte changed, 6..7 no echo
  size_t at = 1;
  if (size < at + frameLen + 1) return 0;
  const std::string frame(reinterpret_cast<const char*>(data + at), frameLen);
  at += frameLen;
  const size_t chunkCount = 1 + data[at++] % 8;
  std::vector<size_t> chunkLens;
  for (size_t i = 0; i < chunkCount && at < size; ++i) chunkLens.push_back(data[at++] % 24);
  std::string stream;
  if (mode < 6) {
    stream = frame;
    if (mode >= 4 && !stream.empty()) stream[at % stream.size()] ^= static_cast<char>(1 + data[size - 1] % 255);
  }
  stream.append(reinterpret_cast<const char*>(data + at), size - at);

  TComFrameEcho echo{frame, "", false};
  size_t given = 0, handed = 0, pos = 0;
  bool error = false;
  for (size_t i = 0; pos < stream.size() && !echo.Received; ++i) {
    const size_t len = i < chunkLens.size() ? chunkLens[i] : stream.size() - pos;
    const std::string chunk = stream.substr(pos, len == 0 ? 1 : len);
    pos += chunk.size();
    given += chunk.size();
    const TComEchoStep step = StripComFrameEcho(echo, chunk);
    handed += step.HandOn.size();
    if (handed > given) abort();
    if (step.Ended != echo.Received) abort();
    if (step.EchoError) {
      error = true;
      // Only a received byte that differs from the frame's byte at its place sets the flag.
      const std::string received = stream.substr(0, given);
      if (received.compare(0, std::min(given, frameLen), frame, 0, std::min(given, frameLen)) == 0) abort();
      if (step.HandOn != received) abort();
    } else if (!step.Ended && !step.HandOn.empty()) {
      abort();
    }
  }
  if (mode < 4 && error) abort();
  if (mode < 4 && echo.Received && handed != given - frameLen) abort();
  return 0;
}
