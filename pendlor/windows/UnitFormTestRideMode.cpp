/*
 * Names a test-ride mode and reports through the dialog result which way the user took. OK and the
 * link-styled label each end the dialog with a code of their own, for the caller to act on. The
 * constructor adds the two mode texts before it loads the language texts, and ShowTestRideMode
 * then picks one of them.
 */
#include "pendlor/windows/UnitFormTestRideMode.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/WindowLanguage.h"
#include "pendlor/windows/WindowLayout.h"

namespace pendlor::windows {

// These flags give a title bar without a close button; Escape still ends the dialog through
// QDialog::reject.
TFormTestRideMode::TFormTestRideMode(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormTestRideMode"));
  setWindowTitle(QStringLiteral("Test ride mode"));
  // The order fixes the indices that ShowTestRideMode reads: 0 with recording, 1 without.
  fMsgs.Add(u"Test ride (with UFF recording)");
  fMsgs.Add(u"Verification counting (without UFF recording)");
  auto* layout = new QVBoxLayout(this);
  LabelTestRideMode = new QLabel(this);
  LabelTestRideMode->setObjectName(QStringLiteral("LabelTestRideMode"));
  LabelTestRideMode->setAlignment(Qt::AlignHCenter);
  layout->addWidget(LabelTestRideMode);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);
  auto* divider = new QFrame(this);
  divider->setObjectName(QStringLiteral("Bevel"));
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider);
  LabelExtendedSettings = new QLabel(QStringLiteral("Extended settings regarding test ride mode..."), this);
  LabelExtendedSettings->setObjectName(QStringLiteral("LabelExtendedSettings"));
  LabelExtendedSettings->setAlignment(Qt::AlignHCenter);
  LabelExtendedSettings->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  LabelExtendedSettings->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
  LabelExtendedSettings->installEventFilter(this);
  layout->addWidget(LabelExtendedSettings);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormTestRideMode::ButtonOkClick);
  foundation::LoadFormLanguageTexts(LanguageApplFile(), this, nullptr, &fMsgs);
  // Measures the window title, so it must follow the loading of the texts.
  FixDialogSizeForItsTitle(*this);
  // Its adjustSize also settles the size that CenterOver measures next.
  ShowTestRideMode(true);
  CenterOver(*this, parent);
}

void TFormTestRideMode::ShowTestRideMode(bool uffRecording) {
  LabelTestRideMode->setText(QString::fromStdU16String(fMsgs.GetMsg(uffRecording ? 0 : 1)));
  adjustSize();
}

// OK reports mrNo, not mrOk: the answer is no to the extended settings, and mrYes stands for the
// link.
void TFormTestRideMode::ButtonOkClick() { done(mrNo); }

void TFormTestRideMode::LabelExtendedSettingsClick() { done(mrYes); }

bool TFormTestRideMode::eventFilter(QObject* watched, QEvent* event) {
  // A release of any mouse button counts; returning true keeps the event from the label itself.
  if (watched == LabelExtendedSettings && event->type() == QEvent::MouseButtonRelease) {
    LabelExtendedSettingsClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

} // namespace pendlor::windows
