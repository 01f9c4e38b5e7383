// The UTP frame receiver over random streams with valid frames laid in, fed in random chunks.
// Two runs: with noise that cannot start a sync (no 'T' or 'A') every laid-in frame must be
// delivered, in order, and nothing else; with raw noise (fake syncs and headers that may eat a
// frame's bytes) the receiver must stay bounded. It never holds more than its unsynchronised
// limit plus one frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pendlor/comm/UnitTavoProtClRec.h"

using namespace pendlor::comm;

namespace {

void Run(const uint8_t* data, size_t size, bool syncFreeNoise) {
  // Input: pairs of a control byte and a data byte. Control 0..199 puts the data byte on the
  // line; 200..239 lays in a valid frame with that many payload bytes; 240.. ends a chunk.
  std::vector<std::string> chunks(1);
  std::vector<std::string> laidIn;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t control = data[i], value = data[i + 1];
    if (control < 200) {
      const bool syncChar = value == 'T' || value == 'A';
      chunks.back().push_back(syncFreeNoise && syncChar ? '.' : static_cast<char>(value));
    } else if (control < 240) {
      std::string msg{'V', static_cast<char>(0x20)};
      msg.append(static_cast<size_t>(control - 200), static_cast<char>(value));
      laidIn.push_back(msg);
      chunks.back() += BuildTavoFrame(BuildTavoDatagram(TavoPCAddr, 1, msg).Str()).Str();
    } else {
      chunks.emplace_back();
    }
  }
  TTavoFrameReceiver rec;
  std::vector<std::string> delivered;
  rec.fTavoDataGrRelevantProc = [&](const TTavoMsgDataSet& set) {
    delivered.push_back(std::string{set.DK, static_cast<char>(set.Ver)} + set.PayLoad.Str());
  };
  for (const auto& chunk : chunks) {
    rec.ProcessReceivedChars(chunk);
    // What stays after a pass is unsynchronised characters or the rest of one frame.
    if (rec.TavoFrameRecStr().size() > TTavoFrameReceiver::MaxUnsyncedChars) std::abort();
  }
  if (syncFreeNoise && delivered != laidIn) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size, true);
  Run(data, size, false);
  return 0;
}
