/*
 * Adds to Qt's widgets text measuring, reports of focus leaving, and compact storage for large
 * tables. The text grid is a view over TGridModel, and its texts change only through a TChange
 * object, which resets the model around the edits and then refits the columns. The edit box
 * compares focus reasons to tell a real departure from a passing one, following the focus while it
 * is in the menu bar. The measuring functions are shared, so that windows, memos, grid columns and
 * list columns are sized by the same rule.
 */
#include "ui/core/widgets.h"

#include "engine/core/stypes.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyleOptionHeader>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Rows 0 and 1 and column 0 are the grid's fixed cells: the model presents the others, and its
// headers the fixed ones.
constexpr int FixedRows = 2;
constexpr int FixedCols = 1;

}  // namespace

// Line breaks count, so a text of several lines gives the width of its widest.
int TextWidth(const QFontMetrics& metrics, const QString& text) { return metrics.size(0, text).width(); }

int HeaderTextMargin(const QHeaderView& header)
{
    return 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
}

int CellTextMargin(const QTableView& view)
{
    // With a focus margin of 2 and the grid shown this gives 2 * (2 + 1) + 1 = 7.
    return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + (view.showGrid() ? 1 : 0);
}

void FixSizeAtLeast(QWidget& window, QSize designed)
{
    // Width and height are compared separately: a hint of 460 x 250 against a design of 448 x 280
    // gives 460 x 280. The window's layout must be complete before the call.
    window.setFixedSize(window.minimumSizeHint().expandedTo(designed));
}

QSize MemoTextSize(const QPlainTextEdit& memo)
{
    const QFontMetrics metrics(memo.font());
    const QStringList lines = memo.toPlainText().split('\n');
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, TextWidth(metrics, line));
    // A document margin of 4 and a frame of 1 give 10. A widest line of 100 and a caret of 1 then
    // make the width 112; three lines of 20 make the height 71. An empty memo still counts as one
    // line.
    const int margins = 2 * (static_cast<int>(std::ceil(memo.document()->documentMargin())) + memo.frameWidth());
    // The caret may stand after the last character; a memo counts a line as shown when a pixel
    // more than its height is free.
    return {width + margins + memo.cursorWidth() + 1, static_cast<int>(lines.size()) * metrics.lineSpacing() + margins + 1};
}

// The signal comes on the press, not the release, and for whichever mouse button is used.
void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

bool FocusMovesToAnotherControl(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason;
}

void TEditBox::focusInEvent(QFocusEvent* event)
{
    // Coming back from a popup, the menu bar or another window keeps the earlier text, so Escape
    // still restores what stood there when the user really entered.
    if (FocusMovesToAnotherControl(event->reason()))
        textOnEntry_ = text();
    QLineEdit::focusInEvent(event);
}

void TEditBox::focusOutEvent(QFocusEvent* event)
{
    // QLineEdit goes first, so an editingFinished it emits reaches listeners before exited.
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::MenuBarFocusReason)
        FollowMenuBarFocus();
    else if (FocusMovesToAnotherControl(event->reason()))
        emit exited();
}

// Waits while the focus is nowhere, in another window or on the menu bar. Once it settles on a
// control of this window the connection ends, and exited is emitted unless that control is this
// box itself.
void TEditBox::FollowMenuBarFocus()
{
    // The connection tests false once disconnected, so this prevents a second watcher, which would
    // emit exited twice, and needs no reset afterwards.
    if (menuBarFocus_)
        return;
    menuBarFocus_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Menus and dialogs opened from the menu bar belong to other windows.
        if (now == nullptr || (now != this && (now->window() != window() || qobject_cast<QMenuBar*>(now))))
            return;
        disconnect(menuBarFocus_);
        if (now != this)
            emit exited();
    });
}

void TEditBox::keyPressEvent(QKeyEvent* event)
{
    // setText also clears the modified mark. Returning here keeps the key from QLineEdit, which
    // could pass it on to a surrounding dialog that closes on Escape.
    if (event->key() == Qt::Key_Escape && !inputMask().isEmpty()) {
        setText(textOnEntry_);
        event->accept();
        return;
    }
    // Emitted before QLineEdit sees the key, so enterPressed precedes its returnPressed and
    // editingFinished.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit enterPressed();
    QLineEdit::keyPressEvent(event);
}

TGradientPanel::TGradientPanel(QColor startColor, QColor endColor, QWidget* parent)
    : QWidget(parent), startColor_(startColor), endColor_(endColor)
{
    // A click on the panel takes the focus from an edit box, which then reports exited.
    setFocusPolicy(Qt::ClickFocus);
}

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(width(), 0, 0, 0);
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    painter.fillRect(rect(), gradient);
}

