/*
 * Takes the decoded stream of one FA, its cycles of element values and its messages, and turns it
 * into signal files. ProcessNextSignValues puts cycles into a ring buffer and, depending on the
 * door, into the open file; ProcessMessage follows door, count and temperature messages and posts
 * window messages to the destination. DoorOpenEvent starts a file with the ring's cycles as
 * pre-data, and a closing door lets as many cycles follow as the ring can hold. The open file's
 * handle is handed over under fMutex, which has to be recursive because CloseSignalFile locks it
 * again under callers that hold it. EnableProcessing has to run before cycles or messages have an
 * effect.
 */
#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"

#include "pendlor/analyzer/UnitTavoB47.h"
#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoClLibCycleTab.h"
#include "pendlor/analyzer/UnitTavoClLibSignalHeader.h"
#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/foundation/WindowMessageTarget.h"
#include "platform/korvix/Korvix.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <ctime>

namespace pendlor::analyzer {

namespace {

// The range from WM_APP up that Windows leaves to applications for their own messages. Post takes
// a number outside it, such as 0, to mean that no message is wanted.
constexpr int32_t FirstWindowMessage = 0x8000;
constexpr int32_t LastWindowMessage = 0xBFFF;

// Widens byte by byte, so it is right for ASCII alone; the callers pass decimal numbers and the
// time text.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Local time as hh:mm:ss:mmm. Seconds and milliseconds come from one clock reading, so they belong
// together.
std::u16string TimeText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return Ascii(buf);
}

// The sensor name must already be in upper case, since the LUMO test for letter A is
// case-sensitive: A gives 7 for a LUMO sensor and 1 for others. An unlisted letter gives 99.
int ElementTypeCode(char letter, const std::string& sensorName) {
  switch (letter) {
  case '0': return 8;
  case 'A': return sensorName.rfind("LUMO", 0) == 0 ? 7 : 1;
  case 'C': return 7;
  case 'D': return 2;
  case 'N': return 9;
  case 'P': return 0;
  case 'V': return 10;
  case 'X': return 5;
  default: return 99;
  }
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// CP1252 letters above 127 have where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The FA's entry, its sensors' positions and the element types, from a valid configuration.
void FillFromConfig(const TB47Config& config, const TSHeaderAr& h, int sensors, int elements,
                    const std::array<std::string, 32>& senNames, TRecordingMetadata& md) {
  // Must run after the FA's address is in md, since the address picks the FA's entry in the
  // configuration. Without a match md[3895] keeps its earlier value, and the sensor search below
  // works with that one.
  const auto& u = config.Unversioned;
  for (int f = 0; f < 16; ++f) {
    TFunctionAreaROM_ item;
    std::memcpy(&item, &u.Function_Area_ROM[f], sizeof item);
    if (item.Address != md[KORVIX_MD_FA_ADDRESS]) continue;
    md[3895] = static_cast<uint8_t>(f + 1);
    // Kept in hundreds so that it fits one byte: a delay of 1500 is stored as 15.
    md[3897] = static_cast<uint8_t>(GetB47DoorCloseDelay(item) / 100);
    md[3896] = GetB47DoorSignLogic(item) == b47dslPositive ? 1 : 0;
    break;
  }
  for (int i = 0; i < sensors; ++i)
    for (int sc = 0; sc < 16; ++sc) {
      // There is no early exit, so the last entry that names this FA and sensor wins. Sensor
      // numbers count from 1, the index i from 0.
      TSensorConfigROM_ entry;
      std::memcpy(&entry, &u.Sensor_Config_ROM[sc], sizeof entry);
      for (const auto& area : entry.Area)
        if (area.FA_No == md[3895] && area.Sensor_No == i + 1) {
          // One byte of position per sensor, then four bytes of address with the lowest first: for
          // i = 2 these are md[3737] and md[3775] to md[3778].
          md[3735 + i] = static_cast<uint8_t>(sc + 1);
          for (int b = 0; b < 4; ++b) md[3767 + 4 * i + b] = static_cast<uint8_t>(entry.Address >> (8 * b));
        }
    }
  // The first sensor whose name is in the type table supplies the type letters for the elements;
  // later sensors are not looked at.
  for (int j = 0; j < elements; ++j) {
    int32_t code = 0;
    for (int i = 0; i < sensors && i < 32; ++i) {
      std::string name = Upper(senNames[i]);
      // The type table is searched without the ending .180: LUMO600.180 is looked up as LUMO600.
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".180") == 0) name.resize(name.size() - 4);
      int found = -1;
      for (int t = 0; t < 6 && found < 0; ++t) {
        // The field is 16 bytes and may be full without a NUL, hence the explicit length. It is
        // then cut at the first NUL, if there is one, and trailing blanks are dropped before
        // comparing.
        std::string type(u.Sensor_Type_ROM[t].SensorType, 16);
        type = type.substr(0, type.find('\0'));
        while (!type.empty() && type.back() == ' ') type.pop_back();
        if (!name.empty() && Upper(type) == name) found = t;
      }
      if (found < 0) continue;
      // Dropping the low four bits leaves the channel: 0x35 gives 3.
      const int channel = h[32 + 2 * j] >> 4;
      code = ElementTypeCode(static_cast<char>(u.Sensor_Type_ROM[found].Element_Types[channel]), name);
      break;
    }
    // Stored lowest byte first. A 0 can mean the letter P or that no sensor name was found in the
    // table.
    for (int b = 0; b < 4; ++b) md[31039 + 4 * j + b] = static_cast<uint8_t>(static_cast<uint32_t>(code) >> (8 * b));
  }
}

