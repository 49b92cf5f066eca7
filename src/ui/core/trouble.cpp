/*
 * Turns the About window into an error window by reusing its controls in another arrangement. The
 * constructor swaps the picture, hides the labels it does not need, adds a read-only memo and lays
 * everything out anew. ShowError then fills the memo and runs the window through the dialog
 * service, so one window can serve for several errors.
 */
#include "ui/core/trouble.h"

#include "ui/core/dialogs.h"
#include "ui/core/pictures.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFmTrouble::TFmTrouble(const TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : TFmAbout(tables, dialogs, parent)
{
    setWindowTitle("FmTrouble");

    Image1->setFixedSize(196, 185);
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
    MoContact->setPlainText("Having trouble \nparameterizing?\nClick the icon on the left.");
    // Measured with the memo's current font and text, so both must be set before this.
    MoContact->setFixedSize(MemoTextSize(*MoContact));

    MmError = new QPlainTextEdit(this);
    MmError->setFixedSize(190, 72);
    MmError->setReadOnly(true);
    QFont errorFont = MmError->font();
    errorFont.setPixelSize(15);
    MmError->setFont(errorFont);
    QPalette palette = MmError->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    MmError->setPalette(palette);

    // The About window's arrangement gives way to the picture on the left, the message on the right.
    delete layout();
    auto* left = new QVBoxLayout;
    left->addWidget(Image1);
    left->addWidget(MoContact);
    auto* right = new QVBoxLayout;
    right->addSpacing(16);
    right->addWidget(MmError);
    right->addStretch(1);
    right->addWidget(BtnOK, 0, Qt::AlignHCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(24);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    // Comes last because the least size is taken from the finished layout.
    FixSizeAtLeast(*this, QSize(448, 280));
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
