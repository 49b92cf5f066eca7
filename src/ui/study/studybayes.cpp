// The study window's Bayesian calibration: the sampler and the predictive band on the worker thread,
// then the summary, the marginal histograms, a pairs plot and the chains' traces.
#include "engine/core/numtext.h"
#include "engine/model/symbols.h"
#include "engine/run/run.h"
#include "engine/studies/batch.h"
#include "engine/studies/calibration.h"
#include "ui/display/display.h"
#include "ui/study/study.h"
#include "ui/study/studyplots.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <qcustomplot.h>

#include <algorithm>
#include <map>

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Reads the ticked rows of TbFits and the spin boxes. It relies on the rows FillFits makes, where
// both columns hold an item. The stop flag and the callbacks are not set here: StartBayes adds
// them to the result.
TBayesSettings TFmStudy::BayesSettings(const TObservations& observations) const
{
    TBayesSettings settings;
    settings.Factors = TickedFactors();
    for (int row = 0; row < TbFits->rowCount(); ++row) {
        const QTableWidgetItem* fitted = TbFits->item(row, ColFitted);
        if (fitted->checkState() != Qt::Checked)
            continue;
        // The cell's text is the key to the observations and goes into the error model as it
        // stands, so FillFits must put the bare symbol there.
        const std::string symbol = fitted->text().toStdString();
        CheckObservedWithinRun(tables_, observations, symbol, "Observed " + symbol);
        // An empty sd cell leaves Sigma as nullopt, which stands for an unknown sd. A typed 0.5
        // goes through CheckedSigma and makes the sd known.
        TErrorModel error{symbol, std::nullopt};
        const QString sigma = TbFits->item(row, ColSigma)->text().trimmed();
        const std::string naming = "The error sd of " + symbol;
        if (!sigma.isEmpty()) {
            try {
                error.Sigma = CheckedSigma(naming, StrToFloat(sigma.toStdString()));
            } catch (const EConvertError& e) {
                // Raised again with the output's name in front, so that the user can tell which
                // row holds the unreadable number.
                throw EStudyError(naming + ": " + e.Message());
            }
        }
        settings.Series.push_back(error);
    }
    if (settings.Series.empty())
        throw EStudyError("Tick at least one observed output to fit.");
    settings.Chains = static_cast<std::size_t>(EdChains->value());
    settings.Budget = EdBudget->value();
    // The spin box holds per cent and BurnIn a fraction: 50 becomes 0.5. Dividing by the integer
    // 100 would turn every value below 100 into 0.
    settings.BurnIn = EdBurnIn->value() / 100.0;
    settings.Seed = static_cast<std::uint64_t>(EdSeed->value());
    // Comes last because it is given the complete settings, with the factors, series, chains and
    // budget filled in.
    CheckBayes(tables_, observations, settings);
    return settings;
}

void TFmStudy::FillFits()
{
    // Without observations the list of symbols stays empty, and the code below then empties the
    // table too.
    const TObservations* observations = display_.Observations();
    std::vector<std::string> symbols;
    if (observations)
        for (const TObservedSeries& series : observations->Series)
            symbols.push_back(series.Column.Symbol);
    LbFits->setText(symbols.empty() ? "The observations of the output display are fitted: load them there (Output, "
                                      "Observations...)."
                                    : "Each ticked output has independent normal errors; an unknown sd is integrated "
                                      "out.");
    std::vector<std::string> shown;
    for (int row = 0; row < TbFits->rowCount(); ++row)
        shown.push_back(TbFits->item(row, ColFitted)->text().toStdString());
    // The same outputs in the same order leave the table untouched. A mere change of order counts
    // as a difference and rebuilds it.
    if (shown == symbols)
        return;
    // A choice made for an output stays while it is observed.
    std::map<std::string, std::pair<Qt::CheckState, QString>> kept;
    // The choices are copied out before setRowCount(0) deletes the items. If A and B were shown
    // and B and C are now observed, B keeps its tick and sd, C starts ticked with no sd, and A's
    // choice is lost even if A comes back later.
    for (int row = 0; row < TbFits->rowCount(); ++row)
        kept[shown[static_cast<std::size_t>(row)]] = {TbFits->item(row, ColFitted)->checkState(),
                                                      TbFits->item(row, ColSigma)->text()};
    TbFits->setRowCount(0);
    for (const std::string& symbol : symbols) {
        const int row = TbFits->rowCount();
        TbFits->insertRow(row);
        const auto before = kept.find(symbol);
        auto* fitted = new QTableWidgetItem(ToQt(symbol));
        // Not editable, as the text serves as the key; the sd cell beside it keeps the default
        // flags and can be typed in.
        fitted->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        fitted->setCheckState(before != kept.end() ? before->second.first : Qt::Checked);
        TbFits->setItem(row, ColFitted, fitted);
        TbFits->setItem(row, ColSigma, new QTableWidgetItem(before != kept.end() ? before->second.second : QString()));
    }
}

