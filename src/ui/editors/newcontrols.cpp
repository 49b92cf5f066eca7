/*
 * Provides a string grid whose cells can be barred from selection, and a paged control with its
 * own wrapping row of tabs. The grid checks selection and editing through MaySelect, and its
 * delegate commits text as it is typed. A page joins or leaves through SetPageControl, which
 * updates the control's page list and widget stack. The tab row stores no list of its own but
 * works out its tabs from the page list whenever it paints, measures or takes a click. Changes to
 * the pages, captions or tab visibility end in TabsChanged, which fits the row's height and
 * repaints it.
 */
#include "ui/editors/newcontrols.h"

#include "engine/core/numtext.h"
#include "engine/core/stypes.h"
#include "ui/core/widgets.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lets a cell become current or selected only when its grid allows it.
class TCellSelectionModel : public QItemSelectionModel {
public:
    explicit TCellSelectionModel(TStringGrid& grid) : QItemSelectionModel(grid.model(), &grid), grid_(grid) {}

    using QItemSelectionModel::select;

    // An invalid index is passed on without asking the grid, because that is how the current cell
    // is cleared.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (!index.isValid() || grid_.MaySelect(index))
            QItemSelectionModel::setCurrentIndex(index, command);
    }

    // One refused cell rejects the whole selection. An empty selection has nothing to refuse and
    // goes through, so clearing still works.
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        const QModelIndexList indexes = selection.indexes();
        if (std::all_of(indexes.begin(), indexes.end(), [this](const QModelIndex& index) { return grid_.MaySelect(index); }))
            QItemSelectionModel::select(selection, command);
    }

private:
    TStringGrid& grid_;
};

}  // namespace

// ---- TStringGrid ----

TStringGrid::TStringGrid(int columnCount, QWidget* parent) : QTableWidget(0, columnCount, parent)
{
    verticalHeader()->hide();
    // Empty labels replace the column numbers Qt would otherwise show in the header.
    setHorizontalHeaderLabels(QStringList(columnCount, QString()));
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    // Bringing a wide cell into view must not push whole columns out of it.
    setHorizontalScrollMode(ScrollPerPixel);
    // Tab leaves the grid, as in a grid without tab navigation between cells.
    setTabKeyNavigation(false);
    setItemDelegate(new TGridDelegate(*this));
    // Qt does not delete a selection model that is replaced, so the old one is kept here and
    // deleted once the new one is in place.
    QItemSelectionModel* plain = selectionModel();
    setSelectionModel(new TCellSelectionModel(*this));
    delete plain;
    SetEditable(false);
}

// The count includes the header row: 5 gives four rows of cells, while 1 and 0 both give none.
void TStringGrid::SetRowCount(int rows) { setRowCount(std::max(rows - 1, 0)); }

// Row 0 reads the header and row n reads table row n - 1. A cell that was never filled has no item
// and reads as empty.
QString TStringGrid::Cells(int column, int row) const
{
    const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
    return cell ? cell->text() : QString();
}

// An existing item is reused, so its flags and other data outlive a change of text.
void TStringGrid::SetCells(int column, int row, const QString& text)
{
    QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
    if (cell)
        cell->setText(text);
    else if (row == 0)
        setHorizontalHeaderItem(column, new QTableWidgetItem(text));
    else
        setItem(row - 1, column, new QTableWidgetItem(text));
}

int TStringGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

// Adds the header row back, so the result can be passed straight to Cells and SetCells.
int TStringGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() + 1 : -1; }

// Takes the column first, while the Qt call takes the row first. The move goes through the
// selection model, so a cell that MaySelect refuses does not become current.
void TStringGrid::SetCurrentCell(int column, int row) { setCurrentCell(row - 1, column); }

void TStringGrid::SetEditable(bool editable) { setEditTriggers(editable ? AllEditTriggers : NoEditTriggers); }

// Header and cells are measured with their own fonts and margins, as the two can differ.
void TStringGrid::WidenColumnsToTexts()
{
    const int headerMargin = HeaderTextMargin(*horizontalHeader());
    const int cellMargin = CellTextMargin(*this);
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    const QFontMetrics cellMetrics(font());
    for (int column = 0; column < columnCount(); ++column) {
        int width = TextWidth(headerMetrics, Cells(column, 0)) + headerMargin;
        for (int row = 1; row < RowCount(); ++row)
            width = std::max(width, TextWidth(cellMetrics, Cells(column, row)) + cellMargin);
        // Columns only grow: a needed width of 140 widens a column of 80 but leaves one of 150, so
        // a width the user has dragged wider stays.
        if (width > columnWidth(column))
            setColumnWidth(column, width);
    }
}

