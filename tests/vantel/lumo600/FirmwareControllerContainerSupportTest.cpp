// The container's application version, the container update's progress weighting, its waits
// for restarted sensors, and the group consistency check against simulated sensors behind the
// in-memory driver.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/lumo600/ContainerTestSupport.h"
#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "tests/vantel/lumo600/UpdaterTestSupport.h"
#include "tools/lzmaenc/LzmaPack.h"
#include "tools/sensorsim/ConfigurationHandlers.h"
#include "vantel/lumo600/FirmwareController.h"
#include "vantel/lumo600/Lumo600.h"

namespace {

using namespace zent::lumo600;
using zent::sensorsim::MacAddress;
using Controller = FirmwareController;
using zent::testing::ContainerContents;
using zent::testing::loaderFile;
using zent::testing::lzmaPacked;

class ContainerVersionTest : public zent::testing::ContainerFolderTest {
protected:
  // Starts from 12345 so that a call that returns true without setting the version shows up as a
  // wrong number instead of passing for 0. The empty optional stands for a false return, which
  // keeps "no version found" apart from version 0.
  std::optional<unsigned int> versionOf(const std::string& path) {
    unsigned int version = 12345;
    if (!FirmwareController::getApplicationVersionFromFile(path, version)) return std::nullopt;
    return version;
  }
};

// The result stays text, so 0815 keeps its leading zero here. Communication_4.ldr has an
// underscore and a dot but gives nothing, fw_Application_12 gives nothing for want of a dot, and
// the dot in the folder a.b does not count.
TEST(VersionFromFilePath, TextBetweenTheLastUnderscoreAndTheDot) {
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

TEST_F(ContainerVersionTest, ApplicationVersionFromNameChunkLoadersAndNestedContainers) {
  const ContainerContents loaders{false, {{"Lumo600_Application_9.ldr", loaderFile(50, 1)}, {"X_Application_3.ldr", {1}}}};
  ContainerContents innerNamed{true, {{"Lumo600_Application_9.ldr", loaderFile(50, 1)}}};
  ContainerContents innerPlain{false, {{"Application_1_0815.ldr", loaderFile(3000, 2)}}};
  const auto named = containerBytes("Inner_Application_4.l6fc", innerNamed);
  const auto plain = containerBytes("inner.l6fc", innerPlain);

  EXPECT_EQ(versionOf(container("Lumo600_Application_2.l6fc", {true, loaders.files})), 2u) << "the name chunk wins";
  EXPECT_EQ(versionOf(container("update.l6fc", {true, loaders.files})), 0u) << "a name without a version";
  EXPECT_EQ(versionOf(container("loaders.l6fc", loaders)), 9u) << "the first loader with Application_";
  EXPECT_EQ(versionOf(container("none.l6fc", {false, {{"Communication_5.ldr", {1}}}})), std::nullopt);
  EXPECT_EQ(versionOf(container("nested.l6fc", {false, {}, {lzmaPacked(named)}})), 4u) << "the size given";
  // Here the size field does not tell the unpacked length, so the reader has to find the end of
  // the data itself. The inner container has no name chunk, so its loader decides, and 0815 is
  // read as a decimal number, 815.
  EXPECT_EQ(versionOf(container("nestedff.l6fc", {false, {}, {lzmaPacked(plain, true)}})), 815u) << "size all FF";
  std::FILE* junk = std::fopen((folder / "junk.l6fc").c_str(), "wb");
  std::fputs("not a container", junk);
  std::fclose(junk);
  EXPECT_EQ(versionOf(folder / "junk.l6fc"), std::nullopt);
}

// Pointing TMPDIR at an empty folder of its own makes a temporary file left behind visible,
// whichever way the read ends.
TEST_F(ContainerVersionTest, CraftedNestedContainersGiveFalseAndLeaveNoTemporaryFile) {
  zent::testing::TempFolder temporary{"nestedtmp"};
  const char* old = std::getenv("TMPDIR");
  // Copied into a string because the text getenv points to may change or vanish once setenv
  // replaces the variable.
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", temporary.path.c_str(), 1);
  const auto inner = containerBytes("Inner_Application_4.l6fc", {true, {{"a.ldr", loaderFile(500, 3)}}});

  // An LZMA header is one property byte, four bytes of dictionary size and an eight-byte
  // little-endian length. Offset 5 + 4 is thus the lowest byte of the length's upper half, and a 1
  // there claims 4 GiB more than the data holds.
  auto highHalf = lzmaPacked(inner);
  highHalf[5 + 4] = 1;
  auto oversize = lzmaPacked(inner);
  // One byte above 64 MiB is 0x04000001, which the loop stores low byte first as 01 00 00 04 in
  // the lower half of the length.
  const uint32_t tooLarge = 64u * 1024u * 1024u + 1;
  for (int i = 0; i < 4; ++i) oversize[5 + i] = static_cast<unsigned char>(tooLarge >> (8 * i));
  auto broken = lzmaPacked(inner);
  // Begins at 13, just behind the header, so that the header still reads well and the failure has
  // to come from the packed data.
  for (size_t i = 13; i < broken.size(); i += 3) broken[i] ^= 0x5A;
  // One byte less than the 13-byte header, so there is not even a complete length to read.
  const std::vector<unsigned char> shortHeader(12, 0);
  for (const auto& [name, packed] : std::map<std::string, std::vector<unsigned char>>{
           {"high", highHalf}, {"oversize", oversize}, {"broken", broken}, {"short", shortHeader}}) {
    EXPECT_EQ(versionOf(container(name + ".l6fc", {false, {}, {packed}})), std::nullopt) << name;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path)) << name;
  }
  // The same inner container, undamaged, as a control: the failures above come from the changed
  // bytes and not from the way the container is built.
  EXPECT_EQ(versionOf(container("good.l6fc", {false, {}, {lzmaPacked(inner)}})), 4u);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path)) << "deleted after a good read too";
  // The environment belongs to the whole process, so later tests would inherit the folder's path.
  // A variable that was not set before is removed again instead of being left behind with empty
  // text.
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}


