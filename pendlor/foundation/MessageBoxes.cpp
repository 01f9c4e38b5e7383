/*
 * Sends each box either to the installed box interface or, while an unattended scope lives, to
 * standard error and possibly the scope's log. The show functions ask for a scope first, so the
 * interface is not called during an unattended run. Living scopes form a linked list through
 * fOuter, and the outcomes that collect errors stand in a vector beside it, both guarded by one
 * mutex.
 */
#include "pendlor/foundation/MessageBoxes.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/process/Utf16.h"

namespace pendlor::foundation {

namespace {
IZentMessageBoxes* messageBoxes = nullptr;

// A box may come from any thread; the scopes and the outcomes that errors go into come only
// from the GUI thread.
std::mutex unattendedLock;
TUnattendedBoxes* innermost = nullptr;
std::vector<TRideOutcome*> errorOutcomes;
} // namespace

TUnattendedBoxes::TUnattendedBoxes(TBoxLogProc log) : fLog(log), fThread(std::this_thread::get_id()) {
  std::lock_guard lock(unattendedLock);
  fOuter = innermost;
  innermost = this;
}

TUnattendedBoxes::~TUnattendedBoxes() {
  std::lock_guard lock(unattendedLock);
  // Scopes may end in any order: an end request's may outlive main's, or end before it.
  for (TUnattendedBoxes** link = &innermost; *link; link = &(*link)->fOuter)
    if (*link == this) {
      *link = fOuter;
      break;
    }
}

bool BoxesUnattended() {
  std::lock_guard lock(unattendedLock);
  return innermost != nullptr;
}

TUnattendedErrorsInto::TUnattendedErrorsInto(TRideOutcome& outcome) : fOutcome(outcome) {
  std::lock_guard lock(unattendedLock);
  errorOutcomes.push_back(&fOutcome);
}

TUnattendedErrorsInto::~TUnattendedErrorsInto() {
  std::lock_guard lock(unattendedLock);
  // Two scopes may name the same outcome; each removes one entry, so it stays listed until both
  // have ended.
  errorOutcomes.erase(std::find(errorOutcomes.begin(), errorOutcomes.end(), &fOutcome));
}

void LogUnattendedBox(std::u16string_view kind, const std::u16string& text) {
  TBoxLogProc log = nullptr;
  {
    std::lock_guard lock(unattendedLock);
    // Errors are noted whatever thread they come from, unlike the log. The word must match the one
    // ShowErrorBox passes.
    if (kind == u"Error")
      for (TRideOutcome* outcome : errorOutcomes) outcome->NoteUnattendedError(text);
    // The scope may have ended since the caller asked, so innermost is tested again.
    if (innermost && innermost->fThread == std::this_thread::get_id()) log = innermost->fLog;
  }
  const std::string line = zent::platform::toUtf8(std::u16string(kind) + u" box, answered unattended: " + text);
  std::fprintf(stderr, "%s\n", line.c_str());
  // Called after the lock is released: a log that showed a box itself would otherwise wait for a
  // mutex its own thread holds.
  if (log) log(text);
}

void SetMessageBoxes(IZentMessageBoxes* boxes) { messageBoxes = boxes; }
IZentMessageBoxes* MessageBoxes() { return messageBoxes; }

void ShowInformationBox(const std::u16string& text) {
  if (BoxesUnattended()) LogUnattendedBox(u"Information", text);
  else if (messageBoxes) messageBoxes->ShowInformation(text);
}

void ShowWarningBox(const std::u16string& text) {
  if (BoxesUnattended()) LogUnattendedBox(u"Warning", text);
  else if (messageBoxes) messageBoxes->ShowWarning(text);
}

void ShowErrorBox(const std::u16string& text) {
  if (BoxesUnattended()) LogUnattendedBox(u"Error", text);
  else if (messageBoxes) messageBoxes->ShowError(text);
}

bool AskYesNoBox(const std::u16string& text, int helpContext) {
  if (BoxesUnattended()) {
    // No ends the step without doing what the question offers.
    LogUnattendedBox(u"Question (No)", text);
    return false;
  }
  // Without installed boxes the answer is No, as in an unattended run.
  return messageBoxes && messageBoxes->ShowQuestionYesNo(text, helpContext);
}

} // namespace pendlor::foundation