// Fixed columns are refused before OnSelectCell is asked, so the callback sees only columns from
// fixedCols_ on. The row it gets counts the header, making the first cell row 1.
bool TStringGrid::MaySelect(const QModelIndex& index) const
{
    return index.column() >= fixedCols_ && (!OnSelectCell || OnSelectCell(index.column(), index.row() + 1));
}

bool TStringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A cell that may not be selected gets no editor, but its check box still takes clicks.
    return QTableWidget::edit(index, MaySelect(index) ? trigger : NoEditTriggers, event);
}

// ---- TGridDelegate ----

TGridDelegate::TGridDelegate(TStringGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line edits are committed at each key. textEdited reports typing but not setText, so
    // refilling the editor from the cell does not start another commit.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        auto* self = const_cast<TGridDelegate*>(this);  // signals are not const
        connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
    }
    return editor;
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The cell changes with every key typed; writing the same text back would move the cursor.
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && line->text() == index.data(Qt::EditRole).toString())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

void TGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class fills in the whole option from the cell, so the fixed column's brush has to
    // be set after it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() < grid_.FixedCols())
        option->backgroundBrush = grid_.palette().button();
}

bool TGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
    const bool taken = QStyledItemDelegate::eventFilter(object, event);
    // The cell already holds what was typed, so closing the editor loses nothing; the key then
    // travels up to the window as if no editor had been open.
    return taken && !escape;
}

// The key counts as taken even if the button is disabled, when click() does nothing.
bool PressCancelButton(QKeyEvent* event, QAbstractButton* button)
{
    if (!event->matches(QKeySequence::Cancel))
        return false;
    button->click();
    return true;
}

// ---- TMyPageControl ----

TMyPageControl::TMyPageControl(QWidget* parent) : QWidget(parent)
{
    tabRow_ = new TMyTabRow(*this);
    stack_ = new QStackedWidget(this);
    stack_->setFrameShape(QFrame::StyledPanel);
    // Shown while no page is active.
    stack_->addWidget(new QWidget(stack_));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabRow_);
    layout->addWidget(stack_, 1);

    // Anywhere in the window, as the buttons below the pages hold the focus at first.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, &QShortcut::activated, this, [this] { SelectNextPage(true); });
    auto* previous = new QShortcut(this);
    // Ctrl+Shift+Tab arrives as Backtab on most platforms.
    previous->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    previous->setContext(Qt::WindowShortcut);
    connect(previous, &QShortcut::activated, this, [this] { SelectNextPage(false); });
}

// Each deletion shortens pages_ through the page's destructor, which calls RemovePage; that is
// what moves the loop on and ends it.
TMyPageControl::~TMyPageControl()
{
    // Each page takes itself off the list while this control is still whole.
    while (!pages_.empty())
        delete pages_.back();
}

void TMyPageControl::SetActivePage(TMyTabSheet* page)
{
    // Null is allowed and means no active page; a page that belongs to another control is ignored.
    if (page != nullptr && page->PageControl() != this)
        return;
    activePage_ = page;
    // The stack has the blank page at index 0 and keeps the order of insertion, while MovePage
    // reorders only pages_. The page is therefore looked up in the stack instead of using its
    // PageIndex.
    stack_->setCurrentIndex(page != nullptr ? stack_->indexOf(page) : 0);
    tabRow_->update();
}

void TMyPageControl::SetMultiLine(bool multiLine)
{
    multiLine_ = multiLine;
    TabsChanged();
}

void TMyPageControl::SetTabWidth(int width)
{
    tabWidth_ = width;
    TabsChanged();
}

TMyTabSheet* TMyPageControl::FindNextPage(TMyTabSheet* current, bool goForward, bool checkTabVisible) const
{
    const int count = PageCount();
    if (count == 0)
        return nullptr;
    const auto found = std::find(pages_.begin(), pages_.end(), current);
    // With `current` not in the list, the start is chosen so that the first step lands on an end:
    // going forward from count - 1 leads to page 0, going back from 0 leads to the last page.
    int i = found != pages_.end() ? static_cast<int>(found - pages_.begin()) : (goForward ? count - 1 : 0);
    const int start = i;
    do {
        // Adding count before taking the remainder keeps the backward step from going negative:
        // with three pages, 0 leads back to (0 + 3 - 1) % 3 = 2.
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TMyTabSheet* page = Pages(i);
        if (!checkTabVisible || page->TabVisible())
            return page;
    } while (i != start);
    // The starting page is tested last, after a full turn, so getting here means that no page
    // qualified.
    return nullptr;
}

void TMyPageControl::SelectNextPage(bool goForward)
{
    if (TMyTabSheet* page = FindNextPage(activePage_, goForward, true))
        SetActivePage(page);
}

