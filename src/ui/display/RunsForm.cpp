/*
 * Shows the kept runs as a checkable list in which the row number is the run's index, so runs_ and
 * the list must stay in step. FormShow rebuilds the list from runs_ each time the dialog is shown.
 * A tick goes to runs_ through the itemChanged handler, while a rename or removal changes runs_
 * first and the row second; each ends by calling changed_. Code that alters the list itself blocks
 * its signals, which leaves that handler to the user's ticks.
 */
#include "ui/display/RunsForm.h"

#include "ui/core/dialogs.h"
#include "ui/display/keptruns.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

TFmRuns::TFmRuns(TKeptRuns& runs, IDialogs& dialogs, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), runs_(runs), dialogs_(dialogs), changed_(std::move(changed))
{
    setWindowTitle("Runs");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Kept runs (checked ones are drawn):", this));
    LbxRuns = new QListWidget(this);
    layout->addWidget(LbxRuns, 1);
    auto* buttons = new QHBoxLayout;
    BtnRename = new QPushButton("&Rename...", this);
    BtnRemove = new QPushButton("Re&move", this);
    BtnClose = new QPushButton("&Close", this);
    BtnClose->setDefault(true);
    buttons->addWidget(BtnRename);
    buttons->addWidget(BtnRemove);
    buttons->addStretch(1);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    resize(360, 260);

    connect(BtnRename, &QPushButton::clicked, this, &TFmRuns::BtnRenameClick);
    connect(BtnRemove, &QPushButton::clicked, this, &TFmRuns::BtnRemoveClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    // itemChanged comes for a new text as well as for a new check state, which is why
    // BtnRenameClick blocks signals around setText.
    connect(LbxRuns, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        runs_.SetShown(LbxRuns->row(item), item->checkState() == Qt::Checked);
        changed_();
    });
    connect(LbxRuns, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
}

void TFmRuns::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example on restoring a minimised
    // window; refilling then would lose the current row.
    if (!event->spontaneous())
        FormShow();
}

void TFmRuns::FormShow()
{
    // Unblocked, each setCheckState would call SetShown and changed_ while the list is half built.
    // currentRowChanged is silenced too, hence the direct call of UpdateButtons below.
    const QSignalBlocker quiet(LbxRuns);
    LbxRuns->clear();
    for (int run = 0; run < runs_.Count(); ++run) {
        auto* item = new QListWidgetItem(runs_.Name(run), LbxRuns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(runs_.Shown(run) ? Qt::Checked : Qt::Unchecked);
    }
    if (runs_.Count() > 0)
        LbxRuns->setCurrentRow(0);
    UpdateButtons();
}

void TFmRuns::UpdateButtons()
{
    const bool chosen = LbxRuns->currentRow() >= 0;
    BtnRename->setEnabled(chosen);
    BtnRemove->setEnabled(chosen);
}

void TFmRuns::BtnRenameClick()
{
    const int run = LbxRuns->currentRow();
    if (run < 0)
        return;
    const QString name = dialogs_.InputBox("Rename Run", "Name of the run:", runs_.Name(run)).trimmed();
    // An empty or blank answer and an unchanged name leave the run alone and do not call changed_.
    if (name.isEmpty() || name == runs_.Name(run))
        return;
    runs_.Rename(run, name);
    const QSignalBlocker quiet(LbxRuns);
    LbxRuns->item(run)->setText(name);
    changed_();
}

void TFmRuns::BtnRemoveClick()
{
    const int run = LbxRuns->currentRow();
    if (run < 0)
        return;
    runs_.Remove(run);
    {
        const QSignalBlocker quiet(LbxRuns);
        // takeItem hands the item over to the caller, so it must be deleted here. After the last
        // run is gone currentRow is -1 and UpdateButtons disables both buttons.
        delete LbxRuns->takeItem(run);
    }
    UpdateButtons();
    changed_();
}
