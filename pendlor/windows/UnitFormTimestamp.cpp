/*
 * Shows a fixed notice beside a plain coloured square and ends with mrOk when its button is
 * pressed. The widgets get their names and English texts first; the translation and the centring
 * over the parent follow.
 */
#include "pendlor/windows/UnitFormTimestamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "pendlor/foundation/UnitTavoLanguageForms.h"
#include "pendlor/windows/ModalRunner.h"
#include "pendlor/windows/WindowLanguage.h"

namespace pendlor::windows {

// The label that shows this text has no word wrap, so the line breaks here decide how wide it is.
const char16_t* const TFormTimestamp::NoticeText =
    u"Please ensure now, that date and time settings of your computer are\r\n"
    u"correct. This is necessary to avoid wrong timestamps in UFF signal files.\r\n\r\n"
    u"Date and time settings of PC may be adjusted using\r\n"
    u"corresponding symbol in Windows system control.";

TFormTimestamp::TFormTimestamp(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormTimestamp"));
  setWindowTitle(QStringLiteral("Time balance"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("Image"));
  QPixmap picture(48, 48);
  picture.fill(QColor(255, 255, 192));
  image->setPixmap(picture);
  auto* text = new QLabel(QString::fromStdU16String(NoticeText), this);
  text->setObjectName(QStringLiteral("LabelText"));
  row->addWidget(image);
  // Stretch 1 gives the text the spare width of the row, while the picture keeps its own.
  row->addWidget(text, 1);
  layout->addLayout(row);
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
  ButtonOk->setDefault(true);
  layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);
  connect(ButtonOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  // Follows the setting of object names and default texts, so that it works on the finished form.
  foundation::TranslateForm(LanguageApplFile(), this);
  CenterOver(*this, parent);
}

} // namespace pendlor::windows
