#include "ui/display/ScaleDlg.h"

#include "engine/core/numtext.h"
#include "ui/core/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

QString NumberText(double value) { return QString::fromStdString(FloatToText(value)); }

double TextNumber(const TEditBox* box) { return StrToFloat(box->text().toStdString()); }

}  // namespace

TDlgScale::TDlgScale(IDisplayChart& chart, QWidget* parent) : QDialog(parent), chart_(chart)
{
    setWindowTitle("Axis Parameters");
    setFixedSize(313, 198);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 297, 146);

    RGAxisType = new TRadioGroup("Axis Type", {"Li&near", "Lo&garithmic"}, 2, this);
    RGAxisType->setGeometry(16, 14, 281, 50);
    RGAxisType->SetItemIndex(0);
    for (QRadioButton* item : RGAxisType->Items)
        item->installEventFilter(this);

    LblScale = new QLabel("Scale", this);
    QFont scaleFont = LblScale->font();
    scaleFont.setPixelSize(15);
    LblScale->setFont(scaleFont);
    LblScale->setGeometry(16, 70, 100, 20);

    const auto edit = [this](const QString& caption, int top, QLabel*& label, TEditBox*& box) {
        label = new QLabel(caption, this);
        label->setGeometry(16, top + 3, 70, 18);
        box = new TEditBox(this);
        box->setGeometry(90, top, 100, 22);
        label->setBuddy(box);
        connect(box, &TEditBox::exited, this, [this, box] { EditExit(box); });
    };
    edit("&Minimum", 96, LblMin, EdMinValue);
    edit("Ma&ximum", 124, LblMax, EdMaxValue);
    edit("&Increment", 152, LblIncrem, EdIncrem);
    LblIncrem->hide();
    EdIncrem->hide();

    CBAuto = new QCheckBox("&Auto Scale", this);
    CBAuto->setGeometry(204, 97, 95, 20);

    OKBtn = new QPushButton("&OK", this);
    OKBtn->setGeometry(146, 164, 75, 27);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("&Cancel", this);
    CancelBtn->setGeometry(229, 164, 75, 27);

    connect(OKBtn, &QPushButton::clicked, this, &TDlgScale::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgScale::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The Axis Type group is left when the focus moves from its buttons to anything outside it, not
// when the whole window loses the focus.
bool TDlgScale::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        QWidget* next = QApplication::focusWidget();
        if (FocusMovesToAnotherControl(focus->reason()) && next && !RGAxisType->isAncestorOf(next))
            RGAxisTypeExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgScale::FormShow()
{
    const TChartAxis axis = chart_.ChosenAxis();
    setWindowTitle(axis == TChartAxis::Bottom ? "Independent Axis" : "Dependent Axis");
    // The display keeps an automatic range up to date, so the values shown are those in use.
    const TAxisSettings settings = chart_.AxisSettings(axis);
    RGAxisType->SetItemIndex(settings.Logarithmic ? 1 : 0);
    EdMinValue->setText(NumberText(settings.Minimum));
    EdMaxValue->setText(NumberText(settings.Maximum));
    EdIncrem->setText(NumberText(settings.Increment));
    CBAuto->setChecked(settings.Automatic);
}

void TDlgScale::EditExit(QObject* sender)
{
    const auto* box = qobject_cast<TEditBox*>(sender);
    if (box && box->isModified())
        CBAuto->setChecked(false);
}

void TDlgScale::RGAxisTypeExit() { chart_.SetAxisLog(chart_.ChosenAxis(), RGAxisType->ItemIndex() == 1); }

void TDlgScale::OKBtnClick()
{
    // The dialog closes with OK even when a text is not a number; that error is reported after.
    accept();
    const TChartAxis axis = chart_.ChosenAxis();
    if (CBAuto->isChecked()) {
        chart_.SetAxisScale(axis, true);
        return;
    }
    const double minimum = TextNumber(EdMinValue);
    const double maximum = TextNumber(EdMaxValue);
    const double increment = TextNumber(EdIncrem);
    chart_.SetAxisScale(axis, false, minimum, maximum, increment);
}
