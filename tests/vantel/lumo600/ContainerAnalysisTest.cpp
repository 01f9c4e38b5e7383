/*
 * Checks how firmware containers are analysed: the application version from a path or from nested
 * containers, the scan of loader and FPGA files, the sync word and hardware id, and the mapping
 * from serial number to hardware. Small containers are written from a ContainerSpec into a
 * temporary folder and read back from disk. Table-driven cases pair an input with its expected
 * result, mostly at the borders where a rule changes.
 */
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/vantel/lumo600/ContainerTestSupport.h"
#include "tools/lzmaenc/LzmaPack.h"
#include "vantel/lumo600/ContainerFirmwareFiles.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/signalfiles/Lumo600FirmwareContainerDecoder.h"

namespace {

using namespace zent::lumo600;
using zent::legacy::Lumo600FirmwareContainerDecoder;
using zent::testing::ContainerSpec;
using zent::testing::fileBytes;
using zent::testing::fpgaFile;
using zent::testing::loaderFile;
using zent::testing::lzmaPacked;
using zent::testing::writeContainer;

class ContainerAnalysisTest : public ::testing::Test {
protected:
  // The container's path; the folder's own temporary files go to the temporary folder.
  std::string container(const std::string& name, const ContainerSpec& spec) {
    const std::string path = folder / name;
    EXPECT_TRUE(writeContainer(path, spec));
    return path;
  }
  // The bytes of a container written with the spec.
  std::vector<unsigned char> containerBytes(const std::string& name, const ContainerSpec& spec) {
    return fileBytes(container(name, spec));
  }
  // Turns the bool and the output argument into one optional value. The start value of 12345 would
  // show up in a comparison if the function returned true without setting the version.
  std::optional<unsigned int> versionOf(const std::string& path) {
    unsigned int version = 12345;
    if (!FirmwareController::getApplicationVersionFromFile(path, version)) return std::nullopt;
    return version;
  }

