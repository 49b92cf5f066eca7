/*
 * Lets the user pick the series to plot, one for the bottom axis or several for the other.
 * FormShow copies the chart's present choice into the list and OKBtnClick writes the list's
 * selection back; both branch on ChosenAxis, so it has to stay the same while the dialog is open.
 * The independent series is matched by name, the dependent ones by row, which requires row i of
 * the list to be series i of the chart. Filling, clearing and column fitting are left to the
 * chart.
 */
#include "ui/display/SeriesForm.h"

#include "ui/core/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFmSeries::TFmSeries(IDisplayChart& chart, QWidget* parent) : QDialog(parent), chart_(chart)
{
    setWindowTitle("Dialog");
    resize(393, 297);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    layout->addWidget(Panel1, 1);
    auto* listLayout = new QVBoxLayout(Panel1);
    listLayout->setContentsMargins(0, 0, 0, 0);
    LbxChooseSeries = new TListBox(Panel1);
    // A starting value; FormResize has the chart fit the columns whenever the dialog changes size.
    LbxChooseSeries->SetColumns(3);
    listLayout->addWidget(LbxChooseSeries);

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(37);
    layout->addWidget(Panel2);
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(8, 5, 8, 5);
    BtnClearSelection = new QPushButton("Clear Selection", Panel2);
    buttons->addWidget(BtnClearSelection);
    buttons->addStretch(1);
    OKBtn = new QPushButton("OK", Panel2);
    OKBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    CancelBtn = new QPushButton("Cancel", Panel2);
    buttons->addWidget(CancelBtn);

    connect(BtnClearSelection, &QPushButton::clicked, this, &TFmSeries::BtnClearSelectionClick);
    connect(OKBtn, &QPushButton::clicked, this, &TFmSeries::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TFmSeries::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFmSeries::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TFmSeries::FormShow()
{
    // Must come before the selection is set, since both branches below go through the items it
    // puts in the list.
    chart_.FillListBox(LbxChooseSeries);
    if (chart_.ChosenAxis() == TChartAxis::Bottom) {
        setWindowTitle("Independent Axis - Choose one series.");
        LbxChooseSeries->setSelectionMode(QAbstractItemView::SingleSelection);
        const QString xSeries = QString::fromStdString(chart_.GetXSeries());
        for (int i = 0; i < LbxChooseSeries->count(); ++i) {
            // A name that is not in the list leaves no row selected by this loop; with equal names
            // the first row wins.
            if (LbxChooseSeries->item(i)->text() == xSeries) {
                LbxChooseSeries->item(i)->setSelected(true);
                LbxChooseSeries->setCurrentRow(i);
                break;
            }
        }
    } else {
        setWindowTitle("Dependent Axis - Choose series.");
        // In this mode a plain click toggles a row and keeps the others, so no modifier key is
        // needed.
        LbxChooseSeries->setSelectionMode(QAbstractItemView::MultiSelection);
        for (int i = 0; i < LbxChooseSeries->count(); ++i)
            LbxChooseSeries->item(i)->setSelected(chart_.SeriesSelected(i));
    }
}

void TFmSeries::OKBtnClick()
{
    if (chart_.ChosenAxis() == TChartAxis::Bottom) {
        const QList<QListWidgetItem*> chosen = LbxChooseSeries->selectedItems();
        // With nothing selected the chart keeps its present independent series, and the dialog
        // still closes.
        if (!chosen.isEmpty())
            chart_.SetXSeries(chosen.first()->text().toStdString());
    } else {
        // Unselected rows are written too, otherwise a series taken out of the selection would
        // stay chosen.
        for (int i = 0; i < LbxChooseSeries->count(); ++i)
            chart_.SetSeriesSelected(i, LbxChooseSeries->item(i)->isSelected());
    }
    accept();
}

void TFmSeries::BtnClearSelectionClick() { chart_.ClearSeriesSelection(LbxChooseSeries); }

void TFmSeries::FormResize() { chart_.FitListColumns(LbxChooseSeries); }
