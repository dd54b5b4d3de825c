#include "shell/About.h"

#include "platform/codecs/error.h"
#include "shell/artwork.h"
#include "ui_About.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace shell {

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent), ui(new Ui::TAboutBox)
{
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    ProgramIcon = ui->ProgramIcon;
    ProductName = ui->ProductName;
    Version = ui->Version;
    Copyright = ui->Copyright;
    Comments = ui->Comments;
    OKButton = ui->OKButton;

    // Dialog frame: fixed size, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(332, 260);
    setModal(true);

    for (QLabel *label : {ProductName, Version})
        label->adjustSize();
    // The picture control takes the size of its picture.
    try {
        const QImage picture = aboutPicture();
        ProgramIcon->setPixmap(QPixmap::fromImage(picture));
        ProgramIcon->resize(picture.size());
    } catch (const platform::Error &e) {
        qWarning("About picture: %s", e.what());
    }
}

TAboutBox::~TAboutBox()
{
    delete ui;
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // Centred on the screen the first time; afterwards the box keeps the
    // place where it was last closed.
    if (!placed_) {
        placed_ = true;
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    OKButton->setFocus();
    QDialog::showEvent(event);
}

} // namespace shell
