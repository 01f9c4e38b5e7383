// The list of the last test rides: read from and written to the settings file's section
// "Test Rides".
#include <QListWidget>

#include <filesystem>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/windows/UnitFormMain.h"
#include "platform/process/Utf16.h"

namespace pendlor::windows {

using namespace pendlor::foundation;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

namespace {
constexpr char16_t kSection[] = u"Test Rides";
constexpr int kHistoryCount = 3;
} // namespace

void TFormMain::ReadTestRideHistory() {
  try {
    TZentIniFile ini(TavoIni->IniFileName(), false, MaxSettingsFileSize);
    ini.SetReadOnly(true);
    for (int k = 1; k <= kHistoryCount; ++k) {
      // The keys are the single digits 1 to 3, made by adding k to the character 0; this form of
      // key would not carry past 9.
      const std::u16string dir = ini.ReadString(kSection, std::u16string(1, char16_t(u'0' + k)), u"");
      // Empty entries and folders without a protocol file are skipped, so the list has no gaps:
      // with key 2 empty, the ride of key 3 follows that of key 1.
      if (dir.empty()) continue;
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::path(toUtf8(dir)) / "Protocol.plr", ec))
        ListBoxTestRides->addItem(QString::fromStdU16String(dir));
    }
  } catch (const std::exception& e) {
    ShowInformationBox(fromUtf8(e.what()));
  }
}

// Item 0 is not part of the history, which occupies items 1 to 3. A full list has 4 items, so item
// 3, the oldest, goes before the new ride enters at 1. Taking an item out hands over its
// ownership, hence the delete.
void TFormMain::PushTestRideHistory() {
  if (ListBoxTestRides->count() > kHistoryCount) delete ListBoxTestRides->takeItem(kHistoryCount);
  ListBoxTestRides->insertItem(1, QString::fromStdU16String(fUffDDir));
  ListBoxTestRides->setCurrentRow(1);
}

void TFormMain::WriteTestRideHistory() {
  try {
    TZentIniFile ini(TavoIni->IniFileName(), false, MaxSettingsFileSize);
    // Starts at 1 to leave out item 0, matching the place where new rides are inserted.
    for (int k = 1; k <= kHistoryCount && k < ListBoxTestRides->count(); ++k)
      ini.WriteString(kSection, std::u16string(1, char16_t(u'0' + k)), ListBoxTestRides->item(k)->text().toStdU16String());
    ini.UpdateFile();
  } catch (const std::exception& e) {
    ShowInformationBox(fromUtf8(e.what()));
  }
}

void TFormMain::ListBoxTestRidesMouseUp(int x, int y) {
  // A release over the empty part of the list keeps the current selection.
  if (QListWidgetItem* item = ListBoxTestRides->itemAt(x, y)) ListBoxTestRides->setCurrentItem(item);
}

// An index outside the list changes nothing, and the row returned is the one really current, or -1
// if there is none.
int TFormMain::SelectTestRideHistoryItem(int index) {
  if (index >= 0 && index < ListBoxTestRides->count()) ListBoxTestRides->setCurrentRow(index);
  return ListBoxTestRides->currentRow();
}

} // namespace pendlor::windows
