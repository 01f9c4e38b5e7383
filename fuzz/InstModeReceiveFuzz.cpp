// The installation mode's receive path over a raw byte stream: whole frames (for the PC or for
// others, from the analyzer or another device) mixed with noise, torn frames and bad check
// bytes. An event (door, count-data status, count result) may reach the windows only from the
// relevant door or count frame that the step at hand completed: never after noise, a refused
// frame or a frame for someone else.
//
// Input: the FA address and element count, then chunks of a kind byte and a length byte: kind
// bit 7 makes a frame (bits 0..1 the addresses: for the PC from the analyzer, for another PC,
// from another device, to the analyzer; bits 2..4 the letter, bit 5 a spoilt check byte) with
// a version byte and the payload; else the bytes go as they are.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pendlor/comm/UnitTavoProtClDisp.h"

using namespace pendlor::comm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char letters[] = {'D', 'C', 'Y', 'E', 'S', 'D', 'C', 'X'};
  static const uint8_t addresses[][2] = {{254, 1}, {253, 1}, {254, 9}, {1, 254}};
  TTavoFrameReceiver rec;
  rec.AssignExpSrcAddr(1);
  TTavoProtDecoder dec(rec);
  dec.fInstModeFAAddr = data[0];
  dec.fInstModeElemCnt = data[1];
  dec.InstModeStarted();
  dec.fErrMsgFADispProc = [&](uint8_t) {
    const int32_t code = dec.LastRecCode();
    if (code < 1 || code > 3) return;
    const TTavoFrameRecCtrl& ctrl = rec.TavoFrameRecCtrl();
    const char dk = ctrl.RecTavoMsgDataSet.DK;
    if (ctrl.TavoFrameRecStatus != idgrCompleted || ctrl.RecSrcAddr != 1 || ctrl.RecDesAddr != 254 || (dk != 'D' && dk != 'C'))
      __builtin_trap();
  };
  for (size_t i = 2; i + 2 <= size;) {
    const uint8_t kind = data[i];
    const size_t n = std::min<size_t>(data[i + 1], size - i - 2);
    const std::string bytes(reinterpret_cast<const char*>(data + i + 2), n);
    i += 2 + n;
    std::string chunk = bytes;
    if ((kind & 0x80) != 0 && !bytes.empty()) {
      const uint8_t* a = addresses[kind & 3];
      std::string msg{letters[(kind >> 2) & 7], bytes[0]};
      msg += bytes.substr(1, 190);
      chunk = BuildTavoFrame(BuildTavoDatagram(a[0], a[1], msg).Str()).Str();
      if ((kind & 0x20) != 0) chunk.back() = static_cast<char>(chunk.back() ^ 0x5A);
    }
    dec.InstModeProcessChars(chunk, chunk.size(), 32767);
  }
  return 0;
}
