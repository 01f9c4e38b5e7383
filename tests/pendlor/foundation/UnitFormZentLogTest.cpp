/*
 * Tests the log window, which keeps its lines in memory, shows them on demand and appends them to
 * a log file when the program closes. A test creates the one global window, adds lines through
 * free functions and ends the run; the file is then read back as raw bytes to check encoding and
 * order. ProgramClosing decides whether closing is accepted and the run stored, so it is set just
 * around the close. Further tests cover the adaption of an existing log file, which happens while
 * the window is being created.
 */
#include "pendlor/foundation/UnitFormZentLog.h"

#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"
#include "tests/support/QtWidgetsApplication.h"
#include "tests/support/RecordingBoxes.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;

// Binary mode matters, as the tests compare byte order marks and \r\n exactly.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The program's values pointed at a temporary folder, and put back afterwards.
class LogWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // TearDown restores these by index in the same order.
    saved = {ExeName, ExePath, ApplDataDDir, UserDocsDDir};
    savedParams = CmdLineParams();
    ExeName = u"Pendlor";
    ExePath = u"/opt/zent/Pendlor";
    ApplDataDDir = fromUtf8(folder.path.string()) + u"/";
    UserDocsDDir = u"/home/user/Documents/";
    SetCmdLineParams({u"/COM1,3", u"my ride.plr"});
    ProgramClosing = false;
  }
  void TearDown() override {
    // With the flag off, closing a window left over from a test does not append its run to the log
    // file.
    ProgramClosing = false;
    CloseLogWindow();
    ExeName = saved[0];
    ExePath = saved[1];
    ApplDataDDir = saved[2];
    UserDocsDDir = saved[3];
    SetCmdLineParams(savedParams);
  }

  // Reads the kept lines, not the text control, so it works while the window is hidden. It needs a
  // window, as FormZentLog() is null without one.
  std::vector<std::u16string> lines() const { return FormZentLog()->Log().Lines(); }
  // Ends a run as the program does: closing accepted, then the window closed.
  void endRun() {
    // The flag goes up before the close, because a run closed without it is not appended, and down
    // again so that the next window starts as in a running program.
    ProgramClosing = true;
    CloseLogWindow();
    ProgramClosing = false;
  }

  zent::testing::TempFolder folder{"log"};
  // Declared after folder, because its initial value is built from it.
  std::string logPath = folder / "Pendlor.log";
  std::vector<std::u16string> saved;
  std::vector<std::u16string> savedParams;
};

TEST_F(LogWindowTest, LinesAfterTheHeader) {
  // Without a window the line is dropped, which the count of exactly five header lines below
  // confirms.
  AddLogLine(u"before the window");
  CreateLogWindow(u"Log window of Pendlor", false, u"");
  auto* window = FormZentLog();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Log window of Pendlor"));
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->MemoLog->isReadOnly());
  EXPECT_EQ(window->size(), QSize(862, 606));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
  auto header = lines();
  ASSERT_EQ(header.size(), 5u);
  EXPECT_NE(header[0].find(u" @ "), std::u16string::npos);
  EXPECT_NE(header[0].find(u", OS version "), std::u16string::npos);
  // The parameter with a space is put in quotes, so the logged command line can still be split
  // correctly.
  EXPECT_EQ(header[1], u"/opt/zent/Pendlor /COM1,3 \"my ride.plr\"");
  EXPECT_EQ(header[2].substr(0, 8), u"Pendlor ");
  EXPECT_EQ(header[3], ApplDataDDir);
  EXPECT_EQ(header[4], u"/home/user/Documents/");
  EXPECT_EQ(window->LogFileDDir(), ApplDataDDir);

  AddLogLine(u"");
  AddLogLine(u"a\r\nb");
  AddLogLine(u"x\n\ry    z");
  // Five header lines plus two: the empty line adds nothing.
  EXPECT_EQ(lines().size(), 7u);
  EXPECT_EQ(lines()[5], u"a b");
  // A line break inside a text must not start a new log line, so \n\r ends as one space. The four
  // spaces end as two, not as one.
  EXPECT_EQ(lines()[6], u"x y  z");
}

