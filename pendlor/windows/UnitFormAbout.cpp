/*
 * Builds the about dialog entirely in code, with the controls stacked in one vertical layout, and
 * fills its version line last. Built-in English texts go in first, then the language file is
 * applied to the finished dialog, and only then is the version line put together from the messages
 * as they stand. The OK button and reject both end the dialog with mrOk, so a caller gets one
 * result whichever way it is closed.
 */
#include "pendlor/windows/UnitFormAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/WindowLanguage.h"

namespace pendlor::windows {

using namespace pendlor::foundation;

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("Info about Pendlor"));
  // The order of these two calls fixes the numbers used below: message 0 stands before the product
  // version, message 1 between the version and the date.
  fMsgs.Add(u"Version ");
  fMsgs.Add(u", created on ");
  auto* layout = new QVBoxLayout(this);
  LabelProgName = new QLabel(QStringLiteral("Pendlor"), this);
  LabelProgName->setObjectName(QStringLiteral("LabelProgName"));
  QFont big = LabelProgName->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  LabelProgName->setFont(big);
  layout->addWidget(LabelProgName);
  LabelVersion = new QLabel(this);
  LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
  layout->addWidget(LabelVersion);
  // The maker's details and the credits of the graphics are placeholders until they are given.
  LabelMaker = new QLabel(QStringLiteral("Maker: see the documentation that came with the program."), this);
  LabelMaker->setObjectName(QStringLiteral("LabelMaker"));
  layout->addWidget(LabelMaker);
  LabelCredits = new QLabel(QStringLiteral("Graphics: see the documentation that came with the program."), this);
  LabelCredits->setObjectName(QStringLiteral("LabelCredits"));
  QFont small = LabelCredits->font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  LabelCredits->setFont(small);
  layout->addWidget(LabelCredits);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);
  connect(ButtonOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  LoadFormLanguageTexts(LanguageApplFile(), this, nullptr, &fMsgs);
  // Without version information the product version is empty and the line still shows both
  // messages and the date. Of the file date's stamp only the first ten characters are shown.
  const std::u16string version = ExeVersionInfo ? ExeVersionInfo->ProductVersion() : std::u16string();
  LabelVersion->setText(QString::fromStdU16String(fMsgs.GetMsg(0) + version + fMsgs.GetMsg(1) +
                                                  DateTimeToStamp(ExeFileDate).substr(0, 10)));
  CenterOver(*this, parent);
}

void TFormAbout::reject() { done(mrOk); }

} // namespace pendlor::windows
