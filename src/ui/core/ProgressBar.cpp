/*
 * Builds a small dialog with a progress bar between the start and stop times of a run. The
 * constructor creates the widgets without text from the tables; each show event fills in the model
 * name and times through FormShow, and the caller moves the bar through SetPosition.
 */
#include "ui/core/ProgressBar.h"

#include "engine/core/numtext.h"
#include "ui/core/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The least size of the window; longer texts may make it larger.
const QSize DesignedSize(425, 74);

}  // namespace

TFmProgress::TFmProgress(const TModelTables& tables, QWidget* parent) : QDialog(parent), tables_(tables)
{
    LblBegin = new QLabel(this);
    LblBegin->setMinimumWidth(60);
    runProgressBar = new QProgressBar(this);
    // Positions are percentages, whatever the time span of the run.
    runProgressBar->setRange(0, 100);
    LblEnd = new QLabel(this);
    LblEnd->setMinimumWidth(60);
    LblEnd->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Never shown: a run does not look at the event queue, so a click could not reach it.
    BtnCancel = new QPushButton("&Cancel", this);
    BtnCancel->hide();
    BtnCancel->setEnabled(false);
    connect(BtnCancel, &QPushButton::clicked, this, &TFmProgress::BtnCancelClick);

    auto* bar = new QHBoxLayout;
    bar->addWidget(LblBegin);
    bar->addWidget(runProgressBar, 1);
    bar->addWidget(LblEnd);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->addLayout(bar);
    layout->addWidget(BtnCancel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    FixSizeAtLeast(*this, DesignedSize);
}

// Reads the tables at this point and not in the constructor, so a window that is shown again picks
// up a changed model name or changed times.
void TFmProgress::FormShow()
{
    setWindowTitle(QString::fromStdString(tables_.ModelDef.ModelName) + " run progress.");
    LblBegin->setText(QString::fromStdString(FloatToText(tables_.StartTime)));
    LblEnd->setText(QString::fromStdString(FloatToText(tables_.StopTime)));
    // Long start or stop times widen the window.
    FixSizeAtLeast(*this, DesignedSize);
}

void TFmProgress::BtnCancelClick() { throw EUserCancel(); }

int TFmProgress::Position() const { return runProgressBar->value(); }

void TFmProgress::SetPosition(int position) { runProgressBar->setValue(position); }

void TFmProgress::showEvent(QShowEvent* event)
{
    // The base class handles the event before the texts are refreshed.
    QDialog::showEvent(event);
    FormShow();
}
