// The B47 firmware image: sectors and module files, linking and names, the configuration data
// in the image, the single parameters and their defaults, and the analyzer's log lines.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "pendlor/analyzer/UnitTavoB47Cl.h"
#include "pendlor/analyzer/UnitTavoB47ClMem.h"
#include "pendlor/analyzer/UnitTavoB47ClSenFA.h"
#include "pendlor/analyzer/UnitTavoCycleTabList.h"
#include "pendlor/foundation/AnsiText.h"
#include "platform/process/Utf16.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"
#include "tests/pendlor/analyzer/B47ImageFixture.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::analyzer;
using namespace pendlor::analyzer::b47image;
using pendlor::foundation::TVersion2Byte;
using zent::platform::fromUtf8;

// Writes the image with 32 data bytes per record and hands back the path, so the call can stand
// directly in the argument list of a read. A failed write is reported as a test failure, but the
// path is returned all the same.
std::u16string WriteHex(const TZentMem& mem, const zent::testing::TempFolder& dir, const std::string& name) {
  const std::u16string path = fromUtf8(dir / name);
  uint32_t total;
  int32_t errorNo, ioErrorNo;
  EXPECT_TRUE(mem.WriteToNormHexFile(path, 32, total, errorNo, ioErrorNo)) << errorNo;
  return path;
}

// The program-wide element-combination list for the duration of a test.
struct GlobalList {
  // The virtual analyzer and the evaluation of a configuration look up element combinations in
  // this global list; without it CreateVirtualTavoB47 fails with 896. The destructor empties it
  // again, so no test inherits a list from the one before.
  GlobalList() { TavoCycleTabList = b47fixture::SmallList(); }
  ~GlobalList() { TavoCycleTabList.reset(); }
};

// ---- Sectors and occupancy ----

TEST(TavoB47MemSectorTest, AreasAreCutAtSectorEndsAndAreasStartingInNoSectorAreSkipped) {
  struct Case {
    const char* name;
    uint32_t sta, end;
    // Sectors that are not listed are expected to hold 0 bytes and to count as not occupied.
    std::vector<std::pair<int, uint32_t>> counts; // sector, bytes
  };
  // The first area is cut at 0x4000: 0x3F00..0x3FFF are 256 bytes of sector 0, the other 4096
  // belong to sector 1. The third starts at 0xE800, between the end of sector 3 at 0xDFFF and the
  // start of sector 4 at 0x10000. It is dropped whole, although its part from 0x10000 on lies
  // inside sector 4.
  const Case cases[] = {
      {"sectors 0 and 1", 0x3F00, 0x4FFF, {{0, 256}, {1, 4096}}},
      {"over the gap after sector 3", 0xD000, 0x10FFF, {{3, 0x1000}, {4, 0x1000}}},
      {"starting in the gap", 0xE800, 0x107FF, {}},
  };
  for (const auto& c : cases) {
    TTavoB47Mem mem;
    uint8_t no;
    ASSERT_TRUE(mem.AddMemArea(TB47MemArea{c.sta, c.end, ipmtFlashEPROM}, no));
    EXPECT_TRUE(mem.DetermineFlashESectOccupancies()) << c.name;
    TB47FlashESectCardAr expected{};
    for (auto [s, n] : c.counts) expected[static_cast<size_t>(s)] = n;
    EXPECT_EQ(mem.FlashESectByteCntAr(), expected) << c.name;
    for (int s = 0; s < B47FlashESectCnt; ++s)
      EXPECT_EQ(mem.FlashESectOccupancyAr()[static_cast<size_t>(s)], expected[static_cast<size_t>(s)] != 0) << c.name;
  }
  TTavoB47Mem mem;
  uint8_t no;
  mem.AddMemArea(TB47MemArea{0xD000, 0x10FFF, ipmtFlashEPROM}, no);
  mem.DetermineFlashESectOccupancies();
  // Areas in a set are numbered from 1. The bytes 0xE000..0xFFFF of the original area appear in
  // neither sector's set.
  EXPECT_EQ(mem.FlashESectAreaSetAr()[3].B47MemAreas.Get(1), (TB47MemArea{0xD000, 0xDFFF, ipmtFlashEPROM}));
  EXPECT_EQ(mem.FlashESectAreaSetAr()[4].B47MemAreas.Get(1), (TB47MemArea{0x10000, 0x10FFF, ipmtFlashEPROM}));

  // A HEX file cannot place bytes in the gap at all.
  zent::testing::TempFolder dir("b47mem");
  // The plain memory class accepts an area in the gap, which is what makes it possible to write a
  // HEX file that the firmware image then has to refuse.
  TZentMem gap;
  int32_t errorNo;
  gap.CreateAndWriteMemArea(0xE800, 16, ipmtFlashEPROM, std::string(16, 'x'), errorNo);
  int32_t cnt, ioErrorNo;
  EXPECT_FALSE(mem.ReadB47FirmwModuleFromHexFile(WriteHex(gap, dir, "gap.hex"), cnt, errorNo, ioErrorNo));
  EXPECT_EQ(errorNo, HexErrDataOutsideComponents);
}

TEST(TavoB47MemSectorTest, SectorBoundsKindsAndNumbersOutside) {
  uint32_t sta, end;
  ASSERT_TRUE(B47FlashESectRange(3, sta, end));
  EXPECT_EQ(end, 0xDFFFu);
  ASSERT_TRUE(B47FlashESectRange(10, sta, end));
  EXPECT_EQ(sta, 0x70000u);
  EXPECT_EQ(end, 0x7FFFFu);
  // Sectors are numbered 0 to 10. A number outside gives false, 0 or an empty text in the calls
  // tested here, so callers may pass one without checking it first.
  EXPECT_FALSE(B47FlashESectRange(11, sta, end));
  EXPECT_FALSE(B47FlashESectRange(-1, sta, end));
  // What a sector is used for depends on the Cantu version. Kind 0 means that this version assigns
  // the sector to no module, as for sector 7 under 4.08 and for sector 0 under 1.20.
  EXPECT_EQ(B47FlashESectKind({4, 8}, 2), 3);
  EXPECT_EQ(B47FlashESectKind({4, 8}, 6), 4);
  EXPECT_EQ(B47FlashESectKind({1, 20}, 0), 0);
  EXPECT_EQ(B47FlashESectKind({4, 8}, 7), 0);
  TTavoB47Mem mem;
  CompleteFirmware(mem, 4, 8, true);
  TB47FlashESectInfoData info;
  EXPECT_FALSE(mem.ReadB47FlashESectInfoData(11, info));
  EXPECT_EQ(mem.CalcB47FlashESectCRC32(11), 0u);
  EXPECT_TRUE(mem.ReadB47FlashESectInfoDataStr(-1).empty());
  EXPECT_FALSE(mem.ExistB47FlashESectCRC32Area(12));
  EXPECT_TRUE(mem.ExistB47FlashESectCRC32Area(6));
  // The stored checksum and the calculated one agree in a freshly built image; tests that change
  // bytes later rely on this starting point.
  EXPECT_EQ(mem.GetB47FlashESectCRC32(6), mem.CalcB47FlashESectCRC32(6));
}

