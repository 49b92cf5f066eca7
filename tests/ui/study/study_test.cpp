// The study window driven as a user drives it: set-up, running on worker threads, the pictures, and
// files that modelsweep reads and writes the same.
#include "engine/core/stypes.h"
#include "engine/studies/band.h"
#include "engine/studies/results.h"
#include "ui/main/frontend.h"
#include "ui/display/display.h"
#include "ui/editors/params.h"
#include "ui/study/study.h"
#include "support/fakedialogs.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QHeaderView>
#include <QScreen>
#include <QtTest>
#include <qcustomplot.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs modelsweep with the arguments (each quoted); its exit code.
int Modelsweep(const std::vector<std::string>& args)
{
    // The single quotes keep the shell from expanding characters such as the '*' in
    // "Ppt*=0.7:1.3". They end at the next single quote, so no argument may hold one itself.
    std::string command = std::string("'") + MODELSWEEP + "'";
    for (const std::string& arg : args)
        command.append(" '").append(arg).append("'");
    // Output is discarded, so a failing call shows up as a non-zero result and nothing else. On
    // POSIX std::system returns a wait status, where exit code 2 reads as 512. Compare the result
    // with 0, as the tests here do, rather than with a particular exit code.
    command += " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Equal statuses and metrics run by run; only the seconds may differ.
void CompareResults(const std::string& window, const std::string& modelsweep)
{
    const TResults a = ReadResults(window);
    const TResults b = ReadResults(modelsweep);
    QCOMPARE(a.MetricNames, b.MetricNames);
    // The loop indexes both lists by the same i, so the sizes must agree first. A failed check
    // returns from this helper alone: the test is marked failed, but its next statement still
    // runs. The same holds for the checks inside the fixture's helpers.
    QCOMPARE(a.Runs.size(), b.Runs.size());
    for (std::size_t i = 0; i < a.Runs.size(); ++i) {
        QCOMPARE(a.Runs[i].Run, b.Runs[i].Run);
        QVERIFY(a.Runs[i].Status == b.Runs[i].Status);
        // Exact equality, with no tolerance: both programs must arrive at the same values,
        // whatever order the worker threads finished the runs in.
        QVERIFY(a.Runs[i].Metrics == b.Runs[i].Metrics);
    }
}

}  // namespace