struct Report {
  Lumo600* sensor;
  CONTAINER_UPDATE_STATE state;
  unsigned int phase, phases;
  double phasePercent, totalPercent;
};
// Global because the controller takes a plain function pointer as callback. It outlives a test, so
// each one clears it before it counts reports.
std::vector<Report> reports;
void record(void*, Lumo600* sensor, CONTAINER_UPDATE_STATE state, unsigned int phase, unsigned int phases,
            double phasePercent, double totalPercent) {
  reports.push_back({sensor, state, phase, phases, phasePercent, totalPercent});
}

// The steps after the firmware are seven with a configuration (a restart, five transfers and a
// last restart) and one without (the restart). With ten firmware steps that makes 17 or 11 in all,
// the last step numbers in the table below.
Controller::ContainerUpdateUserData contextOf(uint32_t firmwareSteps, bool configuration) {
  Controller::ContainerUpdateUserData context;
  context.callback = record;
  context.firmwareSteps = firmwareSteps;
  context.hasParameterUpdate = configuration;
  context.totalSteps = firmwareSteps + (configuration ? 7 : 1);
  context.state = PERFORM_APPLICATION_UPDATE;
  return context;
}

TEST(ContainerUpdateProgress, StepsAreWeighedByTheirPhase) {
  struct Case {
    bool configuration;
    uint32_t step;
    double part;
    unsigned int phase, phases;
    double phasePercent, total;
  };
  // Ten firmware steps: with the configuration phase 8 % each, then 5, 2 x 5 and 5; without
  // it 9 % each and 10.
  const std::vector<Case> cases = {
      {true, 1, 50, 1, 4, 5, 4},        {true, 10, 100, 1, 4, 100, 80}, {true, 11, 40, 2, 4, 40, 82},
      {true, 12, 50, 3, 4, 10, 86},     {true, 16, 100, 3, 4, 100, 95}, {true, 17, 100, 4, 4, 100, 100},
      {false, 5, 100, 1, 2, 50, 45},    {false, 11, 30, 2, 2, 30, 93},  {false, 11, 100, 2, 2, 100, 100},
  };
  // Traced for step 12 at 50 %: ten firmware steps give 80, the restart 5, and half of the first 2
  // % transfer adds 1, so the total is 86. Within its phase the same step is half of one fifth, 10
  // %.
  for (const Case& c : cases) {
    reports.clear();
    auto context = contextOf(10, c.configuration);
    context.step = c.step;
    // The 7, 9 and 99.0 must leave no trace in the report; the last argument, the current step's
    // own percentage, is the one that counts.
    Controller::updateContainerCallback(&context, 7, 9, 99.0, c.part);
    ASSERT_EQ(reports.size(), 1u);
    const std::string at = (c.configuration ? "with " : "without ") + std::to_string(c.step);
    EXPECT_EQ(reports[0].phase, c.phase) << at;
    EXPECT_EQ(reports[0].phases, c.phases) << at;
    EXPECT_NEAR(reports[0].phasePercent, c.phasePercent, 1e-9) << at;
    EXPECT_NEAR(reports[0].totalPercent, c.total, 1e-9) << at;
    EXPECT_EQ(reports[0].state, PERFORM_APPLICATION_UPDATE);
  }
  // A container without firmware files: the restarts and the configuration make up the whole.
  for (const auto& [configuration, last, first, total] :
       {std::tuple{true, 7u, 1u, 25.0}, std::tuple{false, 1u, 1u, 100.0}}) {
    // Without firmware the remaining shares of 5, 10 and 5 are stretched from 20 to 100, so the
    // first restart alone counts 25 %. Without a configuration the single restart is the whole
    // update.
    reports.clear();
    auto context = contextOf(0, configuration);
    for (uint32_t step = first; step <= last; ++step) {
      context.step = step;
      Controller::updateContainerCallback(&context, 1, 1, 100, 100);
    }
    ASSERT_EQ(reports.size(), last - first + 1);
    EXPECT_NEAR(reports.front().totalPercent, total, 1e-9);
    EXPECT_NEAR(reports.back().totalPercent, 100.0, 1e-9);
  }

  // A missing callback is allowed: the progress call must then return without calling through the
  // null pointer.
  auto silent = contextOf(10, false);
  silent.callback = nullptr;
  reports.clear();
  Controller::updateContainerCallback(&silent, 1, 1, 50, 50);
  EXPECT_TRUE(reports.empty());
}

