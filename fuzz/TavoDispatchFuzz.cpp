// The UTP answer dispatchers and the installation mode's decoding over random messages. The
// input is a sequence of messages: a selector byte (dispatcher, letter from a small set or raw),
// a version byte, a length and the payload bytes. Each goes into a valid frame, so every
// decoder sees every payload. The cycle values of one message stay within 255 zero cycles of
// 255 elements plus the cycle itself, and the CAN frame list within its limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pendlor/comm/UnitTavoProtClDisp.h"

using namespace pendlor::comm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char letters[] = {'A', 'C', 'D', 'E', 'F', 'I', 'L', 'M', 'S', 'T', 'V', 'Y', 'X'};
  TTavoFrameReceiver rec;
  rec.AssignExpSrcAddr(1);
  TTavoProtDecoder dec(rec);
  size_t maxValues = 0;
  dec.fSignValuesMsgValidProc = [&](uint8_t, uint8_t, uint32_t gap, const std::string& v) {
    if (gap == 0 || gap > 256) std::abort();
    maxValues = std::max(maxValues, v.size());
  };
  dec.fErrMsgFADispProc = [](uint8_t) {};
  if (size < 2) return 0;
  dec.fInstModeFAAddr = data[0];
  dec.fInstModeElemCnt = data[1];
  dec.InstModeStarted();
  for (size_t i = 2; i + 3 <= size;) {
    const uint8_t selector = data[i], ver = data[i + 1], len = std::min<uint8_t>(data[i + 2], 190);
    i += 3;
    const size_t n = std::min<size_t>(len, size - i);
    const char dk = letters[(selector & 0x7F) % sizeof letters];
    std::string msg{dk, static_cast<char>(ver)};
    msg.append(reinterpret_cast<const char*>(data + i), n);
    i += n;
    const std::string frame = BuildTavoFrame(BuildTavoDatagram(254, 1, msg).Str()).Str();
    if (selector & 0x80) {
      dec.InstModeProcessChars(frame, frame.size(), 32767);
      if (selector & 0x40) dec.AddInstModeCountsRequest(ver);
      if (selector & 0x20) dec.GetNextInstModeCountsRequestAddr();
    } else {
      if (selector & 0x40) dec.AssignEMC(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      rec.ProcessReceivedChars(frame);
      if (selector & 0x40) dec.UnassignEMC();
    }
    if (dec.RecEmbCanTavoFrameList().size() > TTavoProtDecoder::MaxEmbCanTavoFrames) std::abort();
  }
  if (maxValues > 255u * 2 * 255 + 2 * 256) std::abort();
  return 0;
}