// The record's fields that a version-5 header and the FA give; the builder adds its own.
bool BuildRecordingMetadata(const TTavoFA& fa, TRecordingMetadata& md) {
  // Cleared first, so that after an early return for a missing header the caller holds zeros and
  // not stale bytes.
  md.fill(0);
  auto header = CreateSignalHeader(5, &fa, true);
  if (!header) return false;
  const auto& h = header->Header();
  const int sensors = h[6], elements = h[31];
  std::array<std::string, 32> senNames, prodNames, devNos, firmNames;
  std::array<const char*, 32> senPtr{}, prodPtr{}, devPtr{}, firmPtr{};
  std::array<std::string, 256> elemNames;
  std::array<const char*, 256> elemPtr{};
  std::array<int32_t, 256> colours{}, types{};
  std::array<uint8_t, 256> views{};
  const auto* b47 = dynamic_cast<const TTavoFAB47*>(&fa);
  const TTavoCycleTab* tab = fa.FACycleTab();
  if (tab && tab->Sensors.Count() > 0) {
    // The first line names the sensors, separated by blanks.
    const std::u16string line = tab->Sensors.Strings(0) + u" ";
    // The blank appended to the line ends the last name like the others: in "AB CD " the names end
    // at 2 and 5. Two blanks in a row give an empty name that still takes a sensor's place;
    // sensors beyond the names keep an empty one.
    size_t from = 0;
    for (int i = 0; i < sensors; ++i) {
      const size_t blank = line.find(u' ', from);
      if (blank == std::u16string::npos) break;
      for (char16_t c : line.substr(from, blank - from)) senNames[i].push_back(static_cast<char>(c));
      from = blank + 1;
    }
  }
  for (int i = 0; i < 32; ++i) {
    if (b47 && i < sensors) {
      const TFAPhysSenData d = b47->GetFAPhysSenData(i);
      prodNames[i] = d.TavoSenShortProdName.Str();
      devNos[i] = d.TavoSenDevNoStr.Str();
      firmNames[i] = d.TavoSenFirmwName.Str();
    }
    // The pointers are taken after the strings are filled, because appending may move a string's
    // buffer. Unused places point to an empty text, so the builder never gets a null pointer in
    // these lists.
    senPtr[i] = senNames[i].c_str();
    prodPtr[i] = prodNames[i].c_str();
    devPtr[i] = devNos[i].c_str();
    firmPtr[i] = firmNames[i].c_str();
  }
  for (int j = 0; j < 256; ++j) {
    if (j < elements) {
      if (const TTavoCycleTabElem* e = fa.GetFACycleTabElem(static_cast<uint16_t>(j)))
        views[j] = static_cast<uint8_t>(e->ViewIdx());
      if (tab) {
        // Keeps the low byte of each character, so characters above 255 do not survive.
        for (char16_t c : tab->GetElemName(j)) elemNames[j].push_back(static_cast<char>(c));
        colours[j] = static_cast<int32_t>(tab->GetElemColor(j));
      }
    }
    elemPtr[j] = elemNames[j].c_str();
  }
  std::string desc;
  for (char16_t c : fa.FACycleTabDesc()) desc.push_back(static_cast<char>(c));
  // The types are passed as zeros; with a valid configuration FillFromConfig writes the element
  // types afterwards. What follows this call overwrites the builder's fields, so it must stay
  // behind it.
  if (!createRecordingMetadataFromSig5Header(h.data(), md.data(), desc.c_str(), senPtr.data(), elemPtr.data(),
                                             colours.data(), types.data(), views.data(), fa.FAAddr(), 0,
                                             prodPtr.data(), devPtr.data(), firmPtr.data()))
    return false;
  if (b47) {
    const TFAAnaData& ana = b47->FAAnaData();
    // The text fields are 100 bytes apart, and copying at most 99 leaves the last byte of the
    // field untouched. strncpy pads shorter texts with NUL.
    std::strncpy(reinterpret_cast<char*>(&md[0]), ana.B47ProdName.c_str(), 99);
    std::strncpy(reinterpret_cast<char*>(&md[100]), ana.B47DevNoStr.c_str(), 99);
    md[200] = ana.B47TavoAddr;
    std::strncpy(reinterpret_cast<char*>(&md[201]), ana.B47FirmwName.c_str(), 99);
    if (const auto* can = dynamic_cast<const ICanTavoFA*>(b47)) {
      // A CAN FA gives its number and sensor positions itself. They are set before the
      // configuration is read, which may replace them and which falls back on this FA number when
      // no address matches.
      md[3895] = b47->AnaFANo();
      for (int i = 0; i < sensors; ++i) {
        md[3735 + i] = can->GetFASenB47SenNo(i + 1);
        const uint32_t addr = can->GetFASenAddr(i + 1);
        for (int b = 0; b < 4; ++b) md[3767 + 4 * i + b] = static_cast<uint8_t>(addr >> (8 * b));
      }
    }
    if (b47->AnaB47() && b47->AnaB47()->B47ConfigValid())
      FillFromConfig(b47->AnaB47()->B47ConfigRef(), h, sensors, elements, senNames, md);
  }
  return true;
}

} // namespace