TEST(TavoB47MemSectorTest, InformationData) {
  struct Case {
    const char* name;
    std::string data;
    bool valid;
  };
  // Each invalid case changes one field of the valid one, so a failure points at the check for
  // that field. A name of 16 characters is already too long, and texts may hold neither control
  // codes nor codes from 128 on.
  const Case cases[] = {
      {"valid", InfoData("Kernel", 5, 91), true},
      {"16-character name", InfoData("Kernel0123456789", 5, 91), false},
      {"code 20 in the name", InfoData("Ker\x14nel", 5, 91), false},
      {"code 128 in the identifier", InfoData("Kernel", 5, 91, "Mar 14 2019", "12:34:56", "I\x80"), false},
      {"empty identifier", InfoData("Kernel", 5, 91, "Mar 14 2019", "12:34:56", ""), false},
      {"bad month", InfoData("Kernel", 5, 91, "Mrz 14 2019"), false},
      {"bad time", InfoData("Kernel", 5, 91, "Mar 14 2019", "12:34"), false},
  };
  for (const auto& c : cases) {
    TTavoB47Mem mem;
    int32_t errorNo;
    // The block is 46 bytes of information and 4 bytes for the checksum, 50 in all, and ends with
    // sector 0: 0x3FCE + 50 = 0x4000. The checksum is 0 here, which does not matter for the
    // validity of the information.
    mem.CreateAndWriteMemArea(0x3FCE, 50, ipmtFlashEPROM, c.data + Le(0, 4), errorNo);
    TB47FlashESectInfoData info;
    EXPECT_EQ(mem.ReadB47FlashESectInfoData(0, info), c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(info.Name, std::string_view("Kernel"));
      // Main version and revision take one byte each: 5 and 91 give 0x05 and 0x5B.
      EXPECT_EQ(info.Version, 0x055B);
      EXPECT_EQ(info.DateStr, std::string_view("Mar 14 2019"));
      EXPECT_EQ(info.TimeStr, std::string_view("12:34:56"));
      EXPECT_EQ(info.InterfIdent, std::string_view("IF1"));
    }
  }
  // A tail that lacks its first byte is no information data.
  TTavoB47Mem mem;
  int32_t errorNo;
  // The same tail without its first byte starts at 0x3FCF and has 49 bytes. The remaining bytes
  // are right, but a block that is not completely present must not be read.
  mem.CreateAndWriteMemArea(0x3FCF, 49, ipmtFlashEPROM, InfoData("Kernel", 5, 91).substr(1) + Le(0, 4), errorNo);
  EXPECT_FALSE(mem.B47FlashESectInfoDataValid(0));
}

// ---- Module files ----

TEST(TavoB47MemReadTest, ValidityOfFirmwareAndModules) {
  zent::testing::TempFolder dir("b47mem");
  int32_t cnt, errorNo, ioErrorNo;
  {
    TTavoB47Mem src;
    // Version 4.07 does without sector 6. From the 4.08 cases below it follows that the same set
    // of sectors is no longer enough there.
    CompleteFirmware(src, 4, 7, false);
    TTavoB47Mem mem;
    EXPECT_TRUE(mem.ReadB47FirmwareFromHexFile(WriteHex(src, dir, "407.hex"), cnt, errorNo, ioErrorNo));
    EXPECT_TRUE(mem.IsValidB47Firmware());
    EXPECT_EQ(mem.TavoCantuVer().MainVer, 4);
    EXPECT_EQ(mem.TavoCantuVer().Revision, 7);
    // The object is used again for another kind of module. A read replaces the earlier validity,
    // so an image counts as application module or as complete firmware, according to the last
    // read, not as both.
    EXPECT_TRUE(mem.ReadTavoApplicationModuleFromHexFile(WriteHex(src, dir, "407.hex"), cnt, errorNo, ioErrorNo));
    EXPECT_TRUE(mem.IsValidTavoApplicationModule());
    EXPECT_FALSE(mem.IsValidB47Firmware());
  }
  for (bool withSect6 : {false, true}) {
    TTavoB47Mem src;
    CompleteFirmware(src, 4, 8, withSect6);
    TTavoB47Mem mem;
    // The read succeeds with and without sector 6, since its result tells whether the file could
    // be taken in. Whether the sectors make up a valid firmware is a separate question, answered
    // by IsValidB47Firmware.
    EXPECT_TRUE(mem.ReadB47FirmwareFromHexFile(WriteHex(src, dir, "408.hex"), cnt, errorNo, ioErrorNo));
    EXPECT_EQ(mem.IsValidB47Firmware(), withSect6);
    EXPECT_TRUE(mem.ReadTavoCantuModuleFromHexFile(WriteHex(src, dir, "408.hex"), cnt, errorNo, ioErrorNo));
    EXPECT_EQ(mem.IsValidTavoCantuModule(), withSect6);
  }
  // A parameter module of sector 1 carrying 5.91, and the same with a broken information block.
  for (bool broken : {false, true}) {
    TTavoB47Mem src;
    AddSector(src, 1, 5, 91);
    // 0x5FCE is the first byte of sector 1's information block, so the control code lands in the
    // name. The file can still be read, but the module is not valid.
    if (broken) Poke(src, 0x5FCE, "\x01");
    TTavoB47Mem mem;
    EXPECT_TRUE(mem.ReadB47FirmwParamModuleFromHexFile(WriteHex(src, dir, "par.hex"), cnt, errorNo, ioErrorNo));
    EXPECT_EQ(mem.IsValidB47FirmwParamModule(), !broken);
    EXPECT_EQ(mem.HexFilePath(), fromUtf8(dir / "par.hex"));
  }
  TTavoB47Mem mem;
  // A file that cannot be opened is reported through the error number, and the image is left
  // without validity.
  EXPECT_FALSE(mem.ReadB47FirmwareFromHexFile(fromUtf8(dir / "missing.hex"), cnt, errorNo, ioErrorNo));
  EXPECT_EQ(errorNo, HexErrFileIO);
  EXPECT_FALSE(mem.IsValidB47Firmware());
}

// ---- Linking ----

struct RecordingProgress : IB47ProgressDisplay {
  // Starts at -1, a value the link does not set, so a range that was never set can be told from
  // one that starts at 0.
  int minimum = -1, maximum = -1;
  std::vector<int> positions;
  void SetRange(int mn, int mx) override { minimum = mn, maximum = mx; }
  void SetPosition(int p) override { positions.push_back(p); }
};

