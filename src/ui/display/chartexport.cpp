/*
 * Writes the chart as a picture, writes numbers as CSV and turns a table's selection into
 * tab-separated text. Both file writers go through QSaveFile: Open starts a temporary file, and
 * only Commit puts it in place of the target, so an exception on the way leaves an earlier file
 * untouched. SavePicture prepares a paint device for the chosen format and leaves layout and
 * drawing to Draw. Failures in writing reach the caller as EInOutError.
 */
#include "ui/display/chartexport.h"

#include "engine/core/numtext.h"
#include "engine/core/stypes.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The screen's resolution, at which the chart is laid out.
constexpr double ScreenDpi = 96;
// An A4 page in landscape at the screen's resolution, for a chart never shown.
const QSize UnshownChart(1123, 794);

[[noreturn]] void CannotWrite(const QString& fileName, const QString& why)
{
    throw EInOutError(("Cannot write " + fileName + ": " + why).toStdString());
}

// The commit can itself fail, for instance when the target cannot be replaced, so its result
// counts as much as that of the writing.
void Commit(QSaveFile& file)
{
    if (!file.commit())
        CannotWrite(file.fileName(), file.errorString());
}

void Open(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        CannotWrite(file.fileName(), file.errorString());
}

// Lays the chart out at `logical` pixels and draws it with painter, which may be scaled.
void Draw(QCustomPlot& plot, QCPPainter& painter, QSize logical, bool vectorized)
{
    // Makes the chart draw its parts directly instead of from cached pixmaps, which would look
    // coarse once scaled. setMode adds to the modes already set, so the PNG branch's pmNonCosmetic
    // stays in force.
    painter.setMode(QCPPainter::pmNoCaching);
    if (vectorized)
        painter.setMode(QCPPainter::pmVectorized);
    // Lays the chart out for this size only while drawing; the widget's own viewport is restored
    // afterwards.
    plot.toPainter(&painter, logical.width(), logical.height());
    // The PDF and SVG devices write their closing parts when painting ends, so this must happen
    // before the file is committed.
    painter.end();
}

QString CsvField(const QString& text)
{
    // Only a text with a comma, quote or line break needs quoting. Quotes inside are doubled: a"b
    // becomes "a""b".
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    QString quoted = text;
    quoted.replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

}  // namespace

QString PictureFilter() { return "PNG Pictures (*.png)|*.png|PDF Files (*.pdf)|*.pdf|SVG Drawings (*.svg)|*.svg"; }

std::optional<TPictureFormat> PictureFormatOf(const QString& fileName)
{
    // Only the part after the last dot counts, in either case: run.1.PNG gives Png, and a name
    // without a dot gives nothing.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == "png")
        return TPictureFormat::Png;
    if (suffix == "pdf")
        return TPictureFormat::Pdf;
    if (suffix == "svg")
        return TPictureFormat::Svg;
    return std::nullopt;
}