std::unique_ptr<TFormTavoFAWinRingBuffer>
TFormTavoFAWinRingBuffer::Create(TTavoFAB47* fa, foundation::TRideOutcome& outcome, TProcessCurrentSignValue callback,
                                 bool toWriteDoorEventList,
                                 foundation::IWindowMessageTarget* destination, int32_t doorMessageNo,
                                 int32_t countMessageNo, uint32_t prePostPeriod, bool dividePrePostData) {
  // Without an FA there is no window; the caller has to expect null.
  if (!fa) return nullptr;
  std::unique_ptr<TFormTavoFAWinRingBuffer> win(new TFormTavoFAWinRingBuffer(fa, outcome));
  win->fProcessCurrentSignValue = std::move(callback);
  win->fToWriteDoorEventList = toWriteDoorEventList;
  // Held as a plain pointer and not owned, so the destination has to outlive the window's posting.
  win->fDestinationWindow = destination;
  win->fDoorStatusChangeMessageNo = doorMessageNo;
  win->fCountResultRecMessageNo = countMessageNo;
  win->fDividePrePostData = dividePrePostData;
  // With a period of 0 there is no ring buffer. DoorOpenEvent then fails, a closing door gets no
  // post-data, and as cycles are not counted StreamStoppedSinceLastLook never reports a stop.
  if (prePostPeriod > 0) {
    // A cycle never carries more than 256 values, whatever the cycle table counts.
    const int elements = std::min<int>(fa->ElemCount(), MaxCycleValues);
    const auto capacity = RingCapacityFor(prePostPeriod, fa->FACycleTime());
    win->fTavoSignalRingBuffer = std::make_unique<TTavoSignalRingBuffer>(elements, static_cast<int>(capacity));
    // Sized once for a full ring, so that DoorOpenEvent can fetch the pre-data into it: 200
    // elements and 50 cycles need 10000 values.
    win->fContents.resize(static_cast<size_t>(elements) * capacity);
  }
  return win;
}

// The outcome is kept by reference and must live longer than the window.
TFormTavoFAWinRingBuffer::TFormTavoFAWinRingBuffer(TTavoFAB47* fa, foundation::TRideOutcome& outcome)
    : TFormTavoFAB47Win(fa), fOutcome(outcome) {}

// Null once the FA is gone or when it is of another class; callers test for it.
TTavoFAB47* TFormTavoFAWinRingBuffer::TavoFAB47() const { return dynamic_cast<TTavoFAB47*>(fTavoFA); }

void TFormTavoFAWinRingBuffer::CutFALinkAndClose() {
  if (fTavoFA) fTavoFA->SetFAWin(nullptr);
}

bool TFormTavoFAWinRingBuffer::SignalFileOpen() const {
  std::lock_guard lock(fMutex);
  return fSignalFileBuilderPtr != nullptr;
}