// Keeps all cell texts in one string, with the end offset of each. With two columns, the rows
// "ab", "c" and "", "de" are stored as "abcde" and the ends 2, 3, 3, 5. Cell (1, 1) has k = 3 and
// runs from 3 to 5, "de"; cell (0, 1) runs from 3 to 3 and is empty.
class TGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int ColCount() const { return colCount_; }
    int RowCount() const { return colCount_ == 0 ? 0 : static_cast<int>(ends_.size() / static_cast<std::size_t>(colCount_)); }

    // The view points into texts_ and is valid only until the texts change.
    std::string_view Cells(int col, int row) const
    {
        assert(col >= 0 && col < colCount_ && row >= 0 && row < RowCount());
        const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount_) + static_cast<std::size_t>(col);
        const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(texts_).substr(begin, ends_[k] - begin);
    }

    // Every change of the texts belongs between BeginChange and EndChange, because the view must
    // drop its indexes and counts while the cells are replaced.
    void BeginChange() { beginResetModel(); }
    void EndChange() { endResetModel(); }

    void Reset(int colCount)
    {
        colCount_ = colCount;
        texts_.clear();
        ends_.clear();
    }

    // ends are offsets into the given texts, not into the grid's. The size test comes before any
    // change, so a throw leaves the stored rows as they were.
    void AddRows(std::string_view texts, std::span<const uint32_t> ends)
    {
        assert(colCount_ > 0 && ends.size() % static_cast<std::size_t>(colCount_) == 0 &&
               (ends.empty() || ends.back() == texts.size()));
        if (texts_.size() + texts.size() > std::numeric_limits<uint32_t>::max())
            throw Exception("The output file is too large to display");
        const auto start = static_cast<uint32_t>(texts_.size());
        texts_ += texts;
        ends_.reserve(ends_.size() + ends.size());
        for (const uint32_t end : ends)
            ends_.push_back(start + end);
    }

    // Unlike in AddRows, the ends coming in are taken as offsets into the whole block and are not
    // shifted. The caller receives the grid's former texts and ends in exchange.
    void SwapTexts(std::string& texts, std::vector<uint32_t>& ends)
    {
        texts_.swap(texts);
        ends_.swap(ends);
        assert(ends_.size() % static_cast<std::size_t>(std::max(colCount_, 1)) == 0 &&
               (ends_.empty() || ends_.back() == texts_.size()));
    }

    void CutRows(int rowCount)
    {
        if (rowCount >= RowCount())
            return;
        const std::size_t cells = static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(colCount_);
        // Keeping one row of the two-column example leaves 2 cells, and ends_[1] = 3 cuts the
        // texts to "abc". Zero rows are handled apart, as there is no cell before the first.
        texts_.resize(cells == 0 ? 0 : ends_[cells - 1]);
        ends_.resize(cells);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A table has no child rows, hence 0 under a valid parent. Ten grid rows are presented as
        // eight; with fewer than two the difference would be negative.
        return parent.isValid() ? 0 : std::max(0, RowCount() - FixedRows);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : std::max(0, colCount_ - FixedCols);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Model index (0, 0) is thus the grid's cell in column 1, row 2.
        return ToQt(Cells(index.column() + FixedCols, index.row() + FixedRows));
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return FixedText(section + FixedCols);
        return ToQt(Cells(0, section + FixedRows));
    }

    // The fixed rows of a column, one line each.
    QString FixedText(int col) const
    {
        QStringList lines;
        // The second bound covers a grid that holds fewer rows than the headers take.
        for (int row = 0; row < FixedRows && row < RowCount(); ++row)
            lines << ToQt(Cells(col, row));
        return lines.join('\n');
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    int colCount_ = 0;
    std::string texts_;
    std::vector<uint32_t> ends_;  // end of each cell's text in texts_, row by row
};

