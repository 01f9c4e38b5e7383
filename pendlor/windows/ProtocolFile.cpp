/*
 * Turns a test ride into the ini text of its protocol, reads such a text back, and moves both to
 * and from disk. WriteRideFiles checks the directory, has ProtocolText compose the protocol
 * through TIniText, writes it, then composes and writes the report. ReadRideProtocolFile opens the
 * ini file and hands it to ReadProtocol, which fills the ride record, the metadata and the rows.
 * The two directions share just the table of event cell names; the other section and key names
 * must be kept equal by hand. Exceptions raised while composing, writing or reading become an
 * error text and false.
 */
#include "pendlor/windows/ProtocolFile.h"

#include <cmath>
#include <filesystem>

#include "pendlor/foundation/AnsiText.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/TextEncoding.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

// The index is the cell's column in a TProtocolRow: ProtocolText writes cell c under name c and
// ReadProtocol reads it back the same way. With a changed name, files written before would give an
// empty cell.
const std::array<const char16_t*, ProtocolRowLen> ProtFileDoorEventItemNames = {
    u"No.", u"File Name", u"Door open", u"Door closed", u"Period",
    u"TAVO In", u"TAVO Out", u"Manual In", u"Manual Out", u"Remarks"};

namespace {

// Builds an ini text section by section; every value goes through BlankControlChars.
class TIniText {
public:
  explicit TIniText(std::u16string& out) : fOut(out) {}
  void Section(std::u16string_view name) {
    fOut += u'[';
    AppendBlankControlChars(fOut, name);
    fOut += u"]\r\n";
  }
  void Key(std::u16string_view key, std::u16string_view value) {
    // The key goes in as it stands, because the callers build it from literals and numbers. The
    // value may be typed text, and a line break in it would otherwise start a new ini line.
    fOut += key;
    fOut += u'=';
    AppendBlankControlChars(fOut, value);
    fOut += u"\r\n";
  }
  void Key(std::u16string_view key, int64_t value) { Key(key, IntToStr(value)); }
  void Bool(std::u16string_view key, bool value) { Key(key, value ? u"1" : u"0"); }
  void Time(std::u16string_view key, TDateTime time) {
    // An unset time keeps its key but has an empty value.
    Key(key, time.Value == 0 ? std::u16string() : DateTimeToStamp(time));
  }

private:
  // The caller's string, appended to in place; it must outlive this object.
  std::u16string& fOut;
};

std::u16string N(int64_t n) { return IntToStr(n); }

// Millimetres to centimetres, halves away from zero.
int32_t MmToCm(int32_t mm) { return static_cast<int32_t>(std::lround(mm / 10.0)); }

int32_t ReadRange(const TZentIniFile& file, std::u16string_view section, std::u16string_view key, int32_t lo,
                  int32_t hi) {
  // A missing key counts as 0, so the range must include 0 wherever a key may be absent. Both
  // bounds are allowed values themselves.
  const int32_t v = file.ReadInteger(section, key, 0);
  if (v < lo || v > hi) throw TProtocolRangeError();
  return v;
}

std::u16string Str(const TZentIniFile& file, std::u16string_view section, std::u16string_view key) {
  return file.ReadString(section, key, std::u16string());
}

} // namespace

