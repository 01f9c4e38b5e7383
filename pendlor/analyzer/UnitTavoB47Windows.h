#pragma once

// The B47 signal window's part that keeps door changes and sensor temperatures by ring cycle,
// writes single values into a signal file, and writes a file's recording metadata.

#include "pendlor/analyzer/UnitTavoClLib.h"
#include "pendlor/analyzer/UnitTavoUff.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pendlor::analyzer {

class TTavoFAB47;
struct TB47Config;

inline constexpr int RecordingMetadataSize = 41919;
using TRecordingMetadata = std::array<uint8_t, RecordingMetadataSize>;

// Door-event list entry: bits 0..30 the ring cycle number + 1, bit 31 set for an opening.
inline constexpr uint32_t DoorOpenedBit = 0x80000000u;

struct TSenTempItem {
  std::u16string Text; // the raw byte as two hex digits
  uint32_t CycleNo;    // ring cycle number + 1
};
using TSenTempList = std::vector<TSenTempItem>;

// The configuration blocks that go into every file, in the order they are written.
struct TRecordingConfigBlock {
  const char* Name;
  uint16_t Size;
  uint16_t Offset; // in the analyzer's configuration record
};
extern const std::array<TRecordingConfigBlock, 16> RecordingConfigBlocks;

// Writes the entries of a list that belong to a file starting at ring cycle Start: each entry
// at its cycle relative to the start, and the last change before the start (when one is
// pending) at cycle 1 unless an entry already lies on the start. Stops at the first failed write.
bool WriteEntriesFromStart(const std::vector<uint32_t>& CycleNos, uint32_t Start,
                           const std::function<bool(size_t Index, uint32_t AdaptedCycleNo)>& Write);

class TFormTavoFAB47Win : public TFormTavoFAWinPrototype {
public:
  explicit TFormTavoFAB47Win(TTavoFA* TavoFAB47);

  const std::vector<uint32_t>& DoorEventList() const { return fDoorEventList; }
  // Null above 31 and for sensors without a list.
  const TSenTempList* GetSenTempList(int SenIdx) const;

  void AddDoorStatus(uint32_t CycleIdx, bool Opened);
  void AddSenTemp(uint32_t CycleIdx, int SenIdx, uint8_t SenTemp);

  // True without writing for a null handle; on success CycleNo counts on.
  bool WriteSignalValuesToUffFile(TUffHandle Handle, uint32_t& CycleNo, const uint16_t* Values) const;
  bool WriteDoorEventListItemToUffFile(TUffHandle Handle, uint32_t Entry) const;
  bool WriteDoorEventListItemToUffFile(TUffHandle Handle, uint32_t Entry, uint32_t AdaptedCycleNo) const;
  bool WriteSenTempListItemToUffFile(TUffHandle Handle, uint8_t SenNo, uint32_t CycleNo,
                                     const std::u16string& SenTempString) const;

protected:
  // (cycle - 1) x cycle time in 64 bits, so that long rides keep their times.
  int64_t CycleTimeOf(uint32_t CycleNo) const;

  std::vector<uint32_t> fDoorEventList;
  std::array<std::unique_ptr<TSenTempList>, 32> fSenTempLists;
};

// Writes the metadata and then the 16 configuration blocks (the Mirtel secrets zeroed); stops
// at the first failure. Config may be null (zeros are written).
bool WriteRecordingMetadata(const TB47Config* Config, const TRecordingMetadata& Metadata, TUffHandle Handle);

} // namespace pendlor::analyzer
