#pragma once

// The splash window of the Tessel generation: the program's name and logo above the picture,
// and in offline mode the file being loaded in place of the picture.

#include <string>

#include "pendlor/windows/UnitFormTavoSplashWin.h"

class QPlainTextEdit;

namespace pendlor::windows {

class TFormTavoSplashWinTavoTessel : public TFormTavoSplashWin {
  Q_OBJECT

public:
  explicit TFormTavoSplashWinTavoTessel(QWidget* parent = nullptr);

  // Shows the offline file's name and folder in place of the picture.
  void AdaptToOfflineMode(const std::u16string& offlineFilePath);

  QLabel* LabelProgName = nullptr;
  QLabel* ImageLogo = nullptr;
  QPlainTextEdit* MemoOffLineMode = nullptr;
};

} // namespace pendlor::windows
