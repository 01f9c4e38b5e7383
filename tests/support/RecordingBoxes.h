#pragma once

// Message boxes that record what they were asked to show and answer questions from a script.

#include <deque>
#include <string>
#include <vector>

#include "pendlor/foundation/MessageBoxes.h"

namespace zent::testing {

class RecordingBoxes : public pendlor::foundation::IZentMessageBoxes {
public:
  RecordingBoxes() { pendlor::foundation::SetMessageBoxes(this); }
  ~RecordingBoxes() override { pendlor::foundation::SetMessageBoxes(nullptr); }
  RecordingBoxes(const RecordingBoxes&) = delete;
  RecordingBoxes& operator=(const RecordingBoxes&) = delete;

  void ShowInformation(const std::u16string& text) override { shown.push_back(text); }
  bool ShowQuestionYesNo(const std::u16string& text, int helpContext) override {
    asked.push_back(text);
    helpContexts.push_back(helpContext);
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }

  void ShowError(const std::u16string& text) override { errors.push_back(text); }

  std::vector<std::u16string> shown;
  std::vector<std::u16string> errors; // error boxes, kept apart from the others
  std::vector<std::u16string> asked;
  std::vector<int> helpContexts;
  std::deque<bool> answers; // the operator's choices in order; No when none are left
};

} // namespace zent::testing
