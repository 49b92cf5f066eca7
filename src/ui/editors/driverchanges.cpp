/*
 * Edits per-driver changes in a table, with an optional file of changes by month, and hands the
 * result to the model tables. Edits stay in the dialog until OKBtnClick, which builds a new set
 * from the monthly file and then the cells, and replaces tables_.DriverChanges only when all of it
 * was accepted. The accepted cell texts and file name are remembered in the dialog object, and
 * showEvent writes them back at each opening, which is how edits left by a Cancel disappear.
 */
#include "ui/editors/driverchanges.h"

#include "engine/core/driverchanges.h"
#include "engine/core/numtext.h"
#include "engine/run/driverchanges.h"
#include "ui/core/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// Indexed by table column, so it must follow the order of the Column enum. Entry 0 belongs to the
// driver name column and is only a filler, as the loops start at ColAdd; column 2, for example,
// gives Multiply.
constexpr TOverrideKind KindOfColumn[] = {TOverrideKind::Set, TOverrideKind::Add, TOverrideKind::Multiply,
                                          TOverrideKind::Set};

// Text of blanks alone comes back empty, so such a cell counts as no change.
QString Cell(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text().trimmed() : QString();
}

}  // namespace

TDlgDriverChanges::TDlgDriverChanges(TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs)
{
    setObjectName("DlgDriverChanges");
    setWindowTitle("Driver Changes");

    auto* directions = new QLabel("Changes to every record of the driver file for the next runs: a value is replaced "
                                  "by the constant, multiplied by the factor, then the offset is added. Empty: no "
                                  "change.",
                                  this);
    directions->setWordWrap(true);

    const int32_t count = tables_.ModelDef.DriverCount;
    TbChanges = new QTableWidget(count, 4, this);
    TbChanges->setHorizontalHeaderLabels({"Driver", "Add (+)", "Multiply by (*)", "Replace by"});
    TbChanges->verticalHeader()->hide();
    // Drivers are numbered from 1 and table rows from 0, so driver i stands in row i - 1.
    for (int32_t i = 1; i <= count; ++i) {
        const Tparamvariable& driver = tables_.Drivers[i];
        auto* name = new QTableWidgetItem(QString::fromStdString(driver.Symbol + "  " + driver.Name + " (" +
                                                                 driver.Units + ")"));
        // Without the editable flag the name cannot be overwritten.
        name->setFlags(Qt::ItemIsEnabled);
        TbChanges->setItem(i - 1, 0, name);
        // Each value cell gets its item here because showEvent and BtnClearClick use item(row, c)
        // without testing for null.
        for (int c = ColAdd; c <= ColReplace; ++c)
            TbChanges->setItem(i - 1, c, new QTableWidgetItem());
    }
    TbChanges->resizeColumnsToContents();
    TbChanges->horizontalHeader()->setStretchLastSection(true);

    LbMonthly = new QLabel(this);
    LbMonthly->setObjectName("LbMonthly");
    BtnMonthly = new QPushButton("By &Month...", this);
    BtnClear = new QPushButton("C&lear All", this);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    connect(BtnMonthly, &QPushButton::clicked, this, &TDlgDriverChanges::BtnMonthlyClick);
    connect(BtnClear, &QPushButton::clicked, this, &TDlgDriverChanges::BtnClearClick);
    connect(OKBtn, &QPushButton::clicked, this, &TDlgDriverChanges::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* monthly = new QHBoxLayout;
    monthly->addWidget(LbMonthly, 1);
    monthly->addWidget(BtnMonthly);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnClear);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(directions);
    layout->addWidget(TbChanges, 1);
    layout->addLayout(monthly);
    layout->addLayout(buttons);
    ShowMonthlyFile();
    FixSizeAtLeast(*this, QSize(520, 300));
}

