// Finds the texts of a window that its widgets cut off: captions, labels, headers, cells, list items
// and read-only memos, each measured with its own font against the room its widget gives it.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace textfit {

inline QString Name(const QWidget* w)
{
    return QString("%1 %2").arg(w->metaObject()->className(), w->objectName());
}

// Width and height of a text as Qt draws it, '&' shortcuts shown as underlines.
inline QSize TextSize(const QFont& font, const QString& text)
{
    return QFontMetrics(font).size(Qt::TextShowMnemonic, text);
}

// The widget is not hidden in part behind its parents' edges, nor (when it has no children of its
// own, which would count as covering it) behind the siblings above it.
inline bool Unobscured(const QWidget* w)
{
    for (const QWidget* parent = w->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (!parent->rect().contains(QRect(w->mapTo(parent, QPoint()), w->size())))
            return false;
        if (parent->isWindow())
            break;
    }
    return !w->findChildren<QWidget*>().isEmpty() || w->visibleRegion().contains(w->rect());
}

inline void CheckLabel(const QLabel* label, QStringList& clipped)
{
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
        return;
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QSize need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                         : TextSize(label->font(), label->text());
    if (need.width() > room.width() || need.height() > room.height() || !Unobscured(label))
        clipped << Name(label) + ": " + label->text();
}

inline void CheckButton(const QAbstractButton* button, QStringList& clipped)
{
    if (button->text().isEmpty())
        return;
    const QStyle* style = button->style();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QSize need;
    if (qobject_cast<const QPushButton*>(button)) {
        // As the style sizes a button for its text: the margin, then the frame on either side.
        const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                            2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        need = TextSize(button->font(), button->text()) + QSize(margins, 0);
    } else if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        need = button->sizeHint();
    } else {
        return;
    }
    if (need.width() > button->width() || TextSize(button->font(), button->text()).height() > button->height() ||
        !Unobscured(button))
        clipped << Name(button) + ": " + button->text();
}

inline void CheckGroupBox(const QGroupBox* box, QStringList& clipped)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = Qt::Alignment(box->alignment());
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    if (!box->rect().contains(label) || !Unobscured(box))
        clipped << Name(box) + ": " + box->title();
}

// Sections of a header: every line of a section's text within the section.
inline void CheckHeader(const QHeaderView* header, QStringList& clipped)
{
    const QAbstractItemModel* model = header->model();
    if (model == nullptr)
        return;
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        QFont font = header->font();
        const QVariant sectionFont = model->headerData(section, header->orientation(), Qt::FontRole);
        if (sectionFont.canConvert<QFont>())
            font = sectionFont.value<QFont>();
        const QSize need = QFontMetrics(font).size(0, text) + QSize(margin, 0);
        const bool across = header->orientation() == Qt::Horizontal;
        const int width = across ? header->sectionSize(section) : header->width();
        const int height = across ? header->height() : header->sectionSize(section);
        if (need.width() > width || need.height() > height)
            clipped << Name(header) + QString(" section %1: ").arg(section) + text;
    }
}

// Cells of a table: each text within its column.
inline void CheckTableCells(const QTableView* view, QStringList& clipped)
{
    const QAbstractItemModel* model = view->model();
    if (model == nullptr)
        return;
    // The grid line takes a pixel of each cell.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
                       (view->showGrid() ? 1 : 0);
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (view->isColumnHidden(column))
                continue;
            const QModelIndex index = model->index(row, column);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty() || view->indexWidget(index) != nullptr)
                continue;
            QFont font = view->font();
            const QVariant cellFont = index.data(Qt::FontRole);
            if (cellFont.canConvert<QFont>())
                font = cellFont.value<QFont>();
            const QSize need = QFontMetrics(font).size(0, text) + QSize(margin, 0);
            if (need.width() > view->columnWidth(column) || need.height() > view->rowHeight(row))
                clipped << Name(view) + QString(" cell %1,%2: ").arg(row).arg(column) + text;
        }
    }
}

// Items of a list: each text within the room its place in the list gives it.
inline void CheckListItems(const QListView* view, QStringList& clipped)
{
    const QAbstractItemModel* model = view->model();
    if (model == nullptr)
        return;
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect room = view->gridSize().isValid() ? QRect(QPoint(), view->gridSize()) : view->visualRect(index);
        const QSize need = QFontMetrics(view->font()).size(0, text) + QSize(margin, 0);
        // An item in view is not cut by the list's edge.
        const QRect place = view->visualRect(index);
        const bool cut = place.left() < view->viewport()->width() && place.left() + need.width() > view->viewport()->width();
        if (need.width() > room.width() || need.height() > room.height() || cut)
            clipped << Name(view) + QString(" item %1: ").arg(row) + text;
    }
}

// A read-only memo shows all its text without scrolling.
template <class Memo>
void CheckMemo(const Memo* memo, QStringList& clipped)
{
    if (!memo->isReadOnly())
        return;
    if (memo->verticalScrollBar()->maximum() > 0 || memo->horizontalScrollBar()->maximum() > 0 || !Unobscured(memo))
        clipped << Name(memo) + ": " + memo->toPlainText();
}

// A display box shows its whole text.
inline void CheckLineEdit(const QLineEdit* edit, QStringList& clipped)
{
    if (edit->text().isEmpty() || edit->parent() == nullptr || qobject_cast<QAbstractItemView*>(edit->parentWidget()->parentWidget()))
        return;
    const QMargins margins = edit->textMargins();
    const int frame = 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    // The box keeps 2 pixels free on either side of its text.
    const int room = edit->width() - frame - margins.left() - margins.right() - 4;
    if (QFontMetrics(edit->font()).horizontalAdvance(edit->text()) > room || !Unobscured(edit))
        clipped << Name(edit) + ": " + edit->text();
}

// Every text of the visible widgets of `window` that is cut off, as "class name: text". `extra`
// checks widgets of the program's own kinds.
inline QStringList ClippedTexts(QWidget& window, const std::function<void(const QWidget*, QStringList&)>& extra = {})
{
    QApplication::processEvents();
    QStringList clipped;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (const QWidget* w : widgets) {
        if (!w->isVisible() || w->window() != &window)
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            CheckLabel(label, clipped);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            CheckButton(button, clipped);
        else if (const auto* box = qobject_cast<const QGroupBox*>(w))
            CheckGroupBox(box, clipped);
        else if (const auto* header = qobject_cast<const QHeaderView*>(w))
            CheckHeader(header, clipped);
        else if (const auto* table = qobject_cast<const QTableView*>(w))
            CheckTableCells(table, clipped);
        else if (const auto* list = qobject_cast<const QListView*>(w))
            CheckListItems(list, clipped);
        else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            CheckMemo(plain, clipped);
        else if (const auto* rich = qobject_cast<const QTextEdit*>(w))
            CheckMemo(rich, clipped);
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            CheckLineEdit(edit, clipped);
        if (extra)
            extra(w, clipped);
    }
    return clipped;
}

}  // namespace textfit
