/*
 * Builds a splash window that stacks three centred labels at the top and can swap its picture for
 * a read-only text box. The constructor places the labels by hand, without a layout, and leaves
 * the text box hidden. AdaptToOfflineMode then takes the picture's rectangle to place the text box
 * and the logo, so the picture must have its final geometry by then.
 */
#include "pendlor/windows/UnitFormTavoSplashWinTavoTessel.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>

namespace pendlor::windows {

TFormTavoSplashWinTavoTessel::TFormTavoSplashWinTavoTessel(QWidget* parent)
    : TFormTavoSplashWin(parent, "FormTavoSplashWinTavoTessel", 4) {
  LabelProgName = new QLabel(QStringLiteral("Pendlor"), this);
  LabelProgName->setObjectName(QStringLiteral("LabelProgName"));
  ImageLogo = new QLabel(this);
  ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
  QPixmap logo(120, 40);
  logo.fill(QColor(192, 220, 192));
  ImageLogo->setPixmap(logo);
  ImageLogo->resize(logo.size());
  MemoOffLineMode = new QPlainTextEdit(this);
  MemoOffLineMode->setObjectName(QStringLiteral("MemoOffLineMode"));
  MemoOffLineMode->setReadOnly(true);
  // Hidden explicitly, so that showing the window does not show the empty box with it.
  MemoOffLineMode->setVisible(false);
  // The three labels centred across the top.
  const int w = width();
  for (auto [label, top] : {std::pair{LabelProgName, 8}, std::pair{LabelVersion, 32}, std::pair{LabelCopyright, 56}}) {
    label->setAlignment(Qt::AlignHCenter);
    label->setGeometry(0, top, w, 20);
  }
}

void TFormTavoSplashWinTavoTessel::AdaptToOfflineMode(const std::u16string& offlineFilePath) {
  ImageSplash->setVisible(false);
  const QRect picture = ImageSplash->geometry();
  MemoOffLineMode->setGeometry(picture.left() + 1, picture.top() + 100, picture.width() - 2, picture.height() - 200);
  // Splits after the last separator of either kind: "/rides/7/Protocol.plr" gives "Protocol.plr"
  // and "/rides/7/". Without a separator the folder is empty.
  const size_t slash = offlineFilePath.find_last_of(u"/\\");
  const std::u16string name = slash == std::u16string::npos ? offlineFilePath : offlineFilePath.substr(slash + 1);
  const std::u16string dir = slash == std::u16string::npos ? std::u16string() : offlineFilePath.substr(0, slash + 1);
  const std::u16string lines = fMsgs.GetMsg(1) + u"\n\"" + name + u"\"\n" + fMsgs.GetMsg(2) + u"\n\"" + dir + u"\"\n" + fMsgs.GetMsg(3);
  MemoOffLineMode->setPlainText(QString::fromStdU16String(lines));
  MemoOffLineMode->setVisible(true);
  // bottom() is the last row inside the box, so + 1 steps below it before the gap of 8 pixels.
  ImageLogo->move((picture.width() - ImageLogo->width()) / 2, MemoOffLineMode->geometry().bottom() + 1 + 8);
}

} // namespace pendlor::windows