// A ride writes the log's whole text whether or not the window was ever shown; the text
// control fills only when it is.
TEST_F(LogWindowTest, WholeTextFromTheKeptLines) {
  CreateLogWindow(u"Log", false, u"");
  auto* window = FormZentLog();
  for (int n = 0; n < 5000; ++n) AddLogLine(u"line " + IntToStr(n));
  EXPECT_TRUE(window->MemoLog->toPlainText().isEmpty());
  const std::u16string text = window->Text();
  size_t lineEnds = 0;
  // Steps by two to pass the pair just found. The expected total is 5000 added lines plus 5 header
  // lines.
  for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2)) ++lineEnds;
  EXPECT_EQ(lineEnds, 5005u);
  EXPECT_EQ(text.substr(0, lines()[0].size() + 2), lines()[0] + u"\r\n");
  EXPECT_EQ(text.substr(text.size() - 11), u"line 4999\r\n");
  window->show();
  // One block for each line: the control has no empty block at the end, although Text() closes its
  // last line with \r\n.
  EXPECT_EQ(window->MemoLog->document()->blockCount(), 5005);
  EXPECT_EQ(window->Text(), text);
}

TEST_F(LogWindowTest, CtrlAltLTogglesAndShowsTheLines) {
  CreateLogWindow(u"Log", false, u"");
  auto* window = FormZentLog();
  AddLogLine(u"hidden line");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_TRUE(window->MemoLog->toPlainText().endsWith(QStringLiteral("\nhidden line")));
  AddLogLine(u"shown line");
  AddLogLine(u"second shown line");
  // The event loop runs before the control is read, so lines that reach it through a queued event
  // are counted as well.
  QApplication::processEvents();
  EXPECT_TRUE(window->MemoLog->toPlainText().endsWith(QStringLiteral("hidden line\nshown line\nsecond shown line")));
  // Sent to the text control, which normally has the focus, so the shortcut must work from there
  // and not just from the window.
  QTest::keyClick(window->MemoLog, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(window->isVisible());
  QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier); // Alt missing
  EXPECT_FALSE(window->isVisible());
  // The hidden window still takes the shortcut when it receives the key, and the same combination
  // shows it again.
  QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(window->isVisible());
  QTest::keyClick(window->MemoLog, Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(LogWindowTest, CloseRefusedUntilTheProgramCloses) {
  CreateLogWindow(u"Log", false, u"");
  auto* window = FormZentLog();
  window->show();
  // QWidget::close returns false when the close event is refused, so the window stays open and no
  // log file is made.
  EXPECT_FALSE(window->close()); // what Alt+F4 sends
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(std::filesystem::exists(logPath));
  // Closed at program end without ProgramClosing, the run is not appended.
  CloseLogWindow();
  EXPECT_EQ(FormZentLog(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(logPath));

  CreateLogWindow(u"Log", false, u"");
  FormZentLog()->show();
  ProgramClosing = true;
  // With the flag set the close is accepted and the file written at once. The window object
  // remains, only hidden, until CloseLogWindow removes it; TearDown resets the flag.
  EXPECT_TRUE(FormZentLog()->close());
  EXPECT_FALSE(FormZentLog()->isVisible());
  EXPECT_TRUE(std::filesystem::exists(logPath));
}

TEST_F(LogWindowTest, TwoRunsAppendTwoRuns) {
  // The second text has a letter outside ASCII, so its byte in the file shows the encoding used.
  for (const char16_t* line : {u"first run", u"second r\u00E4n"}) {
    CreateLogWindow(u"Log", false, u"");
    AddLogLine(line);
    endRun();
  }
  const std::string log = zent::testing::readFile(logPath);
  size_t runs = 0;
  // Each stored run ends with this marker and an empty line, so counting the markers counts the
  // runs.
  for (size_t at = log.find(" Terminated\r\n\r\n"); at != std::string::npos; at = log.find(" Terminated\r\n\r\n", at + 1)) ++runs;
  EXPECT_EQ(runs, 2u);
  EXPECT_NE(log.find("first run\r\n"), std::string::npos);
  // With UTF-8 off the letter is the single byte E4, where UTF-8 would give C3 A4; for the same
  // reason there must be no byte order mark below.
  EXPECT_NE(log.find("second r\xE4n\r\n"), std::string::npos);
  EXPECT_LT(log.find("first run"), log.find("second r"));
  // Fifteen characters are the eleven of " Terminated" and two line ends.
  EXPECT_EQ(log.substr(log.size() - 15), " Terminated\r\n\r\n");
  EXPECT_EQ(log.find("\xEF\xBB\xBF"), std::string::npos);
}

TEST_F(LogWindowTest, LogFileInAnotherFolder) {
  const std::string other = folder / "logs";
  std::filesystem::create_directory(other);
  CreateLogWindow(u"Log", true, fromUtf8(other));
  // The folder was passed without a closing slash, and the window adds it before the file name is
  // appended.
  EXPECT_EQ(FormZentLog()->LogFileDDir(), fromUtf8(other) + u"/");
  endRun();
  EXPECT_EQ(zent::testing::readFile(other + "/Pendlor.log").substr(0, 3), "\xEF\xBB\xBF");
}

// An existing log file in another encoding is copied aside and rewritten before this run.
TEST_F(LogWindowTest, ExistingLogFileAdaptedToTheEncoding) {
  // Each case gives the bytes before, the wanted encoding, the name of the copy and the bytes
  // after adaption. The UTF-16 texts pass their length, 10, because they contain zero bytes at
  // which a plain literal would end: 2 for the mark and 8 for four characters.
  struct Case {
    const char* name;
    std::string before;
    bool useUtf8;
    const char* copyName; // null: left as it is
    std::string after;
  } cases[] = {
      {"UTF-8 to ANSI", "\xEF\xBB\xBFold M\xC3\xA4rz\r\n", false, "Pendlor_UTF8.log", "old M\xE4rz\r\n"},
      {"ANSI stays", "old M\xE4rz\r\n", false, nullptr, "old M\xE4rz\r\n"},
      {"UTF-8 stays", "\xEF\xBB\xBFold\r\n", true, nullptr, "\xEF\xBB\xBFold\r\n"},
      {"ANSI to UTF-8", "old M\xE4rz\r\n", true, "Pendlor_ANSI.log", "\xEF\xBB\xBFold M\xC3\xA4rz\r\n"},
      {"UTF-16LE to ANSI", std::string("\xFF\xFEo\0\xE4\0\r\0\n\0", 10), false, "Pendlor_UTF-16-LE.log", "o\xE4\r\n"},
      {"UTF-16BE to ANSI", std::string("\xFE\xFF\0o\0\xE4\0\r\0\n", 10), false, "Pendlor_UTF-16-BE.log", "o\xE4\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts the files in the folder, so nothing from the case before may remain.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) std::filesystem::remove(entry.path());
    writeBytes(logPath, c.before);
    CreateLogWindow(u"Log", c.useUtf8, u"");
    // Checked before the run ends: the adaption is done during creation, not when the new lines
    // are appended.
    EXPECT_EQ(zent::testing::readFile(logPath), c.after);
    // The copy must be the old file byte for byte, still in its old encoding.
    if (c.copyName) { EXPECT_EQ(zent::testing::readFile(folder / c.copyName), c.before); }
    // Two files when a copy was made, the log file alone when its encoding already fitted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), c.copyName ? 2 : 1);
    AddLogLine(u"new run");
    endRun();
    const std::string log = zent::testing::readFile(logPath);
    EXPECT_EQ(log.substr(0, c.after.size()), c.after);
    // The search starts behind the old content, so the new run must follow it and not replace it.
    EXPECT_NE(log.find("new run\r\n", c.after.size()), std::string::npos);
  }
}

TEST_F(LogWindowTest, FailedAdaptionShowsItsError) {
  zent::testing::RecordingBoxes boxes;
  writeBytes(logPath, "\xEF\xBB\xBFold\r\n");
  // A folder with the name of the copy makes the copying fail.
  std::filesystem::create_directory(folder / "Pendlor_UTF8.log"); // the copy cannot replace a folder
  CreateLogWindow(u"Log", false, u"");
  ASSERT_EQ(boxes.shown.size(), 1u);
  // rfind with position 0 tests only the start of the text, as the rest depends on the system's
  // error message.
  EXPECT_EQ(boxes.shown[0].rfind(u"FormZentLog.AdaptExistingZentLogFile: ", 0), 0u);
  // The log file is untouched, so a failed copy must stop the adaption before anything is
  // rewritten.
  EXPECT_EQ(zent::testing::readFile(logPath), "\xEF\xBB\xBFold\r\n");
}

TEST_F(LogWindowTest, IniFileAddedToTheLog) {
  const std::string ini = folder / "Pendlor.ini";
  writeBytes(ini, "\xEF\xBB\xBF[GUI]\r\n\r\nName=M\xC3\xA4rz\r\n");
  AddIniFileToLog(fromUtf8(ini)); // no window yet: nothing
  CreateLogWindow(u"Log", false, u"");
  AddIniFileToLog(fromUtf8(ini));
  // A missing file adds neither a heading nor an end line, as the count below shows.
  AddIniFileToLog(fromUtf8(folder / "missing.ini"));
  const auto all = lines();
  // Five header lines, the heading, two lines of content and the end line make nine; the blank
  // line of the ini file is left out.
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[5], fromUtf8(ini) + u" read:");
  // The byte order mark is not part of the first line.
  EXPECT_EQ(all[6], u"[GUI]");
  EXPECT_EQ(all[7], u"Name=M\u00E4rz");
  EXPECT_EQ(all[8], u"End of ini file");
}

} // namespace
