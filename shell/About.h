#pragma once
// The about box: names the program, its version and its maker's contact line,
// with a short message to the user. Created once, hidden, and shown modally
// as often as the user asks.

#include <QDialog>

namespace Ui {
class TAboutBox;
}

class QFrame;
class QLabel;
class QPushButton;

namespace shell {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Components.
    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Copyright = nullptr;
    QLabel *Comments = nullptr;
    QPushButton *OKButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TAboutBox *ui = nullptr;
    bool placed_ = false;
};

} // namespace shell