// The counters are reset while processing is still off, and the device is started last, so that
// its first cycle finds processing enabled and is counted as number 1.
void TFormTavoFAWinRingBuffer::EnableProcessing() {
  fCycleNoAtLastLook = 0;
  fIdleLooks = 0;
  fStopSeenByWatch = false;
  fCycleNoRingBuffer = 0;
  fCycleNoUffStart = 0;
  fSensorSignalsReceived = false;
  fReadyForProcessing = true;
  if (auto* fa = TavoFAB47()) fa->StartTavoInstMode();
}

// The device is told to stop before the gate closes, so cycles that arrive in between are still
// taken. An FA without the CAN interface gets no stop command here.
void TFormTavoFAWinRingBuffer::DisableProcessing() {
  if (auto* can = dynamic_cast<ICanTavoFA*>(fTavoFA)) can->StopCanTavoInstMode();
  fReadyForProcessing = false;
}

// The count goes up even when the ring does not keep the cycle, since door and temperature entries
// are dated by it and the stream watch compares it.
bool TFormTavoFAWinRingBuffer::AddCycleToRingBuffer(const uint16_t* values) {
  if (!fTavoSignalRingBuffer) return true;
  const bool kept = fTavoSignalRingBuffer->AddCycle(values);
  ++fCycleNoRingBuffer;
  return kept;
}

// Also called while no file is open, so the writer has to accept a null handle.
bool TFormTavoFAWinRingBuffer::AddCycleToSignalFile(const uint16_t* values) {
  return WriteSignalValuesToUffFile(fSignalFileBuilderPtr, fCycleNoUff, values);
}

bool TFormTavoFAWinRingBuffer::AddRemainingCycleToSignalFile(const uint16_t* values) {
  // Zero means that no post-data is running. Returning here matters while the door is open: going
  // on would close the file after its first cycle.
  if (fRemainingCycles == 0) return true;
  bool written = true;
  if (fStopped) {
    // A stop gives up the outstanding post-data; the file is closed below without this cycle.
    fRemainingCycles = 0;
  } else {
    written = AddCycleToSignalFile(values);
    --fRemainingCycles;
  }
  // With 2 cycles left, the first call writes and leaves 1, the second writes, reaches 0 and
  // closes the file.
  if (fRemainingCycles > 0) return written;
  const bool closed = CloseSignalFile();
  return written && closed;
}

void TFormTavoFAWinRingBuffer::ProcessNextSignValues(uint32_t cycleCount, std::string& signValueStr) {
  if (foundation::ProgramClosing || !fTavoFA || cycleCount == 0 || !fReadyForProcessing) return;
  fSensorSignalsReceived = true;
  // Callers pass at most 256 cycles; more would only be a device's garbage.
  cycleCount = std::min<uint32_t>(cycleCount, 256);
  // The text holds a value for each of the n elements, while at most MaxCycleValues are kept. The
  // position moves on over the surplus ones too, or the next cycle would start in the wrong place.
  const int n = fTavoFA->ElemCount();
  const int kept = std::min(n, MaxCycleValues);
  size_t pos = 0;
  for (uint32_t cycle = 0; cycle < cycleCount; ++cycle) {
    for (int j = 0; j < n; ++j) {
      uint16_t v = 0;
      // The inner min keeps the unsigned subtraction from wrapping once pos is past the end.
      // Values missing from a short text become 0.
      if (signValueStr.size() - std::min(pos, signValueStr.size()) >= 2) {
        // Low byte first: 0x34 0x12 gives 0x1234.
        v = static_cast<uint8_t>(signValueStr[pos]) | static_cast<uint16_t>(static_cast<uint8_t>(signValueStr[pos + 1]) << 8);
      }
      pos += 2;
      if (j < kept) {
        fValues[j] = v;
        fHalvedValues[j] = v >> 1;
      }
    }
    // The callback sees the newest cycle of the batch alone; earlier ones go to ring and file
    // without it.
    if (cycle + 1 == cycleCount && fProcessCurrentSignValue) ComputeRanks();
    AddCycleToRingBuffer(fValues.data());
    std::lock_guard lock(fMutex);
    // The two writes exclude each other: an opening sets the remaining cycles to 0, and a closing
    // clears fDoorOpen before it sets them. Post-data is halved on request, as DoorOpenEvent does
    // with the pre-data, while cycles of the open door keep full values.
    if (fFAConsiderDoorSignal) {
      if (fDoorOpen) AddCycleToSignalFile(fValues.data());
      AddRemainingCycleToSignalFile(fDividePrePostData ? fHalvedValues.data() : fValues.data());
    } else {
      AddCycleToSignalFile(fValues.data());
    }
    // Tested after writing, so without the door signal the cycle in hand still gets into the file
    // before it is closed.
    if (fStopped) CloseSignalFile();
  }
}

