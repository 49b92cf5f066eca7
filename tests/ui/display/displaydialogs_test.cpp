/*
 * Drives the scale and series dialogs of a chart display as a user would and checks what they do
 * to its axes and selections. A test loads made-up output into a fixture, stores a script of
 * clicks and keystrokes, then fires a menu action. The display opens the dialog through the fake
 * dialog service, which runs the script in place of a blocking modal loop, so the results can be
 * read as soon as the action returns. The script must therefore be installed before the action
 * fires.
 */
#include "displayfixture.h"

#include "ui/core/widgets.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr int MinTemp = 1;

// Times 10 to 12; MinTemp runs from `low` up to `high` and back, every other column is 1.
TValueOf Peak(double low, double high)
{
    // The exact comparison with 11 holds because callers pass whole-number times. Peak(2, 5) gives
    // MinTemp the values 2, 5, 2 at times 10, 11, 12, so its data range is 2 to 5.
    return [low, high](double time, int column) {
        if (column == MinTemp)
            return time == 11 ? high : low;
        return 1.0;
    };
}

// Plays the user's part in a modal dialog: shows it, runs the script, answers how it closed.
void Script(TFakeDialogs& dialogs, const std::function<void(QDialog&)>& script)
{
    // The script is copied into the handler and stays installed until another call replaces it.
    // Scripts hold references to a test's locals, so they must run while that test's fixture is
    // alive.
    dialogs.OnShowModal = [script](QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        // Focus changes and key events depend on an active window. A timeout just warns and the
        // script still runs, so a later focus check may be what fails.
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("the dialog did not become active");
        script(dialog);
        // A failed QCOMPARE or QVERIFY returns from the script alone, possibly before any button
        // was clicked. Rejecting here closes the dialog and gives the caller a cancel result.
        if (dialog.isVisible())
            dialog.reject();
        return static_cast<TModalResult>(dialog.result());
    };
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

void Retype(TEditBox* box, const QString& text)
{
    // Selecting everything makes the first typed character replace the old text. The focus stays
    // in the box afterwards, so whatever the dialog does on leaving a box has not happened yet.
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClicks(box, text);
}

void ClickItem(TListBox* list, const QString& name)
{
    // value(0) yields null when no item has that name, and the check below then fails with the
    // name as its message. That failure leaves this helper but not the calling script.
    QListWidgetItem* item = list->findItems(name, Qt::MatchExactly).value(0);
    QVERIFY2(item, qPrintable(name));
    // visualItemRect is in viewport coordinates, so an item scrolled out of sight would be clicked
    // outside the visible area. Scrolling has to come first.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

QStringList Selected(const TListBox* list)
{
    // Names come back in list order, not in the order of selection, and expected lists must be
    // written that way.
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            names << list->item(i)->text();
    }
    return names;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name. Tests build their own fixture, so no axis or selection carries
// over between them.
class DisplayDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void independentAxisScaleStartsAutomatic()
    {
        TDisplayFixture f;
        f.Output("run.out", {10, 11, 12}, Peak(2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        TDlgScale& d = *f.scale;
        Script(f.dialogs, [&d](QDialog&) {
            QCOMPARE(d.windowTitle(), QString("Independent Axis"));
            QCOMPARE(d.RGAxisType->ItemIndex(), 0);
            QVERIFY(d.CBAuto->isChecked());
            // The automatic limits are the first and last output times, 10 and 12.
            QCOMPARE(d.EdMinValue->text(), QString("10"));
            QCOMPARE(d.EdMaxValue->text(), QString("12"));
            QCOMPARE(d.EdIncrem->text(), QString("0"));
            // The increment box is filled in but hidden. isVisibleTo judges the box relative to
            // its dialog.
            QVERIFY(!d.EdIncrem->isVisibleTo(&d));

            // Leaving a box unchanged keeps Auto Scale; a typed minimum clears it.
            d.EdMaxValue->setFocus(Qt::MouseFocusReason);
            d.EdMinValue->setFocus(Qt::TabFocusReason);
            QVERIFY(d.CBAuto->isChecked());
            Retype(d.EdMinValue, "10.5");
            // Typing alone does not clear Auto Scale; the Tab that leaves the box does.
            QVERIFY(d.CBAuto->isChecked());
            QTest::keyClick(d.EdMinValue, Qt::Key_Tab);
            QVERIFY(!d.CBAuto->isChecked());
            Click(d.OKBtn);
        });
        f.display->MIScaleX->trigger();

        // Both limits become fixed although one was typed: the minimum is the new 10.5, the
        // maximum the 12 the box already showed.
        const TAxisSettings x = f.display->AxisSettings(TChartAxis::Bottom);
        QVERIFY(!x.Automatic);
        QCOMPARE(x.Minimum, 10.5);
        QCOMPARE(x.Maximum, 12.0);
        QVERIFY(f.dialogs.Messages.empty());
    }

    void dependentAxisScaleShowsItsFixedRange()
    {
        TDisplayFixture f;
        f.Output("run.out", {10, 11, 12}, Peak(2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        TDlgScale& d = *f.scale;
        Script(f.dialogs, [&d](QDialog&) {
            QCOMPARE(d.windowTitle(), QString("Dependent Axis"));
            QVERIFY(!d.CBAuto->isChecked());
            // The data runs from 2 to 5, yet the dependent axis starts at 0 and ends at the
            // highest value.
            QCOMPARE(d.EdMinValue->text(), QString("0"));
            QCOMPARE(d.EdMaxValue->text(), QString("5"));
            Retype(d.EdMinValue, "-10");
            // No Tab follows, so OK has to take the maximum from a box that was still being
            // edited.
            Retype(d.EdMaxValue, "100");
            Click(d.OKBtn);
        });
        f.display->MIScaleY->trigger();
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Minimum, -10.0);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Maximum, 100.0);

        // The next update undoes the fixed range.
        f.display->BtnUpdateChartClick();
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Minimum, 0.0);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Maximum, 5.0);
    }

    void autoScaleWinsOverTypedValues()
    {
        TDisplayFixture f;
        f.Output("run.out", {10, 11, 12}, Peak(2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        TDlgScale& d = *f.scale;
        Script(f.dialogs, [&d](QDialog&) {
            Retype(d.EdMaxValue, "100");
            QTest::keyClick(d.EdMaxValue, Qt::Key_Tab);
            QVERIFY(!d.CBAuto->isChecked());
            // Leaving the box has just cleared Auto Scale, so this click turns it back on. The
            // typed 100 is then dropped and the maximum stays at 5.
            Click(d.CBAuto);
            Click(d.OKBtn);
        });
        f.display->MIScaleY->trigger();
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Maximum, 5.0);
    }

    void cancelKeepsTheRange()
    {
        TDisplayFixture f;
        f.Output("run.out", {10, 11, 12}, Peak(2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        TDlgScale& d = *f.scale;
        Script(f.dialogs, [&d](QDialog&) {
            Retype(d.EdMaxValue, "100");
            Click(d.CancelBtn);
        });
        f.display->MIScaleY->trigger();
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Maximum, 5.0);
    }

    void textThatIsNoNumberIsReportedAndTheDialogClosesWithOk()
    {
        TDisplayFixture f;
        f.Output("run.out", {10, 11, 12}, Peak(2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        TDlgScale& d = *f.scale;
        Script(f.dialogs, [&d](QDialog&) {
            // The comma makes the text invalid, while 10.5 with a point is accepted above. The
            // dialog still closes as accepted, and the axis keeps 0 to 5.
            Retype(d.EdMinValue, "1,5");
            Click(d.OKBtn);
        });
        f.display->ScaleClick(f.display->MIScaleY);
        QCOMPARE(f.scale->result(), int(QDialog::Accepted));
        QCOMPARE(f.MessageTexts(), QStringList{"'1,5' is not a valid floating point value"});
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Minimum, 0.0);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Maximum, 5.0);
    }

    void logarithmicThenCancelKeepsTheAxisLogarithmic()
    {
        TDisplayFixture f;
        f.Output("run.out", {10, 11, 12}, Peak(2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        TDlgScale& d = *f.scale;
        Script(f.dialogs, [&d](QDialog&) {
            // Choosing logarithmic reaches the axis without OK, which is why it survives the
            // cancel below.
            Click(d.RGAxisType->Items[1]);
            QCOMPARE(d.RGAxisType->ItemIndex(), 1);
            Click(d.CancelBtn);
        });
        f.display->MIScaleY->trigger();
        QCOMPARE(f.scale->result(), int(QDialog::Rejected));
        QVERIFY(f.display->AxisSettings(TChartAxis::Left).Logarithmic);
        QVERIFY(f.dialogs.Messages.empty());

        // The next showing starts from the logarithmic axis; Escape in the group changes nothing.
        Script(f.dialogs, [&d](QDialog&) {
            QCOMPARE(d.RGAxisType->ItemIndex(), 1);
            // In this direction the choice does not last: after Escape the axis is still
            // logarithmic.
            Click(d.RGAxisType->Items[0]);
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        f.display->MIScaleY->trigger();
        QVERIFY(f.display->AxisSettings(TChartAxis::Left).Logarithmic);
    }

    void logarithmicIsRefusedForANegativeRange()
    {
        TDisplayFixture f;
        // The low value of -2 becomes the axis minimum, which rules out a logarithmic scale.
        f.Output("run.out", {10, 11, 12}, Peak(-2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        TDlgScale& d = *f.scale;
        Script(f.dialogs, [&d](QDialog&) {
            Click(d.RGAxisType->Items[1]);
            Click(d.OKBtn);
            // The dialog's radio group still shows the refused choice, while the axis itself stays
            // linear. Choosing and confirming together produce a single message.
            QCOMPARE(d.RGAxisType->ItemIndex(), 1);
        });
        f.display->MIScaleY->trigger();
        QCOMPARE(f.MessageTexts(), QStringList{"Logarithmic Axis Min and Max values should be >= 0"});
        QVERIFY(!f.display->AxisSettings(TChartAxis::Left).Logarithmic);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Minimum, -2.0);
    }

    void negativeLimitOnALogarithmicAxisIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("minimum") << "minimum";
        QTest::newRow("maximum") << "maximum";
    }
    void negativeLimitOnALogarithmicAxisIsRefused()
    {
        QFETCH(QString, box);
        TDisplayFixture f;
        f.Output("run.out", {10, 11, 12}, Peak(2, 5));
        f.ShowChart();
        f.Select({"MinTemp"});
        f.display->BtnUpdateChartClick();
        f.display->SetAxisLog(TChartAxis::Left, true);
        TDlgScale& d = *f.scale;
        TAxisSettings before;
        Script(f.dialogs, [&d, &f, &before, box](QDialog&) {
            // Read while the dialog is open, so the later comparison covers just the typing and
            // OK. The refusal must leave both limits as they were, not only the one typed.
            before = f.display->AxisSettings(TChartAxis::Left);
            QCOMPARE(d.RGAxisType->ItemIndex(), 1);
            Retype(box == "minimum" ? d.EdMinValue : d.EdMaxValue, "-1");
            Click(d.OKBtn);
        });
        f.display->MIScaleY->trigger();
        QCOMPARE(f.MessageTexts(), QStringList{"Logarithmic Axis Min and Max values should be >= 0"});
        const TAxisSettings after = f.display->AxisSettings(TChartAxis::Left);
        QVERIFY(after.Logarithmic);
        QCOMPARE(after.Minimum, before.Minimum);
        QCOMPARE(after.Maximum, before.Maximum);
    }

    void independentSeriesIsChosenAndPlottedAtTheNextUpdate()
    {
        TDisplayFixture f;
        // Column 7, plotted as Soil Water, falls 40, 30, 20 over times 0, 1, 2, while the other
        // columns equal the time. Falling values make a changed x axis show in the order of the
        // points.
        f.Output("run.out", {0, 1, 2}, [](double time, int column) { return column == 7 ? 40 - 10 * time : time; });
        f.ShowChart();
        f.Select({"MinTemp"});
        TFmSeries& s = *f.series;
        Script(f.dialogs, [&s, &f](QDialog&) {
            QCOMPARE(s.windowTitle(), QString("Independent Axis - Choose one series."));
            QCOMPARE(s.LbxChooseSeries->selectionMode(), QAbstractItemView::SingleSelection);
            QCOMPARE(s.LbxChooseSeries->count(), f.display->LbxSeries->count());
            for (int i = 0; i < s.LbxChooseSeries->count(); ++i)
                QCOMPARE(s.LbxChooseSeries->item(i)->text(), f.display->LbxSeries->item(i)->text());
            QCOMPARE(Selected(s.LbxChooseSeries), QStringList{"Time"});
            ClickItem(s.LbxChooseSeries, "Soil Water");
            QCOMPARE(Selected(s.LbxChooseSeries), QStringList{"Soil Water"});
            s.resize(555, 300);
            QCOMPARE(s.LbxChooseSeries->Columns(), 4);
            Click(s.OKBtn);
        });
        f.display->MIDefineX->trigger();
        // OK stores the choice at once, but the chart keeps its Time axis until the update. The
        // dependent selection is untouched.
        QCOMPARE(f.display->XSeries, std::string("Soil Water"));
        QCOMPARE(f.display->ChOutput->xAxis->label(), QString("Time"));
        QCOMPARE(Selected(f.display->LbxSeries), QStringList{"MinTemp"});

        f.display->BtnUpdateChartClick();
        QCOMPARE(f.display->ChOutput->xAxis->label(), QString("Soil Water"));
        // Points are ordered by x, so the first is the one from time 2: Soil Water 20, MinTemp 2.
        // In time order it would have been 40 and 0.
        QCOMPARE(f.Points(1).front(), std::make_pair(20.0, 2.0));
    }

    void independentSeriesStaysWhenNothingIsChosen()
    {
        TDisplayFixture f;
        f.Output("run.out", {0}, [](double, int) { return 1.0; });
        f.ShowChart();
        f.display->SetXSeries("CO2");
        TFmSeries& s = *f.series;
        Script(f.dialogs, [&s](QDialog&) {
            QCOMPARE(Selected(s.LbxChooseSeries), QStringList{"CO2"});
            // Confirming an empty selection keeps the earlier series, so the independent axis is
            // not left without one.
            Click(s.BtnClearSelection);
            QVERIFY(Selected(s.LbxChooseSeries).isEmpty());
            Click(s.OKBtn);
        });
        f.display->MIDefineX->trigger();
        QCOMPARE(f.display->XSeries, std::string("CO2"));
    }

    void dependentSeriesMirrorTheDisplaysSelection()
    {
        TDisplayFixture f;
        f.Output("run.out", {0}, [](double, int) { return 1.0; });
        f.ShowChart();
        f.Select({"MinTemp", "Humus"});
        TFmSeries& s = *f.series;
        Script(f.dialogs, [&s](QDialog&) {
            QCOMPARE(s.windowTitle(), QString("Dependent Axis - Choose series."));
            QCOMPARE(s.LbxChooseSeries->selectionMode(), QAbstractItemView::MultiSelection);
            // The extra parentheses keep the macro from splitting the list at its comma.
            QCOMPARE(Selected(s.LbxChooseSeries), (QStringList{"Humus", "MinTemp"}));
            ClickItem(s.LbxChooseSeries, "CO2");
            // In multi-selection a click toggles an item. Humus was selected and drops out, CO2 is
            // added, and MinTemp stays.
            ClickItem(s.LbxChooseSeries, "Humus");
            Click(s.OKBtn);
        });
        f.display->MIDefineY->trigger();
        QCOMPARE(Selected(f.display->LbxSeries), (QStringList{"CO2", "MinTemp"}));
    }

    void clearSelectionThenOkOrCancel_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("left");
        // An empty choice is accepted for the dependent axis, unlike the independent one. Cancel
        // leaves both names selected, listed in list order.
        QTest::newRow("OK") << true << QStringList{};
        QTest::newRow("Cancel") << false << QStringList{"Humus", "MinTemp"};
    }
    void clearSelectionThenOkOrCancel()
    {
        QFETCH(bool, ok);
        QFETCH(QStringList, left);
        TDisplayFixture f;
        f.Output("run.out", {0}, [](double, int) { return 1.0; });
        f.ShowChart();
        f.Select({"MinTemp", "Humus"});
        TFmSeries& s = *f.series;
        Script(f.dialogs, [&s, ok](QDialog&) {
            Click(s.BtnClearSelection);
            QVERIFY(Selected(s.LbxChooseSeries).isEmpty());
            Click(ok ? s.OKBtn : s.CancelBtn);
        });
        f.display->MIDefineY->trigger();
        QCOMPARE(Selected(f.display->LbxSeries), left);
    }
};

// The moc output is included after the class because Q_OBJECT is used in a source file, and the
// generated code needs the full class definition.
DISPLAY_TEST_MAIN(DisplayDialogsTest)
#include "displaydialogs_test.moc"