// One fixture serves all the tests. Create builds a fresh folder, tables, dialogs and main window,
// and the other helpers work on whatever Create last built, so a test calls it before using them.
// The form is given the tables and dialogs by reference; being declared after them, it is
// destroyed before them when the fixture ends.
class StudyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TModelTables> tables;
    std::unique_ptr<TFakeDialogs> dialogs;
    std::unique_ptr<TMainForm> form;
    // Borrowed from the form, which Create replaces, so the pointer is good until the next Create
    // and is set again there.
    TFmStudy* study = nullptr;
    std::string params;

    // The example site named in the main window, stopping at `stop`, and the study window open.
    void Create(const char* stop)
    {
        // Works through the main window's own boxes and handlers instead of filling the tables
        // directly. Setting a box's text from code does not count as a user's edit, so the
        // matching handler is called by hand after each one.
        dir = std::make_unique<TempDir>();
        tables = std::make_unique<TModelTables>();
        dialogs = std::make_unique<TFakeDialogs>();
        form = std::make_unique<TMainForm>(*tables, *dialogs, "modelshell");
        form->show();
        params = dir->File("site.par");
        // The test works on a private copy of the parameter file, and modelsweep is later given
        // this same copy. The drivers are read from where the example keeps them.
        WriteFileText(params, FileText(EXAMPLE_PARAMS));
        form->ParamBox->setText(QString::fromStdString(params));
        form->ChooseParamFile(form->ParamBox);
        form->DriverBox->setText(EXAMPLE_DRIVERS);
        form->ChooseDriver(form->DriverBox);
        form->OutputBox->setText(QString::fromStdString(dir->File("site.out")));
        form->ChooseOutputFile(form->OutputBox);
        form->MEStopTime->setText(stop);
        // QLineEdit::setText clears the modified flag, so the flag is set after the text and
        // before the handler, as if the user had typed the value.
        form->MEStopTime->setModified(true);
        form->StopBoxChange();
        form->MIStudy->trigger();
        study = form->FmStudy;
        QVERIFY(study->isVisible());
    }

    void Vary(const char* symbol, const char* low, const char* high)
    {
        QTreeWidgetItem* item = study->ParamItem(symbol);
        QVERIFY(item);
        // Column 0 carries the tick and the symbol, column 2 LOW and column 3 HIGH. The log tick
        // in column 4 is left as it was, so a test that set it earlier still has a log range after
        // this call. Climate changes such as "Tx+" are found by symbol in the same tree as the
        // parameters.
        item->setCheckState(0, Qt::Checked);
        item->setText(2, low);
        item->setText(3, high);
    }

    void RunToTheEnd()
    {
        // The click returns while the study is still running. The wait that follows keeps
        // processing events, which lets the window take in what the worker threads post to it; a
        // plain sleep would block that. Callers may dereference Outcome() afterwards.
        study->BtnRun->click();
        QVERIFY(study->Running());
        QTRY_VERIFY_WITH_TIMEOUT(!study->Running(), 120000);
        QVERIFY(study->Outcome());
    }

    // Answers the next file dialog with this file of the test's folder and clicks the button.
    std::string SaveWith(QPushButton* button, const char* name)
    {
        const std::string file = dir->File(name);
        // The answer has to be queued before the click, because the dialog is asked for during the
        // click. The path is returned whether or not anything was written, so it is the caller's
        // reading of the file that proves the save.
        dialogs->FileAnswers.push_back(QString::fromStdString(file));
        button->click();
        return file;
    }

    // Clicks Show Band: the output display opens; the names of the curves its chart draws.
    QStringList ShowBand()
    {
        study->BtnShowBand->click();
        // The empty check comes first because back() on an empty list is undefined. The sentence
        // returned in place of curve names makes the caller's comparison fail with a readable
        // reason.
        if (dialogs->ShownModally.empty() || dialogs->ShownModally.back() != form->FmDisplayData)
            return {"(the output display was not shown)"};
        // A curve counts if it is visible and has data, so graphs that are merely present in the
        // chart are left out. Names come in the chart's own order and repeat when two curves share
        // one, as the two curves of a band do.
        QCustomPlot* chart = form->FmDisplayData->ChOutput;
        QStringList drawn;
        for (int g = 0; g < chart->graphCount(); ++g)
            if (chart->graph(g)->visible() && !chart->graph(g)->data()->isEmpty())
                drawn << chart->graph(g)->name();
        return drawn;
    }

    // The window's design, results and numbers against modelsweep run and analyze on the same design.
    void CheckAgainstModelsweep(const char* stop, const std::vector<std::string>& metrics, bool observed = false)
    {
        // The design the window saved is what modelsweep runs, so both sides start from identical
        // rows. The files design.csv and sweep.csv stay in the folder, and several tests read them
        // again after this call.
        const std::string design = SaveWith(study->BtnSaveDesign, "design.csv");
        const std::string results = SaveWith(study->BtnSaveResults, "results.csv");
        std::vector<std::string> run{"run", params, EXAMPLE_DRIVERS, design, "--stop", stop, "-o", dir->File("sweep.csv")};
        // The metrics must be listed in the window's order, since CompareResults compares the
        // names as a list. "SW:mean" is among them even where a test adds no metric, because the
        // window starts with it.
        for (const std::string& metric : metrics) {
            run.push_back("--metric");
            run.push_back(metric);
        }
        if (observed) {
            run.push_back("--observed");
            run.push_back(EXAMPLE_OBSERVATIONS);
        }
        QCOMPARE(Modelsweep(run), 0);
        CompareResults(results, dir->File("sweep.csv"));
    }

