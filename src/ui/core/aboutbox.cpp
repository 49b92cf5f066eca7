/*
 * Builds the About window from an icon, the program and model names, a version and a contact text.
 * The fixed parts are set once in the constructor, while the model's name and version are read
 * from the tables at each show event. The two private helpers give the labels one common look.
 */
#include "ui/core/aboutbox.h"

#include "ui/core/pictures.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Sizes are in pixels, not points, so the text keeps its proportion to the window's pixel
// dimensions.
QFont PixelFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* CentredLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(PixelFont(15, true));
    return label;
}

}  // namespace

TFmAbout::TFmAbout(const TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs)
{
    setWindowTitle("About Tavrin Corvane");

    Image1 = new TClickLabel(this);
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(ProgramIcon(32));

    LblTavrin = CentredLabel(this);
    LblTavrin->setText("Tavrin Corvane");
    LblModel = CentredLabel(this);
    LblVersion = CentredLabel(this);

    MoContact = new QPlainTextEdit(this);
    MoContact->setReadOnly(true);
    MoContact->setFrameShape(QFrame::NoFrame);
    MoContact->setFont(PixelFont(12));
    // The contact text is shown like a label: it takes no focus, does not wrap and has no scroll
    // bars or background of its own.
    MoContact->setFocusPolicy(Qt::NoFocus);
    MoContact->setLineWrapMode(QPlainTextEdit::NoWrap);
    MoContact->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MoContact->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MoContact->viewport()->setAutoFillBackground(false);
    MoContact->setPlainText("For more information contact:\n"
                            "The Model Shell developers\n"
                            "Forest Ecosystem Modelling Group\n"
                            "Department of Ecology\n"
                            "modelshell@example.org");
    // Must follow the font and the text, from which the size is measured; with the scroll bars
    // off, anything beyond it could not be reached.
    MoContact->setFixedSize(MemoTextSize(*MoContact));

    BtnOK = new QPushButton("&OK", this);
    // The default button, so Enter closes the window.
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    // The maker's name centred between the icon and an equal space on the right.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setColumnMinimumWidth(2, Image1->width());
    layout->addWidget(Image1, 0, 0);
    layout->addWidget(LblTavrin, 0, 1);
    layout->addWidget(LblModel, 1, 0, 1, 3);
    layout->addWidget(LblVersion, 2, 0, 1, 3);
    layout->addWidget(MoContact, 3, 0, 1, 3, Qt::AlignHCenter);
    // The empty row 4 takes up spare height and keeps the button at the bottom edge.
    layout->setRowStretch(4, 1);
    layout->addWidget(BtnOK, 5, 0, 1, 3, Qt::AlignHCenter);
    FixSizeAtLeast(*this, QSize(315, 232));
}

void TFmAbout::FormShow()
{
    LblModel->setText(QString::fromStdString(tables_.ModelDef.ModelName));
    LblVersion->setText("Version " + QString::fromStdString(tables_.ModelDef.VersionText));
    // Puts the focus back on the button each time the window is shown.
    BtnOK->setFocus();
}

void TFmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}
