#include "ui/display/SeriesForm.h"

#include "ui/display/display.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFmSeries::TFmSeries(TModelTables&, IDialogs&, TFmDisplayData& display, QWidget* parent)
    : QDialog(parent), FmDisplayData(&display)
{
    display.FmSeries = this;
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
    FmDisplayData->FillListBox(LbxChooseSeries);
    if (FmDisplayData->IsXAxis) {
        setWindowTitle("Independent Axis - Choose one series.");
        LbxChooseSeries->setSelectionMode(QAbstractItemView::SingleSelection);
        const QString xSeries = QString::fromStdString(FmDisplayData->GetXSeries());
        for (int i = 0; i < LbxChooseSeries->count(); ++i) {
            if (LbxChooseSeries->item(i)->text() == xSeries) {
                LbxChooseSeries->item(i)->setSelected(true);
                LbxChooseSeries->setCurrentRow(i);
                break;
            }
        }
    } else {
        setWindowTitle("Dependent Axis - Choose series.");
        LbxChooseSeries->setSelectionMode(QAbstractItemView::MultiSelection);
        const TListBox* series = FmDisplayData->LbxSeries;
        for (int i = 0; i < LbxChooseSeries->count(); ++i)
            LbxChooseSeries->item(i)->setSelected(series->item(i)->isSelected());
    }
}

void TFmSeries::OKBtnClick()
{
    if (FmDisplayData->IsXAxis) {
        const QList<QListWidgetItem*> chosen = LbxChooseSeries->selectedItems();
        if (!chosen.isEmpty())
            FmDisplayData->SetXSeries(chosen.first()->text().toStdString());
    } else {
        TListBox* series = FmDisplayData->LbxSeries;
        for (int i = 0; i < LbxChooseSeries->count(); ++i)
            series->item(i)->setSelected(LbxChooseSeries->item(i)->isSelected());
    }
    accept();
}

void TFmSeries::BtnClearSelectionClick() { FmDisplayData->ClearSeriesSelection(LbxChooseSeries); }

void TFmSeries::FormResize() { FmDisplayData->FitListColumns(LbxChooseSeries); }
