/*
 * Collects door changes and sensor temperatures by ring cycle and writes them, with signal values
 * and the analyzer's configuration, into signal files. Cycle indexes are stored raised by one,
 * which leaves 0 free to mean no cycle, and the writers derive each entry's time from its number
 * through CycleTimeOf. WriteEntriesFromStart shifts a list to a file's start and hands each entry
 * to a callback, whose adapted number fits the longer door-event writer.
 */
#include "pendlor/analyzer/UnitTavoB47Windows.h"

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "platform/korvix/Korvix.h"

#include <cstring>

namespace pendlor::analyzer {

// Sizes and offsets must follow the layout of TB47Config. Each block begins where the one before
// ends, except MIRTEL_ROM: Register_ROM ends at 3098, and the 178 bytes up to 3276 go into no
// block.
const std::array<TRecordingConfigBlock, 16> RecordingConfigBlocks{{
    {"Device_Immanent_Configuration_Data 1.2", 148, 0},
    {"Configuration_Data_ROM 1.7", 70, 148},
    {"Configuration_TAVO_ROM", 10, 218},
    {"Function_Area_ROM", 384, 228},
    {"Sensor_Config_ROM", 224, 612},
    {"Cycle_Table_ROM", 2048, 836},
    {"Sensor_Type_ROM", 192, 2884},
    {"OBC_Data_ROM", 4, 3076},
    {"Logger_Config_ROM", 2, 3080},
    {"Register_ROM", 16, 3082},
    {"MIRTEL_ROM", 248, 3276},
    {"Height_Classes_ROM", 34, 3524},
    {"Module_Name_ROM", 60, 3558},
    {"PortPin_FA_ROM", 64, 3618},
    {"Ext_Sen_Config_ROM", 256, 3682},
    {"Ext_Funct_Area_ROM", 256, 3938},
}};
// WriteRecordingMetadata blanks the secrets relative to this constant, so it has to agree with the
// offset of MIRTEL_ROM in the table.
static_assert(B47MirtelConfigOffset == 3276);

// Expects ascending plain cycle numbers, without the door bit. For 3, 7, 12 and start 10, entry 7
// is written at cycle 1 and 12 at cycle 3; with a 10 in the list, that one takes cycle 1 and 7 is
// dropped.
bool WriteEntriesFromStart(const std::vector<uint32_t>& CycleNos, uint32_t Start,
                           const std::function<bool(size_t, uint32_t)>& Write) {
  bool pending = false;
  size_t remembered = 0;
  for (size_t i = 0; i < CycleNos.size(); ++i) {
    const uint32_t v = CycleNos[i];
    if (v < Start) {
      pending = true;
      remembered = i;
      continue;
    }
    if (pending && Start < v && !Write(remembered, 1)) return false;
    pending = false;
    if (!Write(i, v - Start + 1)) return false;
  }
  // When the whole list lies before the start, its last entry is still written, so the file opens
  // with the state then in force.
  return !pending || Write(remembered, 1);
}

TFormTavoFAB47Win::TFormTavoFAB47Win(TTavoFA* TavoFAB47) {
  fTavoFA = TavoFAB47;
  if (!fTavoFA) return;
  fDoorEventList.reserve(10000);
  const auto* fa = dynamic_cast<const TTavoFAB47*>(fTavoFA);
  // Only areas with CAN sensors get temperature lists, one per sensor up to 32. The other slots
  // stay null, and AddSenTemp ignores readings for them.
  if (fa && fa->UsingCanSensors()) {
    const int n = std::min<int>(fa->FASenCount(), static_cast<int>(fSenTempLists.size()));
    for (int i = 0; i < n; ++i) {
      fSenTempLists[i] = std::make_unique<TSenTempList>();
      fSenTempLists[i]->reserve(1000);
    }
  }
}

const TSenTempList* TFormTavoFAB47Win::GetSenTempList(int SenIdx) const {
  if (SenIdx < 0 || SenIdx >= static_cast<int>(fSenTempLists.size())) return nullptr;
  return fSenTempLists[SenIdx].get();
}

void TFormTavoFAB47Win::AddDoorStatus(uint32_t CycleIdx, bool Opened) {
  // Index 4 is stored as 0x80000005 for an opening and as 5 for a closing.
  fDoorEventList.push_back(((CycleIdx + 1) & ~DoorOpenedBit) | (Opened ? DoorOpenedBit : 0));
}

void TFormTavoFAB47Win::AddSenTemp(uint32_t CycleIdx, int SenIdx, uint8_t SenTemp) {
  if (SenIdx < 0 || SenIdx >= static_cast<int>(fSenTempLists.size()) || !fSenTempLists[SenIdx]) return;
  fSenTempLists[SenIdx]->push_back({foundation::ByteToHex(SenTemp), CycleIdx + 1});
}

int64_t TFormTavoFAB47Win::CycleTimeOf(uint32_t CycleNo) const {
  const int64_t cycleTime = fTavoFA ? fTavoFA->FACycleTime() : 0;
  // The first cycle starts at time 0: cycle 5 at a cycle time of 200 gives 800. Number 0 gives 0
  // and not a negative time.
  return CycleNo == 0 ? 0 : (static_cast<int64_t>(CycleNo) - 1) * cycleTime;
}

bool TFormTavoFAB47Win::WriteSignalValuesToUffFile(TUffHandle Handle, uint32_t& CycleNo,
                                                   const uint16_t* Values) const {
  if (!Handle) return true;
  if (!UffWriteElementCycleValues(Handle, CycleNo + 1, Values, CycleTimeOf(CycleNo + 1))) return false;
  // Counted only after a successful write, so a failed cycle keeps its number for the next
  // attempt.
  ++CycleNo;
  return true;
}

bool TFormTavoFAB47Win::WriteDoorEventListItemToUffFile(TUffHandle Handle, uint32_t Entry) const {
  return WriteDoorEventListItemToUffFile(Handle, Entry, Entry & ~DoorOpenedBit);
}

bool TFormTavoFAB47Win::WriteDoorEventListItemToUffFile(TUffHandle Handle, uint32_t Entry,
                                                        uint32_t AdaptedCycleNo) const {
  if (!Handle) return true;
  if ((Entry & ~DoorOpenedBit) == 0 || AdaptedCycleNo == 0) return false;
  const uint8_t state = (Entry & DoorOpenedBit) ? 100 : 0;
  // The time comes from the adapted number, so it runs from the file's start and not from the
  // ring's.
  return UffWriteDoorStatusChange(Handle, AdaptedCycleNo, state, CycleTimeOf(AdaptedCycleNo), state);
}

bool TFormTavoFAB47Win::WriteSenTempListItemToUffFile(TUffHandle Handle, uint8_t SenNo, uint32_t CycleNo,
                                                      const std::u16string& SenTempString) const {
  if (!Handle) return true;
  if (SenNo == 0 || CycleNo == 0) return false;
  uint8_t value = 0;
  // Text that is no hex byte is written as 0 and does not fail the file.
  if (!foundation::TryHexStrToByte(SenTempString, value)) value = 0;
  return UffWriteTemperatureValue(Handle, SenNo, CycleNo, CycleTimeOf(CycleNo), value);
}

// A null handle is a failure here, whereas the window's writers report success for it.
bool WriteRecordingMetadata(const TB47Config* Config, const TRecordingMetadata& Metadata, TUffHandle Handle) {
  if (!Handle) return false;
  if (!writeSignalFileMetadata(Handle, Metadata.data())) return false;
  // The secrets are blanked in this copy, so the caller's configuration keeps them; the blocks
  // below must be written from the copy and not from Config.
  std::array<uint8_t, sizeof(TB47Config)> config{};
  if (Config) std::memcpy(config.data(), Config, sizeof(TB47Config));
  // Signal files are handed on for evaluation: the modem's credentials stay behind.
  for (const auto& secret : B47MirtelSecretRanges)
    std::memset(config.data() + B47MirtelConfigOffset + secret.Offset, 0, secret.Size);
  for (const auto& block : RecordingConfigBlocks)
    if (!writeDebugMessage(Handle, 0, 0, 0, block.Name, block.Size, config.data() + block.Offset)) return false;
  return true;
}

} // namespace pendlor::analyzer