TEST(TavoB47MemLinkTest, LinksTheSectorsOfEachModule) {
  TTavoB47Mem firmware;
  CompleteFirmware(firmware, 4, 8, true);
  zent::testing::TempFolder dir("b47mem");
  const std::u16string path = WriteHex(firmware, dir, "fw.hex");
  int32_t cnt, errorNo, ioErrorNo;
  TTavoB47Mem cantu, confi, appli;
  ASSERT_TRUE(cantu.ReadTavoCantuModuleFromHexFile(path, cnt, errorNo, ioErrorNo));
  // The parameter sector is built separately from the firmware, so the comparison at 0x5FCE below
  // can show that the linked sector 1 comes from the parameter module.
  TTavoB47Mem paramSrc;
  AddSector(paramSrc, 1, 4, 8);
  ASSERT_TRUE(confi.ReadB47FirmwParamModuleFromHexFile(WriteHex(paramSrc, dir, "p.hex"), cnt, errorNo, ioErrorNo));
  ASSERT_TRUE(appli.ReadTavoApplicationModuleFromHexFile(path, cnt, errorNo, ioErrorNo));

  TTavoB47Mem target;
  uint32_t c, p, a;
  RecordingProgress progress;
  int messages = 0;
  // InitB47FirmwareLinking has to come first, since the Cantu version decides which module
  // supplies which sector. Without it the link is refused before the first progress message.
  EXPECT_FALSE(target.LinkCompleteB47Firmware(cantu, confi, appli, &progress, [&] { ++messages; }, c, p, a));
  EXPECT_EQ(messages, 0);

  target.InitB47FirmwareLinking({4, 8});
  ASSERT_TRUE(target.LinkCompleteB47Firmware(cantu, confi, appli, &progress, [&] { ++messages; }, c, p, a));
  // The Cantu module supplies sectors 0, 2, 3 and 6, which have 0x4000, 0x2000, 0x6000 and 0x10000
  // bytes. The parameters are sector 1, and the application is two sectors of 0x10000.
  EXPECT_EQ(c, 0x4000u + 0x2000 + 0x6000 + 0x10000);
  EXPECT_EQ(p, 0x2000u);
  EXPECT_EQ(a, 0x20000u);
  EXPECT_EQ(progress.maximum, 11);
  EXPECT_EQ(progress.positions.back(), 11);
  // There is one message for each of the 11 sectors, also for those that no module fills, so the
  // display reaches its maximum in any successful link of this version.
  EXPECT_EQ(messages, 11);
  EXPECT_EQ(target.ReadB47MemAreaPart(0x5FCE, 0x5FFF), paramSrc.ReadB47MemAreaPart(0x5FCE, 0x5FFF));
  EXPECT_EQ(target.ReadB47MemAreaPart(0x3F00, 0x3FFF), firmware.ReadB47MemAreaPart(0x3F00, 0x3FFF));
  EXPECT_TRUE(target.Linking());

  // A module that is needed but not valid ends the link with the sectors so far kept.
  TTavoB47Mem invalid;
  TTavoB47Mem partial;
  partial.InitB47FirmwareLinking({4, 8});
  // Sectors are taken in ascending order. Sector 0 comes from the valid Cantu module, then sector
  // 1 needs the parameter module and the link stops. The counts tell the caller how far it got.
  EXPECT_FALSE(partial.LinkCompleteB47Firmware(cantu, invalid, appli, nullptr, {}, c, p, a));
  EXPECT_EQ(c, 0x4000u);
  EXPECT_EQ(p, 0u);

  // Cantu 1.xx has no sector kinds: nothing is taken.
  TTavoB47Mem old;
  old.InitB47FirmwareLinking({1, 20});
  // Because no sector has a kind, the invalid modules are never needed and the link succeeds with
  // an empty image. A true result alone therefore does not mean that anything was linked; the byte
  // counts do.
  EXPECT_TRUE(old.LinkCompleteB47Firmware(invalid, invalid, invalid, nullptr, {}, c, p, a));
  EXPECT_EQ(c + p + a, 0u);
  EXPECT_EQ(old.MemAreaCnt(), 0);
}

// ---- Names and texts ----

TEST(TavoB47MemNameTest, SecondFirmwareNameIsWrittenOnlyIntoAWrittenArea) {
  TTavoB47Mem mem;
  CompleteFirmware(mem, 4, 8, true);
  EXPECT_TRUE(mem.IsNonModular());
  EXPECT_FALSE(mem.B47FirmwName2AreaAvailable());
  // The bytes are kept to show that a refused write changes nothing, not even part of the area.
  const std::string before = mem.ReadB47MemAreaPart(0x30000, 0x3003F);
  EXPECT_FALSE(mem.WriteB47FirmwName2("B47C_AB47CLO"));
  EXPECT_EQ(mem.ReadB47MemAreaPart(0x30000, 0x3003F), before);

  // Writing 60 bytes from 0x30000 on makes the area count as present. After that a name can be
  // written into it.
  Poke(mem, 0x30000, Padded("old", 60));
  const std::string longName(70, 'n');
  ASSERT_TRUE(mem.WriteB47FirmwName2(longName));
  // The field has 60 bytes and the last one, at 0x3003B, stays zero as the end of the text. Of 70
  // characters 59 are kept.
  EXPECT_EQ(mem.GetB47FirmwName2(), std::string(59, 'n'));
  EXPECT_EQ(mem.ReadB47MemAreaPart(0x3003B, 0x3003B), std::string(1, '\0'));
  // The area has a checksum of its own, and writing the name renews it; the caller has nothing to
  // update.
  EXPECT_EQ(mem.GetB47FirmwName2AreaCRC32(), mem.CalcB47FirmwName2AreaCRC32());
  EXPECT_EQ(mem.GetB47InhFirmwName(), std::string(59, 'n'));
  // Clearing takes the image back to the non-modular state: the inherited name becomes empty,
  // while the firmware's first name is not touched.
  EXPECT_TRUE(mem.ClearB47FirmwName2());
  EXPECT_TRUE(mem.IsNonModular());
  EXPECT_EQ(mem.GetB47InhFirmwName(), "");
  EXPECT_EQ(mem.GetB47FirmwName(), "B47C_S1_AB47CL");
}

TEST(TavoB47MemTextTest, SectorStatesTextHasLineFeedBeforeCarriageReturn) {
  // With no sectors to report, the text is empty, without even the heading.
  EXPECT_EQ(FlashESectStatesText({4, 8}, 0, {}), u"");
  // Two sectors are listed. The flag of sector 0 is set, so it is reported as valid; the flag of
  // sector 1 stays false and is reported as a checksum error.
  TB47FlashESectBoolAr flags{};
  flags[0] = true;
  EXPECT_EQ(FlashESectStatesText({4, 8}, 2, flags),
            u"Checksum error found for at least one B47 Flash EPROM sector:\n\r"
            u"\n\rsector 0 (TAVO Cantu): " +
                pendlor::foundation::StrValid + u"\n\rsector 1 (firmware parameters): checksum error");
  EXPECT_EQ(FlashESectKindText({6, 0}, 5), u"TAVO Application");
  // A main version of 7 has no known sector kinds, which gives an empty text instead of a wrong
  // name.
  EXPECT_EQ(FlashESectKindText({7, 0}, 5), u"");
  EXPECT_EQ(ThreeBytesToHexStr(0x01AB0F), u"01 AB 0F");
}

// ---- Copies and ownership ----

TEST(TavoB47MemOwnershipTest, ClearKeepsTheVirtualAnalyzerAndACopyFreesNothingOfItsSource) {
  GlobalList list;
  TTavoB47Mem source;
  CompleteFirmware(source, 4, 8, true);
  zent::testing::TempFolder dir("b47mem");
  int32_t cnt, errorNo, ioErrorNo;
  ASSERT_TRUE(source.ReadB47FirmwareFromHexFile(WriteHex(source, dir, "fw.hex"), cnt, errorNo, ioErrorNo));
  ASSERT_TRUE(source.CreateVirtualTavoB47(errorNo)) << errorNo;
  {
    // The copy lives in its own block, so it is destroyed before the source's analyzer is used
    // again below.
    auto copy = std::make_unique<TTavoB47Mem>();
    copy->Assign(source);
    // Assign copies the pointer, not the analyzer. Both images refer to the same object, and the
    // source remains its owner.
    EXPECT_EQ(copy->VirtualTavoB47(), source.VirtualTavoB47());
    EXPECT_TRUE(copy->IsValidB47Firmware());
    EXPECT_EQ(copy->FlashESectByteCntAr(), source.FlashESectByteCntAr());
    // Clear drops the content and the validity but leaves the reference to the analyzer alone.
    // Code that wants the analyzer gone has to call DestroyVirtualTavoB47.
    copy->Clear();
    EXPECT_EQ(copy->VirtualTavoB47(), source.VirtualTavoB47());
    EXPECT_FALSE(copy->IsValidB47Firmware());
  }
  // Under ASan a freed analyzer or FA would show here.
  ASSERT_NE(source.VirtualTavoB47(), nullptr);
  EXPECT_EQ(source.VirtualTavoB47()->AnaFACount(), 1);
  EXPECT_EQ(source.VirtualTavoB47()->GetTavoFAB47(1)->AnaFANo(), 1);
  // Destroying on the owner removes the analyzer together with the list of its function areas, and
  // both pointers become null.
  source.DestroyVirtualTavoB47();
  EXPECT_EQ(source.VirtualTavoB47(), nullptr);
  EXPECT_EQ(source.TavoFAList(), nullptr);
}