// Hands each element of the newest cycle to the callback with its sensor and its rank among
// the elements of the same sensor.
void TFormTavoFAWinRingBuffer::ComputeRanks() {
  const int n = std::min<int>(fTavoFA->ElemCount(), MaxCycleValues);
  for (int j = 0; j < n; ++j) {
    const TTavoCycleTabElem* e = fTavoFA->GetFACycleTabElem(static_cast<uint16_t>(j));
    const auto* sen = e ? dynamic_cast<const TTavoSenB47*>(e->TavoSen()) : nullptr;
    // The rank counts from 1 over the elements of the same sensor in table order. For elements of
    // sensors A, A, B, A the fourth gets rank 3; an element without a sensor keeps 0.
    uint16_t rank = 0;
    if (e && e->TavoSen()) {
      uint16_t count = 0;
      for (int k = 0; k < n; ++k) {
        const TTavoCycleTabElem* o = fTavoFA->GetFACycleTabElem(static_cast<uint16_t>(k));
        if (!o || o->TavoSen() != e->TavoSen()) continue;
        ++count;
        if (o->TavoElemAddr() == e->TavoElemAddr()) {
          rank = count;
          break;
        }
      }
    }
    // The element number counts from 1. The sensor's own numbers are 0 when it is not a
    // TTavoSenB47.
    fProcessCurrentSignValue(fValues[j], static_cast<uint16_t>(j + 1), fTavoFA->AnaFANo(),
                             sen ? sen->TavoSenFAAssignments()[0].SenNoInFA : 0, e ? e->TavoElemAddr() : 0,
                             sen ? sen->B47SenNo() : 0, rank);
  }
}

void TFormTavoFAWinRingBuffer::ProcessMessage(int32_t type, std::u16string& msg) {
  if (foundation::ProgramClosing || !fTavoFA || !fReadyForProcessing) return;
  auto* fa = TavoFAB47();
  switch (type) {
  case 1: {
    if (msg.empty() || !fa) return;
    const auto status = static_cast<foundation::TDoorStatus>(msg[0]);
    // 1 is closed and 2 is open; other values are dropped before they reach the FA.
    if (msg[0] != 1 && msg[0] != 2) return;
    // If the FA does not take the status as an update, nothing follows: no list entry, no message
    // and no new post-data.
    if (!fa->DoorStatusUpdated(status)) return;
    fDoorOpen = msg[0] == 2;
    // Post-data lasts as many cycles as the ring can hold, which makes it as long as a full
    // pre-data.
    if (!fDoorOpen && fTavoSignalRingBuffer) fRemainingCycles = static_cast<uint32_t>(fTavoSignalRingBuffer->Capacity());
    // An opening ends the post-data of the file before it, which must not take this change:
    // it belongs to the opening's own file.
    if (fDoorOpen && fFAConsiderDoorSignal) {
      std::lock_guard lock(fMutex);
      fRemainingCycles = 0;
      (void)CloseSignalFile();
    }
    // The entry is dated with the ring's cycle count, not the file's; WriteDoorEventList converts
    // it. It is added before the message is posted, so the receiver finds the list up to date.
    AddDoorStatus(fCycleNoRingBuffer, fDoorOpen);
    PostDoorStatusChangeMessage();
    return;
  }
  case 2:
    if (msg.empty()) return;
    // A 2 announces a count result and arms case 3, a 1 disarms it. Case 3 disarms it again, so
    // one announcement lets one result through.
    if (msg[0] == 1) fNewCountResAvail = false;
    if (msg[0] == 2) fNewCountResAvail = true;
    return;
  case 3:
    if (!fNewCountResAvail || msg.size() < 7) return;
    fNewCountResAvail = false;
    fB47FAStatuses = static_cast<uint8_t>(msg[0]);
    fHeightClassLower = static_cast<uint8_t>(msg[1]);
    fHeightClassUpper = static_cast<uint8_t>(msg[2]);
    // Low byte first: 44 and 1 give 44 + 256 * 1 = 300.
    fInCount = static_cast<uint16_t>((msg[3] & 0xFF) + 256 * (msg[4] & 0xFF));
    fOutCount = static_cast<uint16_t>((msg[5] & 0xFF) + 256 * (msg[6] & 0xFF));
    PostCountResultRecMessage();
    return;
  case TavoMsgStreamStopped:
    StreamStopped();
    return;
  case 4: {
    if (!fa || !fa->UsingCanSensors() || msg.size() < 2) return;
    uint8_t idx = 0, raw = 0;
    // The first two characters are the sensor index in hex and the last two the raw temperature:
    // 0A1F gives index 10 and raw 31. Text that is not valid hex, or an index above 31, counts as
    // 0.
    if (!foundation::TryHexStrToByteRange(std::u16string_view(msg).substr(0, 2), 0, 31, idx)) idx = 0;
    if (!foundation::TryHexStrToByte(std::u16string_view(msg).substr(msg.size() - 2), raw)) raw = 0;
    int8_t temp = 0;
    if (fa->SenTempUpdated(idx, raw, temp))
      AddSenTemp(fCycleNoRingBuffer, idx, static_cast<uint8_t>(temp));
    return;
  }
  default:
    return;
  }
}

