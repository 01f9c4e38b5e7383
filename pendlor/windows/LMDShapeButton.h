#pragma once

// The door panels' elliptic buttons, whose face shows one colour: the down colour while it is
// pressed, the up colour otherwise, and while disabled the disabled colour. A click does not
// press it: the door's reported state does.

#include <QColor>
#include <QPushButton>

namespace pendlor::windows {

class TLMDShapeButton : public QPushButton {
  Q_OBJECT

public:
  explicit TLMDShapeButton(QWidget* parent = nullptr);
  void SetDownColor(const QColor& color);
  void SetDisabledColor(const QColor& color);
  QColor FaceColor() const { return !isEnabled() ? fDisabledColor : isChecked() ? fDownColor : fUpColor; }

protected:
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override;

private:
  QColor fDownColor, fUpColor, fDisabledColor;
};

} // namespace pendlor::windows