TEST(ContainerUpdateProgress, ConfigurationTransfersReportTheirShare) {
  reports.clear();
  auto context = contextOf(4, true);
  // Step 6 follows four firmware steps and the restart, so it is the first of the five transfers.
  // None is finished, and 3 of 12 is 25 % of one fifth, which gives 5 % of the phase.
  context.step = 6;
  Controller::configurationContainerCallback(&context, 3, 12, 0x500, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NEAR(reports[0].phasePercent, 25.0 / 5 + 0 * 20, 1e-9);
}

TEST(ContainerUpdateWait, TwentySlicesReportFiveToHundredPercentForEachSensor) {
  zent::testing::TestTime time;
  zent::testing::InMemorySimulatedSensor first(3, "03_1"), second(4, "03_2");
  Lumo600 a(first.sensor()), b(second.sensor());
  Controller::Lumo600List list{&a, &b};
  reports.clear();
  auto context = contextOf(4, false);
  context.step = 5;
  Controller::waitForSensors(list, context, 12000, 20);
  // The 12000 ms are cut into 20 slices of 600 ms, with one report for each sensor per slice in
  // list order. Report i therefore belongs to slice i / 2 + 1: reports 0 and 1 say 5 %, reports 38
  // and 39 say 100 %.
  EXPECT_EQ(time.waits(), std::vector<int>(20, 600));
  ASSERT_EQ(reports.size(), 40u);
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].sensor, i % 2 == 0 ? &a : &b);
    EXPECT_NEAR(reports[i].phasePercent, 5.0 * static_cast<double>(i / 2 + 1), 1e-9);
  }
  reports.clear();
  // Zero slices must not lead to a division of the 12000 ms by zero. Nothing is reported, and the
  // count of waits stays at the 20 of the first call.
  Controller::waitForSensors(list, context, 12000, 0);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(time.waits().size(), 20u);
}

class ConsistencyTest : public ::testing::Test {
protected:
  ConsistencyTest() {
    for (int i = 0; i < 3; ++i) {
      auto& sim = *sims.emplace_back(std::make_unique<zent::testing::InMemorySimulatedSensor>(
          static_cast<uint8_t>(i + 1), "03_" + std::to_string(i)));
      states.push_back(zent::sensorsim::addConfigurationHandlers(sim.simulated));
      sensors.push_back(std::make_unique<Lumo600>(sim.sensor()));
      list.push_back(sensors.back().get());
      macs.push_back({4, 3, 2, 1, 0, static_cast<uint8_t>(i)});
    }
    // A second loop, because each identity carries the addresses of the whole group and macs is
    // complete only after the first one.
    for (int i = 0; i < 3; ++i) zent::sensorsim::setGroupIdentity(*states[i], macs[i], macs, static_cast<uint8_t>(i + 1));
  }

