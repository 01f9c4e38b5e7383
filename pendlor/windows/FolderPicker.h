#pragma once

// The choice of a folder behind a small interface, so that tests can answer it.

#include <string>

class QWidget;

namespace pendlor::windows {

class IFolderPicker {
public:
  virtual ~IFolderPicker() = default;
  // True and the folder chosen, starting at `start`; false when the operator cancelled.
  virtual bool PickFolder(QWidget* parent, const std::u16string& caption, const std::u16string& start,
                          std::u16string& folder) = 0;
};

// The picker in use (not owned); none shows the system's folder dialog.
void SetFolderPicker(IFolderPicker* picker);
bool PickFolder(QWidget* parent, const std::u16string& caption, const std::u16string& start, std::u16string& folder);

} // namespace pendlor::windows