// No cycle and no door state follow a stopped stream: an open door's opening ends here, cut,
// and its file is closed with the cycles it has, so that the row names a readable file.
void TFormTavoFAWinRingBuffer::StreamStopped() {
  auto* fa = TavoFAB47();
  if (!fa) return;
  const std::u16string door = u"Door " + Ascii(std::to_string(fa->AnaFANo())) + u": ";
  uint32_t cycles = 0;
  bool closed = true;
  const bool wasOpen = fDoorOpen;
  // The closing entry goes into the door list before the file is closed, because CloseSignalFile
  // writes that list.
  if (wasOpen) {
    fDoorOpen = false;
    (void)fa->DoorStatusUpdated(foundation::dsClosed);
    AddDoorStatus(fCycleNoRingBuffer, false);
  }
  bool hadFile = false;
  {
    std::lock_guard lock(fMutex);
    // A file recorded without regard to the door is left open here.
    hadFile = fSignalFileBuilderPtr != nullptr && fFAConsiderDoorSignal;
    if (hadFile) {
      cycles = fCycleNoUff;
      fRemainingCycles = 0;
      closed = CloseSignalFile();
    }
  }
  if (hadFile)
    foundation::AddLogLine(door + u"signal stream stopped, signal file closed after " + Ascii(std::to_string(cycles)) +
                           u" cycles" + (closed ? u"" : u" (close failed)"));
  // With the door already closed just the post-data was cut short, which is logged but not noted
  // as a failure.
  if (!wasOpen) return;
  fOpeningCut = true;
  const std::u16string text = door + u"signal stream stopped while the door was open; the opening is cut";
  foundation::AddLogLine(text);
  fOutcome.NoteFailure(text);
  PostDoorStatusChangeMessage();
}

// Reads and clears in one step, so a cut opening is reported once.
bool TFormTavoFAWinRingBuffer::TakeOpeningCut() { return std::exchange(fOpeningCut, false); }

// Meant to be called at intervals. Counts of 120, 120, 120 at three looks give false, false, true;
// later looks stay false until a cycle arrives. A count of 0 is a stream that has not begun, not a
// stopped one.
bool TFormTavoFAWinRingBuffer::StreamStoppedSinceLastLook() {
  if (!fReadyForProcessing) return false;
  const bool moved = fCycleNoRingBuffer != fCycleNoAtLastLook;
  fCycleNoAtLastLook = fCycleNoRingBuffer;
  if (moved) {
    fIdleLooks = 0;
    fStopSeenByWatch = false;
  }
  // Two looks without a cycle: one alone may be a machine too busy to deliver them.
  if (moved || fCycleNoRingBuffer == 0 || fStopSeenByWatch || ++fIdleLooks < 2) return false;
  fStopSeenByWatch = true;
  return true;
}

// Returns true when no file is open, so it can be called at any stop. Any post-data still due is
// dropped.
bool TFormTavoFAWinRingBuffer::CloseSignalFileAtStop() {
  std::lock_guard lock(fMutex);
  if (!fSignalFileBuilderPtr) return true;
  const uint32_t cycles = fCycleNoUff;
  fRemainingCycles = 0;
  const bool closed = CloseSignalFile();
  foundation::AddLogLine(u"Door " + Ascii(std::to_string(fTavoFA ? fTavoFA->AnaFANo() : 0)) +
                         u": signal file closed at the stop after " + Ascii(std::to_string(cycles)) + u" cycles" +
                         (closed ? u"" : u" (close failed)"));
  return closed;
}

bool TFormTavoFAWinRingBuffer::Post(int32_t messageNo, intptr_t lParam, const std::u16string& logLine) {
  // Having no receiver is not an error: it returns true and logs nothing.
  if (!fDestinationWindow || messageNo < FirstWindowMessage || messageNo > LastWindowMessage) return true;
  foundation::AddLogLine(logLine);
  const bool posted = fDestinationWindow->PostWindowMessage(static_cast<uint32_t>(messageNo), fTavoFA->AnaFANo(), lParam);
  // In automatic mode the box is answered unattended and logged.
  if (!posted) foundation::ShowErrorBox(u"PostMessage error");
  return posted;
}