// Gathers what the worker needs on the window's thread, in shared objects that the thread keeps
// alive, so the thread's own code reads no widget. A failure while gathering ends in a warning,
// before the window is readied or a thread started.
void TFmStudy::StartBayes()
{
    auto outcome = std::make_shared<TStudyOutcome>();
    outcome->Kind = TStudyKind::Bayes;
    auto observations = std::make_shared<TObservations>();
    auto site = std::make_shared<TRunInputs>();
    TPredictSettings predict;
    try {
        CheckRunSettings(tables_);
        if (!display_.Observations())
            throw EStudyError("No observations are loaded: a Bayesian calibration fits them. Load them in the output "
                              "display (Output, Observations...).");
        *observations = *display_.Observations();
        outcome->Bayes = BayesSettings(*observations);
        predict.Symbol = CbBandSeries->currentData().toString().toStdString();
        *site = ReadSiteInputs(tables_, tables_.ParamFileName, tables_.DriverFileName, {});
    } catch (const std::exception& e) {
        return Warn(ToQt(e.what()));
    }
    // BandColumn keeps its -1 when no output column has the chosen symbol.
    for (const TOutputColumn& column : OutputColumns(tables_))
        if (column.Symbol == predict.Symbol)
            outcome->BandColumn = column.Index;
    // An observed output's band holds the observation error too: where its observations should fall.
    for (const TErrorModel& series : outcome->Bayes.Series)
        predict.Noise = predict.Noise || series.Symbol == predict.Symbol;
    predict.Draws = PredictiveBandDraws;
    predict.Seed = outcome->Bayes.Seed;
    predict.Stop = &stop_;
    // Widgets may be touched only on the window's thread, so the text is set by a queued call and
    // not by the caller of this callback.
    predict.Progress = [this](std::size_t done) {
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                // A queued call can arrive after the study has ended or been stopped, and would
                // then overwrite a newer message.
                if (Running() && !stop_.load())
                    LbProgress->setText(ToQt("Predictive band: " + std::to_string(done) + " of " +
                                             std::to_string(PredictiveBandDraws) + " draws run"));
            },
            Qt::QueuedConnection);
    };
    // A reference, not a copy: the callbacks set through it must land in the outcome's own
    // settings, which the worker passes to the sampler.
    TBayesSettings& bayes = outcome->Bayes;
    bayes.Stop = &stop_;
    // A run without a likelihood counts as failed. The counter is atomic because it is shared
    // between threads.
    bayes.Finished = [this](const TRecordedRun& run) {
        if (!run.LogLikelihood)
            failures_.fetch_add(1);
    };
    // The note is made before the call is queued, while the result is at hand; the queued call
    // carries just the number and the text, not a reference to the result.
    bayes.Progress = [this, notes = TMcmcProgressNotes(bayes)](const TMcmcResult& result) mutable {
        const long runs = result.Evaluations;
        QMetaObject::invokeMethod(this, [this, runs, note = notes(result)] { ShowBayesProgress(runs, note); },
                                  Qt::QueuedConnection);
    };
    // The progress counts against the sampler's budget; the draws of the predictive band come on
    // top and are reported as text.
    BeginWork(static_cast<std::size_t>(bayes.Budget));
    // No earlier thread may still be joinable here: assigning to a joinable std::thread ends the
    // program.
    worker_ = std::thread([this, outcome, observations, site, predict] {
        TStudyOutcome& study = *outcome;
        study.Posterior = SamplePosterior(*site, *observations, study.Bayes);
        // Sampling is over, so the callbacks, which hold a pointer to the window, are dropped
        // before the outcome is handed on.
        study.Bayes.Progress = {};
        study.Bayes.Finished = {};
        // A cancelled calibration is still summarised from the generations it finished; just the
        // band is skipped.
        study.Cancelled = stop_.load();
        study.Summary = SummarisePosterior(study.Bayes, study.Posterior);
        study.Draws = PosteriorDraws(study.Bayes, study.Posterior);
        if (study.Cancelled) {
            study.BandNote = "the calibration was cancelled before its band was run.";
        } else if (study.Draws.Rows.empty()) {
            study.BandNote = "no draw is left after the burn-in.";
        } else {
            study.Band = PredictiveBand(*site, study.Draws, observations.get(), predict, "the posterior draws");
            // Read again, since the user may have cancelled while the band was running.
            study.Cancelled = stop_.load();
            const std::string of = std::to_string(study.Band.Runs) + " posterior draws of " + predict.Symbol;
            study.BandNote = study.Band.Runs == 0 ? "no run of the posterior draws ended well."
                             : predict.Noise
                                 ? "the posterior predictive band: " + of + " with the observation error added."
                                 : "the band of " + of + " (" + predict.Symbol +
                                       " is not observed: no observation error is added).";
        }
        // The queued call holds its own share of the outcome, which therefore outlives the
        // thread's function.
        QMetaObject::invokeMethod(this, [this, outcome] { Finished(outcome); }, Qt::QueuedConnection);
    });
}