TTextGrid::TTextGrid(QWidget* parent) : QTableView(parent), model_(new TGridModel(this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    horizontalHeader()->setDefaultSectionSize(65);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The corner is the fixed cells of column 0.
    if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        corner->installEventFilter(this);
}

void TTextGrid::FitColumns(int rows, const QString& widestCell)
{
    // The request is kept, since each TChange applies it again when it ends. Zero rows switch the
    // fitting off.
    fitRows_ = rows;
    widestCell_ = widestCell;
    ApplyColumnFit();
}

void TTextGrid::ApplyColumnFit()
{
    if (fitRows_ == 0)
        return;
    const int headerMargin = HeaderTextMargin(*horizontalHeader());
    const int cellMargin = CellTextMargin(*this);
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    const QFontMetrics cellMetrics(font());
    const auto textWidth = [this](const QFontMetrics& metrics, int col, int row) {
        return TextWidth(metrics, ToQt(Cells(col, row)));
    };
    for (int col = 0; col < ColCount(); ++col) {
        int width = 0;
        for (int row = 0; row < fitRows_ && row < RowCount(); ++row) {
            // Fixed cells are drawn by the headers, so they need the header's font and margin. The
            // row count includes the two fixed rows: with 3, only one ordinary row is measured.
            const bool fixed = row < FixedRows || col < FixedCols;
            width = std::max(width, fixed ? textWidth(headerMetrics, col, row) + headerMargin
                                          : textWidth(cellMetrics, col, row) + cellMargin);
        }
        width = std::max(width, col < FixedCols ? TextWidth(headerMetrics, widestCell_) + headerMargin
                                                : TextWidth(cellMetrics, widestCell_) + cellMargin);
        if (col < FixedCols)
            verticalHeader()->setMinimumWidth(width);
        else
            horizontalHeader()->resizeSection(col - FixedCols, std::max(width, horizontalHeader()->sectionSize(col - FixedCols)));
    }
}

int TTextGrid::ColCount() const { return model_->ColCount(); }
int TTextGrid::RowCount() const { return model_->RowCount(); }
std::string_view TTextGrid::Cells(int col, int row) const { return model_->Cells(col, row); }

bool TTextGrid::eventFilter(QObject* watched, QEvent* event)
{
    auto* corner = qobject_cast<QAbstractButton*>(watched);
    if (corner && event->type() == QEvent::Paint) {
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.text = model_->ColCount() > 0 ? model_->FixedText(0) : QString();
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QPainter painter(corner);
        corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
        // True stops the event here; otherwise the button would paint itself over the text.
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

TTextGrid::TChange::TChange(TTextGrid& grid) : grid_(grid) { grid_.model_->BeginChange(); }

// Runs on an exception too, such as the one from AddRows, so the reset is closed in any case. The
// fit follows EndChange because the reset gives the columns their default widths again.
TTextGrid::TChange::~TChange()
{
    grid_.model_->EndChange();
    grid_.ApplyColumnFit();
}

void TTextGrid::TChange::Reset(int colCount) { grid_.model_->Reset(colCount); }
// The cells "ab" and "c" become "abc" with the ends 2 and 3, the form AddRows takes.
void TTextGrid::TChange::AddRow(std::span<const std::string> cells)
{
    std::string texts;
    std::vector<uint32_t> ends;
    for (const std::string& cell : cells) {
        texts += cell;
        ends.push_back(static_cast<uint32_t>(texts.size()));
    }
    AddRows(texts, ends);
}

void TTextGrid::TChange::AddRows(std::string_view texts, std::span<const uint32_t> ends)
{
    grid_.model_->AddRows(texts, ends);
}
void TTextGrid::TChange::SwapTexts(std::string& texts, std::vector<uint32_t>& ends)
{
    grid_.model_->SwapTexts(texts, ends);
}
void TTextGrid::TChange::CutRows(int rowCount) { grid_.model_->CutRows(rowCount); }

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setFlow(QListView::TopToBottom);
    // With a top-to-bottom flow, wrapping is what starts a new column when the list's height is
    // used up.
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    QFont listFont = font();
    listFont.setPixelSize(13);
    setFont(listFont);
    UpdateGrid();
    // New items may be wider than the columns were made for.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TListBox::UpdateGrid);
}

void TListBox::SetColumns(int columns)
{
    // At least 1, since UpdateGrid uses it as the upper bound of a clamp whose lower bound is 1.
    columns_ = std::max(1, columns);
    UpdateGrid();
}

void TListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    UpdateGrid();
}

int TListBox::WidestItem() const
{
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, TextWidth(fontMetrics(), item(i)->text()));
    return widest + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

void TListBox::UpdateGrid()
{
    // Fewer columns than asked for when the widest item would not fit, so that no column is cut at
    // the list's edge either.
    const int widest = WidestItem();
    const int room = viewport()->width();
    // With 301 pixels, a widest item of 120 and 3 columns wanted, 2 fit, each (301 + 1) / 2 = 151
    // wide. With 100 pixels the division gives 0, raised to 1, and the column takes the item's
    // 120.
    const int shown = std::clamp(room / std::max(1, widest), 1, columns_);
    // Rounded up, so that the next column starts beyond the edge.
    const int width = std::max({1, (room + shown - 1) / shown, widest});
    setGridSize(QSize(width, std::max(16, fontMetrics().height())));
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent)
{
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        // Items fill row by row: in 2 columns, item 3 goes to row 1, column 1. columns must be
        // above zero.
        layout->addWidget(button, i / columns, i % columns);
        Items.push_back(button);
    }
}

int TRadioGroup::ItemIndex() const
{
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

// An index outside the group throws std::out_of_range, and so does the -1 that ItemIndex gives for
// no choice.
void TRadioGroup::SetItemIndex(int index) { Items.at(static_cast<std::size_t>(index))->setChecked(true); }
