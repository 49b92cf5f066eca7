/*
 * Edits the type and range of the axis that the chart names as chosen. FormShow loads that axis's
 * settings at each showing, and OKBtnClick sends the range back, either as automatic or as three
 * numbers read from the boxes. The axis type takes a path of its own: the event filter sees the
 * focus leave the radio group and RGAxisTypeExit passes the type to the chart at once. Leaving an
 * edited box clears Auto Scale, so that typed limits are the ones OK applies.
 */
#include "ui/display/ScaleDlg.h"

#include "engine/core/numtext.h"
#include "ui/core/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString NumberText(double value) { return QString::fromStdString(FloatToText(value)); }

double TextNumber(const TEditBox* box) { return StrToFloat(box->text().toStdString()); }

}  // namespace

TDlgScale::TDlgScale(IDisplayChart& chart, QWidget* parent) : QDialog(parent), chart_(chart)
{
    setWindowTitle("Axis Parameters");

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);

    RGAxisType = new TRadioGroup("Axis Type", {"Li&near", "Lo&garithmic"}, 2, Bevel1);
    RGAxisType->SetItemIndex(0);
    // Focus events go to the single radio buttons and not to the group around them, so each button
    // needs the filter.
    for (QRadioButton* item : RGAxisType->Items)
        item->installEventFilter(this);

    LblScale = new QLabel("Scale", Bevel1);
    QFont scaleFont = LblScale->font();
    scaleFont.setPixelSize(15);
    LblScale->setFont(scaleFont);

    auto* controls = new QGridLayout(Bevel1);
    controls->addWidget(RGAxisType, 0, 0, 1, 3);
    controls->addWidget(LblScale, 1, 0, 1, 3);
    // Takes the member pointers by reference, so one call creates, places and connects a label
    // with its box. The buddy makes the label's shortcut letter move the focus into the box.
    const auto edit = [this, controls](const QString& caption, int row, QLabel*& label, TEditBox*& box) {
        label = new QLabel(caption, Bevel1);
        box = new TEditBox(Bevel1);
        box->setMinimumWidth(100);
        label->setBuddy(box);
        controls->addWidget(label, row, 0);
        controls->addWidget(box, row, 1);
        connect(box, &TEditBox::exited, this, [this, box] { EditExit(box); });
    };
    edit("&Minimum", 2, LblMin, EdMinValue);
    edit("Ma&ximum", 3, LblMax, EdMaxValue);
    edit("&Increment", 4, LblIncrem, EdIncrem);
    // The increment stays in use though hidden: FormShow fills its box and OKBtnClick reads it
    // back for SetAxisScale.
    LblIncrem->hide();
    EdIncrem->hide();

    CBAuto = new QCheckBox("&Auto Scale", Bevel1);
    controls->addWidget(CBAuto, 2, 2);
    controls->setColumnStretch(2, 1);

    OKBtn = new QPushButton("&OK", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("&Cancel", this);
    connect(OKBtn, &QPushButton::clicked, this, &TDlgScale::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Bevel1, 1);
    layout->addLayout(buttons);
    FixSizeAtLeast(*this, QSize(313, 198));
}

void TDlgScale::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading on a spontaneous event as well would overwrite entries not yet confirmed.
    if (!event->spontaneous())
        FormShow();
}

// The Axis Type group is left when the focus moves from its buttons to anything outside it, not
// when the whole window loses the focus.
bool TDlgScale::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        // Qt has already set the new focus widget when FocusOut arrives. Going from one radio
        // button to the other therefore gives a widget inside the group, and the axis type is not
        // sent yet.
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
    // Item 0 is linear and item 1 logarithmic, the same order that RGAxisTypeExit relies on.
    RGAxisType->SetItemIndex(settings.Logarithmic ? 1 : 0);
    EdMinValue->setText(NumberText(settings.Minimum));
    EdMaxValue->setText(NumberText(settings.Maximum));
    EdIncrem->setText(NumberText(settings.Increment));
    CBAuto->setChecked(settings.Automatic);
}

void TDlgScale::EditExit(QObject* sender)
{
    const auto* box = qobject_cast<TEditBox*>(sender);
    // Passing through a box without editing it leaves Auto Scale as it is.
    if (box && box->isModified())
        CBAuto->setChecked(false);
}

void TDlgScale::RGAxisTypeExit() { chart_.SetAxisLog(chart_.ChosenAxis(), RGAxisType->ItemIndex() == 1); }

void TDlgScale::OKBtnClick()
{
    // The dialog closes with OK even when a text is not a number; that error is reported after.
    accept();
    const TChartAxis axis = chart_.ChosenAxis();
    // With Auto Scale checked the boxes are not read at all, so their texts need not be numbers.
    if (CBAuto->isChecked()) {
        chart_.SetAxisScale(axis, true);
        return;
    }
    // All three texts are read before the chart is touched; if reading one of them throws, the
    // axis keeps its range.
    const double minimum = TextNumber(EdMinValue);
    const double maximum = TextNumber(EdMaxValue);
    const double increment = TextNumber(EdIncrem);
    chart_.SetAxisScale(axis, false, minimum, maximum, increment);
}