  zent::testing::TempFolder folder{"analysis"};
};

TEST(VersionFromFilePath, TextBetweenTheLastUnderscoreAndTheDot) {
  // The text counts only after Application_: the dot in the folder a.b is ignored, a name without
  // a dot gives nothing, and so does a Communication file despite its underscore and number.
  const std::map<std::string, std::string> cases = {
      {"X_Application_3.ldr", "3"},
      {"Application_1_0815.ldr", "0815"},
      {"/tmp/a.b/Lumo_Application_7.l6fc", "7"},
      {"Application.ldr", ""},
      {"fw_Application_12", ""},
      {"Communication_4.ldr", ""},
  };
  for (const auto& [path, version] : cases) EXPECT_EQ(versionFromFilePath(path), version) << path;
}

TEST_F(ContainerAnalysisTest, ApplicationVersionFromNameChunkLoadersAndNestedContainers) {
  // The leading bool says whether the container carries a name chunk. Of the two loaders the first
  // has version 9 and the second 3, so the result tells which one was used.
  const ContainerSpec loaders{false, {{"Lumo600_Application_9.ldr", loaderFile(50, 1)}, {"X_Application_3.ldr", {1}}}};
  ContainerSpec innerNamed{true, {{"Lumo600_Application_9.ldr", loaderFile(50, 1)}}};
  // The text 0815 has to be read as decimal and give 815; read as octal, it would stop at the 8.
  ContainerSpec innerPlain{false, {{"Application_1_0815.ldr", loaderFile(3000, 2)}}};
  const auto named = containerBytes("Inner_Application_4.l6fc", innerNamed);
  const auto plain = containerBytes("inner.l6fc", innerPlain);

  EXPECT_EQ(versionOf(container("Lumo600_Application_2.l6fc", {true, loaders.files})), 2u) << "the name chunk wins";
  // A name chunk decides even when it holds no version: the result is a success with 0, and the
  // loader's 9 is not used.
  EXPECT_EQ(versionOf(container("update.l6fc", {true, loaders.files})), 0u) << "a name without a version";
  EXPECT_EQ(versionOf(container("loaders.l6fc", loaders)), 9u) << "the first loader with Application_";
  EXPECT_EQ(versionOf(container("none.l6fc", {false, {{"Communication_5.ldr", {1}}}})), std::nullopt);
  // The nested container has both a name with 4 and a loader with 9, so the rule that the name
  // wins holds inside as well.
  EXPECT_EQ(versionOf(container("nested.l6fc", {false, {}, {lzmaPacked(named)}})), 4u) << "the size given";
  EXPECT_EQ(versionOf(container("nestedff.l6fc", {false, {}, {lzmaPacked(plain, true)}})), 815u) << "size all FF";
  std::FILE* junk = std::fopen((folder / "junk.l6fc").c_str(), "wb");
  std::fputs("not a container", junk);
  std::fclose(junk);
  EXPECT_EQ(versionOf(folder / "junk.l6fc"), std::nullopt);
}

TEST_F(ContainerAnalysisTest, CraftedNestedContainersGiveFalseAndLeaveNoTemporaryFile) {
  // Unpacking puts its files in the folder named by TMPDIR. An empty folder of its own makes any
  // leftover visible, while the test containers go to the fixture's folder, which was created
  // earlier.
  zent::testing::TempFolder temporary{"nestedtmp"};
  const char* old = std::getenv("TMPDIR");
  // Copied before setenv, which may make the pointer from getenv invalid. Afterwards old serves
  // just to tell whether the variable was set.
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", temporary.path.c_str(), 1);
  const auto inner = containerBytes("Inner_Application_4.l6fc", {true, {{"a.ldr", loaderFile(500, 3)}}});

  auto highHalf = lzmaPacked(inner);
  // An LZMA header has 5 bytes of properties and then a little-endian 64-bit size. Byte 9 is the
  // lowest byte of the size's upper half, so the declared size grows by 4 GiB.
  highHalf[5 + 4] = 1;
  auto oversize = lzmaPacked(inner);
  // One byte over 64 MiB: 67108865 is 0x04000001 and is stored as 01 00 00 04.
  const uint32_t tooLarge = 64u * 1024u * 1024u + 1;
  for (int i = 0; i < 4; ++i) oversize[5 + i] = static_cast<unsigned char>(tooLarge >> (8 * i));
  auto broken = lzmaPacked(inner);
  // Starts at 13, behind the header, so the declared size stays plausible and the damage shows up
  // while unpacking.
  for (size_t i = 13; i < broken.size(); i += 3) broken[i] ^= 0x5A;
  // One byte short of the 13-byte header, so no size can be read.
  const std::vector<unsigned char> shortHeader(12, 0);
  for (const auto& [name, packed] : std::map<std::string, std::vector<unsigned char>>{
           {"high", highHalf}, {"oversize", oversize}, {"broken", broken}, {"short", shortHeader}}) {
    EXPECT_EQ(versionOf(container(name + ".l6fc", {false, {}, {packed}})), std::nullopt) << name;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path)) << name;
  }
  // The same inner container without damage gives 4, so the failures above come from the changes
  // and not from the container.
  EXPECT_EQ(versionOf(container("good.l6fc", {false, {}, {lzmaPacked(inner)}})), 4u);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path)) << "deleted after a good read too";
  // An unset variable must be removed again, because an empty TMPDIR is not the same as none.
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(NestedContainer, NeverProducesMoreThanTheDeclaredSize) {
  const std::vector<unsigned char> raw = loaderFile(10000, 9);
  auto packed = lzmaPacked(raw);
  // Declares 100 bytes for a stream that holds 10000. Unpacking stops at 100 and still counts as a
  // success, with the first 100 bytes as the result.
  for (int i = 0; i < 8; ++i) packed[5 + i] = i == 0 ? 100 : 0;
  UnpackedContainer out;
  ASSERT_TRUE(unpackNestedContainer(packed.data(), packed.size(), out));
  EXPECT_EQ(std::vector<unsigned char>(out.bytes.get(), out.bytes.get() + out.size),
            std::vector<unsigned char>(raw.begin(), raw.begin() + 100));
}

TEST_F(ContainerAnalysisTest, FirmwareFileScan) {
  struct Case {
    const char* what;
    std::vector<zent::testing::ContainerFile> files;
    uint32_t steps;
    int loaders;
    bool invalid;
    std::map<int, uint32_t> ids;
  };
  // The step totals fit two per loader and three per FPGA file: 2 * 2 + 2 * 3 = 10, and 3 * 2 = 6.
  // The ids are keyed by position in the container, so after two loaders the FPGA files are 2 and
  // 3. The text file adds nothing.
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
    // A new decoder for each case, closed at the end, because every case writes its container to
    // the same path.
    Lumo600FirmwareContainerDecoder decoder;
    ASSERT_TRUE(decoder.open(container("scan.l6fc", {true, c.files}).c_str())) << c.what;
    FirmwareFileScan scan;
    ASSERT_TRUE(scanFirmwareFiles(decoder, scan)) << c.what;
    EXPECT_EQ(scan.firmwareSteps, c.steps) << c.what;
    EXPECT_EQ(scan.loaderFiles, c.loaders) << c.what;
    EXPECT_EQ(scan.invalidFpgaFile, c.invalid) << c.what;
    EXPECT_EQ(scan.fpgaIds, c.ids) << c.what;
    decoder.close();
  }
}

