/*
 * Builds whole device trees of analyzer, function areas and sensors from a configuration and
 * checks their numbering, links, corrections and errors. A fixture describes the analyzer, a
 * memory image is made from it, and the configuration is copied out of that image block by block,
 * so a test can alter either the image or the finished structure. Building relies on the global
 * cycle table list and enters the areas in the global function-area table, so both are prepared
 * and cleared around each test. Message boxes are recorded instead of shown.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitTavoB47ComCl.h"
#include "tests/pendlor/analyzer/B47ConfigFixture.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tools/analyzersim/B47Image.h"

namespace {

using namespace pendlor::comm;
using namespace pendlor::analyzer;
using zent::analyzersim::B47Fixture;
using zent::analyzersim::B47FixtureFA;
using zent::analyzersim::B47FixtureSensor;
using zent::analyzersim::B47Image;
using zent::analyzersim::B47Kind;
using zent::analyzersim::SensorKind;

// The configuration a device-information query reads from an analyzer built from the fixture.
TB47Config ConfigOf(const B47Fixture& fixture, const std::function<void(B47Image&)>& change = {}) {
  B47Image image;
  zent::analyzersim::buildB47Image(fixture, image);
  // An empty function tests as false and is skipped; calling it would throw.
  if (change) change(image);
  TB47Config config{};
  // The blocks lie apart in the image, and each goes to its own offset in the structure. Bytes
  // that no block covers stay zero from the initialization.
  for (const TB47ConfigBlockPlace& place : B47ConfigBlockPlaces) {
    const std::string bytes = image.read(place.FlashAddr, place.Size);
    std::memcpy(reinterpret_cast<uint8_t*>(&config) + place.ConfigOffset, bytes.data(), bytes.size());
  }
  return config;
}

B47Fixture FixtureWithSensors(B47Kind kind, std::vector<int> sensorsPerFA) {
  // Gives one area per list entry; the sensors it brings along are replaced below.
  B47Fixture fixture = B47Fixture::standard(kind, static_cast<int>(sensorsPerFA.size()), SensorKind::Lumo4);
  // Counts on across the areas, so {3, 2} gives the addresses 1 to 3 and then 4 and 5, none of
  // them twice.
  uint32_t addr = 1;
  for (size_t i = 0; i < sensorsPerFA.size(); ++i) {
    fixture.functionAreas[i].sensors.clear();
    for (int s = 0; s < sensorsPerFA[i]; ++s) fixture.functionAreas[i].sensors.push_back({SensorKind::Lumo4, addr++});
  }
  return fixture;
}

// The defaults mean failure, so a success must have been written by the build. The tree holds the
// devices, which the global table only points to, so a Built has to live as long as its entries
// are used.
struct Built {
  bool result = false;
  int32_t errorNo = -1;
  uint32_t deviceCount = 0;
  TB47ComDeviceTree tree;
};

Built Build(const TB47Config& config) {
  Built b;
  TTavoSenPhysDataList phys{};
  TB47FlashESectBoolAr flags{};
  b.result = BuildB47ComDeviceTree(1, 0, 0, b.errorNo, b.deviceCount, b.tree, nullptr, phys, flags, 0, config, 4, 0);
  return b;
}

class B47ComTrees : public ::testing::Test {
protected:
  void SetUp() override { TavoCycleTabList = b47fixture::SmallList(); }
  void TearDown() override {
    TavoCycleTabList.reset();
    // The trees of the test body are already destroyed at this point, so the entries are set to
    // null without being followed.
    for (auto& entry : GlobalTavoFAList) entry = nullptr;
  }
  zent::testing::RecordingBoxes boxes;
};

TEST_F(B47ComTrees, AZeroCycleTimeIsCorrectedPerClassWithOneWarning) {
  struct Case {
    B47Kind kind;
    uint16_t cycleTime;
    // The value the warning shows, kept apart from cycleTime because the two differ for class C:
    // 20000 in the area, 4000 in the text.
    const char16_t* named;
  };
  for (const Case& c : {Case{B47Kind::C, 20000, u"4000"}, Case{B47Kind::S, 22900, u"22900"}}) {
    // Both cases share the one recorder, and the count below must cover this build only.
    boxes.shown.clear();
    const TB47Config config =
        ConfigOf(FixtureWithSensors(c.kind, {1, 1}), [](B47Image& image) { image.putLE16(0x4100 + 18, 0); });
    Built b = Build(config);
    ASSERT_TRUE(b.result);
    EXPECT_EQ(b.errorNo, 0);
    ASSERT_EQ(b.tree.FAs.size(), 2u);
    EXPECT_EQ(b.tree.FAs[0]->FACycleTime(), c.cycleTime);
    // All warnings share one box; the sensor-name lines come from the evaluation.
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::u16string line =
        u"\r\nCycle time value for FA #1 is 0 \u00B5s -> corrected to " + std::u16string(c.named) + u" \u00B5s.";
    // Only the end is compared, since other warnings stand before this line in the same box.
    EXPECT_TRUE(boxes.shown[0].ends_with(line));
    // The first and the last occurrence being the same means that the second area, whose time was
    // left alone, got no warning.
    EXPECT_EQ(boxes.shown[0].find(u"Cycle time"), boxes.shown[0].rfind(u"Cycle time"));
  }
}

TEST_F(B47ComTrees, FunctionAreasGetTableIndexesAndSensorOffsets) {
  Built b = Build(ConfigOf(FixtureWithSensors(B47Kind::S, {3, 2})));
  ASSERT_TRUE(b.result);
  EXPECT_EQ(b.errorNo, 0);
  ASSERT_EQ(b.tree.FAs.size(), 2u);
  EXPECT_EQ(b.tree.Sens.size(), 5u);
  TTavoAnaCom& ana = *b.tree.Ana;
  EXPECT_EQ(ana.GetSenOffsForFA(ana.GetB47FAAddr(1)), 0);
  EXPECT_EQ(ana.GetSenOffsForFA(ana.GetB47FAAddr(2)), 3);
  // An address that no area has gives the total number of sensors, 3 + 2.
  EXPECT_EQ(ana.GetSenOffsForFA(0xEE), 5);
  // The table index sits in bits 8..15 of the FA's address and is read back.
  for (const auto& fa : b.tree.FAs) {
    // With table index 2 and area address 7, for example, DevAddr would end in 0x0207.
    EXPECT_EQ(fa->DevHeader().DevAddr & 0xFF, fa->FAAddr());
    EXPECT_EQ(fa->GlobalTavoFAListIdx(), (fa->DevHeader().DevAddr >> 8) & 0xFF);
    EXPECT_TRUE(fa->DevValid());
    EXPECT_EQ(GlobalTavoFAList[fa->GlobalTavoFAListIdx()], fa.get());
  }
  // Sensors count from 1 within an area. The first area takes Sens[0] to Sens[2], so the first
  // sensor of the second is Sens[3], which has the number 4 across the analyzer.
  EXPECT_EQ(b.tree.FAs[1]->GetFASenB47(1), b.tree.Sens[3].get());
  EXPECT_EQ(b.tree.Sens[3]->B47SenNo(), 4);
  EXPECT_TRUE(b.tree.Sens[3]->IsVirtualTavoSenB47());
}

TEST_F(B47ComTrees, AFullFATableEndsTheFALoop) {
  // Keeps the placeholder areas alive while the table points to them.
  std::vector<std::unique_ptr<TTavoFA>> taken;
  for (auto& entry : GlobalTavoFAList) {
    taken.push_back(std::make_unique<TTavoFA>(TTavoDeviceHeader{}));
    entry = taken.back().get();
  }
  Built b = Build(ConfigOf(FixtureWithSensors(B47Kind::S, {1, 1})));
  // A full table is no failure of the build as a whole: the result stays true, and only the error
  // number and the empty list tell of it.
  EXPECT_TRUE(b.result);
  EXPECT_EQ(b.errorNo, ErrB47FATableFull);
  EXPECT_TRUE(b.tree.FAs.empty());
  // Done here and not left to TearDown, because taken is destroyed at the end of this body.
  for (auto& entry : GlobalTavoFAList) entry = nullptr;
}

TEST_F(B47ComTrees, AHostileConfigurationShowsMessage0) {
  TB47Config config = ConfigOf(FixtureWithSensors(B47Kind::S, {1, 1}));
  // Changed in the finished structure, so the build gets the value directly.
  config.Versioned.Elements = 1000;
  Built b = Build(config);
  EXPECT_FALSE(b.result);
  EXPECT_EQ(b.errorNo, ErrB47CreatingDevice);
  EXPECT_EQ(b.tree.Ana, nullptr);
  ASSERT_EQ(boxes.errors.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the heading
  // and leaves the rest of the text open.
  EXPECT_EQ(boxes.errors[0].rfind(u"Creating TTavoAnaCom object:\r\n", 0), 0u);
}

} // namespace
