#pragma once
// A radio button that stands alone: clicking it always checks it (a second
// click does not clear it); only the program clears it.

#include <QRadioButton>

namespace shell {

class LoneRadioButton : public QRadioButton {
    Q_OBJECT

public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override { setChecked(true); }
};

} // namespace shell