// Names and numbering must match ReadProtocol, which looks everything up by section and key: a key
// renamed here alone reads back as empty, 0 or false, without an error. Sections are numbered from
// 1, as the model's indexes are.
std::u16string ProtocolText(TRideRecord& ride, bool offlineMode, const TMetadataModel& metadata,
                            const TProtocolStore& rows) {
  std::u16string out;
  // An estimate to spare reallocations, taking door 1's row count for every door: 50 rows and 4
  // doors reserve 4096 + 400 * 50 * 4 = 84096 characters. A longer text still grows as needed.
  out.reserve(4096 + 400 * static_cast<size_t>(rows.GetProtocolRowCount(1)) * (ride.FACount ? ride.FACount : 1));
  TIniText ini(out);
  ini.Section(u"File");
  ini.Key(u"Format", u"PLR 2.4");
  ini.Section(u"Environment");
  ini.Key(u"Programm Version", ride.ApplProgNameAndVerStr);
  ini.Key(u"Operating System", ride.OSVerAndNameStr);
  ini.Key(u"User", ride.ComputerAndUserName);
  ini.Key(u"Command Line", ride.ApplProgCmdLine);
  ini.Key(u"Programm Start", ride.ApplProgStartDateTimeStr);
  ini.Section(u"Flags");
  ini.Bool(u"TAVO TESSEL", ride.TavoTessel);
  ini.Bool(u"UFF Recording", ride.UffRecording);
  ini.Bool(u"UTP PC address usage", ride.UtpPcAddrUsage);
  ini.Bool(u"No sensor scan", ride.NoScan);
  ini.Bool(u"Function area exclusion", ride.FunctionAreaExclusion);
  ini.Bool(u"Door State Control", ride.DoorStateControl);
  ini.Bool(u"Door State Recording", ride.DoorStateRecording);
  ini.Bool(u"Crane Runway Test", ride.CraneRunwayTest);
  ini.Bool(u"Count Category Resolution", ride.CountCategoryResolution);
  ini.Bool(u"Sensor and FA Statuses", ride.SensorAndFAStatuses);
  ini.Section(u"Test Ride");
  ini.Key(u"Location/Route", metadata.EditLocation);
  ini.Key(u"Customer/Project", metadata.EditCustomer);
  ini.Key(u"Vehicle Category", metadata.VehicleCategoryStr());
  ini.Key(u"Vehicle Type", metadata.EditVehicleType);
  ini.Key(u"Manufacturer", metadata.EditVehicleManufacturer);
  ini.Key(u"Number Plate", metadata.EditNumberPlate);
  ini.Key(u"Analyzer Product Name", metadata.EditAnalyzerProdName);
  ini.Key(u"Device Number", metadata.EditB47DevNo);
  ini.Key(u"Firmware", metadata.EditFirmware);
  ini.Section(u"Sensors");
  ini.Key(u"Count", metadata.SenCount());
  for (int k = 1; k <= metadata.SenCount(); ++k) {
    ini.Section(u"Sensor " + N(k));
    ini.Key(u"Information", metadata.GetSenInfo(k));
  }
  ini.Section(u"Remarks");
  ini.Key(u"Lines", static_cast<int64_t>(metadata.MemoRemarks.size()));
  for (size_t k = 0; k < metadata.MemoRemarks.size(); ++k) ini.Key(u"Line " + N(k + 1), metadata.MemoRemarks[k]);
  ini.Section(u"DateTimestamps");
  ini.Time(u"Start Of Test Ride", ride.StartOfTestRide);
  ini.Time(u"End Of Test Ride", ride.EndOfTestRide);
  // A recording ride has none; a loaded one is kept, so that the ride stays marked post-processed.
  if (offlineMode) ride.LastPostprocessing = NowDateTime();
  ini.Time(u"Last Postprocessing", ride.LastPostprocessing);
  ini.Section(u"Function Areas");
  ini.Key(u"Count", ride.FACount);
  // The per-FA arrays have MaxFACount + 1 places with place 0 unused, so MaxFACount is the last
  // index that may be used.
  for (int n = 1; n <= ride.FACount && n <= MaxFACount; ++n) {
    const std::u16string nStr = N(n);
    ini.Section(u"Door " + nStr);
    ini.Key(u"Type", metadata.DoorTypeStrPlr(n));
    const int32_t width = metadata.GetDoorWidthMm(n), height = metadata.GetDoorHeightMm(n);
    ini.Key(u"Width mm", DoorWidthMmToStr(width));
    ini.Key(u"Height mm", DoorHeightMmToStr(height));
    // The same width in rounded centimetres, beside the millimetres: 845 mm is 84.5 cm and gives
    // 85.
    ini.Key(u"Width", DoorWidthToStr(MmToCm(width)));
    ini.Key(u"Height", DoorHeightToStr(MmToCm(height)));
    ini.Key(u"Vehicle Door No.", VehDoorNoToStr(metadata.GetVehDoorNo(n)));
    ini.Key(u"Door Entry", metadata.DoorEntryStrPlr(n));
    ini.Section(u"FA " + nStr);
    ini.Key(u"Address", ride.FAAddrs[n]);
    ini.Key(u"Sensor Count", ride.FASenCnts[n]);
    ini.Key(u"Element Combination", ride.ElemCombNames[n]);
    // The crane arrays have five places, indexes 0 to 4, so a door above 4 must not reach them.
    // ReadProtocol has the same condition.
    if (ride.CraneRunwayTest && n <= 4) {
      ini.Key(u"Crane Runway Test Manual In", ride.CraneRefIn[n]);
      ini.Key(u"Crane Runway Test Manual Out", ride.CraneRefOut[n]);
      ini.Key(u"Crane Runway Test Init. Dir.", ride.CraneInitDir[n]);
      ini.Key(u"Crane Runway Test Next Dir.", ride.CraneNextDir[n]);
    }
    if (ride.CountCategoryResolution) {
      const TTavo5CountCategories& cats = rows.CountCategories(n);
      const int catCount = cats.CountCategoryCnt > 10 ? 10 : cats.CountCategoryCnt;
      ini.Key(u"Count Category Count", catCount);
      for (int k = 1; k <= catCount; ++k) {
        const TTavo5CountCategory& cat = cats.CountCategoryList[k];
        ini.Section(u"Count Category " + N(k) + u" of FA " + nStr);
        ini.Key(u"Category ID", cat.Category_Id);
        ini.Key(u"Type", cat.Description);
        ini.Key(u"Parameter 1", cat.Parameter_1);
        ini.Key(u"Parameter 2", cat.Parameter_2);
        ini.Key(u"Parameter 3", cat.Parameter_3);
        ini.Key(u"Parameter 4", cat.Parameter_4);
      }
    }
    const int32_t rowCount = rows.GetProtocolRowCount(n);
    ini.Section(u"Events Door " + nStr);
    ini.Key(u"Count", rowCount);
    for (int32_t k = 1; k <= rowCount; ++k) {
      ini.Section(u"Event " + N(k) + u" at Door " + nStr);
      // A row that the store does not give still gets its section with ten empty cells, so that
      // the sections agree with the Count written above.
      const TProtocolRow* row = rows.GetProtocolRowPtr(n, k);
      for (int c = 0; c < ProtocolRowLen; ++c)
        ini.Key(ProtFileDoorEventItemNames[c], row && static_cast<int>(row->size()) > c ? (*row)[c] : u"");
      if (const TProtocolExtRow* ext = rows.GetProtocolExtRowPtr(n, k)) {
        const TTavo5CountData& data = ext->CountRes;
        const int catCount = data.CountDataCatCnt > 10 ? 10 : data.CountDataCatCnt;
        for (int c = 1; c <= catCount; ++c) {
          // The keys carry the category's ID, not its place in the list; a category without a
          // valid count gets no keys.
          if (!data.CountDataCatValList[c]) continue;
          const TTavo5CountDataCat& cat = data.CountDataCatList[c];
          ini.Key(u"TAVO In " + N(cat.Category_Id), cat.Boarding);
          ini.Key(u"TAVO Out " + N(cat.Category_Id), cat.Alighting);
        }
      }
    }
  }
  return out;
}