// The text and the parameter are taken from fDoorOpen, so the caller has to set it first.
bool TFormTavoFAWinRingBuffer::PostDoorStatusChangeMessage() {
  const std::u16string line = u"Door " + Ascii(std::to_string(fTavoFA->AnaFANo())) + u": " +
                              (fDoorOpen ? u"opened at " : u"closed at ") + TimeText();
  return Post(fDoorStatusChangeMessageNo, fDoorOpen ? 1 : 0, line);
}

bool TFormTavoFAWinRingBuffer::PostCountResultRecMessage() {
  const std::u16string line = u"Door " + Ascii(std::to_string(fTavoFA->AnaFANo())) + u": counting result " +
                              Ascii(std::to_string(fInCount)) + u"," + Ascii(std::to_string(fOutCount)) +
                              u" received at " + TimeText();
  return Post(fCountResultRecMessageNo, 0, line);
}

bool TFormTavoFAWinRingBuffer::OpenSignalFile(const std::string& name, const std::string& prog,
                                              const std::string& version, const std::string& location,
                                              TUffHandle& handle) {
  bool opened = false;
  // The current handle moves out of the member, so cycles arriving during the opening find no
  // file. Callers close the old file beforehand. On failure the handle may still refer to an open
  // builder, which the caller then has to close.
  handle = fSignalFileBuilderPtr;
  fSignalFileBuilderPtr = nullptr;
  try {
    TRecordingMetadata md;
    BuildRecordingMetadata(*fTavoFA, md);
    opened = UffOpenBuilder(name, prog, version, location, handle);
    bool result = opened;
    if (opened) {
      const auto* fa = TavoFAB47();
      const TTavoB47* ana = fa ? fa->AnaB47() : nullptr;
      result = WriteRecordingMetadata(ana ? &const_cast<TTavoB47*>(ana)->B47ConfigRef() : nullptr, md, handle);
    }
    fCycleNoUff = 0;
    // The door markers compute their times from this cycle time, so it is taken from the same
    // record that was written to the file.
    std::memcpy(&fCycleTime, &md[KORVIX_MD_CYCLE_TIME], 4);
    fRemainingCycles = 0;
    return result;
  } catch (...) {
    return opened;
  }
}

bool TFormTavoFAWinRingBuffer::WriteDoorEventList() {
  if (!fSignalFileBuilderPtr) return true;
  std::vector<uint32_t> cycles;
  cycles.reserve(fDoorEventList.size());
  // The entry carries the open flag in one bit of its cycle number. The bit is masked out for the
  // comparison with the file's start, and the index i leads back to the full entry for writing.
  for (uint32_t e : fDoorEventList) cycles.push_back(e & ~DoorOpenedBit);
  return WriteEntriesFromStart(cycles, fCycleNoUffStart + 1, [&](size_t i, uint32_t n) {
    return WriteDoorEventListItemToUffFile(fSignalFileBuilderPtr, fDoorEventList[i], n);
  });
}

bool TFormTavoFAWinRingBuffer::WriteSenTempLists() {
  const auto* fa = TavoFAB47();
  if (!fa || !fa->UsingCanSensors() || !fSignalFileBuilderPtr) return true;
  // Lists are indexed from 0, but the file gets sensor numbers from 1. The first write that fails
  // ends the whole run.
  for (int s = 0; s < fa->FASenCount() && s < 32; ++s) {
    const TSenTempList* list = GetSenTempList(s);
    if (!list) continue;
    std::vector<uint32_t> cycles;
    for (const auto& item : *list) cycles.push_back(item.CycleNo);
    if (!WriteEntriesFromStart(cycles, fCycleNoUffStart + 1, [&](size_t i, uint32_t n) {
          return WriteSenTempListItemToUffFile(fSignalFileBuilderPtr, static_cast<uint8_t>(s + 1), n, (*list)[i].Text);
        }))
      return false;
  }
  return true;
}

bool TFormTavoFAWinRingBuffer::CloseSignalFile() {
  std::lock_guard lock(fMutex);
  if (!fSignalFileBuilderPtr) return true;
  bool ok = true;
  // The lists are written first because they need the open builder. The builder is closed even if
  // they fail, and the result then is false although no file remains open. If the door list fails,
  // the temperatures are skipped.
  if (fToWriteDoorEventList) ok = WriteDoorEventList();
  if (ok) ok = WriteSenTempLists();
  TUffHandle handle = fSignalFileBuilderPtr;
  fSignalFileBuilderPtr = nullptr;
  const bool closed = UffCloseBuilder(handle);
  return ok && closed;
}