TEST(FpgaFiles, SyncWordHardwareIdAndFpgaOfTheName) {
  struct Sync {
    size_t header;
    bool valid;
  };
  // The sync word needs at least one byte before it and may start no later than offset 1019; the
  // cases lie on both sides of these limits.
  for (const Sync& s : {Sync{16, true}, Sync{0, false}, Sync{1019, true}, Sync{1020, false}}) {
    const auto file = fpgaFile(0xA1B2C3D4, s.header, 10);
    uint32_t id = 0;
    EXPECT_EQ(fpgaFileValid(file.data(), file.size(), id), s.valid) << s.header;
    if (s.valid) {
      EXPECT_EQ(id, 0xA1B2C3D4u);
    }
  }
  // With nothing after the hardware id, dropping the last byte leaves the id incomplete although
  // the sync word is intact.
  auto cut = fpgaFile(0x5232, 16, 0);
  cut.resize(cut.size() - 1);
  uint32_t id = 0;
  EXPECT_FALSE(fpgaFileValid(cut.data(), cut.size(), id)) << "a hardware id cut short";

  // The FPGA is told by a digit and a letter before the dot: 1A gives 0, while 1B and 1G give 1.
  // The reverse order G1, a letter alone and a name without a dot give -1.
  const std::map<std::string, int> names = {
      {"fpga_1A.bit", 0}, {"fpga_1B.bit", 1}, {"b.bit", -1}, {"x_1G.bit", 1}, {"x_G1.bit", -1}, {"nodot", -1}};
  for (const auto& [name, fpga] : names) EXPECT_EQ(fpgaNumberOfName(name), fpga) << name;
}

TEST_F(ContainerAnalysisTest, SerialPrefixesTakeTheContainersTableOverTheBuiltInOne) {
  Lumo600FirmwareContainerDecoder decoder;
  ASSERT_TRUE(decoder.open(container("prefix.l6fc", {true, {}, {}, {}, {{3, 0xABCD}, {9, 0x9999}}}).c_str()));
  std::map<unsigned char, unsigned int> table{{42, 1}};
  ASSERT_TRUE(serialPrefixTable(decoder, table));
  // Prefix 3 is in both tables and takes the container's 0xABCD, not 0x5232. Prefix 5 is missing
  // from the container and falls back to the built-in table. Prefix 2 is in neither and gives 0,
  // as does an empty serial. The prefix ends at the first character that is no digit, as in 09x.
  const std::map<std::string, uint32_t> serials = {
      {"03_00417", 0xABCD}, {"05_1", 0x01005232}, {"09x", 0x9999}, {"02_00001", 0}, {"1", 0x5231}, {"", 0}};
  for (const auto& [serial, hardware] : serials) EXPECT_EQ(hardwareIdOfSerial(serial, table), hardware) << serial;
  decoder.close();

  // The defaults are merged into the given map: entry 3 is overwritten, while 8, which has no
  // default, stays.
  std::map<unsigned char, unsigned int> builtIn{{3, 7}, {8, 8}};
  FirmwareController::getDefaultSensorSerialPrefix(builtIn);
  EXPECT_EQ(builtIn, (std::map<unsigned char, unsigned int>{
                         {1, 0x5231}, {3, 0x5232}, {4, 0x5232}, {5, 0x01005232}, {6, 0x02005232}, {7, 0x03005232}, {8, 8}}));
}

TEST(LoaderVersionText, AfterTheLastUnderscoreBeforeTheLastDot) {
  // Unlike versionFromFilePath, this takes any name: without an underscore the text starts at the
  // beginning, and without a dot it runs to the end. Cutting at the last dot keeps 2.5 whole.
  const std::map<std::string, std::string> cases = {
      {"Lumo_Application_2.5.ldr", "2.5"}, {"Application.ldr", "Application"}, {"a_b", "b"}, {"x_y.z.ldr", "y.z"}};
  for (const auto& [name, text] : cases) EXPECT_EQ(loaderVersionText(name), text) << name;
}

} // namespace