void SavePicture(QCustomPlot& plot, const QString& fileName, TPictureFormat format, const TPictureSize& size)
{
    // Used for PDF and SVG only; a PNG takes its dimensions from size.
    const QSize screen = plot.width() > 0 && plot.height() > 0 && plot.isVisible() ? plot.size() : UnshownChart;
    QSaveFile file(fileName);
    Open(file);
    // Outlives the image, writer or generator made inside the switch, so Draw must end the
    // painting before that device is destroyed.
    QCPPainter painter;
    switch (format) {
    case TPictureFormat::Png: {
        QImage image(size.Width, size.Height, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the background has to be filled before drawing.
        image.fill(Qt::white);
        // Drawn at the screen's dot density and scaled by the painter alone: fonts in points would
        // otherwise grow with the image's resolution as well.
        const int screenDotsPerMetre = qRound(ScreenDpi / 0.0254);
        image.setDotsPerMeterX(screenDotsPerMetre);
        image.setDotsPerMeterY(screenDotsPerMetre);
        // With the default 2400 x 1600 pixels at 300 dpi the scale is 3.125 and the chart is laid
        // out at 768 x 512, which the painter enlarges to fill the image.
        const double scale = size.Resolution / ScreenDpi;
        painter.begin(&image);
        // Pens of width 0 would stay one pixel wide at any scale; this mode gives them a real
        // width that grows with the rest.
        painter.setMode(QCPPainter::pmNonCosmetic);
        painter.scale(scale, scale);
        Draw(plot, painter, QSize(qRound(size.Width / scale), qRound(size.Height / scale)), false);
        // Painting is over, so this changes only the density recorded in the file and not the
        // pixels: 300 dpi is stored as 11811 dots per metre.
        const int dotsPerMetre = qRound(size.Resolution / 0.0254);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        // Saving to a device offers no file name to take the format from, so it is named here.
        if (!image.save(&file, "PNG"))
            CannotWrite(fileName, "the picture cannot be encoded");
        break;
    }
    case TPictureFormat::Pdf: {
        QPdfWriter writer(&file);
        writer.setResolution(static_cast<int>(ScreenDpi));
        // Points are 1/72 inch, so pixels at 96 dpi are multiplied by 0.75: a width of 1123 pixels
        // becomes 842.25 points. With no margins the chart then fills the page exactly.
        writer.setPageSize(QPageSize(QSizeF(screen.width() * 72 / ScreenDpi, screen.height() * 72 / ScreenDpi),
                                     QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator("Model shell");
        if (!painter.begin(&writer))
            CannotWrite(fileName, "the PDF cannot be started");
        Draw(plot, painter, screen, true);
        break;
    }
    case TPictureFormat::Svg: {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(screen);
        // The view box equals the size in pixels, so one unit of the drawing is one pixel of the
        // layout.
        generator.setViewBox(QRect(QPoint(0, 0), screen));
        generator.setResolution(static_cast<int>(ScreenDpi));
        if (!painter.begin(&generator))
            CannotWrite(fileName, "the drawing cannot be started");
        Draw(plot, painter, screen, true);
        break;
    }
    }
    Commit(file);
}

TDlgPictureSize::TDlgPictureSize(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("PNG Picture");
    auto* layout = new QFormLayout(this);
    const auto spin = [this](int minimum, int maximum, int value, const QString& suffix) {
        auto* box = new QSpinBox(this);
        // The range must be set before the value: a new spin box allows 0 to 99 and would cut a
        // width of 2400 down to 99.
        box->setRange(minimum, maximum);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    const TPictureSize defaults;
    EdWidth = spin(100, 20000, defaults.Width, " px");
    EdHeight = spin(100, 20000, defaults.Height, " px");
    EdResolution = spin(24, 1200, defaults.Resolution, " dpi");
    layout->addRow("&Width:", EdWidth);
    layout->addRow("&Height:", EdHeight);
    layout->addRow("&Resolution:", EdResolution);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The spin boxes keep their values after the dialog closes, so this can be read once it is
// accepted. The values lie within the ranges set in the constructor.
TPictureSize TDlgPictureSize::Size() const { return {EdWidth->value(), EdHeight->value(), EdResolution->value()}; }

// Builds the whole text in memory before the file is opened, so an exception thrown by cell
// happens before anything is written.
void WriteCsv(const QString& fileName, const QStringList& headings, int rowCount, const TCsvCell& cell)
{
    QByteArray text;
    const auto endLine = [&text] { text += "\r\n"; };
    for (int c = 0; c < headings.size(); ++c) {
        if (c > 0)
            text += ',';
        text += CsvField(headings[c]).toUtf8();
    }
    endLine();
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < headings.size(); ++c) {
            if (c > 0)
                text += ',';
            // A missing value writes nothing, but its comma is still there, so later columns keep
            // their place.
            if (const std::optional<double> value = cell(r, c))
                text += FormatShortest(*value);
        }
        endLine();
    }
    QSaveFile file(fileName);
    Open(file);
    // A failed write returns -1 and a partial one a smaller count; both differ from the full size.
    if (file.write(text) != text.size())
        CannotWrite(fileName, file.errorString());
    Commit(file);
}

QString SelectedCellsText(const QAbstractItemView& view, const TCellTexts& texts)
{
    // Row by row, each row's selected columns.
    std::map<int, std::set<int>> cells;
    // Map and set keep rows and columns in ascending order, whatever order the cells were selected
    // in.
    std::set<int> columns;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
        cells[index.row()].insert(index.column());
        columns.insert(index.column());
    }
    // Also protects the lines below, since an empty set has no first or last column.
    if (cells.empty())
        return {};
    // Selecting columns 1 and 4 gives every line the columns 1 to 4, with the unselected ones left
    // empty so that the tabs line up with the header.
    const int first = *columns.begin();
    const int last = *columns.rbegin();
    QStringList header{texts.RowHeadingTitle};
    for (int c = first; c <= last; ++c)
        header << texts.Heading(c);
    QString text = header.join('\t') + '\n';
    // Only rows with at least one selected cell have an entry here, so a row without any gets no
    // line.
    for (const auto& [row, selected] : cells) {
        QStringList line{texts.RowHeading(row)};
        for (int c = first; c <= last; ++c)
            line << (selected.count(c) ? texts.Cell(row, c) : QString());
        text += line.join('\t') + '\n';
    }
    return text;
}