private slots:
    void morrisScreeningEqualsModelsweepAndDrawsItsPictures()
    {
        Create("60");
        Vary("kW", "0.3", "0.5");
        Vary("mQ", "2", "4");
        study->CbMethod->setCurrentIndex(0);
        study->EdN->setValue(3);
        study->EdSeed->setValue(7);
        study->AddMetric("ET", "sum", "0", "30");
        // A Morris trajectory takes one run more than there are parameters: 3 trajectories of 2 +
        // 1 runs make 9. Comparing the first 8 characters leaves out the time estimate, which
        // varies by machine.
        QCOMPARE(study->LbRunCount->text().left(8), QString("9 runs, "));
        RunToTheEnd();
        QVERIFY(dialogs->Messages.empty());
        // The main window refuses edits while this flag is set, so it must be down again once the
        // study ends.
        QVERIFY(!tables->StudyRunning);
        CheckAgainstModelsweep("60", {"SW:mean", "ET:sum@0:30"});

        // The same design as modelsweep sample writes (the parameters in the list's order, by process),
        // and the same indices as modelsweep analyze gives.
        QCOMPARE(Modelsweep({"sample", "--method", "morris", "--param", "mQ=2:4", "--param", "kW=0.3:0.5", "--n", "3",
                             "--seed", "7", "-o", dir->File("sampled.csv")}),
                 0);
        QVERIFY(FileText(dir->File("design.csv")) == FileText(dir->File("sampled.csv")));
        QCOMPARE(Modelsweep({"analyze", dir->File("design.csv"), dir->File("sweep.csv"), "-o", dir->File("swept-indices.csv")}), 0);
        const std::string indices = SaveWith(study->BtnExportNumbers, "indices.csv");
        // Two empty files would compare equal, so the export is first shown to hold something.
        QVERIFY(!FileText(indices).empty());
        QVERIFY(FileText(indices) == FileText(dir->File("swept-indices.csv")));

        // A labelled point per parameter; one bar per parameter, ranked.
        QCOMPARE(study->ChScatter->graphCount(), 1);
        QCOMPARE(study->ChScatter->graph(0)->dataCount(), 2);
        QStringList labels;
        for (int i = 0; i < study->ChScatter->itemCount(); ++i)
            if (const auto* label = qobject_cast<QCPItemText*>(study->ChScatter->item(i)))
                labels << label->text();
        // Sorted so that the check does not depend on the order in which the chart added its
        // labels.
        labels.sort();
        QCOMPARE(labels, QStringList({"kW", "mQ"}));
        QCOMPARE(study->ChRanking->plottableCount(), 2);  // the bars and their intervals
        // Choosing the second metric must redraw the scatter under a title. A plot's layout starts
        // with its axis rect alone, so a count above 1 shows that an element was added, and the
        // next check reads it from the top row.
        study->CbResultMetric->setCurrentIndex(1);
        QVERIFY(study->ChScatter->plotLayout()->elementCount() > 1);
        QCOMPARE(qobject_cast<QCPTextElement*>(study->ChScatter->plotLayout()->element(0, 0))->text(),
                 QString("ET:sum@0:30: 3 trajectories"));

        // The file name's ending is all that differs between the three clicks, so it decides the
        // format. The first bytes tell the formats apart. The escape \x89 ends at the 'P', which
        // is not a hex digit.
        const struct {
            const char* Name;
            QByteArray Start;
        } pictures[] = {{"scatter.png", "\x89PNG"}, {"scatter.pdf", "%PDF"}, {"scatter.svg", "<?xml"}};
        for (const auto& picture : pictures) {
            const std::string file = SaveWith(study->BtnExportPicture, picture.Name);
            QVERIFY2(QByteArray::fromStdString(FileText(file)).startsWith(picture.Start), picture.Name);
        }
    }

    void sobolIndicesOverParametersAndClimateEqualModelsweep()
    {
        Create("30");
        Vary("kW", "0.3", "0.5");
        Vary("WF", "250", "350");
        Vary("Tx+", "0", "4");
        Vary("Ppt*", "0.7", "1.3");
        study->CbMethod->setCurrentIndex(1);
        study->EdN->setValue(4);
        // The Sobol design takes no seed, which is why the modelsweep sample call below passes
        // none.
        QVERIFY(!study->EdSeed->isEnabled());
        // The design needs two more rows than there are parameters for each base sample: 4 * (4 +
        // 2) = 24 runs.
        QCOMPARE(study->LbRunCount->text().left(9), QString("24 runs, "));
        RunToTheEnd();
        CheckAgainstModelsweep("30", {"SW:mean"});
        QCOMPARE(Modelsweep({"sample", "--method", "sobol", "--param", "kW=0.3:0.5", "--param", "WF=250:350", "--param",
                             "Tx+=0:4", "--param", "Ppt*=0.7:1.3", "--n", "4", "-o", dir->File("sampled.csv")}),
                 0);
        QVERIFY(FileText(dir->File("design.csv")) == FileText(dir->File("sampled.csv")));
        // The climate changed the runs: soil water differs between the first rows, which differ only in Tx+.
        const TResults results = ReadResults(dir->File("sweep.csv"));
        // Tx+ is the third parameter, hence row 3 against row 0. Equal metrics here would mean
        // that the climate change never reached the model, which the comparison with modelsweep
        // alone would not reveal if both ignored it.
        QVERIFY(results.Runs[0].Metrics != results.Runs[3].Metrics);
        QCOMPARE(Modelsweep({"analyze", dir->File("design.csv"), dir->File("sweep.csv"), "-o", dir->File("swept-indices.csv")}), 0);
        const std::string indices = SaveWith(study->BtnExportNumbers, "indices.csv");
        QVERIFY(FileText(indices) == FileText(dir->File("swept-indices.csv")));
        // S1 and ST, each with its intervals.
        QCOMPARE(study->ChSobol->plottableCount(), 4);
        QVERIFY(study->TabPictures->isTabVisible(2));
        QVERIFY(!study->TabPictures->isTabVisible(0));
        // After the study the set-up is as the method has it: no seed, no band.
        QVERIFY(!study->EdSeed->isEnabled());
        QVERIFY(!study->CbBandSeries->isEnabled());
        QVERIFY(!study->BtnShowBand->isEnabled());
        QVERIFY(study->BtnExportPicture->isEnabled());
    }

    // While a study runs nothing of its results can be exported; the estimate before it comes from a
    // run of the site timed then, and says so when there is no site to time.
    void resultsWaitForTheStudyAndTheEstimateIsMeasured()
    {
        // The long stop time and the 200 runs set below keep the study busy while the checks after
        // the click are made.
        Create("3652");
        QVERIFY(study->LbStartsFrom->isVisibleTo(study));
        QVERIFY(study->LbStartsFrom->text().startsWith("the parameter file on disk"));
        Vary("kW", "0.3", "0.5");
        QVERIFY(study->LbRunCount->text().contains(" runs, about "));
        study->CbMethod->setCurrentIndex(2);
        study->EdN->setValue(200);
        study->BtnRun->click();
        QVERIFY(!study->BtnExportPicture->isEnabled());
        QVERIFY(!study->BtnShowBand->isEnabled());
        QVERIFY(!study->EdSeed->isEnabled());
        study->BtnCancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!study->Running(), 60000);
        // Monte Carlo uses both a seed and a band, so both controls come back after the cancel.
        // After a Sobol study they stay disabled.
        QVERIFY(study->EdSeed->isEnabled());
        QVERIFY(study->CbBandSeries->isEnabled());

        // Without files named there is no run to time.
        TMainForm bare(*tables, *dialogs, "modelshell");
        // The second window shares the tables with the first, so the file name must be cleared
        // there to leave it without a site. The parameters already loaded stay in the tables,
        // which is why kW can still be found and ticked.
        tables->ParamFileName.clear();
        bare.MIStudy->trigger();
        QTreeWidgetItem* item = bare.FmStudy->ParamItem("kW");
        QVERIFY(item);
        item->setCheckState(0, Qt::Checked);
        QVERIFY(bare.FmStudy->LbRunCount->text().contains(" runs, time not known"));
    }

    // The window fits the screen, keeps its size from one start of the program to the next, and
    // shows every parameter's name whole and three metrics.
    void windowFitsTheScreenAndKeepsItsSize()
    {
        TempDir config;
        // Set before Create so that the window finds no stored size and the user's own settings
        // are left alone. Both Create calls below see the same folder, which is how the size
        // passes from the first window to the second.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.File("")));
        Create("30");
        const QRect room = study->screen()->availableGeometry();
        QVERIFY(room.contains(study->frameGeometry()));
        QTreeWidget* tree = study->TvParams;
        int widest = 0;
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int k = 0; k < tree->topLevelItem(g)->childCount(); ++k)
                widest = std::max(widest, tree->fontMetrics().horizontalAdvance(tree->topLevelItem(g)->child(k)->text(0)));
        // Strictly wider than the widest name, since the indentation and the tick box take room in
        // the same column. The names are measured on the children because the top-level items are
        // the groups.
        QVERIFY(tree->columnWidth(0) > widest);
        QVERIFY(study->TbMetrics->viewport()->height() >= 3 * study->TbMetrics->verticalHeader()->defaultSectionSize());

        study->resize(room.width() / 2, room.height() / 2);
        // Read back instead of taken from the request, because the window's minimum size may have
        // overruled half the screen.
        const QSize chosen = study->size();
        study->hide();
        Create("30");
        QCOMPARE(study->size(), chosen);
        qunsetenv("XDG_CONFIG_HOME");
    }

    void monteCarloBandIsTheSpreadOfModelsweepsRunsAndShowsInTheDisplay()
    {
        Create("60");
        // Loaded before the run because a study with the fit ticked is refused without
        // observations. They also supply the "Observed" curve checked further down.
        form->FmDisplayData->LoadObservations(EXAMPLE_OBSERVATIONS);
        Vary("kW", "0.3", "0.5");
        Vary("WF", "250", "350");
        study->CbMethod->setCurrentIndex(2);
        study->EdN->setValue(9);
        study->EdSeed->setValue(3);
        study->CbBandSeries->setCurrentIndex(study->CbBandSeries->findData("SW"));
        study->AddMetric("SW", "final");
        study->CbFit->setChecked(true);
        RunToTheEnd();
        // The fit statistics of every observed output follow the metrics.
        QCOMPARE(study->Outcome()->MetricNames.size(), std::size_t{2 + 2 * 7});
        // The 16 names are SW:mean and SW:final, then seven fit statistics for each of the two
        // observed outputs, so index 2 is the first statistic of the first output.
        QCOMPARE(study->Outcome()->MetricNames[2], std::string("NSE:SW"));
        CheckAgainstModelsweep("60", {"SW:mean", "SW:final"}, true);

        // The band at the last record is the spread of modelsweep's final soil water.
        const TResults swept = ReadResults(dir->File("sweep.csv"));
        std::vector<double> finals;
        // Index 1 is SW:final, the second metric in the list. The dereference relies on every run
        // having produced that value.
        for (const TRunResult& run : swept.Runs)
            finals.push_back(*run.Metrics[1]);
        const TBand& band = study->Outcome()->Band;
        QCOMPARE(band.Runs, std::size_t{9});
        // The run stops at 60, so the band's last record falls at the moment SW:final is taken.
        // That makes the quantiles of the nine final values comparable with the band's last
        // entries.
        QCOMPARE(band.Time.back(), 60.0);
        QCOMPARE(band.Median.back(), Quantile(finals, 0.5));
        QCOMPARE(band.Lower.back(), Quantile(finals, 0.05));
        QCOMPARE(band.Upper.back(), Quantile(finals, 0.95));
        QVERIFY(FileText(SaveWith(study->BtnExportNumbers, "band.csv")) == BandCsv(band));

        // Each interval is drawn as two curves under one name, so its name appears twice.
        QCOMPARE(ShowBand(), QStringList({"5-95%", "5-95%", "25-75%", "25-75%", "Median", "Observed"}));
        QCustomPlot* chart = form->FmDisplayData->ChOutput;
        // The fit scores drawn series; none is scored while the band is shown.
        QVERIFY(!form->FmDisplayData->PnFit->isVisibleTo(form->FmDisplayData));
        // Update Chart brings back the chosen series, without the band.
        form->FmDisplayData->BtnUpdateChart->click();
        QVERIFY(form->FmDisplayData->PnFit->isVisibleTo(form->FmDisplayData));
        for (int g = 0; g < chart->graphCount(); ++g)
            QVERIFY(chart->graph(g)->name() != "Median");
    }

    // The sampler, its summary and its predictive band are modelsweep mcmc's and predict's, and the
    // band is drawn over the observations.
    void bayesianCalibrationEqualsModelsweepMcmcAndPredict()
    {
        Create("120");
        Vary("kW", "0.2", "0.8");
        Vary("mQ", "2", "5");
        study->CbMethod->setCurrentIndex(3);
        QVERIFY(!study->EdN->isVisibleTo(study));
        QVERIFY(study->EdBudget->isVisibleTo(study));
        QVERIFY(!study->TbMetrics->isVisibleTo(study));
        // Tried before any observations are loaded, to see the refusal. The messages are cleared
        // afterwards so that later checks see new ones alone.
        study->BtnRun->click();
        QVERIFY(!study->Running());
        QVERIFY(dialogs->Messages.back().Text.startsWith("No observations are loaded: a Bayesian calibration"));
        dialogs->Messages.clear();

        form->FmDisplayData->LoadObservations(EXAMPLE_OBSERVATIONS);
        // The sampler runs three chains and spends its budget in whole generations of one run per
        // chain. A budget of 91 gives 30 generations, or 90 runs, and the odd run is dropped. The
        // label and the Evaluations count below both expect 90.
        study->EdBudget->setValue(91);
        study->EdSeed->setValue(5);
        study->CbBandSeries->setCurrentIndex(study->CbBandSeries->findData("SW"));
        // Every observed output is fitted unless unticked; a known error sd must be above 0.
        QCOMPARE(study->TbFits->rowCount(), 2);
        QCOMPARE(study->TbFits->item(1, TFmStudy::ColFitted)->text(), QString("SP"));
        QCOMPARE(study->TbFits->item(1, TFmStudy::ColFitted)->checkState(), Qt::Checked);
        study->TbFits->item(0, TFmStudy::ColSigma)->setText("0");
        study->BtnRun->click();
        QVERIFY(!study->Running());
        QCOMPARE(dialogs->Messages.back().Text,
                 QString("The error sd of SW: the standard deviation must be a number above 0."));
        dialogs->Messages.clear();
        study->TbFits->item(0, TFmStudy::ColSigma)->setText("3");
        QVERIFY(study->LbRunCount->text().startsWith("90 runs and 200 for the predictive band, about "));
        RunToTheEnd();
        QVERIFY(dialogs->Messages.empty());
        const TStudyOutcome& outcome = *study->Outcome();
        QCOMPARE(outcome.Posterior.Evaluations, 90L);
        // There is no design to save: the sampler chooses its points as it goes instead of working
        // through a list fixed beforehand.
        QVERIFY(!study->BtnSaveDesign->isEnabled());

        const std::string draws = SaveWith(study->BtnSaveResults, "draws.csv");
        // The numbers exported are those of the selected tab, so the tab must be chosen before the
        // button is clicked. The same button writes the band further down, and the picture export
        // follows the tab in the same way.
        study->TabPictures->setCurrentIndex(TFmStudy::TabSummary);
        const std::string summary = SaveWith(study->BtnExportNumbers, "summary.csv");
        // Everything the window was set to must be repeated here: the budget as entered (91, not
        // 90), the seed, and the error sd of SW. SP gets no --sigma because its cell was left
        // alone.
        QCOMPARE(Modelsweep({"mcmc", params, EXAMPLE_DRIVERS, "--observed", EXAMPLE_OBSERVATIONS, "--param", "mQ=2:5",
                             "--param", "kW=0.2:0.8", "--series", "SW", "--series", "SP", "--sigma", "SW=3", "--budget", "91", "--seed", "5",
                             "--stop", "120", "-o", dir->File("swept-draws.csv"), "--summary",
                             dir->File("swept-summary.csv")}),
                 0);
        QVERIFY(FileText(draws).starts_with("chain,generation,mQ,kW,"));
        QVERIFY(FileText(draws) == FileText(dir->File("swept-draws.csv")));
        QVERIFY(FileText(summary) == FileText(dir->File("swept-summary.csv")));
        // Predict starts from the draws file that mcmc has just written, so the two calls must
        // stay in this order. It takes the same seed, and the one series chosen for the band.
        QCOMPARE(Modelsweep({"predict", params, EXAMPLE_DRIVERS, dir->File("swept-draws.csv"), "--series", "SW",
                             "--noise", "--observed", EXAMPLE_OBSERVATIONS, "--seed", "5", "--stop", "120", "-o",
                             dir->File("swept-band.csv")}),
                 0);
        study->TabPictures->setCurrentIndex(TFmStudy::TabBand);
        QVERIFY(FileText(SaveWith(study->BtnExportNumbers, "band.csv")) == FileText(dir->File("swept-band.csv")));
        QVERIFY(study->LbBand->text().contains("posterior predictive band"));

        // A histogram a parameter, a trace a chain and parameter with its R-hat, a point a draw.
        QCOMPARE(study->ChMarginals->plottableCount(), 2);
        QCOMPARE(study->ChTraces->plottableCount(), 2 * 3);
        // Each matching label adds 1, since startsWith yields a bool. The result is one R-hat per
        // parameter, not one per chain.
        int rhats = 0;
        for (int i = 0; i < study->ChTraces->itemCount(); ++i)
            if (const auto* label = qobject_cast<QCPItemText*>(study->ChTraces->item(i)))
                rhats += label->text().startsWith("R-hat ");
        QCOMPARE(rhats, 2);
        QCOMPARE(study->ChPairs->graph(0)->dataCount(), static_cast<int>(outcome.Draws.Rows.size()));
        QVERIFY(qobject_cast<QCPTextElement*>(study->ChPairs->plotLayout()->element(0, 0))
                    ->text()
                    .startsWith("kW against mQ: "));
        study->TabPictures->setCurrentIndex(TFmStudy::TabPairs);
        QVERIFY(FileText(SaveWith(study->BtnExportPicture, "pairs.png")).starts_with("\x89PNG"));
        study->TabPictures->setCurrentIndex(TFmStudy::TabTraces);
        QVERIFY(FileText(SaveWith(study->BtnExportPicture, "traces.svg")).starts_with("<?xml"));

        // The outer interval here is 2.5-97.5%, where the Monte Carlo band has 5-95%.
        QCOMPARE(ShowBand(), QStringList({"2.5-97.5%", "2.5-97.5%", "25-75%", "25-75%", "Median", "Observed"}));
    }

    // Cancel ends the sampling between runs; the generations every chain finished are kept and can
    // be saved, and no band is run.
    void aCancelledBayesianCalibrationKeepsItsDraws()
    {
        Create("3652");
        form->FmDisplayData->LoadObservations(EXAMPLE_OBSERVATIONS);
        Vary("kW", "0.2", "0.8");
        study->CbMethod->setCurrentIndex(3);
        study->EdBudget->setValue(30000);
        study->BtnRun->click();
        QVERIFY(study->Running());
        // Waiting for 30 runs lets the three chains get through several generations before the
        // cancel, so there is something to keep. The budget of 30000 is far too large to be used
        // up by then.
        QTRY_VERIFY_WITH_TIMEOUT(study->PbRuns->value() >= 30, 60000);
        study->BtnCancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!study->Running(), 60000);
        const TStudyOutcome& outcome = *study->Outcome();
        QVERIFY(outcome.Cancelled);
        QVERIFY(outcome.Posterior.Generations.size() > 1);
        QVERIFY(outcome.Posterior.Evaluations < 30000);
        QCOMPARE(outcome.Band.Runs, std::size_t{0});
        QVERIFY(study->LbProgress->text().startsWith("Cancelled: "));
        QVERIFY(!study->BtnShowBand->isEnabled());
        const std::string draws = FileText(SaveWith(study->BtnSaveResults, "cancelled.csv"));
        // One header line and then a row per chain for each generation kept: 10 generations would
        // give 1 + 3 * 10 = 31 lines. Counting the newlines relies on the last row ending in one
        // too.
        QCOMPARE(static_cast<std::size_t>(std::count(draws.begin(), draws.end(), '\n')),
                 1 + 3 * outcome.Posterior.Generations.size());
    }

    void whileAStudyRunsItsInputsCannotChangeAndCancelKeepsTheFinishedRuns()
    {
        Create("3652");
        Vary("kW", "0.3", "0.5");
        study->CbMethod->setCurrentIndex(2);
        study->EdN->setValue(400);
        study->BtnRun->click();
        // The flag is up as soon as the click returns. It lives in the tables that both windows
        // share, so the main window can refuse edits without asking the study window.
        QVERIFY(tables->StudyRunning);
        QVERIFY(!study->BtnRun->isEnabled());

        form->MIEditParam->trigger();
        QCOMPARE(dialogs->Messages.size(), std::size_t{1});
        QVERIFY(dialogs->Messages[0].Text.startsWith("A study is running"));
        QVERIFY(dialogs->ShownModally.empty());
        form->MEStopTime->setText("100");
        form->MEStopTime->setModified(true);
        // The refused edit must leave no trace: the tables keep 3652 and the box returns to it, so
        // what is shown still matches what the study is running with.
        form->StopBoxChange();
        QCOMPARE(dialogs->Messages.size(), std::size_t{2});
        QCOMPARE(tables->StopTime, 3652.0);
        QCOMPARE(form->MEStopTime->text(), QString("3652"));
        // Looking at output is no edit.
        form->MIAbout->trigger();
        QCOMPARE(dialogs->Messages.size(), std::size_t{2});

        // At least one run must have finished before the cancel, or there would be no finished
        // runs to keep.
        QTRY_VERIFY_WITH_TIMEOUT(study->PbRuns->value() > 0, 60000);
        study->BtnCancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!study->Running(), 60000);
        QVERIFY(!tables->StudyRunning);
        const TStudyOutcome& outcome = *study->Outcome();
        QVERIFY(outcome.Cancelled);
        // Results has a place for each planned run, and a place stays empty if its run did not
        // finish. The count of filled places is then what the band and the saved file must agree
        // with.
        std::size_t finished = 0;
        for (const auto& result : outcome.Results)
            finished += result.has_value();
        QVERIFY(finished > 0 && finished < 400);
        QCOMPARE(outcome.Band.Runs, finished);
        QCOMPARE(ReadResults(SaveWith(study->BtnSaveResults, "kept.csv")).Runs.size(), finished);

        form->MIEditParam->trigger();
        QCOMPARE(dialogs->ShownModally.back(), static_cast<QDialog*>(form->FmParameter));
    }

    void aSetUpThatMakesNoStudyIsRefusedWithItsReason()
    {
        Create("30");
        // Each case spoils one thing and sets both ticks and both limits afresh, so no case
        // depends on the one before it. The last has 0 < 0.5, a valid plain range that fails
        // because a logarithm needs LOW above 0.
        const struct {
            const char* Low;
            const char* High;
            bool Tick;
            bool Log;
            const char* Message;
        } cases[] = {
            {"0.3", "0.5", false, false, "Tick at least one parameter to vary."},
            {"0.5", "0.3", true, false, "kW: LOW must be less than HIGH."},
            {"abc", "0.3", true, false, "kW: 'abc' is not a valid floating point value"},
            {"0", "0.5", true, true, "kW: a log range needs LOW greater than 0."},
        };
        for (const auto& c : cases) {
            QTreeWidgetItem* item = study->ParamItem("kW");
            item->setCheckState(0, c.Tick ? Qt::Checked : Qt::Unchecked);
            item->setCheckState(4, c.Log ? Qt::Checked : Qt::Unchecked);
            item->setText(2, c.Low);
            item->setText(3, c.High);
            dialogs->Messages.clear();
            study->BtnRun->click();
            QVERIFY(!study->Running());
            QCOMPARE(dialogs->Messages.size(), std::size_t{1});
            QCOMPARE(dialogs->Messages[0].Text, QString(c.Message));
        }
        // Makes the range valid again, so that the missing observations are the one reason left to
        // refuse. The log tick from the last case is still set, which 0.3 to 0.5 allows.
        Vary("kW", "0.3", "0.5");
        study->CbFit->setChecked(true);
        dialogs->Messages.clear();
        study->BtnRun->click();
        QVERIFY(!study->Running());
        QVERIFY(dialogs->Messages[0].Text.startsWith("No observations are loaded"));
        // Unticked so that the unsaved parameter changes, and not the fit, cause the next refusal.
        study->CbFit->setChecked(false);
        tables->ParamsChanged = true;
        dialogs->Messages.clear();
        study->BtnRun->click();
        QVERIFY(!study->Running());
        QVERIFY(dialogs->Messages[0].Text.startsWith("The parameters have changes that are not saved."));
    }

    // The request that modelrun and modelsweep refuse with exit 2 is refused here with their message.
    void driversThatCannotStartTheRunAreRefusedAsEveryProgramRefusesThem()
    {
        Create("130");
        std::string drivers = FileText(EXAMPLE_DRIVERS);
        std::size_t record = 0;
        // Each pass moves to the start of the next line, so 52 passes skip two heading lines and
        // 50 records. The file must have more lines than that: a failed find gives npos, and npos
        // + 1 wraps round to the start.
        for (int line = 0; line < 2 + 50; ++line)
            record = drivers.find('\n', record) + 1;
        // Four characters replace four, so the rest of the text stays where it was. The 'x' is
        // what cannot be read as a number.
        drivers.replace(record, 4, "50 x");
        const std::string bad = dir->File("bad50.drr");
        WriteFileText(bad, drivers);
        form->DriverBox->setText(QString::fromStdString(bad));
        form->ChooseDriver(form->DriverBox);
        // The run starts at 100, well after the spoiled record, and is still refused: the records
        // ahead of the start must be readable too.
        form->MEStartTime->setText("100");
        form->MEStartTime->setModified(true);
        form->StartBoxChange();
        Vary("kW", "0.3", "0.5");
        dialogs->Messages.clear();
        study->BtnRun->click();
        QVERIFY(!study->Running());
        QCOMPARE(dialogs->Messages.size(), std::size_t{1});
        QCOMPARE(dialogs->Messages[0].Text, QString::fromStdString(bad + ": Invalid numeric input"));
    }
};

QTEST_MAIN(StudyTest)
#include "study_test.moc"
