/*
 * Fills one grid from the model tables, either with the states for editing or with the processes
 * for reading, and writes state edits back. ShowStates takes a copy of the states before the user
 * can touch them; a check box click changes States at once, while typed values wait in the cells
 * until OK runs SaveStates. Cancel puts the copy back. The flag showingProcesses_ tells the shared
 * handlers which role is active, so both Show methods set it before they fill the grid. Grid row 0
 * is the header, and row i holds entry i of the tables, which are counted from 1.
 */
#include "ui/editors/data.h"

#include "engine/core/numtext.h"
#include "engine/core/runstate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The system's scroll-bar colour: the grey of the cells that cannot be edited.
const QColor ScrollBarColour(200, 200, 200);

// Both roles share these columns; the process table hides ColCheck instead of renumbering the
// others.
constexpr int ColCheck = 0;
constexpr int ColSymbol = 1;
constexpr int ColName = 2;
constexpr int ColValue = 3;
constexpr int ColUnits = 4;

// Asks the window for each cell's alignment, colours and font, and lets it draw over the cell.
class TDataGridDelegate : public TGridDelegate {
public:
    TDataGridDelegate(TStringGrid& grid, const TDataForm& form) : TGridDelegate(grid), form_(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TGridDelegate::paint(painter, option, index);
        form_.AdvStringGrid1DrawCell(*painter, option.rect);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        TGridDelegate::initStyleOption(option, index);
        // The view's model counts rows from 0 below the header, the form from 0 at the header:
        // model row 0 is grid row 1.
        const int row = index.row() + 1;
        option->displayAlignment = form_.AdvStringGrid1GetAlignment(row, index.column()) | Qt::AlignVCenter;
        form_.AdvStringGrid1GetCellColor(row, index.column(), option->backgroundBrush, option->font);
    }

private:
    const TDataForm& form_;
};

// Puts a check box without text where its cell's alignment says, for drawing and for clicks alike.
class TCheckCellStyle : public QProxyStyle {
public:
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        // The base style places the box for a cell with text beside it. Only a centred cell with
        // empty text has it moved, so a check box with a caption keeps its usual place.
        QRect rect = QProxyStyle::subElementRect(element, option, widget);
        const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element == SE_ItemViewItemCheckIndicator && cell != nullptr && cell->text.isEmpty() &&
            (cell->displayAlignment & Qt::AlignHCenter))
            rect.moveCenter(cell->rect.center());
        return rect;
    }
};

}  // namespace

TDataForm::TDataForm(TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs)
{
    setWindowTitle("State Variables");
    resize(565, 458);

    PnlTop = new QWidget(this);
    PnlTop->setFixedHeight(33);
    BtnOK = new QPushButton("&OK", PnlTop);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton("&Cancel", PnlTop);
    auto* buttons = new QHBoxLayout(PnlTop);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    buttons->addStretch(1);
    connect(BtnOK, &QPushButton::clicked, this, &TDataForm::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TDataForm::BtnCancelClick);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setWidgetResizable(true);
    AdvStringGrid1 = new TStringGrid(5);
    AdvStringGrid1->setFrameShape(QFrame::NoFrame);
    AdvStringGrid1->horizontalHeader()->setDefaultSectionSize(190);
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(21);
    QAbstractItemDelegate* plain = AdvStringGrid1->itemDelegate();
    AdvStringGrid1->setItemDelegate(new TDataGridDelegate(*AdvStringGrid1, *this));
    // setItemDelegate neither owns nor deletes delegates, so the replaced one is freed here, once
    // the grid no longer uses it.
    delete plain;
    auto* checkStyle = new TCheckCellStyle;
    // setStyle does not take ownership; as a child of the grid the style is deleted with it.
    checkStyle->setParent(AdvStringGrid1);
    AdvStringGrid1->setStyle(checkStyle);
    AdvStringGrid1->OnSelectCell = [this](int column, int row) { return AdvStringGrid1SelectCell(column, row); };
    QFont headerFont = AdvStringGrid1->horizontalHeader()->font();
    QBrush headerBrush;
    AdvStringGrid1GetCellColor(0, 0, headerBrush, headerFont);
    AdvStringGrid1->horizontalHeader()->setFont(headerFont);
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also fires for text changes. Only a cell of the check column that carries a
        // check state counts as a click; SetCheckBox and ClearGrid block the signal for their own
        // changes.
        if (item->column() == ColCheck && item->data(Qt::CheckStateRole).isValid())
            AdvStringGrid1CheckBoxClick(item->row() + 1, item->checkState() == Qt::Checked);
    });
    ScrollBox1->setWidget(AdvStringGrid1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PnlTop);
    layout->addWidget(ScrollBox1, 1);

    const int32_t stateCount = tables_.ModelDef.StateCount;
    AdvStringGrid1->SetRowCount(stateCount + 1);
    for (int32_t i = 1; i <= stateCount; ++i)
        SetCheckBox(i, false);
    BtnOK->setFocus();
}

