// The rewrite of protocol and report after each count result (with the statistics of every
// door and of all) on the writer's thread, the reading of the same protocol, and a door switch
// of the count grid, over 16 doors with and without count categories; the paging through eight
// doors by F5 and F6. What handing a rewrite over costs the window is measured in a started
// ride: BM_HandOverToWriter of PendlorRideBench.

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitFormZentLog.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/ProtocolFile.h"
#include "pendlor/windows/UnitFormMain.h"
#include "platform/process/Utf16.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using namespace pendlor::windows;

void FillRide(TProtocolStore& rows, int faCount, int totalRows, bool categories) {
  rows.SetFACount(static_cast<uint8_t>(faCount));
  for (int fa = 1; fa <= faCount; ++fa) {
    auto& cats = rows.CountCategories(fa);
    cats.CountCategoryCnt = categories ? 4 : 0;
    for (int c = 1; c <= cats.CountCategoryCnt; ++c) cats.CountCategoryList[c].Category_Id = static_cast<uint8_t>(c);
  }
  for (int i = 0; i < totalRows; ++i) {
    const int fa = 1 + i % faCount;
    TProtocolRow* row = nullptr;
    TProtocolExtRow* ext = nullptr;
    rows.AddProtocolRow(fa, categories, &ext, &row);
    const int k = rows.GetProtocolRowCount(fa);
    *row = {IntToStr(k), SignalFileBaseName(static_cast<uint16_t>(fa), k), u"09:05:10", u"09:05:20", u"10.0 s",
            IntToStr(k % 7), IntToStr(k % 5), IntToStr(k % 6), IntToStr(k % 5), u"remark"};
    if (ext)
      for (int c = 1; c <= ext->CountRes.CountDataCatCnt; ++c) {
        ext->CountRes.CountDataCatValList[c] = true;
        ext->CountRes.CountDataCatList[c].Boarding = static_cast<uint16_t>(k % 3);
      }
  }
}

struct Ride {
  TRideRecord ride;
  TMetadataModel metadata;
  TProtocolStore rows;
  TStatisticsModel statistics;
  TMsgs msgs;
  TRideFiles files;
  zent::testing::TempFolder folder{"ridefiles-bench"};

  Ride(int totalRows, bool categories) {
    ride.FACount = 16;
    ride.CountCategoryResolution = categories;
    FillRide(rows, 16, totalRows, categories);
    for (const char16_t* text : MainMsgTexts) msgs.Add(text);
    files.Texts.Msgs = &msgs;
    for (int c = 0; c < ProtocolRowLen; ++c) files.Texts.GridHeaders[c] = msgs.GetMsg(c);
    files.Directory = zent::platform::fromUtf8(folder.path.string());
    files.ProtocolPath = files.Directory + u"/Protocol.plr";
    files.ReportPath = files.Directory + u"/Report.csv";
  }
};

// The heap in use in MiB (the allocator's count), for what one thread holds between two looks.
double HeapInUseMiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024 * 1024);
}

// rows_mb: the heap of one copy of the rows (a ride holds two, the window's and the writer's).
void BM_WriteProtocolAndReport(benchmark::State& state) {
  Ride r(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::u16string error;
  for (auto _ : state)
    if (!WriteRideFiles(r.files, r.ride, r.metadata, r.rows, r.statistics, error)) state.SkipWithError("write failed");
  state.counters["protocol_bytes"] = static_cast<double>(std::filesystem::file_size(r.folder / "Protocol.plr"));
  state.counters["report_bytes"] = static_cast<double>(std::filesystem::file_size(r.folder / "Report.csv"));
  const double before = HeapInUseMiB();
  const TProtocolStore copy = r.rows;
  state.counters["rows_mb"] = HeapInUseMiB() - before;
}
BENCHMARK(BM_WriteProtocolAndReport)
    ->ArgsProduct({{100, 1000, 5000, 10000}, {0, 1}})
    ->ArgNames({"rows", "categories"})
    ->Unit(benchmark::kMillisecond);

void BM_LoadProtocol(benchmark::State& state) {
  Ride r(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::u16string error;
  WriteRideFiles(r.files, r.ride, r.metadata, r.rows, r.statistics, error);
  for (auto _ : state) {
    TRideRecord ride;
    TMetadataModel metadata;
    TProtocolStore rows;
    if (!ReadRideProtocolFile(r.files.ProtocolPath, 16, ride, metadata, rows, error)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rows.GetProtocolRowCount(1));
  }
}
BENCHMARK(BM_LoadProtocol)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"rows", "categories"})
    ->Unit(benchmark::kMillisecond);

// The main window offscreen with faCount doors of rowsPerDoor rows each, given to body.
void WithMainWindow(int faCount, int rowsPerDoor, const std::function<void(TFormMain&)>& body) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  zent::testing::TempFolder folder("doorswitch-bench");
  setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
  setenv("HOME", folder.path.c_str(), 1);
  InitializeUnitZentSystem();
  ApplDataDDir = UserDocsDDir = zent::platform::fromUtf8(folder.path.string()) + u"/";
  zent::testing::RecordingBoxes boxes;
  TavoIni = std::make_unique<TTavoIni>();
  TavoIni->TavoIniFileWriteProc = nullptr;
  TavoIni->TAVOTessel = true;
  CreateLogWindow(u"Log window of Pendlor", false, u"");
  {
    auto form = std::make_unique<TFormMain>(TRunMode::Attended);
    TavoIni->TavoIniFileWriteProc = nullptr;
    form->SetFACount(static_cast<uint8_t>(faCount));
    for (int fa = 1; fa <= faCount; ++fa)
      for (int k = 1; k <= rowsPerDoor; ++k) {
        TProtocolRow* row = nullptr;
        form->Rows().AddProtocolRow(fa, false, nullptr, &row);
        *row = {IntToStr(k), u"0100001", u"09:05:10", u"09:05:20", u"10.0 s", u"1", u"2", u"1", u"2", u""};
      }
    body(*form);
  }
  TavoIni.reset();
  CloseLogWindow();
  FinalizeUnitZentSystem();
}

void BM_DoorSwitch(benchmark::State& state) {
  WithMainWindow(2, static_cast<int>(state.range(0)), [&](TFormMain& form) {
    int position = 1;
    for (auto _ : state) {
      position = 3 - position;
      form.SelectDoorPosition(position);
    }
  });
}
BENCHMARK(BM_DoorSwitch)->Arg(200)->Arg(1000)->Arg(5000)->ArgName("rows")->Unit(benchmark::kMillisecond);

// F5 and F6 in turn through the window's key preview: each is a page change of four doors with
// the first door's rows shown.
void BM_FAPaging(benchmark::State& state) {
  WithMainWindow(8, static_cast<int>(state.range(0)), [&](TFormMain& form) {
    form.SelectDoorPosition(1);
    const QKeyEvent next(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    const QKeyEvent previous(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    bool forward = true;
    for (auto _ : state) {
      form.FormKeyDown(forward ? next : previous);
      forward = !forward;
    }
    if (form.FANoGUISelected() != 1) state.SkipWithError("paging lost the selection");
  });
}
BENCHMARK(BM_FAPaging)->Arg(1000)->ArgName("rows")->Unit(benchmark::kMillisecond);

} // namespace
