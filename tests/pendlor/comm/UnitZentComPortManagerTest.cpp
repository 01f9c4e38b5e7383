/*
 * Checks the COM port log: the switch that enables it, the file's name and line format, the
 * reference count that opens and closes the file, and a failed opening. Each test calls Make,
 * which sets the command line and puts a new manager into the global ComPortManager; ports created
 * afterwards are counted by that manager and log through it. The ports are local to the test
 * bodies, so they are gone before TearDown resets the manager.
 */
#include "pendlor/comm/UnitZentComPortManager.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/comm/UnitZentComPortObjects.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::comm;
namespace fs = std::filesystem;

class ComPortLog : public ::testing::Test {
protected:
  void SetUp() override {
    pendlor::foundation::ApplDataDDir = zent::platform::fromUtf8(data.path.string() + "/");
    pendlor::foundation::ExeName = u"Pendlor";
  }
  void TearDown() override {
    ComPortManager.reset();
    pendlor::foundation::SetCmdLineParams({});
  }
  void Make(std::vector<std::u16string> params) {
    // The parameters must be in place before the manager is built, so that it can't see those of
    // an earlier test.
    pendlor::foundation::SetCmdLineParams(std::move(params));
    ComPortManager = std::make_unique<TZentComPortManager>();
  }
  std::string Read(const std::u16string& path) {
    std::ifstream file(zent::platform::toUtf8(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  size_t FilesInData() const { return static_cast<size_t>(std::distance(fs::directory_iterator(data.path), fs::directory_iterator())); }

  zent::testing::TempFolder data{"comlog"};
};

TEST_F(ComPortLog, TheSwitchTakesEitherPrefixInAnyCase) {
  const struct {
    const char16_t* param;
    bool on;
  } cases[] = {{u"/LOGGING", true}, {u"-logging", true}, {u"/Logging", true}, {u"LOGGING", false}, {u"/LOGGINGX", false}};
  for (const auto& c : cases) {
    Make({c.param});
    EXPECT_EQ(ComPortManager->LoggingEnabled(), c.on) << zent::platform::toUtf8(c.param);
  }
}

TEST_F(ComPortLog, WithoutTheSwitchNoFileIsMadeAndOnlyTheCountMoves) {
  Make({});
  {
    // A port counts as a user of the log even with logging off: the count goes to 1 here and back
    // to 0 when the block ends.
    TZentComPort port(u"COM7");
    port.Log(u"nothing");
    EXPECT_EQ(ComPortManager->LogFileRefCnt(), 1);
    EXPECT_EQ(ComPortManager->FlushLogFile(), 0);
  }
  EXPECT_EQ(ComPortManager->LogFileRefCnt(), 0);
  EXPECT_EQ(FilesInData(), 0u);
}

TEST_F(ComPortLog, TheFileIsNamedByProgramAndStampAndHoldsOneLinePerCall) {
  Make({u"/LOGGING"});
  EXPECT_TRUE(std::regex_match(zent::platform::toUtf8(ComPortManager->LogFileName()),
                               std::regex(R"(SerialLog Pendlor [^ ]* [0-9]{14}\.txt)")))
      << zent::platform::toUtf8(ComPortManager->LogFileName());
  EXPECT_EQ(ComPortManager->LogFileName(), ComPortManager->DefLogFileName());
  {
    TZentComPort port(u"COM7");
    port.Log(u"hello");
  }
  // Read only after the port is gone, because its destruction writes the last of the three
  // expected lines.
  const std::string text = Read(ComPortManager->LogFilePath());
  const std::regex line(R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} \[COM7\] ([^\r\n]*)\r\n)");
  std::vector<std::string> messages;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) messages.push_back((*it)[1]);
  EXPECT_EQ(messages, (std::vector<std::string>{"Com port object created", "hello", "Com port object destroyed"}));
  EXPECT_EQ(ComPortManager->LogFileRefCnt(), 0);
}

TEST_F(ComPortLog, TheReferenceCountOpensOnceClosesAtOneAndRefusesToUnderflow) {
  Make({u"/LOGGING"});
  EXPECT_TRUE(ComPortManager->CheckLogFileOpening());
  EXPECT_FALSE(ComPortManager->CheckLogFileOpening());
  EXPECT_TRUE(ComPortManager->IsLogFileOpen());
  // Two openings leave the count at 2. The first closing only lowers it to 1 and returns false;
  // the second ends the last use, closes the file and returns true.
  EXPECT_FALSE(ComPortManager->CheckLogFileClosing());
  EXPECT_TRUE(ComPortManager->CheckLogFileClosing());
  EXPECT_FALSE(ComPortManager->IsLogFileOpen());
  try {
    ComPortManager->CheckLogFileClosing();
    ADD_FAILURE() << "no underflow";
  } catch (const EZentComPortError& e) {
    EXPECT_EQ(e.Message(), u"Reference counter underflow for COM port log file");
  }
  EXPECT_EQ(ComPortManager->LogFileRefCnt(), 0);
}

TEST_F(ComPortLog, AFileThatCannotBeOpenedStopsTheLogAndThePortGoesOn) {
  // This folder is never created, so a file inside it can't be opened.
  pendlor::foundation::ApplDataDDir = zent::platform::fromUtf8(data.path.string() + "/missing/");
  Make({u"/LOGGING"});
  try {
    ComPortManager->OpenLogFile();
    ADD_FAILURE() << "opened";
  } catch (const EZentComPortError& e) {
    EXPECT_EQ(e.Message(), u"Could not open COM port log file");
  }
  // Creating the port must not throw although the file can't be opened. It is counted all the
  // same, which gives its destruction a count to take back.
  TZentComPort port(u"COM7");
  EXPECT_FALSE(ComPortManager->LoggingEnabled());
  port.SetUsage(u"");
  EXPECT_EQ(ComPortManager->LogFileRefCnt(), 1);
}

} // namespace