// The order matters: the flags come first because CraneRunwayTest and CountCategoryResolution
// decide what is read per function area, and an area's categories come before its rows, which are
// set up from them. faCountCap must not exceed MaxFACount, since the loop indexes the per-FA
// arrays up to the accepted count. A range error stops the reading midway and leaves what was
// filled so far in ride, metadata and rows.
void ReadProtocol(const TZentIniFile& file, uint8_t faCountCap, TRideRecord& ride, TMetadataModel& metadata,
                  TProtocolStore& rows) {
  ride.ApplProgNameAndVerStr = Str(file, u"Environment", u"Programm Version");
  ride.OSVerAndNameStr = Str(file, u"Environment", u"Operating System");
  ride.ComputerAndUserName = Str(file, u"Environment", u"User");
  ride.ApplProgCmdLine = Str(file, u"Environment", u"Command Line");
  ride.ApplProgStartDateTimeStr = Str(file, u"Environment", u"Programm Start");
  ride.TavoTessel = file.ReadBool(u"Flags", u"TAVO TESSEL", false);
  ride.UffRecording = file.ReadBool(u"Flags", u"UFF Recording", false);
  ride.UtpPcAddrUsage = file.ReadBool(u"Flags", u"UTP PC address usage", false);
  ride.NoScan = file.ReadBool(u"Flags", u"No sensor scan", false);
  ride.FunctionAreaExclusion = file.ReadBool(u"Flags", u"Function area exclusion", false);
  ride.DoorStateControl = file.ReadBool(u"Flags", u"Door State Control", false);
  ride.DoorStateRecording = file.ReadBool(u"Flags", u"Door State Recording", false);
  ride.CraneRunwayTest = file.ReadBool(u"Flags", u"Crane Runway Test", false);
  ride.CountCategoryResolution = file.ReadBool(u"Flags", u"Count Category Resolution", false);
  ride.SensorAndFAStatuses = file.ReadBool(u"Flags", u"Sensor and FA Statuses", false);

  metadata.EditLocation = Str(file, u"Test Ride", u"Location/Route");
  metadata.EditCustomer = Str(file, u"Test Ride", u"Customer/Project");
  metadata.SetVehicleCategoryStr(Str(file, u"Test Ride", u"Vehicle Category"));
  metadata.EditVehicleType = Str(file, u"Test Ride", u"Vehicle Type");
  metadata.EditVehicleManufacturer = Str(file, u"Test Ride", u"Manufacturer");
  metadata.EditNumberPlate = Str(file, u"Test Ride", u"Number Plate");
  metadata.EditAnalyzerProdName = Str(file, u"Test Ride", u"Analyzer Product Name");
  metadata.EditB47DevNo = Str(file, u"Test Ride", u"Device Number");
  metadata.EditFirmware = Str(file, u"Test Ride", u"Firmware");

  // The sensor list keeps 32 sensors; the main window's count is the file's.
  const int32_t senCount = ReadRange(file, u"Sensors", u"Count", 0, 255);
  ride.SenCount = static_cast<uint8_t>(senCount);
  metadata.ClearSensors();
  metadata.SetSenCount(static_cast<uint8_t>(senCount));
  // Runs to the model's own count, not the file's: with 40 sensors in the file, ride.SenCount is
  // 40 while just the sensors that the list keeps get their information.
  for (int k = 1; k <= metadata.SenCount(); ++k)
    metadata.SetSenInfo(k, Str(file, u"Sensor " + N(k), u"Information"));

  TStringList keys;
  file.ReadSection(u"Remarks", keys);
  // The section's own keys limit the count, so a damaged number cannot cause a huge loop. Two
  // remark lines come with three keys, "Lines" included, so 2 passes, whereas 4 raises the error.
  // A negative count passes and reads no lines.
  const int32_t lines = ReadRange(file, u"Remarks", u"Lines", INT32_MIN, keys.Count());
  metadata.MemoRemarks.clear();
  for (int32_t k = 1; k <= lines; ++k) metadata.MemoRemarks.push_back(Str(file, u"Remarks", u"Line " + N(k)));

  ride.StartOfTestRide = StampToDateTime(Str(file, u"DateTimestamps", u"Start Of Test Ride"));
  ride.EndOfTestRide = StampToDateTime(Str(file, u"DateTimestamps", u"End Of Test Ride"));
  ride.LastPostprocessing = StampToDateTime(Str(file, u"DateTimestamps", u"Last Postprocessing"));

  const int32_t faCount = ReadRange(file, u"Function Areas", u"Count", 0, 255);
  // A count above the cap is not an error here: it becomes 0, the loop below does not run and no
  // door is read.
  ride.FACount = faCount > faCountCap ? 0 : static_cast<uint8_t>(faCount);
  rows.SetFACount(ride.FACount);

  // Rows are never more than the sections of the file: a damaged count cannot grow memory.
  TStringList sections;
  file.ReadSections(sections);
  int64_t rowBudget = sections.Count();
  // Sensors are numbered through across the function areas: if FA 1 has 2 sensors and FA 2 has 3,
  // FA 1 gets sensors 1 and 2, and FA 2 gets 3 to 5.
  int sensorNo = 1;
  for (int n = 1; n <= ride.FACount; ++n) {
    const std::u16string nStr = N(n);
    const std::u16string door = u"Door " + nStr, fa = u"FA " + nStr;
    metadata.SetDoorTypeStrOffline(n, Str(file, door, u"Type"));
    metadata.SetDoorWidthMmOffline(n, Str(file, door, u"Width mm"), Str(file, door, u"Width"));
    metadata.SetDoorHeightMmOffline(n, Str(file, door, u"Height mm"), Str(file, door, u"Height"));
    metadata.SetVehDoorNoOffline(n, Str(file, door, u"Vehicle Door No."));
    metadata.SetDoorEntryStrOffline(n, Str(file, door, u"Door Entry"));
    ride.FAAddrs[n] = file.ReadInteger(fa, u"Address", 0);
    ride.FASenCnts[n] = static_cast<uint8_t>(ReadRange(file, fa, u"Sensor Count", 0, 255));
    ride.ElemCombNames[n] = Str(file, fa, u"Element Combination");
    // A crane-runway test has at most four doors.
    if (ride.CraneRunwayTest && n <= 4) {
      ride.CraneRefIn[n] = static_cast<uint16_t>(ReadRange(file, fa, u"Crane Runway Test Manual In", 0, 65535));
      ride.CraneRefOut[n] = static_cast<uint16_t>(ReadRange(file, fa, u"Crane Runway Test Manual Out", 0, 65535));
      // A direction is 0 or 1; any other number in the file becomes 0 instead of raising the range
      // error.
      ride.CraneInitDir[n] = file.ReadInteger(fa, u"Crane Runway Test Init. Dir.", 0) == 1 ? 1 : 0;
      ride.CraneNextDir[n] = file.ReadInteger(fa, u"Crane Runway Test Next Dir.", 0) == 1 ? 1 : 0;
    }
    TTavo5CountCategories& cats = rows.CountCategories(n);
    // Emptied even without category resolution, so that categories of an earlier ride do not stay.
    // cats refers into the store, so what is filled in below is what AddProtocolRow uses for the
    // extended rows.
    cats = TTavo5CountCategories();
    if (ride.CountCategoryResolution) {
      // An FA has at most 10 categories; further ones are not read.
      const int32_t catCount = ReadRange(file, fa, u"Count Category Count", 0, 255);
      cats.CountCategoryCnt = static_cast<uint8_t>(catCount > 10 ? 10 : catCount);
      for (int k = 1; k <= cats.CountCategoryCnt; ++k) {
        const std::u16string sec = u"Count Category " + N(k) + u" of FA " + nStr;
        TTavo5CountCategory& cat = cats.CountCategoryList[k];
        cat.Category_Id = static_cast<uint8_t>(ReadRange(file, sec, u"Category ID", 0, 255));
        cat.Description = Str(file, sec, u"Type");
        cat.Parameter_1 = static_cast<uint16_t>(ReadRange(file, sec, u"Parameter 1", 0, 65535));
        cat.Parameter_2 = static_cast<uint16_t>(ReadRange(file, sec, u"Parameter 2", 0, 65535));
        cat.Parameter_3 = static_cast<uint16_t>(ReadRange(file, sec, u"Parameter 3", 0, 65535));
        cat.Parameter_4 = static_cast<uint16_t>(ReadRange(file, sec, u"Parameter 4", 0, 65535));
      }
    }
    for (int s = 0; s < ride.FASenCnts[n]; ++s) metadata.SetSenFANo(sensorNo++, static_cast<uint8_t>(n));

    const int32_t count = file.ReadInteger(u"Events Door " + nStr, u"Count", 0);
    // The budget is shared by all doors, as each event has a section of its own. With 500
    // sections, 300 rows at door 1 leave 200, and a count of 250 at door 2 raises the error before
    // a row is added. A negative count takes nothing from the budget and reads no rows.
    if (count > rowBudget) throw TProtocolRangeError();
    if (count > 0) rowBudget -= count;
    for (int32_t k = 1; k <= count; ++k) {
      TProtocolRow* row = nullptr;
      TProtocolExtRow* ext = nullptr;
      if (!rows.AddProtocolRow(n, ride.CountCategoryResolution, &ext, &row)) continue;
      const std::u16string sec = u"Event " + N(k) + u" at Door " + nStr;
      for (int c = 0; c < ProtocolRowLen; ++c) (*row)[c] = Str(file, sec, ProtFileDoorEventItemNames[c]);
      if (ext) {
        InitTavo5CountDataInvalid(cats, ext->CountRes);
        for (int c = 1; c <= cats.CountCategoryCnt; ++c) {
          // The counts are found by category ID: a first category with ID 7 is read from "TAVO In
          // 7" and "TAVO Out 7". The plain "TAVO In" and "TAVO Out" are cells of the row itself.
          const std::u16string id = N(cats.CountCategoryList[c].Category_Id);
          TTavo5CountDataCat& cat = ext->CountRes.CountDataCatList[c];
          cat.Boarding = static_cast<uint16_t>(ReadRange(file, sec, u"TAVO In " + id, 0, 65535));
          cat.Alighting = static_cast<uint16_t>(ReadRange(file, sec, u"TAVO Out " + id, 0, 65535));
          ext->CountRes.CountDataCatValList[c] = true;
        }
      }
    }
  }
  metadata.SetFACount(ride.FACount);
}

} // namespace pendlor::windows

