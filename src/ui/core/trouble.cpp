#include "ui/core/trouble.h"

#include "ui/core/dialogs.h"
#include "ui/core/pictures.h"

#include <QPlainTextEdit>
#include <QPushButton>

TFmTrouble::TFmTrouble(const TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : TFmAbout(tables, dialogs, parent)
{
    setWindowTitle("FmTrouble");
    setFixedSize(448, 280);

    Image1->setGeometry(8, 8, 196, 185);
    Image1->setScaledContents(true);
    Image1->setPixmap(TroublePicture(196, 185));
    Image1->setCursor(Qt::PointingHandCursor);
    connect(Image1, &TClickLabel::clicked, this, &TFmTrouble::Image1Click);

    LblTavrin->hide();
    LblModel->hide();
    LblVersion->hide();

    QFont contactFont = MoContact->font();
    contactFont.setPixelSize(16);
    MoContact->setFont(contactFont);
    MoContact->setGeometry(8, 200, 210, 72);
    MoContact->setPlainText("Having trouble \nparameterizing?\nClick the icon on the left.");

    MmError = new QPlainTextEdit(this);
    MmError->setGeometry(240, 24, 190, 72);
    MmError->setReadOnly(true);
    QFont errorFont = MmError->font();
    errorFont.setPixelSize(15);
    MmError->setFont(errorFont);
    QPalette palette = MmError->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    MmError->setPalette(palette);

    BtnOK->move(300, 240);
}

void TFmTrouble::ShowError(const QString& message)
{
    MmError->clear();
    MmError->appendPlainText(message);
    dialogs_.ShowModal(*this);
}

void TFmTrouble::Image1Click()
{
    dialogs_.MessageDlg("Take a break, go get a beer.", TMsgDlgType::Confirmation, TMsgDlgBtn::OK);
}
