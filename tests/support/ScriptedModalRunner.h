#pragma once

// Modal runs answered from a script: each dialog shown is recorded by its objectName and
// caption, and the next answer (a modal result, or a step that works the dialog and gives
// one) ends it. Without answers left a dialog ends with OK.

#include <QDialog>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pendlor/windows/ModalRunner.h"

namespace zent::testing {

class ScriptedModalRunner : public pendlor::windows::IModalRunner {
public:
  using Step = std::function<int(QDialog&)>;

  ScriptedModalRunner() { pendlor::windows::SetModalRunner(this); }
  ~ScriptedModalRunner() override { pendlor::windows::SetModalRunner(nullptr); }
  ScriptedModalRunner(const ScriptedModalRunner&) = delete;
  ScriptedModalRunner& operator=(const ScriptedModalRunner&) = delete;

  int ShowModal(QDialog& dialog) override {
    shown.push_back(dialog.objectName().toStdString());
    captions.push_back(dialog.windowTitle().toStdU16String());
    if (steps.empty()) return pendlor::windows::mrOk;
    Step step = std::move(steps.front());
    steps.pop_front();
    return step(dialog);
  }

  // Answers the next dialog with the result.
  void Answer(int modalResult) {
    steps.push_back([modalResult](QDialog&) { return modalResult; });
  }
  // Works the next dialog; its own result (from done()) is what the step gives back.
  void Work(std::function<void(QDialog&)> work) {
    steps.push_back([work = std::move(work)](QDialog& dialog) {
      dialog.setResult(pendlor::windows::mrNone);
      work(dialog);
      return dialog.result();
    });
  }

  std::vector<std::string> shown;
  std::vector<std::u16string> captions;
  std::deque<Step> steps;
};

} // namespace zent::testing