// ---- Device-immanent data ----

TEST(TavoB47MemDiConfTest, VersionsAndPreservation) {
  TTavoB47Mem mem;
  int32_t errorNo;
  // The device data takes 206 bytes, 0x3F00..0x3FCD, directly before the information block at
  // 0x3FCE.
  mem.CreateAndWriteMemArea(0x3F00, 206, ipmtFlashEPROM, std::string(206, '\0'), errorNo);
  // The first two bytes, 1 and 1, select layout 0x0100. In it the short name has 16 bytes from
  // 0x3F02 on, so the production year follows at 0x3F12.
  Poke(mem, 0x3F00, std::string{1, 1} + Padded("TAVO-B47S", 16) + "\x13");
  Poke(mem, 0x3F84, Le(9600, 4));
  TB47diConfData data;
  ASSERT_TRUE(mem.ReadB47diConfData(data));
  EXPECT_EQ(data.B47diConfDataStructVerNo, 0x0100);
  EXPECT_EQ(data.B47ShortProdName, std::string_view("TAVO-B47S"));
  EXPECT_EQ(data.B47ProductionYear, 0x13);
  EXPECT_EQ(data.B47SSCBaudRate, 9600u);

  // Sixteen characters would leave no room for the closing zero. The data is refused as a whole:
  // the CPU name, which would fit, is not written either.
  data.B47ShortProdName = std::string(16, 'P');
  data.B47CPUName = "CPU";
  EXPECT_FALSE(mem.PreserveB47diConfData(data));
  EXPECT_EQ(mem.ReadB47diConfDataSection(b47diciiCPUName, B47diConfDataStructVer10), std::string(16, '\0'));
  // Fifteen characters and the zero fill the field exactly, so this is the longest name that is
  // accepted.
  data.B47ShortProdName = std::string(15, 'P');
  ASSERT_TRUE(mem.PreserveB47diConfData(data));
  EXPECT_EQ(mem.ReadB47diConfDataSection(b47diciiShortProdName, B47diConfDataStructVer10), std::string(15, 'P') + '\0');
  EXPECT_EQ(mem.ReadB47diConfDataSection(b47diciiCPUName, B47diConfDataStructVer10), Padded("CPU", 16));

  // A missing section makes the read fail; the others are still read.
  TTavoB47Mem partial;
  // The bytes 1 and 2 select a later layout whose name has 32 bytes. The area is 2 + 32 + 14 = 48
  // bytes long and ends before the remaining sections.
  partial.CreateAndWriteMemArea(0x3F00, 0x30, ipmtFlashEPROM, std::string{1, 2} + Padded("C8", 32) + std::string(14, '\0'), errorNo);
  ASSERT_FALSE(partial.ReadB47diConfData(data));
  EXPECT_EQ(data.B47ShortProdName, std::string_view("C8"));
  // The layout 1, 3 is not known. The version number is then set to 0, so a caller does not go on
  // with the one from an earlier read.
  Poke(partial, 0x3F00, std::string{1, 3});
  EXPECT_FALSE(partial.ReadB47diConfData(data));
  EXPECT_EQ(data.B47diConfDataStructVerNo, 0);
}