bool TFormTavoFAWinRingBuffer::OpenSignalFileAndEnableProcessing(const std::string& name, const std::string& prog,
                                                                 const std::string& version,
                                                                 const std::string& location, TUffHandle& handle) {
  handle = nullptr;
  std::lock_guard lock(fMutex);
  // The old file must be closed before EnableProcessing resets the cycle counts, which its lists
  // are still converted with.
  if (!CloseSignalFile()) return false;
  if (!OpenSignalFile(name, prog, version, location, handle)) return false;
  EnableProcessing();
  // The lock is held from before the device starts until here, so a cycle arriving on another
  // thread waits and then finds the new file.
  fSignalFileBuilderPtr = handle;
  return true;
}

bool TFormTavoFAWinRingBuffer::DoorOpenEvent(const std::string& name, const std::string& prog,
                                             const std::string& version, const std::string& location) {
  // Without a ring there is no pre-data and the call fails. Without the door signal it succeeds
  // and leaves the current file alone.
  if (!fTavoSignalRingBuffer) return false;
  if (!fFAConsiderDoorSignal) return true;
  bool result;
  {
    std::lock_guard lock(fMutex);
    result = CloseSignalFile();
  }
  if (!result) return false;
  TUffHandle handle = nullptr;
  // Cycles keep flowing into the ring while the file is being opened; they are not lost, because
  // the ring is read afterwards.
  result = OpenSignalFile(name, prog, version, location, handle); // outside the lock
  if (!result) {
    (void)UffCloseBuilder(handle);
    return false;
  }
  std::lock_guard lock(fMutex);
  int n = 0;
  fTavoSignalRingBuffer->GetContents(fContents, n);
  // Set before the pre-data is written, as AddCycleToSignalFile writes through the member. The
  // lock keeps live cycles out until the pre-data is in.
  fSignalFileBuilderPtr = handle;
  // Marks the door as closed from cycle 1. With an empty ring it is left out, since the opening
  // below is then itself at cycle 1.
  if (!fToWriteDoorEventList && n >= 1) UffWriteDoorStatusChange(handle, 1, 0, 0, 0);
  const size_t width = static_cast<size_t>(fTavoSignalRingBuffer->ElementCount());
  if (fDividePrePostData)
    for (size_t i = 0; i < static_cast<size_t>(n) * width; ++i) fContents[i] >>= 1;
  // The ring's rows are narrower than a full cycle when the FA has fewer elements; the places
  // beyond them stay 0.
  TB47CycleValues cycle{};
  for (int c = 0; c < n; ++c) {
    std::memcpy(cycle.data(), fContents.data() + static_cast<size_t>(c) * width, width * sizeof(uint16_t));
    AddCycleToSignalFile(cycle.data());
  }
  // The number of cycles before the file's first one: after 500 counted cycles and 50 in the file
  // it is 450, so entries from cycle 451 on belong to this file.
  if (fCycleNoRingBuffer > fCycleNoUff) fCycleNoUffStart = fCycleNoRingBuffer - fCycleNoUff;
  if (!fToWriteDoorEventList)
    UffWriteDoorStatusChange(handle, static_cast<uint32_t>(n) + 1, 100, static_cast<int64_t>(n) * fCycleTime, 100);
  return result;
}

// Marks the closing at the next cycle: after 120 cycles with a cycle time of 20 that is cycle 121
// at time 2400. The file stays open for the post-data. With the door list in use the closing comes
// from there instead.
void TFormTavoFAWinRingBuffer::DoorCloseEvent() {
  if (!fFAConsiderDoorSignal || fToWriteDoorEventList) return;
  std::lock_guard lock(fMutex);
  if (!fSignalFileBuilderPtr) return;
  UffWriteDoorStatusChange(fSignalFileBuilderPtr, fCycleNoUff + 1, 0, static_cast<int64_t>(fCycleNoUff) * fCycleTime, 0);
}

TFormTavoFAWinRingBuffer* FindFAWinRingBuffer(const TTavoFAClass& faClass, std::u16string_view portName,
                                              uint8_t anaFANo) {
  // An empty port name or FA number 0 identifies nothing and is not searched for. The first FA
  // that matches decides, and the result is null if its window is missing or of another class.
  if (portName.empty() || anaFANo == 0) return nullptr;
  for (TTavoFA* fa : GlobalTavoFAList)
    if (fa && faClass.Matches(fa) && fa->DevHeader().DevCom == portName && fa->AnaFANo() == anaFANo)
      return dynamic_cast<TFormTavoFAWinRingBuffer*>(fa->FAWin());
  return nullptr;
}

} // namespace pendlor::analyzer
