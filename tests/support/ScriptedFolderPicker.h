#pragma once

// Folder choices answered from a script; the starts asked for are recorded. Without answers
// left the operator cancels.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pendlor/windows/FolderPicker.h"

namespace zent::testing {

class ScriptedFolderPicker : public pendlor::windows::IFolderPicker {
public:
  ScriptedFolderPicker() { pendlor::windows::SetFolderPicker(this); }
  ~ScriptedFolderPicker() override { pendlor::windows::SetFolderPicker(nullptr); }
  ScriptedFolderPicker(const ScriptedFolderPicker&) = delete;
  ScriptedFolderPicker& operator=(const ScriptedFolderPicker&) = delete;

  bool PickFolder(QWidget*, const std::u16string& caption, const std::u16string& start, std::u16string& folder) override {
    captions.push_back(caption);
    starts.push_back(start);
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    folder = *answers.front();
    answers.pop_front();
    return true;
  }

  std::vector<std::u16string> captions;
  std::vector<std::u16string> starts;
  std::deque<std::optional<std::u16string>> answers; // nullopt: cancelled
};

} // namespace zent::testing
