#include "ui/core/aboutbox.h"

#include "ui/core/pictures.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QFont PixelFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* CentredLabel(QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(PixelFont(15, true));
    return label;
}

}  // namespace

TFmAbout::TFmAbout(const TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs)
{
    setWindowTitle("About Tavrin Corvane");
    setFixedSize(315, 232);

    Image1 = new TClickLabel(this);
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(ProgramIcon(32));

    LblTavrin = CentredLabel(this, QRect(48, 10, 219, 22));
    LblTavrin->setText("Tavrin Corvane");
    LblModel = CentredLabel(this, QRect(8, 44, 299, 22));
    LblVersion = CentredLabel(this, QRect(8, 68, 299, 22));

    MoContact = new QPlainTextEdit(this);
    MoContact->setGeometry(24, 96, 267, 90);
    MoContact->setReadOnly(true);
    MoContact->setFrameShape(QFrame::NoFrame);
    MoContact->setFont(PixelFont(12));
    MoContact->setFocusPolicy(Qt::NoFocus);
    MoContact->viewport()->setAutoFillBackground(false);
    MoContact->setPlainText("For more information contact:\n"
                            "The Model Shell developers\n"
                            "Forest Ecosystem Modelling Group\n"
                            "Department of Ecology\n"
                            "modelshell@example.org");

    BtnOK = new QPushButton("&OK", this);
    BtnOK->setGeometry(120, 196, 75, 26);
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFmAbout::FormShow()
{
    LblModel->setText(QString::fromStdString(tables_.ModelDef.ModelName));
    LblVersion->setText("Version " + QString::fromStdString(tables_.ModelDef.VersionText));
    BtnOK->setFocus();
}

void TFmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}