TEST(TavoB47MemDiConfTest, PrioritizePutsTheDeviceDataFirst) {
  TTavoB47Mem mem;
  uint8_t no;
  mem.AddMemArea(TB47MemArea{0x0000, 0x3FFF, ipmtFlashEPROM}, no);
  // The sector's area set has to exist before it can be rearranged, and it is this call that fills
  // it.
  mem.DetermineFlashESectOccupancies();
  ASSERT_TRUE(mem.PrioritizeB47diConfData());
  const TB47MemAreaSet& set = mem.FlashESectAreaSetAr()[0];
  ASSERT_EQ(set.B47MemAreaCnt, 4);
  // One area is cut into four without losing a byte: first the device data, then the information
  // block, then the rest of the sector from its start, and last the 4 checksum bytes.
  const TB47MemArea expected[] = {
      {0x3F00, 0x3FCD, ipmtFlashEPROM}, {0x3FCE, 0x3FFB, ipmtFlashEPROM},
      {0x0000, 0x3EFF, ipmtFlashEPROM}, {0x3FFC, 0x3FFF, ipmtFlashEPROM}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(set.B47MemAreas.Get(i + 1), expected[i]) << i;
}

TEST(TavoB47MemDiConfTest, ClassOfAFirmwareFileComesFromItsInheritedName) {
  TTavoB47Mem mem;
  CompleteFirmware(mem, 4, 8, true);
  EXPECT_TRUE(mem.ImageReadFromB47FirmwareFile());
  EXPECT_EQ(mem.GetB47Class(), classB47C);
  // With the second name present, the class follows from the part after the underscore, AB47CLO,
  // and the logger flag is set with it.
  Poke(mem, 0x30000, Padded("B47C_AB47CLO_S2", 60));
  EXPECT_EQ(mem.GetB47Class(), classB47CLO);
  EXPECT_TRUE(mem.GetB47LoggerFlag());
  EXPECT_TRUE(mem.GetB47CFlag());
  // A device's own image: the switch outputs come from its system interface.
  Poke(mem, 0x3F02, Padded("C8-2", 32));
  EXPECT_FALSE(mem.ImageReadFromB47FirmwareFile());
  EXPECT_EQ(mem.GetB47Class(), classB47CSW);
  EXPECT_TRUE(mem.GetB47SwitchOutputsFlag());
}

// ---- Copies between image and analyzer ----

TTavoDeviceHeader AnaHeader() {
  TTavoDeviceHeader h;
  h.DevClass = TavoDevClassAnalyzer;
  return h;
}

TEST(TavoB47MemCopyTest, OlderParametersLeaveTheNewerFieldsZero) {
  TTavoB47Mem mem;
  CompleteFirmware(mem, 4, 8, true, 5);
  PutMirtelSecrets(mem);
  Poke(mem, 0x59FE, "\x77\x77");          // before the older form
  Poke(mem, 0x4040, "\x01\x00\x99\x99\x55\x55"); // CAN rate and time-out: inside the 70 bytes only
  // Revision 5 has no height classes. The area is filled with 0x33, so a count of 0 at the end
  // shows that it was not read, rather than that it happened to be zero.
  Poke(mem, 0x4280, std::string(34, '\x33'));
  zent::testing::TempFolder dir("b47mem");
  int32_t cnt, errorNo, ioErrorNo;
  // The image is written and read back into itself, since it is the read that determines the
  // validity the copy asks for.
  ASSERT_TRUE(mem.ReadB47FirmwareFromHexFile(WriteHex(mem, dir, "fw.hex"), cnt, errorNo, ioErrorNo));
  TTavoB47 ana(AnaHeader());
  ASSERT_TRUE(mem.B47ConfigCopiedToTavoB47(&ana, errorNo)) << errorNo;
  const TB47Config& c = ana.B47Config();
  EXPECT_EQ(c.Versioned.Struct_Revision, 5);
  EXPECT_EQ(c.Versioned.Sensor_Types, 1);
  EXPECT_EQ(c.Versioned.CAN_Baud_Rate, 0); // bytes 66..69 not read
  EXPECT_EQ(c.Versioned.Instmode_Timeout_s, 0);
  EXPECT_EQ(c.Unversioned.Mirtel_ROM.Preferred_Modem, 0);
  EXPECT_EQ(B47FieldText(c.Unversioned.Mirtel_ROM.pin), "4711");
  EXPECT_EQ(B47FieldText(c.Unversioned.Mirtel_ROM.password), "s3cret");
  EXPECT_EQ(c.Unversioned.Mirtel_ROM.network, 0x5A); // the 233rd byte, not read before 1.06
  EXPECT_EQ(c.Unversioned.HeightClasses_ROM.HeightClassesCount, 0);
  EXPECT_EQ(c.Unversioned.Module_Name_ROM[0], 0);
  EXPECT_EQ(c.Unversioned.Cantu_PJT_Name_ROM[0], 0); // Cantu 4.08
  EXPECT_EQ(ana.B47ConfigAvailability(), b47csComplete);
}

TEST(TavoB47MemCopyTest, AnalyzerToImageToAnalyzerKeepsEveryByte) {
  TB47Config config = b47fixture::Fixture();
  auto& k = config.Unversioned.Kernel1SectorInfo;
  // Version 5.91 here agrees with the firmware that the blocks are laid over further down.
  std::memcpy(&k, InfoData("Kernel", 5, 91).data(), 46);
  TTavoB47 ana(AnaHeader());
  ana.SetB47Config(config);
  int32_t errorNo;
  TTavoB47Mem image;
  EXPECT_FALSE(image.B47ConfigCopiedFromTavoB47(nullptr, errorNo));
  EXPECT_EQ(errorNo, -1);
  // SetB47Config stores the data without declaring it available. Until that is done separately,
  // the copy is refused with 1312; a null analyzer gives -1 instead.
  EXPECT_FALSE(image.B47ConfigCopiedFromTavoB47(&ana, errorNo));
  EXPECT_EQ(errorNo, 1312);
  ana.SetB47ConfigAvailability(b47csComplete);
  ASSERT_TRUE(image.B47ConfigCopiedFromTavoB47(&ana, errorNo)) << errorNo;
  EXPECT_EQ(image.ReadB47MemAreaPart(0x3EC4, 0x3EC8), "Cantu");
  // Its blocks lie in several 64 KiB windows: both HEX writers write it, and it reads back equal.
  {
    zent::testing::TempFolder hexDir("b47mem");
    TTavoB47Mem sorted;
    sorted.Assign(image);
    // The image has its blocks in the order in which they were written. CleanUp is applied to both
    // sides, so their area lists can be compared one by one.
    sorted.CleanUp();
    for (const bool norm : {false, true}) {
      const std::u16string path = fromUtf8(hexDir / "config.hex");
      uint32_t total;
      int32_t ioErrorNo, count;
      ASSERT_TRUE(norm ? image.WriteToNormHexFile(path, 32, total, errorNo, ioErrorNo)
                       : image.WriteToHexFile(path, 32, total, errorNo, ioErrorNo))
          << norm << " " << errorNo;
      TZentMem back;
      TB47MemComponents all;
      // One component that covers the whole address range, so no byte of the file is refused for
      // its place. Components are numbered from 1, which is why the count is raised before it
      // serves as the index.
      all.B47MemCompAreas.Set(++all.B47MemCompCnt, TB47MemArea{0, LastB47MemAddr, ipmtFlashEPROM});
      ASSERT_TRUE(back.ReadFromHexFile(path, all, count, errorNo, ioErrorNo)) << norm << " " << errorNo;
      back.CleanUp();
      ASSERT_EQ(back.MemAreaCnt(), sorted.MemAreaCnt()) << norm;
      for (int i = 1; i <= back.MemAreaCnt(); ++i) EXPECT_EQ(back.GetB47MemArea(i), sorted.GetB47MemArea(i)) << norm;
      // The loop above compares the bounds of the areas; this checksum over the whole range
      // compares their content.
      EXPECT_EQ(back.CalcB47MemCRC32(0, LastB47MemAddr), image.CalcB47MemCRC32(0, LastB47MemAddr)) << norm;
    }
  }

  // Laid over a complete firmware, the blocks come back byte for byte.
  TTavoB47Mem firmware;
  CompleteFirmware(firmware, 5, 91, true);
  zent::testing::TempFolder dir("b47mem");
  int32_t cnt, ioErrorNo;
  ASSERT_TRUE(firmware.ReadB47FirmwareFromHexFile(WriteHex(firmware, dir, "fw.hex"), cnt, errorNo, ioErrorNo));
  TTavoB47 back(AnaHeader());
  // The image holds the configuration's blocks but was not read as a firmware, so it is not a
  // valid source and gives 1312.
  EXPECT_FALSE(image.B47ConfigCopiedToTavoB47(&back, errorNo));
  EXPECT_EQ(errorNo, 1312);
  // The firmware was read before the blocks are laid over it, so its validity is already
  // established when the copy back asks for it.
  for (int i = 1; i <= image.MemAreaCnt(); ++i) {
    const TB47MemArea a = image.GetB47MemArea(i);
    Poke(firmware, a.B47MemAreaStaAddr, image.ReadB47MemAreaPart(a.B47MemAreaStaAddr, a.B47MemAreaEndAddr));
  }
  ASSERT_TRUE(firmware.B47ConfigCopiedToTavoB47(&back, errorNo)) << errorNo;
  // Compares the complete structure as raw bytes, so a field that one of the two directions
  // forgets shows up even if no test names it.
  EXPECT_EQ(std::memcmp(&back.B47Config(), &config, sizeof(TB47Config)), 0);
  EXPECT_FALSE(firmware.B47ConfigCopiedToTavoB47(nullptr, errorNo));
  EXPECT_EQ(errorNo, -1);
  // Without the parameter header's version the copy cannot choose its layout.
  TTavoB47Mem noParams;
  // Assign brings the validity along, and ClearMemAreas then removes the bytes. The copy therefore
  // gets past the check for 1312 and fails with 4867, when it looks for the parameter header.
  noParams.Assign(firmware);
  noParams.ClearMemAreas();
  uint8_t no;
  noParams.AddMemArea(TB47MemArea{0x3F00, 0x3FFF, ipmtFlashEPROM}, no);
  EXPECT_FALSE(noParams.B47ConfigCopiedToTavoB47(&back, errorNo));
  EXPECT_EQ(errorNo, 4867);
}

// ---- The virtual analyzer ----

struct VirtualCase {
  const char* name;
  // Applied before the image is written to the HEX file, so the changed bytes take the same way
  // through the reader as real ones.
  std::function<void(TTavoB47Mem&)> change;
  bool result;
  int32_t errorNo;
};

TEST(TavoB47MemVirtualTest, BuildsTheAnalyzerAndItsFunctionAreas) {
  GlobalList list;
  // 300 elements do not fit into a byte, and 0x11 is 17 function areas where the table has 16
  // items. Both give 1314, while a sensor type that is not known gives 1313.
  const VirtualCase cases[] = {
      {"valid", [](TTavoB47Mem&) {}, true, 0},
      {"unknown sensor type", [](TTavoB47Mem& m) { Poke(m, 0x5000, Padded("Mystery", 16)); }, false, 1313},
      {"elements beyond a byte", [](TTavoB47Mem& m) { Poke(m, 0x403E, Le(300, 2)); }, false, 1314},
      {"FA count beyond the items", [](TTavoB47Mem& m) { Poke(m, 0x403C, "\x11"); }, false, 1314},
  };
  zent::testing::TempFolder dir("b47mem");
  for (const auto& c : cases) {
    TTavoB47Mem mem;
    CompleteFirmware(mem, 4, 8, true);
    c.change(mem);
    int32_t cnt, errorNo, ioErrorNo;
    ASSERT_TRUE(mem.ReadB47FirmwareFromHexFile(WriteHex(mem, dir, "fw.hex"), cnt, errorNo, ioErrorNo));
    EXPECT_EQ(mem.CreateVirtualTavoB47(errorNo), c.result) << c.name;
    EXPECT_EQ(errorNo, c.errorNo) << c.name;
    // The analyzer exists even after a failed build. A caller has to go by the result and the
    // error number, not by whether the pointer is null.
    ASSERT_NE(mem.VirtualTavoB47(), nullptr) << c.name; // stays until destroyed
    if (c.result) {
      TTavoFAB47* fa = mem.VirtualTavoB47()->GetTavoFAB47(1);
      ASSERT_NE(fa, nullptr);
      EXPECT_TRUE(fa->DevValid());
      EXPECT_EQ(fa->FAAddr(), 0x11);
      EXPECT_EQ(fa->FASenCount(), 1);
      EXPECT_EQ(fa->Ana(), mem.VirtualTavoB47());
      // The list's text is the address as three bytes in hexadecimal, so address 0x11 becomes 00
      // 00 11.
      EXPECT_EQ(mem.TavoFAList()->Strings(0), u"00 00 11");
      EXPECT_EQ(fa->FACycleTab()->Desc, u"unknown");
    }
  }
  // Without the element-combination list.
  TavoCycleTabList.reset();
  TTavoB47Mem mem;
  CompleteFirmware(mem, 4, 8, true);
  int32_t cnt, errorNo, ioErrorNo;
  ASSERT_TRUE(mem.ReadB47FirmwareFromHexFile(WriteHex(mem, dir, "fw.hex"), cnt, errorNo, ioErrorNo));
  // The same firmware that was valid in the first case fails without the list. The list object's
  // destructor later resets the pointer once more, which has no effect on an empty one.
  EXPECT_FALSE(mem.CreateVirtualTavoB47(errorNo));
  EXPECT_EQ(errorNo, 896);
}

TEST(TavoB47MemVirtualTest, AnFAOfAddress255OrNineSensorsIsBuiltButNotValid) {
  GlobalList list;
  zent::testing::TempFolder dir("b47mem");
  // Each pair breaks one condition and keeps the other: address 255 with a single sensor, then a
  // usable address with nine sensors.
  for (const auto& [addr, sensors] : {std::pair<uint16_t, uint8_t>{255, 1}, {0x11, 9}}) {
    TTavoB47Mem mem;
    CompleteFirmware(mem, 4, 8, true);
    Poke(mem, 0x4100, Le(addr, 2));
    Poke(mem, 0x4114, std::string(1, static_cast<char>(sensors)));
    // Every sensor of the FA of the known type, so that the evaluation warns of none.
    for (int s = 1; s < sensors; ++s)
      Poke(mem, 0x4300 + 14u * s, std::string{1, 0} + Le(0x101u + s, 4) + Le(0, 2) + std::string{1, static_cast<char>(s + 1), 0, 0, 0, 0});
    int32_t cnt, errorNo, ioErrorNo;
    ASSERT_TRUE(mem.ReadB47FirmwareFromHexFile(WriteHex(mem, dir, "fw.hex"), cnt, errorNo, ioErrorNo));
    // The build succeeds in both cases and the function area can be fetched. Only DevValid tells
    // that it must not be used like a normal one.
    EXPECT_TRUE(mem.CreateVirtualTavoB47(errorNo)) << errorNo;
    ASSERT_NE(mem.VirtualTavoB47(), nullptr);
    TTavoFAB47* fa = mem.VirtualTavoB47()->GetTavoFAB47(1);
    ASSERT_NE(fa, nullptr) << addr;
    EXPECT_FALSE(fa->DevValid()) << addr << " " << int(sensors);
  }
}

// ---- Single parameters ----

void ParamModule(TTavoB47Mem& mem, uint8_t paramRev = 7, uint8_t protId = 0) {
  // Builds just sectors 0 and 1, which is enough for the parameter calls. The checksum comes last
  // because PutConfig changes bytes that it covers; the tests below compare against it.
  AddSector(mem, 0, 4, 8);
  AddSector(mem, 1, 4, 8);
  PutConfig(mem, paramRev, "TAVO-B47C", protId);
  mem.CalcAndUpdB47FirmwParamCRC32();
}

TEST(TavoB47MemParamTest, GetsReadsAndVersions) {
  TTavoB47Mem mem;
  ParamModule(mem);
  EXPECT_EQ(mem.GetB47ASC0BaudRate(), 38400u);
  EXPECT_EQ(mem.GetB47FACnt(), 1);
  EXPECT_EQ(mem.GetB47TavoAddress(), 7);
  uint16_t ver;
  EXPECT_TRUE(mem.ReadB47FirmwParamStructVerNo(ver));
  EXPECT_EQ(ver, 0x0107);
  // Revision 8 is not known. The read fails and the version becomes 0 instead of keeping the
  // 0x0107 from before.
  Poke(mem, 0x4001, "\x08");
  EXPECT_FALSE(mem.ReadB47FirmwParamStructVerNo(ver));
  EXPECT_EQ(ver, 0);
  // The byte can be read as it is, but a value of 2 does not count as a set flag. Code that needs
  // to notice such a value has to use the byte, not the flag.
  Poke(mem, 0x401C, "\x02");
  EXPECT_EQ(mem.GetB47ASC0HalfDuplexByte(), 2);
  EXPECT_FALSE(mem.GetB47ASC0HalfDuplexFlag());

  // Unreadable: 0, zero records, or the init byte for the two byte fields.
  TTavoB47Mem empty;
  EXPECT_EQ(empty.GetB47ComProtId(), 0xFF);
  EXPECT_EQ(empty.GetB47ASC0HalfDuplexByte(), 0xFF);
  EXPECT_EQ(empty.GetB47SSCBaudRate(), 0u);
  EXPECT_EQ(empty.GetB47FunctionAreaROMItem(0).Address, 0);
  // The 9 shows that a failed read overwrites its output with 0 and does not leave the caller's
  // old value in place.
  uint8_t faCnt = 9;
  EXPECT_FALSE(empty.ReadB47FACnt(faCnt));
  EXPECT_EQ(faCnt, 0);
  TFunctionAreaROM_ item{};
  // Indexes count from 0, so 16 and 256 are the first ones beyond the function area table and the
  // cycle table.
  EXPECT_FALSE(mem.WriteB47FunctionAreaROMItem(16, item));
  EXPECT_FALSE(mem.ReadB47CycleTableROMItem(256, *std::make_unique<TCycleTableROM_>()));
}

TEST(TavoB47MemParamTest, MaxElementCountCountsOccupiedItemsFromTheFirst) {
  TTavoB47Mem mem;
  ParamModule(mem);
  std::string items;
  // Items have 8 bytes, and the second one marks an item as occupied. Item 0 has a first byte of 0
  // and still counts.
  for (int k = 0; k < 256; ++k) items += std::string{static_cast<char>(k), 1, 0, 0, 0, 0, 0, 0};
  Poke(mem, 0x4500, items);
  EXPECT_EQ(mem.GetMaxB47ElemCnt(), 256);
  // Only the first item is freed, yet the count drops from 256 to 0: counting stops at the first
  // free item, so occupied ones behind a gap are not found.
  Poke(mem, 0x4501, std::string(1, '\0'));
  EXPECT_EQ(mem.GetMaxB47ElemCnt(), 0);
  EXPECT_EQ(mem.GetMaxB47FACnt(), 1);
  EXPECT_EQ(mem.GetMaxB47SenCnt(), 1);
}

TEST(TavoB47MemParamTest, WritesKeepTheParameterCrc) {
  TTavoB47Mem mem;
  ParamModule(mem);
  ASSERT_TRUE(mem.WriteB47FirmwParamSignature(std::string(20, 'S')));
  // Of 20 characters 15 are kept, and the sixteenth byte of the field is the closing zero.
  EXPECT_EQ(mem.ReadB47MemAreaPart(0x4002, 0x4011), std::string(15, 'S') + '\0');
  EXPECT_EQ(mem.GetB47MemCRC32(0x5FFC), mem.CalcB47FirmwParamCRC32());
  ASSERT_TRUE(mem.WriteB47TavoAddress(3));
  EXPECT_EQ(mem.GetB47MemCRC32(0x5FFC), mem.CalcB47FirmwParamCRC32());
  ASSERT_TRUE(mem.WriteB47FirmwParamDateTime("Jan 1 2020 and more", "01:02:03"));
  EXPECT_EQ(mem.GetB47MemCRC32(0x5FFC), mem.CalcB47FirmwParamCRC32());
  // The date field has 12 bytes. The text is cut after 11 characters, which here keeps the space
  // behind the year.
  EXPECT_EQ(mem.ReadB47MemAreaPart(0x5FE0, 0x5FEB), Padded("Jan 1 2020 ", 12));

  // The module name leaves the CRC to the caller; the Cantu project name leaves sector 0's.
  const uint32_t paramCrc = mem.GetB47MemCRC32(0x5FFC);
  // After this write the stored checksum no longer fits the data. A caller has to renew it with
  // CalcAndUpdB47FirmwParamCRC32 once its changes are done.
  ASSERT_TRUE(mem.WriteB47FirmwParamModuleName("Bus 12"));
  EXPECT_EQ(mem.GetB47MemCRC32(0x5FFC), paramCrc);
  EXPECT_NE(mem.CalcB47FirmwParamCRC32(), paramCrc);
  EXPECT_EQ(mem.ReadB47FirmwParamModuleName(), "Bus 12");
  const uint32_t sect0Crc = mem.GetB47FlashESectCRC32(0);
  // The call reports success under Cantu 4.08 although no project name can be read back
  // afterwards, so its result does not prove that a name is stored.
  ASSERT_TRUE(mem.UpdateTAVOCantuModulePJTName("New"));
  EXPECT_EQ(mem.GetB47FlashESectCRC32(0), sect0Crc);
  EXPECT_EQ(mem.ReadTavoCantuModulePJTName(), ""); // Cantu 4.08

  TTavoB47Mem v16;
  ParamModule(v16, 6);
  // Parameter revision 6 has no module name. The update is refused, and the fill bytes 0x5A at
  // 0x4084 show that nothing was written there.
  EXPECT_FALSE(v16.UpdateB47FirmwParamModuleName("Bus"));
  EXPECT_FALSE(v16.UpdateB47FirmwParamSignature("Sig"));
  EXPECT_EQ(v16.ReadB47MemAreaPart(0x4084, 0x4086), std::string(3, '\x5A'));
  TTavoB47Mem empty;
  EXPECT_FALSE(empty.WriteB47TavoAddress(1));
  EXPECT_FALSE(empty.WriteB47CANBaudRate(500));
}

// ---- Defaults ----

TEST(TavoB47MemDefaultTest, CommunicationDefaultsPerProtocolAndClass) {
  struct Case {
    uint8_t protId;
    uint32_t baud;
    bool halfDuplex;
    uint16_t sendDelay;
  };
  // One row for each protocol number with its default baud rate, duplex mode and send delay.
  // Protocol 3 is the one with half duplex and a delay; protocol 4 gets a rate of 0.
  const Case cases[] = {{0, 38400, false, 0}, {1, 38400, false, 0}, {2, 1200, false, 0}, {3, 9600, true, 1}, {4, 0, false, 0}};
  for (const auto& c : cases) {
    TTavoB47Mem mem;
  ParamModule(mem, 7, c.protId);
    ASSERT_TRUE(mem.ResetASC0BaudRateToDefault() && mem.ResetASC0HalfDuplexToDefault() && mem.ResetASC0SendDelayToDefault());
    EXPECT_EQ(mem.GetB47ASC0BaudRate(), c.baud) << int(c.protId);
    EXPECT_EQ(mem.GetB47ASC0HalfDuplexFlag(), c.halfDuplex) << int(c.protId);
    EXPECT_EQ(mem.GetB47ASC0SendDelay(), c.sendDelay) << int(c.protId);
  }
  TTavoB47Mem c;
  ParamModule(c);
  ASSERT_TRUE(c.ResetCANBaudRateToDefault());
  EXPECT_EQ(c.GetB47CANBaudRate(), 500);
  TTavoB47Mem s;
  ParamModule(s);
  // The product name alone changes the class, and with it the default CAN rate from 500 to 0.
  Poke(s, 0x3F02, Padded("TAVO-B47S", 32));
  ASSERT_TRUE(s.ResetCANBaudRateToDefault());
  EXPECT_EQ(s.GetB47CANBaudRate(), 0);
}

TEST(TavoB47MemDefaultTest, FunctionAreasOfAJ1708ModuleAndDoorWidths) {
  TTavoB47Mem mem;
  ParamModule(mem, 7, 3);
  Poke(mem, 0x403C, "\x02");
  TFunctionAreaROM_ fa = mem.GetB47FunctionAreaROMItem(0);
  // Both function areas get values that differ from the defaults, so the checks below show which
  // fields the reset touches and which bits it leaves.
  fa.No_Of_Sensors = 3;
  fa.AreaFunction = 0x0038;
  fa.Door.Info.Flags = 0x0013;
  SetB47DoorSignLogic(fa, b47dslPositive);
  SetB47DoorCloseDelay(fa, 5);
  ASSERT_TRUE(mem.WriteB47FunctionAreaROMItem(0, fa));
  ASSERT_TRUE(mem.WriteB47FunctionAreaROMItem(1, fa));
  ASSERT_TRUE(mem.ResetFunctionAreaParamsToDefault());
  const TFunctionAreaROM_ r0 = mem.GetB47FunctionAreaROMItem(0);
  EXPECT_EQ(r0.Address, 1);
  // The second function area gets address 3, not 2: under this protocol the default addresses are
  // not consecutive.
  EXPECT_EQ(mem.GetB47FunctionAreaROMItem(1).Address, 3);
  EXPECT_EQ(r0.AreaFunction, 0x0010); // scalable sensor count stays
  // Of 0x0013 the bit 0x0002 survives and the bits 0x0010 and 0x0001 are cleared, so the reset
  // works on single bits and does not replace the whole word.
  EXPECT_EQ(r0.Door.Info.Flags, 0x0002);
  EXPECT_EQ(GetB47DoorSignLogic(r0), b47dslNegative);
  EXPECT_EQ(GetB47DoorCloseDelay(r0), 0);

  ASSERT_TRUE(mem.ResetExtFunctAreaParamsToDefault());
  // Three sensors give 1800, which is 600 for each. At that rate the 110 sensors below would need
  // 66000, more than the 65535 that fit into 16 bits.
  EXPECT_EQ(mem.GetB47ExtFunctAreaROMItem(0).DoorWidth, 1800);
  EXPECT_EQ(mem.GetB47ExtFunctAreaROMItem(0).DoorHeight, 2000);
  EXPECT_EQ(mem.GetB47ExtFunctAreaROMItem(1).CountingFlags, 0x0002);
  EXPECT_EQ(mem.GetB47ExtFunctAreaROMItem(0).CountingFlags, 0);

  // 110 sensors give a width beyond 16 bits: the reset fails and writes nothing.
  fa.No_Of_Sensors = 110;
  mem.WriteB47FunctionAreaROMItem(1, fa);
  EXPECT_FALSE(mem.ResetExtFunctAreaParamsToDefault());
  EXPECT_EQ(mem.GetB47ExtFunctAreaROMItem(0).DoorWidth, 1800);
  EXPECT_EQ(mem.GetB47ExtFunctAreaROMItem(1).DoorWidth, 1800);
  // The complete reset runs its steps one after another and fails at the door width. It does not
  // undo the earlier steps, so the address is already 1, but the checksum fits what was written.
  EXPECT_FALSE(mem.ResetB47FirmwParamsToDefaults());
  EXPECT_EQ(mem.GetB47TavoAddress(), 1); // the earlier resets stay written
  EXPECT_EQ(mem.GetB47MemCRC32(0x5FFC), mem.CalcB47FirmwParamCRC32());
}

TEST(TavoB47MemDefaultTest, AllDefaultsAndAModuleWithoutFunctionAreas) {
  TTavoB47Mem mem;
  ParamModule(mem);
  Poke(mem, 0x4280, std::string(34, '\x44'));
  ASSERT_TRUE(mem.ResetB47FirmwParamsToDefaults());
  EXPECT_EQ(mem.GetB47HeightClassParams().HeightClassesCount, 0);
  TTavoB47Mem copy;
  ASSERT_TRUE(copy.AssignSourceAndResetB47FirmwParamsToDefaults(&mem));
  // The cast names the pointer type, as a bare nullptr would leave the choice of the overload
  // open. A null source is refused.
  EXPECT_FALSE(copy.AssignSourceAndResetB47FirmwParamsToDefaults(static_cast<const TTavoB47Mem*>(nullptr)));

  TTavoB47Mem none;
  ParamModule(none);
  // With a count of 0 there is nothing to reset. That counts as success, and the bytes
  // 0x4100..0x42FF stay as they were.
  Poke(none, 0x403C, std::string(1, '\0'));
  const std::string before = none.ReadB47MemAreaPart(0x4100, 0x42FF);
  EXPECT_TRUE(none.ResetFunctionAreaParamsToDefault());
  EXPECT_EQ(none.ReadB47MemAreaPart(0x4100, 0x42FF), before);
}

// ---- Log lines ----

TEST(TavoB47MemLogTest, AnalyzerInfoAndAParameterDumpWithoutSecrets) {
  TB47Config config = b47fixture::Fixture();
  auto& m = config.Unversioned.Mirtel_ROM;
  SetB47FieldText(m.pin, "4711");
  SetB47FieldText(m.user, "operator");
  SetB47FieldText(m.password, "s3cret");
  GlobalList list;
  TTavoB47 ana(AnaHeader());
  ana.SetB47Config(config);
  std::vector<std::u16string> lines;
  const TZentLogProc log = [&](std::u16string_view l) { lines.emplace_back(l); };
  AddAnaInfoToZentLog(ana, log);
  // The configuration is set but not yet evaluated, so a single line stands in place of the
  // parameter dump.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], u"Not available");
  lines.clear();

  ana.EvaluateB47Config(*TavoCycleTabList, nullptr);
  ana.SetRunlevel(3);
  AddAnaInfoToZentLog(ana, log);
  // Three lines of information, the heading, one HEX line before the data, 256 data lines and the
  // run level. The 256 come from 0x2000 bytes at 32 per line.
  ASSERT_EQ(lines.size(), 3u + 1 + 1 + 256 + 1);
  EXPECT_EQ(lines[1], u"B47 firmware originally loaded from file: \"C8To.M12_S1.HEX\"");
  EXPECT_EQ(lines[2], u"Last change of B47 firmware parameters: Setup, Mar 14 2019");
  EXPECT_EQ(lines[3], u"TAVO Analyzer firmware parameters:");
  EXPECT_EQ(lines.back(), u"Runlevel 3");
  TZentMem fromLog;
  std::string dumped;
  // Starts behind the five leading lines and stops before the run level line, so what is parsed
  // are the data records alone.
  for (size_t i = 5; i < lines.size() - 1; ++i) {
    uint8_t recType;
    int32_t errorNo;
    THexDataBuffer data;
    uint16_t addr;
    ASSERT_TRUE(ParseHexLine(pendlor::foundation::TextToAnsi(lines[i]), HexFileRecTypes(), recType, errorNo, data, addr))
        << errorNo;
    // The first byte of the buffer is the number of data bytes, which follow from index 1 on.
    EXPECT_EQ(data[0], 32);
    dumped.append(reinterpret_cast<const char*>(&data[1]), data[0]);
  }
  ASSERT_EQ(dumped.size(), 0x2000u);
  // The offsets of the ranges count from 0x59FE, while the dump starts at 0x4000, so the
  // difference has to be added to find them in it.
  for (const TB47SecretRange& r : B47MirtelSecretRanges)
    EXPECT_EQ(dumped.substr(0x59FE - 0x4000 + r.Offset, r.Size), std::string(r.Size, '\0')) << r.Name;
  // A value outside those ranges is still in the dump. Without this check a dump of nothing but
  // zeros would pass as well.
  EXPECT_EQ(dumped.substr(0x40C0 - 0x4000, 2), Le(7, 2));
  // The masking works on the dumped bytes; the analyzer's own configuration keeps the password.
  EXPECT_EQ(B47FieldText(ana.B47Config().Unversioned.Mirtel_ROM.password), "s3cret");

  // The image's own dump masks the same bytes and keeps them in the image.
  TTavoB47Mem image;
  int32_t errorNo;
  ASSERT_TRUE(image.B47ConfigCopiedFromTavoB47(&ana, errorNo));
  lines.clear();
  image.WriteB47FirmwParamsToZentLog(log);
  // The image logs the 256 data lines and one more, without the information and run level lines of
  // the analyzer.
  EXPECT_EQ(lines.size(), 257u);
  EXPECT_EQ(image.ReadB47MemAreaPart(0x5A2C, 0x5A2F), "4711");
}

} // namespace
