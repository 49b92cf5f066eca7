// Thin layers over Qt widgets that give them the behaviour the windows rely on.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QHeaderView;
class QPlainTextEdit;
class QRadioButton;
class TGridModel;

// Gives a window of fixed size its designed size, or the least size its layout needs to show every
// control whole where that is larger: larger fonts widen it, the designed look stays where the
// texts fit.
void FixSizeAtLeast(QWidget& window, QSize designed);

// The size a memo needs to show each of its lines whole, without wrapping or scrolling.
QSize MemoTextSize(const QPlainTextEdit& memo);

// The width a line of text takes when drawn, rounded up: an advance rounded down can leave the
// last pixel out and get the text elided.
int TextWidth(const QFontMetrics& metrics, const QString& text);
// The pixels a table keeps beside a text: within a header section, and within a cell (its focus
// frame and grid line).
int HeaderTextMargin(const QHeaderView& header);
int CellTextMargin(const QTableView& view);

// A label or picture that reports clicks.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Whether a focus change with this reason takes the user to another control. The focus that goes
// to the menu bar, to a popup or to another window comes back to the control it left, so those
// changes do not count; Tab, the mouse and shortcuts do.
bool FocusMovesToAnotherControl(Qt::FocusReason reason);

// An edit box that reports when the user leaves it for another control of the same window and
// when Enter is pressed. Opening a menu, or a dialog that takes the focus for a while, is no leaving;
// the menu bar left for another control is. With an edit mask it is a masked edit box: Escape
// restores the text it had when it got the focus and clears the modified mark.
class TEditBox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void exited();
    void enterPressed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The menu bar took the focus: follow where it goes from there.
    void FollowMenuBarFocus();

    QString textOnEntry_;
    QMetaObject::Connection menuBarFocus_;
};

// A panel with a horizontal colour gradient that can take the focus, though not by Tab.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    // The gradient runs from startColor at the right edge to endColor at the left.
    TGradientPanel(QColor startColor, QColor endColor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor startColor_;
    QColor endColor_;
};

// A grid of texts. Rows 0 and 1 stay in view as the column headers, column 0 as the row headers;
// the texts live in one block, so that many thousands of rows fill and scroll quickly.
class TTextGrid : public QTableView {
    Q_OBJECT
public:
    explicit TTextGrid(QWidget* parent = nullptr);

    int ColCount() const;
    int RowCount() const;
    std::string_view Cells(int col, int row) const;

    // From now on, after every change, each column is made wide enough to show whole the texts of
    // its first `rows` rows and widestCell, the widest text its other rows can hold. Columns stay
    // resizable by dragging.
    void FitColumns(int rows, const QString& widestCell);

    // Changes the texts; the view shows them once the change ends, however it ends.
    class TChange {
    public:
        explicit TChange(TTextGrid& grid);
        ~TChange();
        TChange(const TChange&) = delete;
        TChange& operator=(const TChange&) = delete;

        // Empties the grid and gives it colCount columns.
        void Reset(int colCount);
        // cells must hold one text per column.
        void AddRow(std::span<const std::string> cells);
        // Rows with their texts laid end to end, row by row: the text of cell k ends at ends[k].
        void AddRows(std::string_view texts, std::span<const uint32_t> ends);
        // Exchanges the texts with texts laid end to end, row by row, and the ends of the cells'
        // texts in them: rows can then be added where the grid keeps its texts, without a copy.
        void SwapTexts(std::string& texts, std::vector<uint32_t>& ends);
        // Keeps the first rowCount rows.
        void CutRows(int rowCount);

    private:
        TTextGrid& grid_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A change of the texts gives every column the default width again.
    void ApplyColumnFit();

    TGridModel* model_;
    int fitRows_ = 0;
    QString widestCell_;
};

// A list box whose items flow top to bottom in a number of equal columns, as many as asked for where
// the widest item fits, fewer where it would not.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    // The width a column needs to show every item whole.
    int WidestItem() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateGrid();
    int columns_ = 1;
};

// A group of radio buttons, one of them chosen by its index.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);
    // -1 when no item is chosen.
    int ItemIndex() const;
    void SetItemIndex(int index);

    std::vector<QRadioButton*> Items;
};
