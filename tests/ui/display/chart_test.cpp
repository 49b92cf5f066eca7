// The output display's chart tools: zoom and pan with the mouse, reading values off the chart,
// kept runs, exported pictures and data, the table's copy and CSV, and the readability options.
#include "displayfixture.h"

#include "engine/core/numtext.h"
#include "ui/display/RunsForm.h"
#include "ui/display/chartexport.h"
#include "ui/display/chartinteraction.h"
#include "ui/display/keptruns.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <qcustomplot.h>

#include <cmath>

namespace {

// Column numbers count as FileColumn and the output file do: 0 is the time, then the drivers from
// 1, then the states, then the processes. Soil Water as the second state in column 7 means five
// drivers, since 7 - 5 = 2. The table's view has no time column, so there the same column sits one
// lower, at 6.
constexpr int MinTemp = 1;    // first driver column
constexpr int SoilWater = 7;  // second state column

// Numbers that need every digit the output file keeps: soil water 100/3 + t, min temp t/7 - 2.
double Digits(double time, int column)
{
    // Day 4 gives 37.333..., which fills the 13 digits the file keeps, so a value rounded anywhere
    // on its way to a readout, the clipboard or a CSV shows up as a difference. Day 1 of MinTemp
    // gives -1.857142857143 in the same way. The other columns use eighths, which binary numbers
    // hold exactly.
    if (column == SoilWater)
        return 100.0 / 3 + time;
    if (column == MinTemp)
        return time / 7 - 2;
    return column + time / 8;
}

std::vector<double> Days(int count)
{
    std::vector<double> days;
    for (int d = 0; d < count; ++d)
        days.push_back(d);
    return days;
}

// A shown chart of Soil Water and MinTemp over days 0 to 10, laid out.
void DrawChart(TDisplayFixture& f, const TValueOf& valueOf = Digits, const std::string& name = "run.out")
{
    // The order matters: the file must exist before the display shows it, and the series must be
    // selected before Update Chart draws them. The closing replot lays the plot out for its real
    // size; without it the axis rectangle and the pixel conversions the tests use would not yet
    // fit the window.
    f.Output(name, Days(11), valueOf);
    f.ShowChart();
    QVERIFY(QTest::qWaitForWindowExposed(f.display.get()));
    f.Select({"Soil Water", "MinTemp"});
    f.display->BtnUpdateChartClick();
    f.display->ChOutput->replot();
}

void Wheel(QCustomPlot* plot, QPointF pos, int delta)
{
    // The turn is passed as the angle delta, with the pixel delta left empty, as an ordinary mouse
    // wheel reports it. A delta of 120 is one notch, and a positive one turns away from the user.
    // The event is sent rather than posted, so its effect is complete when the function returns.
    QWheelEvent event(pos, plot->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &event);
}

void Mouse(QCustomPlot* plot, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt tells the button that caused an event from the buttons held after it. A press therefore
    // passes the left button in both, a move passes no button but may have the left one held, and
    // a release passes the left button with none held.
    QMouseEvent event(type, pos, plot->mapToGlobal(pos), button, held, modifiers);
    QApplication::sendEvent(plot, &event);
}

// Presses the left button at from, moves to to with it held, releases there.
void Drag(QCustomPlot* plot, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The halfway move gives the plot a drag in steps, as a hand makes it, so a pan that added up
    // its moves wrongly would end in the wrong place. The modifiers go with all four events,
    // because the plot may look at them at the press, during the move or at the release.
    Mouse(plot, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    Mouse(plot, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
    Mouse(plot, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    Mouse(plot, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
}

// The pixel of a point on the chart.
QPointF Pixel(const QCustomPlot* plot, double x, double y)
{
    // Holds for the ranges at the time of the call. After a zoom, a pan or a new layout the same
    // point lies on another pixel and must be asked for again.
    return {plot->xAxis->coordToPixel(x), plot->yAxis->coordToPixel(y)};
}

// The tolerance is relative to b for values beyond 1 and absolute below that, so b is the expected
// value. For b = 1000 a difference of 1e-6 passes; for b = 0 the limit is 1e-9, where a purely
// relative test would demand equality.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// The numbers of one column of an output file, record by record, as the engine reads them.
std::vector<double> FileColumn(const TModelTables& tables, const std::string& fileName, int column)
{
    // Reading a record overwrites the drivers, states and processes it is given, so the reading is
    // done on a local copy of the tables and not on the ones the display works with.
    TModelTables r = tables;
    const TModelDef& def = r.ModelDef;
    TOutputFile file;
    OpenOutputFile(file, r, fileName, def.StateCount, r.States, def.ProcessCount, r.Processes, false);
    std::vector<double> values;
    double time = 0;
    // One value is taken per record until no record is left. The branches turn the file's column
    // into a position in its own table, counted from 1: with five drivers, column 1 is Drivers[1]
    // and column 7 is States[2].
    while (ReadOutputRecord(file, def, time, r.Drivers, def.StateCount, r.States, def.ProcessCount, r.Processes)) {
        if (column == 0)
            values.push_back(time);
        else if (column <= def.DriverCount)
            values.push_back(r.Drivers[column].Value);
        else if (column <= def.DriverCount + def.StateCount)
            values.push_back(r.States[column - def.DriverCount].Value);
        else
            values.push_back(r.Processes[column - def.DriverCount - def.StateCount].Value);
    }
    CloseOutputFile(file);
    return values;
}

// A CSV file's lines split at commas (no field of these files is quoted).
std::vector<QStringList> CsvLines(const std::string& fileName)
{
    // Splitting at CR LF also pins the line ends: a file written with bare line feeds would come
    // back as a single line and fail the callers' line counts. Empty parts are skipped because the
    // last line end leaves one behind. A file that cannot be read gives no lines at all.
    const QString text = QString::fromStdString(FileText(fileName));
    std::vector<QStringList> lines;
    // Empty fields within a line are kept, so a field's index remains its column number.
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts))
        lines.push_back(line.split(','));
    return lines;
}

QStringList LegendTexts(const QCustomPlot* plot)
{
    // Texts come in the legend's own order, which the tests compare as well. A run's heading gets
    // "# " in front, because a run can be given any name, even that of a series. An item of
    // another kind adds nothing.
    QStringList texts;
    for (int i = 0; i < plot->legend->itemCount(); ++i) {
        const QCPAbstractLegendItem* item = plot->legend->item(i);
        // The const is cast away just to ask the legend item for its curve; neither is changed.
        if (auto* curve = qobject_cast<QCPPlottableLegendItem*>(const_cast<QCPAbstractLegendItem*>(item)))
            texts << curve->plottable()->name();
        else if (const auto* heading = qobject_cast<const TLegendHeading*>(item))
            texts << "# " + heading->Text();
    }
    return texts;
}

}  // namespace

// QtTest runs the private slots one by one, and a slot ending in _data supplies the rows for the
// test it is named after. Each test builds its own display fixture, or its own plot and folder, so
// none depends on what an earlier one drew, answered or saved. Answers to dialogs are queued
// before the action that opens them, since the action runs to its end before the test goes on.
class ChartTest : public QObject {
    Q_OBJECT
private slots:
    void wheelZoomsTheAxisUnderTheCursor_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("logarithmic");
        QTest::addColumn<bool>("xZooms");
        QTest::addColumn<bool>("yZooms");
        // Six rows: three cursor places, each on linear and on logarithmic axes. Over the plot
        // both axes must zoom; over one axis, that axis alone.
        for (const bool log : {false, true}) {
            const char* scale = log ? " log" : "";
            QTest::addRow("plot%s", scale) << "plot" << log << true << true;
            QTest::addRow("x axis%s", scale) << "x axis" << log << true << false;
            QTest::addRow("y axis%s", scale) << "y axis" << log << false << true;
        }
    }
    void wheelZoomsTheAxisUnderTheCursor()
    {
        QFETCH(QString, where);
        QFETCH(bool, logarithmic);
        QFETCH(bool, xZooms);
        QFETCH(bool, yZooms);
        TDisplayFixture f;
        DrawChart(f);
        QCustomPlot* plot = f.display->ChOutput;
        // The data's own ranges would not do here: the days start at 0 and MinTemp is -2 on day 0,
        // and neither value has a logarithm. Fixed scales of 1 to 100 and 1 to 10 avoid both.
        if (logarithmic) {
            // Above zero, so that both axes may be logarithmic.
            f.display->SetAxisScale(TChartAxis::Left, false, 1, 100);
            f.display->SetAxisScale(TChartAxis::Bottom, false, 1, 10);
            f.display->SetAxisLog(TChartAxis::Left, true);
            f.display->SetAxisLog(TChartAxis::Bottom, true);
            plot->replot();
        }
        // Settings and shown ranges are taken separately, because the test expects the wheel to
        // move the ranges and leave the settings alone.
        const TAxisSettings bottomBefore = f.display->AxisSettings(TChartAxis::Bottom);
        const TAxisSettings leftBefore = f.display->AxisSettings(TChartAxis::Left);
        const QCPRange x = plot->xAxis->range();
        const QCPRange y = plot->yAxis->range();
        const QRect area = plot->axisRect()->rect();
        // The axis positions lie 10 pixels outside the axis rectangle, below its bottom edge or
        // left of its left edge, where the tick labels are. The other coordinate stays at the
        // centre of the plot.
        const QPointF at = where == "plot"     ? QPointF(area.center())
                           : where == "x axis" ? QPointF(area.center().x(), area.bottom() + 10)
                                               : QPointF(area.left() - 10, area.center().y());
        // Read before the wheel turns, since the same pixel is converted through the new range
        // afterwards.
        const double xAt = plot->xAxis->pixelToCoord(at.x());
        Wheel(plot, at, 120);

        // A logarithmic axis shows the ratio of its bounds, so zooming in lowers upper / lower,
        // which is 100 for the range 1 to 100; a linear one lowers their difference. The margin of
        // 1e-9 keeps a rounding error from counting as a zoom.
        const auto zoomedIn = [logarithmic](const QCPRange& before, const QCPRange& after) {
            return logarithmic ? after.upper / after.lower < before.upper / before.lower - 1e-9
                               : after.size() < before.size() - 1e-9;
        };
        // The result is compared with the expected flag, so an axis that should have stayed still
        // fails here if it narrowed. The exact comparisons that follow also catch one that widened
        // or moved.
        QCOMPARE(zoomedIn(x, plot->xAxis->range()), xZooms);
        QCOMPARE(zoomedIn(y, plot->yAxis->range()), yZooms);
        if (!xZooms)
            QCOMPARE(plot->xAxis->range(), x);
        if (!yZooms)
            QCOMPARE(plot->yAxis->range(), y);
        // The value under the cursor stays under it.
        if (xZooms && where == "plot")
            QVERIFY(Near(plot->xAxis->pixelToCoord(at.x()), xAt));
        if (logarithmic)
            QVERIFY(plot->xAxis->range().lower > 0 && plot->yAxis->range().lower > 0);

        // The scale dialog's settings stay as they were; only the range shown moved.
        QCOMPARE(f.display->AxisSettings(TChartAxis::Bottom).Automatic, bottomBefore.Automatic);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Bottom).Logarithmic, bottomBefore.Logarithmic);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Automatic, leftBefore.Automatic);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Increment, leftBefore.Increment);

        // Wheeling out again by as much returns to the range shown before.
        Wheel(plot, at, -120);
        // Compared with a tolerance, because the range was scaled down and up again and rounding
        // may leave the last digits different.
        QVERIFY(Near(plot->xAxis->range().lower, x.lower) && Near(plot->xAxis->range().upper, x.upper));
        QVERIFY(Near(plot->yAxis->range().lower, y.lower) && Near(plot->yAxis->range().upper, y.upper));
    }

    // Every item of the display's menus is reached by its own letter.
    void everyMenuItemHasItsOwnMnemonic()
    {
        TDisplayFixture f;
        for (QMenu* menu : f.display->findChildren<QMenu*>()) {
            // A new set for each menu: a letter must be unique within its menu but may return in
            // another one.
            QSet<QChar> letters;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                const QString text = action->text();
                const qsizetype at = text.indexOf('&');
                // Fails for an item without an ampersand and for one that ends in it, where no
                // letter would follow and the next line would read past the text.
                QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(menu->title() + ": " + text));
                // Lower case on both sides, because Alt with a letter does not tell S from s:
                // "&Save" and "e&xport &s" style letters must not be told apart by case.
                const QChar letter = text[at + 1].toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(menu->title() + ": " + text));
                letters.insert(letter);
            }
        }
    }

    // The keyboard zooms at the plot's centre and pans by a tenth of the shown range, on linear and
    // logarithmic axes; Reset Zoom returns.
    void keyboardZoomsAndPans_data()
    {
        QTest::addColumn<bool>("logarithmic");
        QTest::newRow("linear") << false;
        QTest::newRow("logarithmic") << true;
    }

    void keyboardZoomsAndPans()
    {
        QFETCH(bool, logarithmic);
        TDisplayFixture f;
        DrawChart(f);
        QCustomPlot* plot = f.display->ChOutput;
        if (logarithmic) {
            // Only X becomes logarithmic, so both rows check Y as a linear axis. The range is set
            // on the plot directly, and RememberHome then makes it the one Reset Zoom returns to;
            // otherwise the final comparison would meet the range that Update Chart had set.
            plot->xAxis->setScaleType(QCPAxis::stLogarithmic);
            plot->xAxis->setRange(1, 1000);
            f.display->Interaction->RememberHome();
        }
        const QCPRange x = plot->xAxis->range();
        const QCPRange y = plot->yAxis->range();
        // The width in which zooming and panning are even: units on a linear axis, decades on a
        // logarithmic one. 1 to 1000 is 3 decades wide, and one step in leaves 3 * 0.85 = 2.55.
        const auto width = [&](const QCPRange& r) {
            return logarithmic ? std::log10(r.upper / r.lower) : r.size();
        };
        // Qt delivers shortcuts to the active window, so without this the key presses could pass
        // without any effect.
        QApplication::setActiveWindow(f.display.get());
        QTest::keyClick(f.display.get(), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(Near(width(plot->xAxis->range()), width(x) * 0.85));
        QVERIFY(Near(plot->yAxis->range().size(), y.size() * 0.85));
        QTest::keyClick(f.display.get(), Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(Near(plot->xAxis->range().lower, x.lower) && Near(plot->xAxis->range().upper, x.upper));

        // Panning keeps the width and moves both bounds. On the logarithmic axis a tenth of 3
        // decades is 0.3, so the lower bound goes from 1 to 10^0.3, about 2, and the upper one
        // from 1000 to about 1995.
        QTest::keyClick(f.display.get(), Qt::Key_Right, Qt::ControlModifier);
        QVERIFY(Near(width(plot->xAxis->range()), width(x)));
        if (logarithmic)
            QVERIFY(Near(std::log10(plot->xAxis->range().lower / x.lower), 0.1 * width(x)));
        else
            QVERIFY(Near(plot->xAxis->range().lower - x.lower, 0.1 * x.size()));
        // Down moves the view towards lower values, hence the minus sign: a Y range 50 wide would
        // start 5 lower.
        QTest::keyClick(f.display.get(), Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(Near(plot->yAxis->range().lower - y.lower, -0.1 * y.size()));

        // Exact comparisons, since Reset Zoom puts the remembered ranges back and does not
        // calculate its way back through the pans.
        f.display->MIResetZoom->trigger();
        QCOMPARE(plot->xAxis->range(), x);
        QCOMPARE(plot->yAxis->range(), y);
    }

    void dragPansAndShiftDragZoomsToARectangle()
    {
        TDisplayFixture f;
        DrawChart(f);
        QCustomPlot* plot = f.display->ChOutput;
        const QCPRange x = plot->xAxis->range();
        const QCPRange y = plot->yAxis->range();
        const QPointF from = plot->axisRect()->rect().center();

        // Dragging right by 100 pixels moves the view left by as much of X; Y stays.
        const double shift = plot->xAxis->pixelToCoord(from.x() + 100) - plot->xAxis->pixelToCoord(from.x());
        // The shift was worked out before the drag, while the axis still had its first range. As X
        // is linear, 100 pixels are worth the same anywhere on it.
        Drag(plot, from, from + QPointF(100, 0));
        QVERIFY(Near(plot->xAxis->range().lower, x.lower - shift));
        QVERIFY(Near(plot->xAxis->range().upper, x.upper - shift));
        QVERIFY(Near(plot->yAxis->range().lower, y.lower) && Near(plot->yAxis->range().upper, y.upper));

        // Chart > Reset Zoom returns to the ranges Update Chart set.
        QCOMPARE(f.display->MIResetZoom->text(), QString("Reset &Zoom"));
        QVERIFY(!f.display->MIResetZoom->shortcut().isEmpty());
        f.display->MIResetZoom->trigger();
        QCOMPARE(plot->xAxis->range(), x);
        QCOMPARE(plot->yAxis->range(), y);

        // With Shift the drag draws a rectangle, and the axes show what it spanned (to a pixel).
        const QPointF corner = from + QPointF(80, 60);
        // Pixel rows count downwards while Y grows upwards, so the corner, 60 pixels below the
        // start, gives the lower Y bound. Both ranges must be read before the drag changes the
        // axes.
        const QCPRange wantX(plot->xAxis->pixelToCoord(from.x()), plot->xAxis->pixelToCoord(corner.x()));
        const QCPRange wantY(plot->yAxis->pixelToCoord(corner.y()), plot->yAxis->pixelToCoord(from.y()));
        // What one pixel is worth on each axis, from a rectangle 80 pixels wide and 60 high. The
        // zoom may differ by that much, because mouse positions can be rounded to whole pixels.
        const double xPixel = wantX.size() / 80;
        const double yPixel = wantY.size() / 60;
        Drag(plot, from, corner, Qt::ShiftModifier);
        QVERIFY(std::fabs(plot->xAxis->range().lower - wantX.lower) <= xPixel);
        QVERIFY(std::fabs(plot->xAxis->range().upper - wantX.upper) <= xPixel);
        QVERIFY(std::fabs(plot->yAxis->range().lower - wantY.lower) <= yPixel);
        QVERIFY(std::fabs(plot->yAxis->range().upper - wantY.upper) <= yPixel);

        // A double click returns as well.
        Mouse(plot, QEvent::MouseButtonDblClick, from, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(plot->xAxis->range(), x);
        QCOMPARE(plot->yAxis->range(), y);
    }

    void resetZoomReturnsToTheScaleTheUserApplied()
    {
        TDisplayFixture f;
        DrawChart(f);
        QCustomPlot* plot = f.display->ChOutput;
        f.display->SetAxisScale(TChartAxis::Left, false, 5, 50);
        Wheel(plot, plot->axisRect()->rect().center(), 240);
        // Makes sure the two notches did narrow the range, which was 50 - 5 = 45 wide. Otherwise
        // the comparison after the reset would hold even if the reset did nothing.
        QVERIFY(plot->yAxis->range().size() < 45);
        f.display->MIResetZoom->trigger();
        QCOMPARE(plot->yAxis->range(), QCPRange(5, 50));
    }

    void hoveringReadsTheValueAsReadWithUnits()
    {
        TDisplayFixture f;
        DrawChart(f);
        QCustomPlot* plot = f.display->ChOutput;
        // Series 2 is Soil Water; at day 4 the file holds 3.733333333333E+001, shown as 37.33.
        QCOMPARE(f.Cell(SoilWater, 7), QString("37.33"));
        // The cursor goes 3 pixels right of the point and 2 above it, so the readout has to find
        // the nearest point and give that point's time and value, not the coordinates under the
        // cursor.
        const QPointF point = Pixel(plot, 4, 100.0 / 3 + 4);
        Mouse(plot, QEvent::MouseMove, point + QPointF(3, -2), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.display->Interaction->ReadoutText(), QString("Soil Water\nTime: 4 days\nSoil Water: 37.33333333333 mm"));

        // Far from every point nothing is read.
        Mouse(plot, QEvent::MouseMove, point + QPointF(0, 60), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.display->Interaction->ReadoutText(), QString());

        // The crosshair follows the cursor once chosen.
        const auto crosshairShown = [plot] {
            // Counts the visible straight lines among the plot's items; each match adds 1. The
            // crosshair is two of them, so 2 means shown, 0 hidden, and 1 would be half a
            // crosshair.
            int shown = 0;
            for (int i = 0; i < plot->itemCount(); ++i)
                shown += qobject_cast<QCPItemStraightLine*>(plot->item(i)) && plot->item(i)->visible();
            return shown;
        };
        QCOMPARE(crosshairShown(), 0);
        f.display->MICrosshair->trigger();
        // Uses the place where no value is read, which shows that the crosshair does not need a
        // point nearby.
        Mouse(plot, QEvent::MouseMove, point + QPointF(0, 60), Qt::NoButton, Qt::NoButton);
        QCOMPARE(crosshairShown(), 2);
        f.display->MICrosshair->trigger();
        QCOMPARE(crosshairShown(), 0);
    }

    // An observation reads off as a model point does, marked as observed.
    void hoveringAnObservationReadsItsValueAndTime()
    {
        TDisplayFixture f;
        DrawChart(f);
        // The observed 20.25 at day 4 lies far from the model's 37.33 on the same day, so the
        // readout cannot take one for the other. The file heads its column SW, while the readout
        // gives the series' full name and unit.
        const std::string observed = f.dir.File("field.csv");
        WriteFileText(observed, "Time,SW\n4,20.25\n");
        f.display->LoadObservations(observed);
        QCustomPlot* plot = f.display->ChOutput;
        plot->replot();
        Mouse(plot, QEvent::MouseMove, Pixel(plot, 4, 20.25) + QPointF(2, 1), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.display->Interaction->ReadoutText(),
                 QString("Soil Water (observed)\nTime: 4 days\nSoil Water: 20.25 mm"));
    }

    void relativeChangeReadsWithoutUnits()
    {
        TDisplayFixture f;
        // Chosen before the chart is drawn, because Update Chart applies the value type. With
        // index 1 a value is divided by that of the first record, so the unit cancels out and the
        // readout shows none.
        f.display->RgValueType->SetItemIndex(1);
        DrawChart(f);
        QCustomPlot* plot = f.display->ChOutput;
        // The ratio is formed from the numbers read back from the file, not from Digits. The file
        // keeps 13 digits, and FormatShortest would show the tiny difference between a rounded and
        // an unrounded quotient.
        const std::vector<double> read = FileColumn(f.tables, f.tables.DisplayFile, SoilWater);
        const double ratio = read[3] / read[0];
        Mouse(plot, QEvent::MouseMove, Pixel(plot, 3, ratio), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.display->Interaction->ReadoutText(),
                 "Soil Water\nTime: 3 days\nSoil Water (y/y0): " + QString::fromStdString(FormatShortest(ratio)));
    }

    void keptRunsAreDrawnUnderLaterRunsAndListed()
    {
        TDisplayFixture f;
        DrawChart(f);
        // Answers the prompt for the run's name, which opens while the action below is still
        // running.
        f.dialogs.InputAnswers.push_back(QString("baseline"));
        f.display->MIKeepReference->trigger();
        QCOMPARE(f.dialogs.Inputs.size(), std::size_t(1));
        // The name offered is the output file's name and time.
        QVERIFY2(QRegularExpression(R"(^run\.out \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")
                     .match(f.dialogs.Inputs[0].DefaultText)
                     .hasMatch(),
                 qPrintable(f.dialogs.Inputs[0].DefaultText));
        TKeptRuns& runs = *f.display->KeptRuns;
        QCOMPARE(runs.Count(), 1);
        QCOMPARE(runs.Name(0), QString("baseline"));

        // A later run with wetter soil: both are drawn, the kept one dashed in the same colours.
        f.Output("wet.out", Days(11), [](double time, int column) {
            return column == SoilWater ? 2 * Digits(time, column) : Digits(time, column);
        });
        f.display->FormShow();
        f.display->BtnUpdateChartClick();
        // A reference into the kept run, used until the run is removed near the end of the test.
        // It must not be read after that.
        const std::vector<QCPGraph*>& kept = runs.Curves(0);
        QCOMPARE(kept.size(), std::size_t(2));
        // Kept curves count from 0 and the display's series from 1, so kept curve k belongs to
        // Series[k + 1]. The colour is compared with the fill of the current points, because the
        // current run is drawn as points without a line. A lower layer index means drawn earlier,
        // and so underneath.
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const QCPGraph* current = f.display->Series[static_cast<int>(k) + 1];
            QVERIFY(kept[k]->visible());
            QCOMPARE(kept[k]->name(), current->name());
            QCOMPARE(kept[k]->pen().color(), current->scatterStyle().brush().color());
            QCOMPARE(kept[k]->pen().style(), Qt::DashLine);
            QCOMPARE(kept[k]->lineStyle(), QCPGraph::lsLine);
            QVERIFY(kept[k]->layer()->index() < current->layer()->index());
        }
        // The kept curve still holds the first run's 37.33 at day 4, while the current series has
        // 74.67. QCOMPARE allows doubles a small relative difference, which covers the digits lost
        // in the file.
        QCOMPARE(TDisplayFixture::GraphPoints(kept[1])[4].second, 100.0 / 3 + 4);
        QCOMPARE(f.Points(2)[4].second, 2 * (100.0 / 3 + 4));
        // The current run's heading goes on after the file name, so just its beginning is
        // compared, and the rest of the legend is compared in full without it.
        const QString current = LegendTexts(f.display->ChOutput).first();
        QVERIFY2(current.startsWith("# wet.out "), qPrintable(current));
        QCOMPARE(LegendTexts(f.display->ChOutput).mid(1),
                 QStringList({"MinTemp", "Soil Water", "# baseline", "MinTemp", "Soil Water"}));
        // The chart's Y range takes in the kept curves too.
        QVERIFY(f.display->ChOutput->yAxis->range().upper >= 2 * (100.0 / 3 + 10) - 1e-9);

        // Runs list: hide, rename, remove, each drawn at once.
        TFmRuns& list = *f.display->FmRuns;
        f.dialogs.InputAnswers.push_back(QString("dry soil"));
        // What the list showed, and the chart after each step in it.
        int listed = 0;
        bool checked = false;
        bool hiddenWhenUnchecked = false;
        QStringList legendWhenHidden;
        QString renamedItem;
        QStringList legendWhenRenamed;
        // Stands in for the user while the modal window is open. QCOMPARE and QVERIFY leave a
        // function without a value, so they cannot be used in a handler that must return a result;
        // it records what it sees and the test checks that afterwards.
        f.dialogs.OnShowModal = [&](QDialog& window) {
            if (&window != &list)
                return TModalResult::Cancel;
            // The window is not really shown here, so the handler calls FormShow itself to fill
            // the list.
            list.FormShow();
            listed = list.LbxRuns->count();
            checked = list.LbxRuns->item(0)->checkState() == Qt::Checked;
            list.LbxRuns->item(0)->setCheckState(Qt::Unchecked);
            hiddenWhenUnchecked = !kept[0]->visible() && !kept[1]->visible();
            legendWhenHidden = LegendTexts(f.display->ChOutput);
            list.LbxRuns->item(0)->setCheckState(Qt::Checked);
            // Takes the queued answer "dry soil" as the new name.
            list.BtnRename->click();
            renamedItem = list.LbxRuns->item(0)->text();
            legendWhenRenamed = LegendTexts(f.display->ChOutput);
            return TModalResult::OK;
        };
        f.display->MIRuns->trigger();
        QCOMPARE(listed, 1);
        QVERIFY(checked);
        QVERIFY(hiddenWhenUnchecked);
        // With the kept run hidden, the current run's heading goes too: headings appear only while
        // there are runs to tell apart.
        QCOMPARE(legendWhenHidden, QStringList({"MinTemp", "Soil Water"}));
        QCOMPARE(renamedItem, QString("dry soil"));
        QVERIFY(legendWhenRenamed.contains("# dry soil"));
        QVERIFY(kept[0]->visible());
        QCOMPARE(runs.Name(0), QString("dry soil"));
        QCOMPARE(f.dialogs.ShownModally.back(), &list);

        const int graphs = f.display->ChOutput->graphCount();
        // Starts at -1, so a handler that was never called is not mistaken for an emptied list.
        int listedAfterRemove = -1;
        f.dialogs.OnShowModal = [&](QDialog&) {
            list.FormShow();
            list.BtnRemove->click();
            listedAfterRemove = list.LbxRuns->count();
            return TModalResult::OK;
        };
        f.display->MIRuns->trigger();
        QCOMPARE(listedAfterRemove, 0);
        QCOMPARE(runs.Count(), 0);
        // The run's two curves have left the plot itself; hiding them would leave the count
        // unchanged.
        QCOMPARE(f.display->ChOutput->graphCount(), graphs - 2);
        QCOMPARE(LegendTexts(f.display->ChOutput), QStringList({"MinTemp", "Soil Water"}));
    }

    void keptRunsCompareOnlyLikeWithLike()
    {
        TDisplayFixture f;
        DrawChart(f);
        f.display->MIKeepReferenceClick();
        QCOMPARE(f.display->KeptRuns->Count(), 1);
        // The first kept curve is MinTemp, as curves are kept in the order they are drawn.
        const QCPGraph* kept = f.display->KeptRuns->Curves(0).front();
        QVERIFY(kept->visible());
        // Another value type, or another independent series, has nothing to compare with.
        f.display->RgValueType->SetItemIndex(2);
        f.display->BtnUpdateChartClick();
        QVERIFY(!kept->visible());
        // The value type goes back first, so that the independent series is the one remaining
        // reason for the kept curve to be hidden.
        f.display->RgValueType->SetItemIndex(0);
        f.display->SetXSeries("MinTemp");
        f.display->BtnUpdateChartClick();
        QVERIFY(!kept->visible());
        f.display->SetXSeries("Time");
        f.display->BtnUpdateChartClick();
        // The kept run was hidden and not dropped: it returns as soon as type and independent
        // series match again.
        QVERIFY(kept->visible());

        // A series keeps its colour across runs: drawn alone, Soil Water is series 1, red, and so
        // is its kept curve; MinTemp, not drawn now, keeps the red it was kept with.
        f.display->LbxSeries->findItems("MinTemp", Qt::MatchExactly).first()->setSelected(false);
        f.display->BtnUpdateChartClick();
        const QCPGraph* keptSoilWater = f.display->KeptRuns->Curves(0)[1];
        QCOMPARE(f.display->Series[1]->name(), QString("Soil Water"));
        QCOMPARE(keptSoilWater->pen().color(), QColor(255, 0, 0));
        QCOMPARE(kept->pen().color(), QColor(255, 0, 0));
        // With both series drawn again Soil Water is series 2, green, and its kept curve changes
        // colour with it.
        f.display->LbxSeries->findItems("MinTemp", Qt::MatchExactly).first()->setSelected(true);
        f.display->BtnUpdateChartClick();
        QCOMPARE(keptSoilWater->pen().color(), QColor(0, 128, 0));

        // Nothing drawn, nothing to keep.
        f.display->BtnClearSeriesClick();
        f.display->BtnUpdateChartClick();
        f.display->MIKeepReferenceClick();
        QCOMPARE(f.display->KeptRuns->Count(), 1);
        QCOMPARE(f.MessageTexts().last(), QString("There are no drawn series to keep."));
    }

    void chartSavedAsPngPdfAndSvg()
    {
        TDisplayFixture f;
        DrawChart(f);
        QCOMPARE(f.display->MISaveChartAs->text(), QString("&Save Chart As..."));

        const QString png = QString::fromStdString(f.dir.File("chart.png"));
        f.dialogs.FileAnswers.push_back(png);
        // Fills in the size window as a user would. The three values differ from one another, so a
        // mix-up of width, height and resolution would show in the saved image.
        f.dialogs.OnShowModal = [&f](QDialog& window) {
            TDlgPictureSize& size = *f.display->DlgPictureSize;
            if (&window != &size)
                return TModalResult::Cancel;
            size.EdWidth->setValue(1000);
            size.EdHeight->setValue(640);
            size.EdResolution->setValue(192);
            return TModalResult::OK;
        };
        f.display->MISaveChartAs->trigger();
        QCOMPARE(f.dialogs.FileRequests.back().Dialog.DefaultExt, QString("png"));
        QImage image(png);
        QCOMPARE(image.size(), QSize(1000, 640));
        // PNG stores its resolution in whole dots per metre: 192 per inch becomes 7559, and 7559 *
        // 0.0254 is 191.998. Hence the rounding.
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 192);
        // Drawn, not blank: the curves' red and green are in it.
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y)
            for (int x = 0; x < image.width() && !red; ++x)
                red = image.pixelColor(x, y) == QColor(255, 0, 0);
        QVERIFY(red);

        // Cancelling the size writes nothing.
        const QString unwanted = QString::fromStdString(f.dir.File("unwanted.png"));
        f.dialogs.FileAnswers.push_back(unwanted);
        f.dialogs.OnShowModal = [](QDialog&) { return TModalResult::Cancel; };
        f.display->MISaveChartAs->trigger();
        QVERIFY(!QFile::exists(unwanted));

        const QString svg = QString::fromStdString(f.dir.File("chart.svg"));
        f.dialogs.FileAnswers.push_back(svg);
        // The handler that cancels is still in place, so a file written here and for the PDF below
        // shows that these formats do not depend on the size window.
        f.display->MISaveChartAs->trigger();
        QFile svgFile(svg);
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svgFile);
        QStringList texts;
        QString root;
        // Reads to the end, so that an error anywhere in the file is found. The first element met
        // is the root. The names must turn up as character data, which means the SVG holds its
        // texts as text and not as drawn outlines.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && root.isEmpty())
                root = xml.name().toString();
            if (xml.isCharacters() && !xml.isWhitespace())
                texts << xml.text().toString().trimmed();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(root, QString("svg"));
        QVERIFY(texts.contains("Soil Water"));
        QVERIFY(texts.contains("Time"));
        QVERIFY(QSvgRenderer(svg).isValid());

        const QString pdf = QString::fromStdString(f.dir.File("chart.pdf"));
        f.dialogs.FileAnswers.push_back(pdf);
        f.display->MISaveChartAs->trigger();
        QFile pdfFile(pdf);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        QCOMPARE(pdfFile.read(5), QByteArray("%PDF-"));

        // Another extension is refused before anything is written.
        const QString other = QString::fromStdString(f.dir.File("chart.jpg"));
        f.dialogs.FileAnswers.push_back(other);
        f.display->MISaveChartAs->trigger();
        // The whole list of messages is compared, so this also shows that the saves and the cancel
        // before it reported nothing.
        QCOMPARE(f.MessageTexts(), QStringList{"A chart is saved as a .png, .pdf or .svg file."});
        QVERIFY(!QFile::exists(other));
    }

    // A PNG at a higher resolution is the same picture with more dots: scaled back to the screen's
    // size it looks as the screen-resolution PNG does, its title and tick labels neither larger nor cut.
    void pngTextsKeepTheirSizeAtAnyResolution()
    {
        TempDir dir;
        QCustomPlot plot;
        plot.resize(600, 400);
        // A new first row moves the chart down and makes room for the title, the text most likely
        // to be cut if fonts and layout scaled differently.
        plot.plotLayout()->insertRow(0);
        plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, "Soil Water and Snow Pack"));
        plot.xAxis->setLabel("Time (d)");
        plot.yAxis->setLabel("Soil Water (mm)");
        plot.addGraph()->setData({0, 100, 200, 300}, {10, 40, 20, 30});
        plot.rescaleAxes();
        // Size and resolution grow by the same factor, so the picture keeps its physical size: 600
        // dots at 96 per inch and 1800 at 288 are both 6.25 inches. Grey levels are enough for the
        // comparison and leave one number per pixel.
        const auto saved = [&](const char* name, int scale) {
            const QString fileName = QString::fromStdString(dir.File(name));
            SavePicture(plot, fileName, TPictureFormat::Png, {600 * scale, 400 * scale, 96 * scale});
            return QImage(fileName).convertToFormat(QImage::Format_Grayscale8);
        };
        const QImage screen = saved("screen.png", 1);
        const QImage print = saved("print.png", 3);
        QCOMPARE(print.size(), QSize(1800, 1200));
        QCOMPARE(qRound(print.dotsPerMeterX() * 0.0254), 288);
        const QImage back = print.scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double difference = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                difference += std::abs(qGray(screen.pixel(x, y)) - qGray(back.pixel(x, y)));
        // The mean over all 240000 pixels, on a scale of 0 to 255. Smoothed edges differ a little
        // after scaling down, which the limit of 4 allows for.
        const double mean = difference / (screen.width() * screen.height());
        QVERIFY2(mean < 4, qPrintable(QString("mean grey difference %1").arg(mean)));
    }

    void failedSaveIsReportedAndLeavesNothingBehind()
    {
        TDisplayFixture f;
        DrawChart(f);
        // A name that a folder already holds cannot become a file.
        const QString taken = QString::fromStdString(f.dir.File("taken.svg"));
        QVERIFY(QDir().mkdir(taken));
        // A file inside keeps the folder from being removed as empty, and its content shows
        // afterwards whether the failed save touched it.
        WriteFileText(f.dir.File("taken.svg/inside"), "kept");
        f.dialogs.FileAnswers.push_back(taken);
        // The handler lets the failure go to the application's error report.
        QString message;
        try {
            // The handler is called directly, not through the menu action, so that the exception
            // reaches this catch without passing through Qt's signal delivery, which does not
            // support that.
            f.display->MISaveChartAsClick();
        } catch (const EInOutError& e) {
            message = QString::fromStdString(e.what());
        }
        QVERIFY2(message.startsWith("Cannot write " + taken), qPrintable(message));
        QCOMPARE(FileText(f.dir.File("taken.svg/inside")), std::string("kept"));
        // Lists the whole folder, so a partly written or temporary file under any name would
        // appear as an extra entry.
        QCOMPARE(QDir(QString::fromStdString(f.dir.File(""))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"run.out", "taken.svg"}));
    }

    void exportedDataHoldTheFilesNumbers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("actual") << 0 << QStringList{"Time [days]", "MinTemp [C]", "Soil Water [mm]"};
        QTest::newRow("cumulative") << 2
                                    << QStringList{"Time [days]", "MinTemp (y-y0) [C]", "Soil Water (y-y0) [mm]"};
    }
    void exportedDataHoldTheFilesNumbers()
    {
        QFETCH(int, type);
        QFETCH(QStringList, headings);
        TDisplayFixture f;
        f.display->RgValueType->SetItemIndex(type);
        DrawChart(f);
        QCOMPARE(f.display->MIExportData->text(), QString("&Export Data as CSV..."));
        const std::string csv = f.dir.File("data.csv");
        f.dialogs.FileAnswers.push_back(QString::fromStdString(csv));
        f.display->MIExportData->trigger();
        QCOMPARE(f.dialogs.FileRequests.back().Dialog.DefaultExt, QString("csv"));

        const std::vector<QStringList> lines = CsvLines(csv);
        // The heading and the 11 records of days 0 to 10. Record r is therefore on line r + 1.
        QCOMPARE(lines.size(), std::size_t(12));
        QCOMPARE(lines[0], headings);
        const std::vector<double> times = FileColumn(f.tables, f.tables.DisplayFile, 0);
        const std::vector<double> minTemp = FileColumn(f.tables, f.tables.DisplayFile, MinTemp);
        const std::vector<double> soilWater = FileColumn(f.tables, f.tables.DisplayFile, SoilWater);
        for (std::size_t r = 0; r < times.size(); ++r) {
            const QStringList& line = lines[r + 1];
            QCOMPARE(line.size(), 3);
            QCOMPARE(StrToFloat(line[0].toStdString()), times[r]);
            // The cumulative type subtracts the first record: MinTemp on day 7 is -1 in the file
            // and 1 in the export, as day 0 holds -2. The expected values come from the file, so
            // its rounding is on both sides.
            QCOMPARE(StrToFloat(line[1].toStdString()), type == 0 ? minTemp[r] : minTemp[r] - minTemp[0]);
            QCOMPARE(StrToFloat(line[2].toStdString()), type == 0 ? soilWater[r] : soilWater[r] - soilWater[0]);
        }
        // Every digit the file holds, not the table's four.
        if (type == 0)
            QCOMPARE(lines[5][2], QString("37.33333333333"));
    }

    void tableCopiesSelectedCellsAndExportsItself()
    {
        TDisplayFixture f;
        f.Output("run.out", Days(4), Digits);
        // Set before the window is shown, so that it opens as a table.
        f.tables.TableMode = true;
        f.display->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.display.get()));
        TTextGrid* grid = f.display->SgModelOutput;
        QVERIFY(f.display->MIExportTable->isVisible());

        // View rows 1 and 2 are days 0 and 1; view column 0 is MinTemp, 6 Soil Water.
        const QAbstractItemModel* view = grid->model();
        QItemSelectionModel* selection = grid->selectionModel();
        selection->select(QItemSelection(view->index(1, 0), view->index(2, 0)), QItemSelectionModel::Select);
        // Soil Water is selected for day 1 but not for day 0, so the selection is no full
        // rectangle and the copy has to deal with gaps.
        selection->select(view->index(2, SoilWater - 1), QItemSelectionModel::Select);
        // Text left over from before can then not pass for the copied cells.
        QApplication::clipboard()->clear();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        // Every digit under the columns' names and units, each row with its time, as the export writes them.
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("Time [days]\tMinTemp [C]\tMaxTemp [C]\tPrecipitation [mm day-1]\tRad [MJ m-2 day-1]\t"
                         "CO2 [ppmV]\tSnow Pack [mm H2O eq.]\tSoil Water [mm]\n"
                         "0\t-2\t\t\t\t\t\t\n"
                         "1\t-1.857142857143\t\t\t\t\t\t34.33333333333\n"));

        const std::string csv = f.dir.File("table.csv");
        f.dialogs.FileAnswers.push_back(QString::fromStdString(csv));
        f.display->MIExportTable->trigger();
        const std::vector<QStringList> lines = CsvLines(csv);
        QCOMPARE(lines.size(), std::size_t(5));
        // The time and 75 model columns, with the time as column 0, so the file's column numbers
        // serve as indices here.
        QCOMPARE(lines[0].size(), 76);
        QCOMPARE(lines[0].mid(0, 2), QStringList({"Time [days]", "MinTemp [C]"}));
        QCOMPARE(lines[0][SoilWater], QString("Soil Water [mm]"));
        // The time, a driver, a state and the last column: one from near each end and one between,
        // so a column missing or doubled on the way would shift the later ones and fail.
        for (int column : {0, MinTemp, SoilWater, 75}) {
            const std::vector<double> values = FileColumn(f.tables, f.tables.DisplayFile, column);
            for (std::size_t r = 0; r < values.size(); ++r)
                QCOMPARE(StrToFloat(lines[r + 1][column].toStdString()), values[r]);
        }

        // In chart mode the table's items are out of the way.
        f.tables.TableMode = false;
        // The display takes up the changed mode when it is shown again, as FormShow does here.
        f.display->FormShow();
        QVERIFY(!f.display->MIExportTable->isVisible());
    }

    void readabilityOptionsAreOffUntilChosen()
    {
        TDisplayFixture f;
        DrawChart(f);
        TFmDisplayData& d = *f.display;
        QCustomPlot* plot = d.ChOutput;
        for (QAction* option : {d.MICrosshair, d.MILinesBetweenPoints, d.MILegendOutside, d.MIUnitsInLegend}) {
            QVERIFY(option->isCheckable());
            QVERIFY(!option->isChecked());
        }
        QCOMPARE(d.Series[1]->lineStyle(), QCPGraph::lsNone);
        QCOMPARE(plot->legend->layout(), static_cast<QCPLayout*>(plot->axisRect()->insetLayout()));
        QCOMPARE(LegendTexts(plot), QStringList({"MinTemp", "Soil Water"}));
        QCOMPARE(plot->yAxis->label(), QString());
        QCOMPARE(plot->xAxis->label(), QString("Time"));

        // Series 5 is not drawn in this test, but the option changes its pen too. The pen is kept
        // to check that switching the option off restores it exactly.
        const QPen own = d.Series[5]->pen();
        d.MILinesBetweenPoints->trigger();
        // Series 5 to 10 are white; their lines take the colour their points are seen in.
        QCOMPARE(d.Series[1]->lineStyle(), QCPGraph::lsLine);
        QCOMPARE(d.Series[1]->pen().color(), QColor(255, 0, 0));
        QCOMPARE(d.Series[5]->pen().color(), QColor(128, 0, 64));
        d.MILegendOutside->trigger();
        plot->replot();
        // Beside the chart, and no taller than its entries need: a legend stretched to the height
        // of the plot would fail the second check.
        QVERIFY(plot->legend->outerRect().left() >= plot->axisRect()->outerRect().right());
        QVERIFY(plot->legend->outerRect().height() < plot->axisRect()->outerRect().height() / 2);
        d.MIUnitsInLegend->trigger();
        QCOMPARE(LegendTexts(plot), QStringList({"MinTemp [C]", "Soil Water [mm]"}));
        QCOMPARE(plot->xAxis->label(), QString("Time [days]"));
        // C and mm disagree: no Y title; with soil water alone it is mm.
        QCOMPARE(plot->yAxis->label(), QString());
        d.LbxSeries->findItems("MinTemp", Qt::MatchExactly).first()->setSelected(false);
        d.BtnUpdateChartClick();
        QCOMPARE(plot->yAxis->label(), QString("mm"));
        // The option outlasts Update Chart: the redrawn series still has its line.
        QCOMPARE(d.Series[1]->lineStyle(), QCPGraph::lsLine);

        // Back off: the described chart again.
        for (QAction* option : {d.MILinesBetweenPoints, d.MILegendOutside, d.MIUnitsInLegend})
            option->trigger();
        QCOMPARE(d.Series[1]->lineStyle(), QCPGraph::lsNone);
        QCOMPARE(d.Series[1]->pen().color(), QColor(255, 0, 0));
        QCOMPARE(d.Series[5]->pen(), own);
        QCOMPARE(plot->legend->layout(), static_cast<QCPLayout*>(plot->axisRect()->insetLayout()));
        // The layout counts its empty cells as well, so two elements mean that the column made for
        // the outside legend is gone and not merely empty.
        QCOMPARE(plot->plotLayout()->elementCount(), 2);
        // MinTemp is still deselected from the step before, so Soil Water stands alone, now
        // without its unit.
        QCOMPARE(LegendTexts(plot), QStringList({"Soil Water"}));
        QCOMPARE(plot->xAxis->label(), QString("Time"));
        QCOMPARE(plot->yAxis->label(), QString());
    }
};

// The test class is declared in a .cpp file, so the meta-object code Qt generates for it has to be
// included below; without it the program would not link.
DISPLAY_TEST_MAIN(ChartTest)
#include "chart_test.moc"