void TDlgDriverChanges::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, such as a restore from minimized; refilling
    // the cells then would throw away edits in progress.
    if (!event->spontaneous()) {
        for (int row = 0; row < TbChanges->rowCount(); ++row) {
            for (int c = ColAdd; c <= ColReplace; ++c) {
                // The accepted texts form one flat list, three to a row: row 2, ColReplace is
                // entry 2 * 3 + (3 - 1) = 8. Before the first OK the list is empty, so every cell
                // is blanked.
                const int k = row * 3 + (c - ColAdd);
                TbChanges->item(row, c)->setText(k < acceptedCells_.size() ? acceptedCells_[k] : QString());
            }
        }
        monthlyFile_ = acceptedMonthly_;
        ShowMonthlyFile();
    }
    QDialog::showEvent(event);
}

void TDlgDriverChanges::ShowMonthlyFile()
{
    LbMonthly->setText(monthlyFile_.isEmpty() ? "By month: none" : "By month: " + monthlyFile_);
}

void TDlgDriverChanges::BtnMonthlyClick()
{
    TFileDialog dialog;
    dialog.Title = "Open Changes by Month";
    dialog.DefaultExt = "csv";
    dialog.Filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";
    dialog.FileMustExist = true;
    // The dialog works on a copy, so a cancelled or refused choice leaves monthlyFile_ as it was.
    QString fileName = monthlyFile_;
    if (!dialogs_.ExecuteFileDialog(dialog, fileName))
        return;
    try {
        // The result is dropped: this read only finds out now, rather than at OK, whether the file
        // can be used.
        ReadMonthlyDriverChanges(tables_, fileName.toStdString());
    } catch (const Exception& e) {
        dialogs_.MessageDlg(QString::fromStdString(e.Message()), TMsgDlgType::Error, TMsgDlgBtn::OK);
        return;
    }
    monthlyFile_ = fileName;
    ShowMonthlyFile();
}

// Clears only what the dialog shows. The tables keep their changes until OK, and after a Cancel
// the accepted texts return at the next opening.
void TDlgDriverChanges::BtnClearClick()
{
    for (int row = 0; row < TbChanges->rowCount(); ++row) {
        for (int c = ColAdd; c <= ColReplace; ++c)
            TbChanges->item(row, c)->setText({});
    }
    monthlyFile_.clear();
    ShowMonthlyFile();
}

void TDlgDriverChanges::OKBtnClick()
{
    // The monthly table replaces this whole object, so it has to be read before the loop adds the
    // cells' changes to it.
    TDriverChanges changes = NoDriverChanges(tables_);
    QStringList cells;
    try {
        // The monthly table is read again: it may have changed since it was chosen.
        if (!monthlyFile_.isEmpty())
            changes = ReadMonthlyDriverChanges(tables_, monthlyFile_.toStdString());
        for (int row = 0; row < TbChanges->rowCount(); ++row) {
            for (int c = ColAdd; c <= ColReplace; ++c) {
                const QString text = Cell(*TbChanges, row, c);
                // Empty texts are stored too, as showEvent finds a cell by its position in the
                // list.
                cells << text;
                if (text.isEmpty())
                    continue;
                // Row 0 is driver 1, so a number in its last column becomes a Set on driver 1.
                const TSettable change{{TSymbolKind::Driver, row + 1}, KindOfColumn[c]};
                const std::string name = SettableText(tables_, change);
                double value = 0;
                try {
                    value = StrToFloat(text.toStdString());
                } catch (const EConvertError& e) {
                    // Thrown again with the name in front, so that the message tells which entry
                    // is wrong.
                    throw Exception(name + ": " + e.Message());
                }
                if (const auto refusal = DriverChangeRefusal(tables_, change, value))
                    throw Exception(*refusal);
                AddDriverChange(changes, change, value);
            }
        }
    } catch (const Exception& e) {
        dialogs_.MessageDlg(QString::fromStdString(e.Message()), TMsgDlgType::Warning, TMsgDlgBtn::OK);
        return;
    }
    // Reached only when no cell was refused. A null pointer stands for no changes, and a new
    // object is made each time, so a holder of the earlier pointer keeps its set unaltered.
    tables_.DriverChanges = changes.Any() ? std::make_shared<const TDriverChanges>(std::move(changes)) : nullptr;
    acceptedCells_ = cells;
    acceptedMonthly_ = monthlyFile_;
    done(int(TModalResult::OK));
}
