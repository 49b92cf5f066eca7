// Our own page control and its pages, and the string grid of the editing windows.
#pragma once

#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QFrame;
class QKeyEvent;
class QLabel;
class QStackedWidget;
class TMyTabRow;
class TMyTabSheet;

// A string grid. Row 0 is the fixed header row, shown by the horizontal header, so it never scrolls;
// rows 1 and on are the cells. Columns before FixedCols are drawn as fixed cells.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(int columnCount, QWidget* parent = nullptr);

    using QTableWidget::edit;

    // Counts the header row.
    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int rows);
    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString& text);
    // The current cell; -1 when there is none.
    int Col() const;
    int Row() const;
    void SetCurrentCell(int column, int row);
    // Editable grids open the editor on the current cell as soon as it becomes current.
    void SetEditable(bool editable);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count) { fixedCols_ = count; }
    // Widens each column that is too narrow for one of its texts, the header's included.
    void WidenColumnsToTexts();

    // Asked before a cell becomes current or selected; a refused cell is never edited either.
    // Without it every cell may be selected.
    std::function<bool(int column, int row)> OnSelectCell;
    bool MaySelect(const QModelIndex& index) const;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    int fixedCols_ = 0;
};

// Draws the fixed columns as fixed cells and keeps a cell's text equal to what is being typed into
// it, so that a button pressed with Enter while the editor is open reads the typed text. Escape in
// the editor goes on to the window (its cancel button) once the editor has closed.
class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridDelegate(TStringGrid& grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

    TStringGrid& grid_;
};

// Esc presses the window's cancel button, whose handler decides what cancelling means (the window's
// close box does not go through it). True when the key was taken.
bool PressCancelButton(QKeyEvent* event, QAbstractButton* button);

// A page control whose pages are TMyTabSheet objects, in the order of its page list. Only the active
// page is visible. Ctrl+Tab and Ctrl+Shift+Tab, wherever the focus is in its window, go to the next
// and previous page whose tab is shown, wrapping around. It owns its pages.
class TMyPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TMyPageControl(QWidget* parent = nullptr);
    ~TMyPageControl() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TMyTabSheet* Pages(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    TMyTabSheet* ActivePage() const { return activePage_; }
    void SetActivePage(TMyTabSheet* page);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool multiLine);
    int TabWidth() const { return tabWidth_; }
    // 0 fits each tab to its text.
    void SetTabWidth(int width);
    TMyTabRow* TabRow() const { return tabRow_; }

    // The page after (or before) `current` in the list, wrapping around, skipping pages whose tab is
    // hidden when checkTabVisible; `current` itself when no other page qualifies, none when no page
    // does. Without `current` the search starts at the list's end.
    TMyTabSheet* FindNextPage(TMyTabSheet* current, bool goForward, bool checkTabVisible) const;
    void SelectNextPage(bool goForward);

private:
    friend class TMyTabSheet;
    void InsertPage(TMyTabSheet* page);
    void RemovePage(TMyTabSheet* page);
    void MovePage(TMyTabSheet* page, int index);
    void TabShowingChanged(TMyTabSheet* page);
    void TabsChanged();
    // The tab row keeps the height of all its rows, so that a short window cannot hide one.
    void FitTabRow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:

    std::vector<TMyTabSheet*> pages_;
    TMyTabSheet* activePage_ = nullptr;
    bool multiLine_ = false;
    int tabWidth_ = 0;
    TMyTabRow* tabRow_;
    QStackedWidget* stack_;
};

// The row of tabs of a page control; with MultiLine the tabs wrap onto as many rows as they need.
// A fixed tab width grows to the widest caption, so that every caption shows whole.
class TMyTabRow : public QWidget {
    Q_OBJECT
public:
    explicit TMyTabRow(TMyPageControl& pageControl);

    // The pages whose tabs are shown, in page order.
    std::vector<TMyTabSheet*> Tabs() const;
    // Where each tab of Tabs() lies at the given width.
    std::vector<QRect> TabRects(int width) const;
    // The height of all rows of tabs at the given width.
    int RowsHeight(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int TabHeight() const;
    int TabTextWidth(const TMyTabSheet& page) const;

    TMyPageControl& pageControl_;
};

// One page: a header panel with the symbol, value and units labels of a process, and its grid.
class TMyTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TMyTabSheet(QWidget* owner = nullptr);
    ~TMyTabSheet() override;

    TMyPageControl* PageControl() const { return pageControl_; }
    // Places the page on the page control (or takes it off) and adds it to the end of its page list.
    void SetPageControl(TMyPageControl* pageControl);
    // The page's place in its page control's list, -1 without page control.
    int PageIndex() const;
    // Moves the page within the list; raises for an index outside it.
    void SetPageIndex(int index);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);
    // In the page control's tab row.
    bool TabShowing() const { return pageControl_ != nullptr && tabVisible_; }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    QFrame* PnHeader;
    QLabel* LblValue;
    QLabel* LblSymbol;
    QLabel* LblUnits;
    TStringGrid* StringGrid;

private:
    TMyPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    QString caption_;
};
