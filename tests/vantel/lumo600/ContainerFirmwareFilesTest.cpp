/*
 * Checks how firmware containers are unpacked and scanned, and how versions, FPGA numbers and
 * hardware ids are read from names, bytes and serials. The fixture tests write a container into a
 * temporary folder, open it with the decoder and pass the open decoder to the function under test,
 * closing it after the last read. The other tests hand byte vectors or strings straight in.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/ContainerTestSupport.h"
#include "tools/lzmaenc/LzmaPack.h"
#include "vantel/lumo600/ContainerFirmwareFiles.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace {

using namespace zent::lumo600;
using zent::legacy::Lumo600FirmwareContainerDecoder;
using zent::testing::ContainerFolderTest;
using zent::testing::fpgaFile;
using zent::testing::loaderFile;
using zent::testing::lzmaPacked;

TEST(NestedContainer, NeverProducesMoreThanTheDeclaredSize) {
  const std::vector<unsigned char> raw = loaderFile(10000, 9);
  auto packed = lzmaPacked(raw);
  // Bytes 5 to 12 of an LZMA header hold the unpacked size, low byte first. Writing 100 there
  // makes the header declare 100 bytes while the stream still packs 10000, so the output has to
  // stop at the declared size.
  for (int i = 0; i < 8; ++i) packed[5 + i] = i == 0 ? 100 : 0;
  UnpackedContainer out;
  ASSERT_TRUE(unpackNestedContainer(packed.data(), packed.size(), out));
  EXPECT_EQ(std::vector<unsigned char>(out.bytes.get(), out.bytes.get() + out.size),
            std::vector<unsigned char>(raw.begin(), raw.begin() + 100));
}

TEST_F(ContainerFolderTest, FirmwareFileScan) {
  struct Case {
    const char* what;
    std::vector<zent::testing::ContainerFile> files;
    uint32_t steps;
    int loaders;
    bool invalid;
    std::map<int, uint32_t> ids;
  };
  // Three loaders alone give 6 steps, two each; two loaders and two FPGA files give 2 * 2 + 2 * 3
  // = 10, and the text file adds none. An invalid FPGA file adds neither steps nor an id.
  const std::vector<Case> cases = {
      {"1 + 1 + 2 files",
       {{"Lumo_Application_2.ldr", loaderFile(10, 1)},
        {"Lumo_Communication_7.ldr", loaderFile(10, 2)},
        {"fpga_00.bit", fpgaFile(0x5232)},
        {"fpga_01.bit", fpgaFile(0x01005232)},
        {"readme.txt", {1, 2}}},
       10, 2, false, {{2, 0x5232}, {3, 0x01005232}}},
      {"sync word at 0", {{"fpga_00.bit", fpgaFile(0x5232, 0)}}, 0, 0, true, {}},
      {"no sync word", {{"fpga_00.bit", loaderFile(2000, 4)}}, 0, 0, true, {}},
      {"three loaders",
       {{"a_Application_1.ldr", {1}}, {"b_Communication_1.ldr", {2}}, {"c.ldr", {3}}}, 6, 3, false, {}},
  };
  for (const Case& c : cases) {
    Lumo600FirmwareContainerDecoder decoder;
    ASSERT_TRUE(decoder.open(container("scan.l6fc", {true, c.files}).c_str())) << c.what;
    FirmwareFileScan scan;
    ASSERT_TRUE(scanFirmwareFiles(decoder, scan)) << c.what;
    EXPECT_EQ(scan.firmwareSteps, c.steps) << c.what;
    EXPECT_EQ(scan.loaderFiles, c.loaders) << c.what;
    EXPECT_EQ(scan.invalidFpgaFile, c.invalid) << c.what;
    EXPECT_EQ(scan.fpgaIds, c.ids) << c.what;
    // Each case writes scan.l6fc again, so the decoder lets go of it first.
    decoder.close();
  }
}

TEST(FpgaFiles, SyncWordHardwareIdAndFpgaOfTheName) {
  struct Sync {
    size_t header;
    bool valid;
  };
  // The header size is also the offset of the sync word: 1019 is the last one accepted here, and 0
  // is refused.
  for (const Sync& s : {Sync{16, true}, Sync{0, false}, Sync{1019, true}, Sync{1020, false}}) {
    const auto file = fpgaFile(0xA1B2C3D4, s.header, 10);
    uint32_t id = 0;
    EXPECT_EQ(fpgaFileValid(file.data(), file.size(), id), s.valid) << s.header;
    if (s.valid) {
      EXPECT_EQ(id, 0xA1B2C3D4u);
    }
  }
  // 16 + 4 + 4 bytes less one leave three bytes of the id.
  auto cut = fpgaFile(0x5232, 16, 0);
  cut.resize(cut.size() - 1);
  uint32_t id = 0;
  EXPECT_FALSE(fpgaFileValid(cut.data(), cut.size(), id)) << "a hardware id cut short";

  const std::map<std::string, int> names = {
      {"fpga_1A.bit", 0}, {"fpga_1B.bit", 1}, {"b.bit", -1}, {"x_1G.bit", 1}, {"x_G1.bit", -1}, {"nodot", -1}};
  for (const auto& [name, fpga] : names) EXPECT_EQ(fpgaNumberOfName(name), fpga) << name;
}

TEST_F(ContainerFolderTest, SerialPrefixesTakeTheContainersTableOverTheBuiltInOne) {
  Lumo600FirmwareContainerDecoder decoder;
  ASSERT_TRUE(decoder.open(container("prefix.l6fc", {true, {}, {}, {}, {{3, 0xABCD}, {9, 0x9999}}}).c_str()));
  std::map<unsigned char, unsigned int> table{{42, 1}};
  ASSERT_TRUE(serialPrefixTable(decoder, table));
  // Prefix 3 comes from the container although the built-in table has it, 5 falls back to the
  // built-in entry, and 9 exists only in the container. An unknown prefix or an empty serial gives
  // 0.
  const std::map<std::string, uint32_t> serials = {
      {"03_00417", 0xABCD}, {"05_1", 0x01005232}, {"09x", 0x9999}, {"02_00001", 0}, {"1", 0x5231}, {"", 0}};
  for (const auto& [serial, hardware] : serials) EXPECT_EQ(hardwareIdOfSerial(serial, table), hardware) << serial;
  decoder.close();

  // Built-in entries replace existing ones, so 3 changes from 7 to 0x5232, while the unrelated 8
  // stays.
  std::map<unsigned char, unsigned int> builtIn{{3, 7}, {8, 8}};
  FirmwareController::getDefaultSensorSerialPrefix(builtIn);
  EXPECT_EQ(builtIn, (std::map<unsigned char, unsigned int>{
                         {1, 0x5231}, {3, 0x5232}, {4, 0x5232}, {5, 0x01005232}, {6, 0x02005232}, {7, 0x03005232}, {8, 8}}));
}

TEST(LoaderVersionText, AfterTheLastUnderscoreBeforeTheLastDot) {
  // Without an underscore the text starts at the beginning of the name, and without a dot it runs
  // to the end.
  const std::map<std::string, std::string> cases = {
      {"Lumo_Application_2.5.ldr", "2.5"}, {"Application.ldr", "Application"}, {"a_b", "b"}, {"x_y.z.ldr", "y.z"}};
  for (const auto& [name, text] : cases) EXPECT_EQ(loaderVersionText(name), text) << name;
}

} // namespace
