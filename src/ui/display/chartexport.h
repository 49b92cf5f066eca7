// The chart and its data written to files: pictures as PNG, PDF or SVG, numbers as CSV, and a
// table's selected cells as tab-separated text. A file is replaced only once it is complete.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractItemView;
class QCustomPlot;
class QPushButton;
class QSpinBox;

enum class TPictureFormat { Png, Pdf, Svg };

// The file names a picture export offers: PNG, PDF and SVG.
QString PictureFilter();
// The format a file name's extension asks for; nothing for another extension.
std::optional<TPictureFormat> PictureFormatOf(const QString& fileName);

struct TPictureSize {
    int Width = 2400;      // pixels
    int Height = 1600;     // pixels
    int Resolution = 300;  // dots per inch: texts and lines keep their size on paper
};

// PNG at `size`; PDF and SVG as drawings of the chart at its size on the screen. Raises
// EInOutError when the file cannot be written, leaving any earlier file as it was.
void SavePicture(QCustomPlot& plot, const QString& fileName, TPictureFormat format, const TPictureSize& size);

// Asks for a PNG picture's size in pixels and its resolution.
class TDlgPictureSize : public QDialog {
    Q_OBJECT
public:
    explicit TDlgPictureSize(QWidget* parent = nullptr);

    TPictureSize Size() const;

    QSpinBox* EdWidth;
    QSpinBox* EdHeight;
    QSpinBox* EdResolution;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

// A number cell of a CSV file; nothing leaves the cell empty.
using TCsvCell = std::function<std::optional<double>(int row, int column)>;

// One header line of headings, then rowCount lines of headings.size() numbers each, every number
// with the digits that read back as the same double. Lines end with CR LF.
void WriteCsv(const QString& fileName, const QStringList& headings, int rowCount, const TCsvCell& cell);

// The view's selected cells as text, a line per row and a tab between columns, over the rows and
// columns the selection spans (cells between selected ones left empty): a header line of the
// row heading's title and heading(column), then each row's heading and cell(row, column), all by
// the view's rows and columns.
struct TCellTexts {
    QString RowHeadingTitle;
    std::function<QString(int column)> Heading;
    std::function<QString(int row)> RowHeading;
    std::function<QString(int row, int column)> Cell;
};
QString SelectedCellsText(const QAbstractItemView& view, const TCellTexts& texts);