// The page must be in the stack before it can be activated, since SetActivePage looks it up there.
// Only a page with a visible tab becomes active by itself, and only when no other is.
void TMyPageControl::InsertPage(TMyTabSheet* page)
{
    pages_.push_back(page);
    stack_->addWidget(page);
    if (activePage_ == nullptr && page->TabVisible())
        SetActivePage(page);
    TabsChanged();
}

// Removing the active page leaves the blank page showing; no neighbour takes over. Switching to it
// first also keeps the stack from choosing another page itself. The page is not deleted, and it
// must be in the list.
void TMyPageControl::RemovePage(TMyTabSheet* page)
{
    if (page == activePage_)
        SetActivePage(nullptr);
    pages_.erase(std::find(pages_.begin(), pages_.end(), page));
    stack_->removeWidget(page);
    TabsChanged();
}

// The index is the place in the finished list: moving A to 2 in A, B, C leaves B, C and inserts at
// 2, giving B, C, A. The active page stays the same.
void TMyPageControl::MovePage(TMyTabSheet* page, int index)
{
    pages_.erase(std::find(pages_.begin(), pages_.end(), page));
    pages_.insert(pages_.begin() + index, page);
    TabsChanged();
}

// When no other tab is shown the search returns null, and the blank page appears.
void TMyPageControl::TabShowingChanged(TMyTabSheet* page)
{
    // A page whose tab goes away hands the focus of the tab row on to the next shown tab.
    if (page == activePage_ && !page->TabVisible())
        SetActivePage(FindNextPage(page, true, true));
    TabsChanged();
}

// The repaint is asked for separately because tabs can move or change their text without altering
// the row's height.
void TMyPageControl::TabsChanged()
{
    FitTabRow();
    tabRow_->update();
}

void TMyPageControl::FitTabRow()
{
    // Before it is shown the control does not have its width yet: as many rows as a narrow one
    // needs would make its window grow for good.
    if (isVisible())
        tabRow_->setFixedHeight(tabRow_->RowsHeight(width()));
}

void TMyPageControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap the tabs onto more or fewer rows.
    FitTabRow();
}

void TMyPageControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The control already counts as visible when its show event arrives, so this makes up for the
    // fits skipped while it was hidden.
    FitTabRow();
}

// ---- TMyTabRow ----

TMyTabRow::TMyTabRow(TMyPageControl& pageControl) : QWidget(&pageControl), pageControl_(pageControl) {}

// TabRects returns its rectangles in this same order, so painting and clicking pair the two lists
// by index.
std::vector<TMyTabSheet*> TMyTabRow::Tabs() const
{
    std::vector<TMyTabSheet*> tabs;
    for (int i = 0; i < pageControl_.PageCount(); ++i) {
        if (pageControl_.Pages(i)->TabShowing())
            tabs.push_back(pageControl_.Pages(i));
    }
    return tabs;
}

int TMyTabRow::TabHeight() const { return fontMetrics().height() + 10; }

// Measured with the mnemonic mark taken out, so "&Soil" is as wide as "Soil".
int TMyTabRow::TabTextWidth(const TMyTabSheet& page) const
{
    return fontMetrics().size(Qt::TextShowMnemonic, page.Caption()).width() +
           style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
}

std::vector<QRect> TMyTabRow::TabRects(int width) const
{
    const std::vector<TMyTabSheet*> tabs = Tabs();
    // With a tab width of 120 and a widest caption of 150 all tabs become 150 wide. A width of 0
    // skips this and each tab is fitted to its own text.
    int fixedWidth = pageControl_.TabWidth();
    if (fixedWidth > 0) {
        for (const TMyTabSheet* page : tabs)
            fixedWidth = std::max(fixedWidth, TabTextWidth(*page));
    }
    std::vector<QRect> rects;
    const int height = TabHeight();
    int x = 0;
    int y = 0;
    for (const TMyTabSheet* page : tabs) {
        const int tabWidth = fixedWidth > 0 ? fixedWidth : TabTextWidth(*page);
        // For a width of 300 and tabs of 120, the third would end at 240 + 120 = 360 and starts a
        // new row. The x > 0 test keeps a tab wider than the whole row from leaving an empty row
        // before it.
        if (pageControl_.MultiLine() && x > 0 && x + tabWidth > width) {
            x = 0;
            y += height;
        }
        rects.emplace_back(x, y, tabWidth, height);
        x += tabWidth;
    }
    return rects;
}

int TMyTabRow::RowsHeight(int width) const
{
    const std::vector<QRect> rects = TabRects(width);
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1. Without tabs the row
    // still keeps the height of one.
    return rects.empty() ? TabHeight() : rects.back().bottom() + 1;
}