void TDataForm::ShowStates()
{
    // The process table may still be open beside a closed parameter editor; a window cannot turn
    // modal while it is visible, so it goes away first and comes back as the state table.
    if (isVisible())
        hide();
    // The restore point for Cancel. It must be taken before the window opens, because check box
    // clicks write straight into States.
    SavedStates = tables_.States;
    setWindowTitle("State Variables");
    showingProcesses_ = false;

    AdvStringGrid1->setColumnWidth(ColCheck, 80);
    AdvStringGrid1->setColumnWidth(ColSymbol, 120);
    AdvStringGrid1->showColumn(ColCheck);
    const int32_t stateCount = tables_.ModelDef.StateCount;
    AdvStringGrid1->SetRowCount(stateCount + 1);
    AdvStringGrid1->SetEditable(true);
    AdvStringGrid1->SetCurrentCell(ColValue, 1);
    AdvStringGrid1->SetCells(ColCheck, 0, "HoldConstant");
    AdvStringGrid1->SetCells(ColSymbol, 0, "State Symbol");
    AdvStringGrid1->SetCells(ColName, 0, "State Variable Name");
    AdvStringGrid1->SetCells(ColValue, 0, "State Variable Value");
    AdvStringGrid1->SetCells(ColUnits, 0, "State Variable Units");
    for (int32_t i = 1; i <= stateCount; ++i) {
        const Tstatevariable& state = tables_.States[i];
        AdvStringGrid1->SetCells(ColSymbol, i, ToQt(state.Symbol));
        AdvStringGrid1->SetCells(ColName, i, ToQt(state.Name));
        AdvStringGrid1->SetCells(ColUnits, i, ToQt(state.Units));
        AdvStringGrid1->SetCells(ColValue, i, ToQt(FormatParamValue(state.Value)));
        SetCheckBox(i, state.HoldConstant);
    }
    // ShowWholeGrid adds up the column widths, so the columns must have their final widths first.
    AdvStringGrid1->WidenColumnsToTexts();
    ShowWholeGrid();

    // Undoes what ShowProcess did to the buttons when the window last served as the process table.
    BtnOK->setVisible(true);
    BtnOK->setEnabled(true);
    BtnCancel->setText("&Cancel");
    AdvStringGrid1->setFocus();
    SetOwnerWindow(parentWidget());
    dialogs_.ShowModal(*this);
}

void TDataForm::ShowProcess()
{
    setWindowTitle("Process Variables");
    showingProcesses_ = true;

    AdvStringGrid1->hideColumn(ColCheck);
    AdvStringGrid1->SetRowCount(tables_.ModelDef.ProcessCount + 1);
    AdvStringGrid1->SetEditable(false);
    // Leaves no current cell, as nothing can be edited in this role.
    AdvStringGrid1->setCurrentIndex(QModelIndex());
    AdvStringGrid1->SetCells(ColSymbol, 0, "Process Symbol");
    AdvStringGrid1->SetCells(ColName, 0, "Process Name");
    AdvStringGrid1->SetCells(ColValue, 0, "Process Value");
    AdvStringGrid1->SetCells(ColUnits, 0, "Process Units");
    UpdateProcess();
    ShowWholeGrid();

    BtnOK->setVisible(false);
    BtnOK->setEnabled(false);
    BtnCancel->setText("&Close");
    // Opened from the modal parameter editor, the table must stay usable beside it.
    QWidget* modal = QApplication::activeModalWidget();
    SetOwnerWindow(modal != nullptr && modal != this ? modal : parentWidget());
    show();
    raise();
}

// Needs the grid set up with a row for each process, as ShowProcess does before calling it; the
// row count is not changed here.
void TDataForm::UpdateProcess()
{
    for (int32_t i = 1; i <= tables_.ModelDef.ProcessCount; ++i) {
        const Tprocessvariable& process = tables_.Processes[i];
        AdvStringGrid1->SetCells(ColName, i, ToQt(process.Name));
        AdvStringGrid1->SetCells(ColUnits, i, ToQt(process.Units));
        AdvStringGrid1->SetCells(ColSymbol, i, ToQt(process.Symbol));
        AdvStringGrid1->SetCells(ColValue, i, ToQt(FloatToText(process.Value)));
    }
    AdvStringGrid1->WidenColumnsToTexts();
}