  std::vector<CONTAINER_UPDATE_RESULT> check(bool consistent) {
    Controller::UpdateResultMap results;
    EXPECT_EQ(Controller::checkSensorsConsistency(list, results), consistent);
    std::vector<CONTAINER_UPDATE_RESULT> out;
    // Looks with count first, since operator[] would add an entry for a sensor the check left out.
    // A sensor without an entry is shown as passed.
    for (Lumo600* sensor : list) out.push_back(results.count(sensor) ? results[sensor].result : CONTAINER_UPDATE_PASSED);
    return out;
  }

  // The order matters at the end of a test: members are destroyed from the last to the first, so
  // the Lumo600 objects go before the simulated sensors they were made from.
  std::vector<std::unique_ptr<zent::testing::InMemorySimulatedSensor>> sims;
  std::vector<std::shared_ptr<zent::sensorsim::ConfigurationState>> states;
  std::vector<std::unique_ptr<Lumo600>> sensors;
  std::vector<MacAddress> macs;
  Controller::Lumo600List list;
};

TEST_F(ConsistencyTest, EveryMemberPresent) {
  EXPECT_EQ(check(true), std::vector<CONTAINER_UPDATE_RESULT>(3, CONTAINER_UPDATE_PASSED)) << "no sensor marked";
  // An empty list counts as consistent, as there is no group that could lack a member.
  Controller::Lumo600List empty;
  Controller::UpdateResultMap results;
  EXPECT_TRUE(Controller::checkSensorsConsistency(empty, results));
}

TEST_F(ConsistencyTest, AMissingMemberMarksTheSensorsOfItsGroup) {
  list.pop_back();
  // The third sensor is a member of the first two's group but not in the list; a sensor of a
  // group of one is not checked.
  zent::sensorsim::setGroupIdentity(*states[1], macs[1], {macs[1]}, 1);
  EXPECT_EQ(check(false), (std::vector<CONTAINER_UPDATE_RESULT>{CONTAINER_GROUP_INCOMPLETE, CONTAINER_UPDATE_PASSED}));
}

TEST_F(ConsistencyTest, AnUnreadableMacAddressFailsTheRead) {
  {
    std::lock_guard<std::mutex> guard(states[1]->mutex);
    // One device without this value is enough to spoil the group: all three sensors end with the
    // read failure, not just the second.
    states[1]->lacking.insert({0x0500, 0x0000});
  }
  // The second member is not matched (incomplete), but the third member's walk fails the read
  // again, and the later mark stands.
  EXPECT_EQ(check(false), std::vector<CONTAINER_UPDATE_RESULT>(3, CONTAINER_READ_CONFIGURATION_FAILED));
}

} // namespace

namespace {

// Results are filed under the Lumo600 object, and a controller created on its own has none. Both
// entry points therefore return false before they ping or add a result.
TEST(ContainerUpdateEntryPoints, AControllerOutsideASensorObjectDoesNothing) {
  zent::testing::InMemorySimulatedSensor sim;
  Controller alone(sim.sensor());
  Controller::UpdateResultMap results;
  Controller::Lumo600List others;
  EXPECT_FALSE(alone.performContainerUpdate("missing.l6fc", results, false, nullptr, nullptr));
  EXPECT_FALSE(alone.performContainerUpdateDefaults("missing.l6fc", others, results, false, true, nullptr, nullptr));
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(sim.requests('p', 0x10, 'p'), 0);

  // A sensor object is pinged first, then the missing file gives its result.
  Lumo600 sensor(sim.sensor());
  EXPECT_FALSE(sensor.performContainerUpdate("missing.l6fc", results, false, nullptr, nullptr));
  EXPECT_EQ(results[&sensor].result, CONTAINER_OPEN_FILE_FAILED);
  // Counts over the whole test: the two calls on the lone controller sent no ping, so the one seen
  // here came from the sensor object.
  EXPECT_EQ(sim.requests('p', 0x10, 'p'), 1);
}

} // namespace