void TFmStudy::ShowBayesProgress(long runs, const std::string& note)
{
    if (!Running() || stop_.load())
        return;
    PbRuns->setValue(static_cast<int>(runs));
    LbProgress->setText(ToQt(std::to_string(runs) + " of " + std::to_string(runCount_) + " runs, " + note));
}

void TFmStudy::ShowBayesPictures()
{
    const TStudyOutcome& study = *outcome_;
    TxSummary->setPlainText(study.Summary.empty() ? QString("No draw is left after the burn-in.")
                                                  : ToQt(SummaryTableText(study.Summary)));
    LbBand->setText(study.Band.Runs == 0 ? ToQt("There is no band: " + study.BandNote)
                                         : ToQt("Ready: " + study.BandNote + " Show Band draws it over the "
                                                "observations in the output display."));
    const std::vector<std::string>& names = study.Draws.Names;
    // The draws come one row a draw and the plots want one list a factor: rows {1, 10} and {2, 20}
    // become {1, 2} and {10, 20}.
    std::vector<std::vector<double>> values(names.size());
    for (const std::vector<double>& row : study.Draws.Rows)
        for (std::size_t j = 0; j < names.size(); ++j)
            values[j].push_back(row[j]);
    const QString drawn = ToQt(std::to_string(study.Draws.Rows.size()) + " draws after the burn-in");
    // DrawMarginals takes the smallest and largest draw of each factor, so it must not be given
    // empty lists.
    if (study.Draws.Rows.empty())
        DrawNothing(*ChMarginals, "No draw is left after the burn-in");
    else
        DrawMarginals(*ChMarginals, names, values, study.Summary, "Marginal posteriors: " + drawn);

    // Each factor's chains over every generation, the burn-in included.
    const std::size_t generations = study.Posterior.Generations.size();
    // Indexed by factor, then chain, then generation. Names, factors and the coordinates of a
    // point must share one order.
    std::vector<std::vector<std::vector<double>>> chains(names.size());
    std::vector<std::optional<double>> rhats(names.size());
    for (std::size_t j = 0; j < names.size(); ++j) {
        chains[j].assign(study.Bayes.Chains, {});
        for (const TMcmcGeneration& generation : study.Posterior.Generations)
            for (std::size_t c = 0; c < generation.Points.size(); ++c)
                chains[j][c].push_back(FactorValue(study.Bayes.Factors[j], generation.Points[c][j]));
        if (j < study.Summary.size())
            rhats[j] = study.Summary[j].Rhat;
    }
    // The burn-in is worked out from the generations that ran, so the shading also suits a
    // cancelled calibration.
    DrawTraces(*ChTraces, names, chains, BurnInGenerations(study.Bayes, generations), rhats,
               ToQt("Chains over " + std::to_string(generations) + " generations, the burn-in shaded"));

    {
        // Clearing and filling the boxes changes their current index; with the signals blocked,
        // nothing reacts to half-filled lists, and ShowPairs draws once afterwards.
        const QSignalBlocker quietX(CbPairX);
        const QSignalBlocker quietY(CbPairY);
        CbPairX->clear();
        CbPairY->clear();
        for (const std::string& name : names) {
            CbPairX->addItem(ToQt(name));
            CbPairY->addItem(ToQt(name));
        }
        // The second factor goes up the plot; a lone factor is drawn against itself.
        CbPairY->setCurrentIndex(names.size() > 1 ? 1 : 0);
    }
    ShowPairs();
    // Leaves the scatter, ranking and Sobol' tabs, which this study does not fill; a user on the
    // band tab or a later one stays there. The comparison relies on the order of PictureTab.
    if (TabPictures->currentIndex() < TabSummary && TabPictures->currentIndex() != TabBand)
        TabPictures->setCurrentIndex(TabMarginals);
}

void TFmStudy::ShowPairs()
{
    if (!outcome_ || outcome_->Kind != TStudyKind::Bayes)
        return;
    const TPosteriorDraws& draws = outcome_->Draws;
    const int x = CbPairX->currentIndex();
    const int y = CbPairY->currentIndex();
    // An empty box has index -1, and DrawPairs divides by the number of draws, so both cases stop
    // here.
    if (draws.Rows.empty() || x < 0 || y < 0)
        return DrawNothing(*ChPairs, "No draw is left after the burn-in");
    std::vector<double> across;
    std::vector<double> up;
    for (const std::vector<double>& row : draws.Rows) {
        // The boxes were filled in the order of Draws.Names, so their indexes are also the columns
        // of a row.
        across.push_back(row[static_cast<std::size_t>(x)]);
        up.push_back(row[static_cast<std::size_t>(y)]);
    }
    DrawPairs(*ChPairs, draws.Names[static_cast<std::size_t>(x)], across, draws.Names[static_cast<std::size_t>(y)], up);
}
