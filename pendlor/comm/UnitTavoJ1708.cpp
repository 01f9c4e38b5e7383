/*
 * Wraps UTP datagrams into J1708 frames; the switch builder makes its message in UnitTavoProt and
 * passes it on with the Len byte in front.
 */
#include "pendlor/comm/UnitTavoJ1708.h"

#include "pendlor/comm/UnitTavoProt.h"
#include "pendlor/comm/UnitZentJ1708.h"

namespace pendlor::comm {

namespace {

constexpr size_t frameHeaderLen = 4;

char AnalyzerByte(uint8_t address) {
  switch (address) {
  case 2: return static_cast<char>(0xEF);
  case 3: return static_cast<char>(0xF0);
  default: return static_cast<char>(0xC5);
  }
}

} // namespace

std::string BuildJ1708TavoMsgFrame(uint8_t address, std::string_view datagram) {
  if (datagram.empty()) return {};
  const size_t len = static_cast<uint8_t>(datagram[0]);
  // A Len of 15 gives 4 + 15 + 1 = 20 bytes, the longest frame; 16 gives an empty result.
  if (len < 2 || datagram.size() < len + 1 || frameHeaderLen + len + 1 > J1708FrameMaxLen - 1) return {};
  std::string frame = {static_cast<char>(0xAA), static_cast<char>(0xFE), AnalyzerByte(address), 'I'};
  frame.append(datagram.substr(0, len + 1));
  return frame;
}

std::string BuildJ1708SwitchFrame(uint8_t address, int32_t baudRate) {
  TComParamSet params{dbEight, prNone, sbOneStopBit, 38400};
  params.BaudRate = baudRate;
  const TTavoMsg msg = BuildCustomProtSetMsg("TAVO", params, true);
  // The tagged message has 13 bytes, so Len is 13 and the frame 18 bytes.
  return BuildJ1708TavoMsgFrame(address, static_cast<char>(msg.size()) + msg.Str());
}

} // namespace pendlor::comm
