// Random cycle strings, cycle counts and device messages of random types into the signal windows
// of a COM FA (1..300 elements, any cycle time) and of a CAN FA with two CAN sensors, between
// door openings, closings, stops and continuous files. The rings never hold more than their
// capacity, and every file that was closed reads back whole, each cycle as wide as the ring.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "pendlor/analyzer/UnitFormTavoFAWinRingBuffer.h"
#include "pendlor/sensorbridge/UnitTavo5ClMessageTarget.h"
#include "platform/korvix/KorvixReader.h"
#include "tests/pendlor/analyzer/FAWindowFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace pendlor::analyzer;

// Reads past the end yield zeros or shorter strings instead of failing, so even an empty input
// builds both windows. It only borrows the fuzzer's buffer.
struct Input {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  std::string Bytes(size_t len) {
    len = std::min(len, n);
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
  // Every third character takes a second byte as its high half; the others stay below 0x100.
  std::u16string Chars(size_t len) {
    std::u16string s;
    for (size_t i = 0; i < len && n > 0; ++i) s.push_back(static_cast<char16_t>(Byte() | (i % 3 == 2 ? Byte() << 8 : 0)));
    return s;
  }
};

// Accepts every posted message and drops it, since no message loop runs here.
struct Target : pendlor::sensorbridge::IWindowMessageTarget {
  bool PostWindowMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
};

// Made once; removed when the fuzzer exits (the path outlives the static destructors).
const fs::path& Folder() {
  static const fs::path* dir = [] {
    // The process id keeps fuzzer processes that run side by side out of each other's files.
    auto* d = new fs::path(fs::temp_directory_path() / ("fawinfuzz-" + std::to_string(::getpid())));
    fs::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      // The error_code overload keeps a failed removal from throwing out of the exit handler,
      // which would terminate the process.
      fs::remove_all(Folder(), ec);
    });
    return d;
  }();
  return *dir;
}

// A missing file is fine, as the input may never have opened one. Removing it afterwards keeps the
// next input from checking an old file.
void CheckFile(const fs::path& path, size_t width) {
  if (!fs::exists(path)) return;
  auto file = zent::platform::korvix::ReadSignalFile(path.string());
  if (!file) __builtin_trap();
  for (const auto& c : file->cycles)
    if (c.values.size() != width) __builtin_trap();
  fs::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const int comElements = 1 + in.Word() % 300;
  const uint16_t comCycleTime = in.Word();
  const uint8_t flags = in.Byte();
  // This list is global, while the FAs live only for one input, so no entry may carry over.
  GlobalTavoFAList.fill(nullptr);
  auto com = fawinfixture::MakeComFA(comElements, comCycleTime);
  fawinfixture::CanFARig can({{0x012345, "C4", 2}, {0x0ABCDE, "LUMO4.12", 3}}, 5000);
  // Declared before the windows that get its address, so it is destroyed after them.
  Target target;
  pendlor::foundation::TRideOutcome outcome;
  std::unique_ptr<TFormTavoFAWinRingBuffer> wins[2];
  TTavoFAB47* fas[2] = {com.get(), can.fa.get()};
  for (int w = 0; w < 2; ++w) {
    // With flag bit 1 the size argument is 0, otherwise 1 + 16 * word, so 1 to 1,048,561.
    wins[w] = TFormTavoFAWinRingBuffer::Create(fas[w], outcome, nullptr, flags & 1, &target, 0x8103, 0x8104,
                                               (flags & 2) ? 0 : 1 + in.Word() * 16u, flags & 4);
    wins[w]->SetFAConsiderDoorSignal(!(flags & 8));
    fas[w]->SetFAWin(wins[w].get());
    wins[w]->EnableProcessing();
  }
  const fs::path files[2] = {Folder() / "com.uff", Folder() / "can.uff"};
  // Counts attempts to open, failed ones too, over both windows and both ways of opening.
  int opened = 0;
  // Bit 0 of the step byte picks the window, the upper seven bits modulo 9 the action. 0x81 gives
  // the CAN window and 64 % 9 = 1, a cycle string, whose count then takes a third byte because bit
  // 7 is set.
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const uint8_t op = in.Byte();
    TFormTavoFAWinRingBuffer& win = *wins[op & 1];
    const fs::path& file = files[op & 1];
    switch ((op >> 1) % 9) {
    case 0:
    case 1: {
      // Count and string length are drawn independently, so they may contradict each other.
      const uint32_t count = in.Word() | (op & 0x80 ? uint32_t{in.Byte()} << 16 : 0);
      std::string s = in.Bytes(in.Word() % 4096);
      win.ProcessNextSignValues(count, s);
      break;
    }
    case 2:
    case 3: {
      const uint8_t t = in.Byte();
      // Bit 7 allows any 32-bit type, negative ones included; otherwise the type is 0 to 5.
      const int32_t type = t & 0x80 ? static_cast<int32_t>(in.Word() | uint32_t{in.Word()} << 16) : t % 6;
      std::u16string m = in.Chars(in.Byte() % 12);
      win.ProcessMessage(type, m);
      break;
    }
    case 4:
      // The disk is slow: a few files per input are enough.
      if (opened++ < 3) (void)win.DoorOpenEvent(file.string(), "Fuzz", "1", "here");
      break;
    case 5:
      win.DoorCloseEvent();
      break;
    case 6:
      win.SetStopped(in.Byte() & 1);
      break;
    case 7:
      if (in.Byte() & 1) {
        (void)win.CloseSignalFile();
      } else if (opened++ < 3) {
        TUffHandle h = nullptr;
        (void)win.OpenSignalFileAndEnableProcessing(file.string(), "Fuzz", "1", "here", h);
      }
      break;
    // The lowest set bit decides, so 6 sends a temperature. Signals and temperatures enter through
    // the CAN FA, whichever window the step picked.
    default: {
      const uint8_t k = in.Byte();
      if (k & 1) {
        can.fa->ProcessCanTavoSignals(0, in.Word() % 300, in.Word());
      } else if (k & 2) {
        can.fa->ProcessSenTemp(in.Byte(), in.Byte());
      } else if (k & 4) {
        win.DisableProcessing();
      } else {
        win.EnableProcessing();
      }
      break;
    }
    }
    // Checked after every step for both windows, so a trap points at the step that overfilled a
    // ring.
    for (const auto& w : wins)
      if (const TTavoSignalRingBuffer* ring = w->TavoSignalRingBuffer(); ring && ring->EntryCount() > ring->Capacity())
        __builtin_trap();
  }
  // Closing comes first, because CheckFile needs a finished file. The FAs outlive the windows, so
  // they must let go of them here.
  for (int w = 0; w < 2; ++w) {
    (void)wins[w]->CloseSignalFile();
    fas[w]->SetFAWin(nullptr);
    CheckFile(files[w], static_cast<size_t>(std::min<int>(fas[w]->ElemCount(), MaxCycleValues)));
  }
  return 0;
}