void TDataForm::ShowWholeGrid()
{
    // Frames count on both sides, and room for the vertical scroll bar is kept whether or not it
    // shows. With columns of 80, 120 and three of 190 the sum passes 770, so a window 565 wide
    // grows; a wider one keeps its size.
    int width = 2 * (ScrollBox1->frameWidth() + AdvStringGrid1->frameWidth()) +
                AdvStringGrid1->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < AdvStringGrid1->columnCount(); ++column) {
        if (!AdvStringGrid1->isColumnHidden(column))
            width += AdvStringGrid1->columnWidth(column);
    }
    if (width > this->width())
        resize(width, height());
}

void TDataForm::SaveStates()
{
    for (int32_t i = 1; i <= tables_.ModelDef.StateCount; ++i) {
        Tstatevariable& state = tables_.States[i];
        try {
            // A text that fails to convert throws before the assignment, so its row keeps its old
            // value. With a bad text in row 3, rows 1 and 2 are stored and StatesEdited is called;
            // with one in row 1 nothing is stored and it is not.
            state.Value = StrToFloat(AdvStringGrid1->Cells(ColValue, i).toStdString());
        } catch (...) {
            // The rows above are in States: unsaved, and no longer what the output came from.
            if (i > 1)
                StatesEdited(tables_);
            throw;
        }
        state.HoldConstant = CheckBoxChecked(i);
    }
}

void TDataForm::ClearGrid()
{
    // Emptying the cells is no toggle of the check boxes.
    const QSignalBlocker quiet(AdvStringGrid1);
    for (int row = 0; row < AdvStringGrid1->RowCount(); ++row) {
        for (int column = 0; column < AdvStringGrid1->columnCount(); ++column)
            AdvStringGrid1->SetCells(column, row, QString());
    }
    // Leaves the header and two blank rows. The removed rows lose their check box items, which
    // SetCheckBox creates again when ShowStates next fills the grid.
    AdvStringGrid1->SetRowCount(3);
}

void TDataForm::BtnOKClick()
{
    // Must come before ClearGrid, since it reads the cells. If it throws, the grid is not cleared
    // and the dialog is not accepted, so the typed texts remain.
    SaveStates();
    ClearGrid();
    StatesEdited(tables_);
    accept();
}

void TDataForm::BtnCancelClick()
{
    // The process table's Close button comes here too. SavedStates then holds nothing or the copy
    // from an earlier state table, and restoring it would overwrite the present states.
    if (!showingProcesses_)
        tables_.States = SavedStates;
    ClearGrid();
    reject();
}

bool TDataForm::AdvStringGrid1SelectCell(int column, int) const { return !showingProcesses_ && column == ColValue; }

Qt::Alignment TDataForm::AdvStringGrid1GetAlignment(int, int column) const
{
    // The centring of ColCheck is also what TCheckCellStyle tests before it moves the box to the
    // middle.
    return column == ColCheck || column == ColSymbol ? Qt::AlignHCenter : Qt::AlignLeft;
}

void TDataForm::AdvStringGrid1GetCellColor(int row, int column, QBrush& brush, QFont& font) const
{
    // Value cells of the state table leave brush as the caller passed it, so they keep the grid's
    // normal background and stand out as editable.
    if (showingProcesses_ || column != ColValue)
        brush = ScrollBarColour;
    if (row == 0)
        font.setBold(true);
}

void TDataForm::AdvStringGrid1DrawCell(QPainter& painter, const QRect& rect) const
{
    painter.save();
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    // drawRect's outline reaches one pixel past the rectangle's width and height. For a cell 190
    // by 21 the reduced 189 by 20 keeps the right and bottom lines inside the cell.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// Takes effect without OK; BtnCancelClick undoes it by restoring SavedStates.
void TDataForm::AdvStringGrid1CheckBoxClick(int row, bool state) { tables_.States[row].HoldConstant = state; }

bool TDataForm::CheckBoxChecked(int row) const
{
    const QTableWidgetItem* cell = AdvStringGrid1->item(row - 1, ColCheck);
    return cell != nullptr && cell->checkState() == Qt::Checked;
}

void TDataForm::SetCheckBox(int row, bool checked)
{
    // Setting a box is no click on it.
    const QSignalBlocker quiet(AdvStringGrid1);
    QTableWidgetItem* cell = AdvStringGrid1->item(row - 1, ColCheck);
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        AdvStringGrid1->setItem(row - 1, ColCheck, cell);
    }
    // Without the editable flag the cell can be ticked but not typed into.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TDataForm::SetOwnerWindow(QWidget* owner)
{
    winId();  // the native window must exist to be given an owner
    // A null owner clears the one set before, so an owner from one role does not carry over into
    // the next.
    windowHandle()->setTransientParent(owner != nullptr ? owner->window()->windowHandle() : nullptr);
}

void TDataForm::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own answer to Escape is reject(), which would skip the restoring of States in
    // BtnCancelClick. Keys that PressCancelButton does not take go on to QDialog.
    if (!PressCancelButton(event, BtnCancel))
        QDialog::keyPressEvent(event);
}