namespace pendlor::windows {

using namespace pendlor::foundation;

namespace {
bool DirectoryExists(const std::u16string& dir) {
  std::error_code error;
  // With the error code, a path that cannot be examined gives false instead of an exception, which
  // matters because WriteRideFiles calls this outside its try block.
  return !dir.empty() && std::filesystem::is_directory(zent::platform::toUtf8(dir), error);
}
} // namespace

bool WriteRideFiles(const TRideFiles& files, TRideRecord& ride, const TMetadataModel& metadata,
                    const TProtocolStore& rows, TStatisticsModel& statistics, std::u16string& errorText) {
  errorText.clear();
  // Texts.Msgs must be set by the caller; it is dereferenced before any check.
  const TMsgs& msgs = *files.Texts.Msgs;
  if (!DirectoryExists(files.Directory)) {
    errorText = msgs.GetMsg(55) + files.Directory + msgs.GetMsg(56);
    return false;
  }
  try {
    // ProtocolText comes first also because in offline mode it sets ride.LastPostprocessing, so
    // ReportText gets the ride with the new time. That time stays in ride even when writing fails.
    WriteFileWhole(files.ProtocolPath, EncodeTextAs(ProtocolText(ride, files.OfflineMode, metadata, rows),
                                                    TTextEncoding::Ansi));
    WriteFileWhole(files.ReportPath, EncodeTextAs(ReportText(files.Texts, ride, files.ExpertMode, metadata, rows,
                                                             statistics),
                                                  TTextEncoding::Ansi));
  } catch (const std::exception& e) {
    errorText = AnsiToText(e.what());
    return false;
  }
  return true;
}

bool ReadRideProtocolFile(const std::u16string& path, uint8_t faCountCap, TRideRecord& ride, TMetadataModel& metadata,
                          TProtocolStore& rows, std::u16string& errorText) {
  errorText.clear();
  try {
    // Opened inside the try block, so a failure to open is reported like a reading error. The size
    // limit is 256 * 1048576 = 268435456 bytes.
    TZentIniFile file(path, false, false, TMaxFileSize{MaxRideFileBytes});
    file.SetReadOnly(true);
    ReadProtocol(file, faCountCap, ride, metadata, rows);
  } catch (const std::exception& e) {
    // The ride, metadata and rows may be partly filled at this point, so the caller must not use
    // them as a loaded ride.
    errorText = u"TFormMain.LoadProtocol: " + AnsiToText(e.what());
    return false;
  }
  return true;
}

} // namespace pendlor::windows