// Laid out at Qt's largest widget width, so the preferred size has the tabs side by side in one
// row.
QSize TMyTabRow::sizeHint() const
{
    const std::vector<QRect> rects = TabRects(QWIDGETSIZE_MAX);
    return {rects.empty() ? 0 : rects.back().right() + 1, TabHeight()};
}

// A minimum width of 0 lets the window become narrower than its tabs, which MultiLine then wraps.
QSize TMyTabRow::minimumSizeHint() const { return {0, TabHeight()}; }

void TMyTabRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const std::vector<TMyTabSheet*> tabs = Tabs();
    // Computed from the present width, as in mousePressEvent, so a click hits the tab that is
    // drawn there.
    const std::vector<QRect> rects = TabRects(width());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        QStyleOptionTab option;
        option.initFrom(this);
        option.rect = rects[i];
        option.text = tabs[i]->Caption();
        option.shape = QTabBar::RoundedNorth;
        option.position = QStyleOptionTab::Middle;
        if (tabs[i] == pageControl_.ActivePage())
            option.state |= QStyle::State_Selected;
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    }
}

// A press beside the tabs, such as after the last one in a row, changes nothing.
void TMyTabRow::mousePressEvent(QMouseEvent* event)
{
    const std::vector<TMyTabSheet*> tabs = Tabs();
    const std::vector<QRect> rects = TabRects(width());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (rects[i].contains(event->position().toPoint())) {
            pageControl_.SetActivePage(tabs[i]);
            return;
        }
    }
}

// ---- TMyTabSheet ----

TMyTabSheet::TMyTabSheet(QWidget* owner) : QWidget(owner)
{
    // A child hidden explicitly does not appear along with its owner; the stack shows the page
    // once it becomes the current one.
    hide();

    PnHeader = new QFrame(this);
    PnHeader->setFrameShape(QFrame::StyledPanel);
    PnHeader->setFixedHeight(41);
    const int labelHeight = PnHeader->fontMetrics().height() + 2;
    LblSymbol = new QLabel(PnHeader);
    LblSymbol->setGeometry(80, 14, 100, labelHeight);
    LblValue = new QLabel(PnHeader);
    LblValue->setGeometry(182, 14, 126, labelHeight);
    LblUnits = new QLabel(PnHeader);
    LblUnits->setGeometry(310, 14, 300, labelHeight);

    StringGrid = new TStringGrid(4, this);
    // Makes the symbol column fixed, which also bars it from selection and editing.
    StringGrid->SetFixedCols(1);
    StringGrid->horizontalHeader()->setDefaultSectionSize(150);
    StringGrid->setColumnWidth(0, 80);
    StringGrid->SetCells(0, 0, "Parameter");
    StringGrid->SetCells(1, 0, "Parameter Name");
    StringGrid->SetCells(2, 0, "Parameter Value");
    StringGrid->SetCells(3, 0, "Parameter Units");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PnHeader);
    layout->addWidget(StringGrid, 1);
}

TMyTabSheet::~TMyTabSheet()
{
    if (pageControl_ != nullptr)
        pageControl_->RemovePage(this);
}

void TMyTabSheet::SetPageControl(TMyPageControl* pageControl)
{
    if (pageControl == pageControl_)
        return;
    if (pageControl_ != nullptr)
        pageControl_->RemovePage(this);
    // Set before InsertPage, because SetActivePage ignores a page whose PageControl() is not the
    // control itself.
    pageControl_ = pageControl;
    if (pageControl_ != nullptr)
        pageControl_->InsertPage(this);
}

int TMyTabSheet::PageIndex() const
{
    if (pageControl_ == nullptr)
        return -1;
    for (int i = 0; i < pageControl_->PageCount(); ++i) {
        if (pageControl_->Pages(i) == this)
            return i;
    }
    return -1;
}

void TMyTabSheet::SetPageIndex(int index)
{
    if (pageControl_ == nullptr)
        return;
    const int last = pageControl_->PageCount() - 1;
    // With three pages, 0 to 2 are accepted. Without a page control the call has already returned
    // and raises nothing.
    if (index < 0 || index > last)
        throw Exception(FloatToText(index) + " is an invalid PageIndex value.  PageIndex must be between 0 and " +
                        FloatToText(last));
    pageControl_->MovePage(this, index);
}

void TMyTabSheet::SetTabVisible(bool visible)
{
    if (visible == tabVisible_)
        return;
    // Stored before the control is told, since TabShowingChanged reads TabVisible() to decide
    // whether the active page must change.
    tabVisible_ = visible;
    if (pageControl_ != nullptr)
        pageControl_->TabShowingChanged(this);
}

void TMyTabSheet::SetCaption(const QString& caption)
{
    caption_ = caption;
    // A new caption can change the tab's width and with it the wrapping of the whole row.
    if (pageControl_ != nullptr)
        pageControl_->TabsChanged();
}
