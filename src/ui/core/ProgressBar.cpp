#include "ui/core/ProgressBar.h"

#include "engine/core/numtext.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TFmProgress::TFmProgress(const TModelTables& tables, QWidget* parent) : QDialog(parent), tables_(tables)
{
    setFixedSize(425, 74);
    LblBegin = new QLabel(this);
    LblBegin->setGeometry(8, 12, 60, 20);
    runProgressBar = new QProgressBar(this);
    runProgressBar->setGeometry(72, 12, 281, 20);
    runProgressBar->setRange(0, 100);
    LblEnd = new QLabel(this);
    LblEnd->setGeometry(357, 12, 60, 20);
    LblEnd->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Never shown: a run does not look at the event queue, so a click could not reach it.
    BtnCancel = new QPushButton("&Cancel", this);
    BtnCancel->setGeometry(175, 42, 75, 26);
    BtnCancel->hide();
    BtnCancel->setEnabled(false);
    connect(BtnCancel, &QPushButton::clicked, this, &TFmProgress::BtnCancelClick);
}

void TFmProgress::FormShow()
{
    setWindowTitle(QString::fromStdString(tables_.ModelDef.ModelName) + " run progress.");
    LblBegin->setText(QString::fromStdString(FloatToText(tables_.StartTime)));
    LblEnd->setText(QString::fromStdString(FloatToText(tables_.StopTime)));
}

void TFmProgress::BtnCancelClick() { throw EUserCancel(); }

int TFmProgress::Position() const { return runProgressBar->value(); }

void TFmProgress::SetPosition(int position) { runProgressBar->setValue(position); }

void TFmProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}
