// The study window: sensitivity (Morris screening, Sobol' indices), uncertainty (Monte Carlo) and
// Bayesian calibration of the loaded parameter file, run on every core from the same engine units as
// modelsweep, with pictures of the answer.
#pragma once

#include "engine/core/stypes.h"
#include "engine/studies/band.h"
#include "engine/studies/bayes.h"
#include "engine/studies/design.h"
#include "engine/studies/kernel.h"
#include "engine/studies/results.h"
#include "engine/studies/sensitivity.h"
#include "ui/core/dialogs.h"

#include <QDialog>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFmDisplayData;

enum class TStudyKind { Morris, Sobol, MonteCarlo, Bayes };

// Posterior draws run for the predictive band of a Bayesian calibration.
inline constexpr std::size_t PredictiveBandDraws = 200;

// What a finished (or cancelled) study left: its design, the results of the runs that ended, and
// the analysis or band made from them.
struct TStudyOutcome {
    TStudyKind Kind = TStudyKind::Morris;
    TDesign Design;
    std::vector<std::string> MetricNames;
    std::vector<std::optional<TRunResult>> Results;
    std::vector<TRunSeries> Series;  // Monte Carlo: each row's band series
    std::optional<TAnalysis> Analysis;
    std::string AnalysisProblem;  // why there is no analysis, when there is none
    TBand Band;  // Monte Carlo: the spread of the runs; Bayesian calibration: the predictive band
    int BandColumn = -1;
    std::string BandNote;  // what the band is of, or why there is none
    // Bayesian calibration: the sampler's settings and chains, their summary and the draws after the
    // burn-in.
    TBayesSettings Bayes;
    TMcmcResult Posterior;
    std::vector<TParameterSummary> Summary;
    TPosteriorDraws Draws;
    bool Cancelled = false;
    double Seconds = 0;
};

class TFmStudy : public QDialog {
    Q_OBJECT
public:
    // The study reads its files and time settings from `tables`; the band is drawn in `display`,
    // whose observations give the fit statistics.
    TFmStudy(TModelTables& tables, IDialogs& dialogs, TFmDisplayData& display, QWidget* parent = nullptr);
    ~TFmStudy() override;

    void FormShow();
    void BtnRunClick();
    void BtnCancelClick();
    void BtnSaveDesignClick();
    void BtnSaveResultsClick();
    void BtnExportPictureClick();
    void BtnExportNumbersClick();
    void BtnShowBandClick();
    void BtnAddMetricClick();
    void BtnRemoveMetricClick();

    // True from Run until the runs and their analysis have ended.
    bool Running() const { return worker_.joinable(); }
    // The parameter's row of the list, or null.
    QTreeWidgetItem* ParamItem(const std::string& symbol) const;
    // Appends a metric row: an output symbol, a statistic and an optional window (empty texts: none).
    void AddMetric(const std::string& symbol, const std::string& stat, const QString& from = {}, const QString& to = {});
    // The set-up as sampling settings; raises EStudyError (or a conversion error) naming what is wrong.
    TSampleSettings Settings() const;
    // The set-up as the sampler's settings, fitting every series of the observations; raises
    // EStudyError (or a conversion error) naming what is wrong.
    TBayesSettings BayesSettings(const TObservations& observations) const;
    // The metrics as modelsweep's --metric texts.
    std::vector<std::string> MetricTexts() const;
    const std::optional<TStudyOutcome>& Outcome() const { return outcome_; }

    QTreeWidget* TvParams;
    QComboBox* CbMethod;
    QLabel* LbN;
    QSpinBox* EdN;
    QSpinBox* EdSeed;
    QSpinBox* EdBudget;
    QSpinBox* EdChains;
    QSpinBox* EdBurnIn;  // per cent of the generations
    QTableWidget* TbFits;  // the observed outputs: fitted or not, and the error's deviation if known
    QLabel* LbFits;
    QWidget* PnMetrics;  // the metrics and their buttons: not shown for a Bayesian calibration
    QTableWidget* TbMetrics;
    QPushButton* BtnAddMetric;
    QPushButton* BtnRemoveMetric;
    QCheckBox* CbFit;
    QComboBox* CbBandSeries;
    QLabel* LbTimes;
    QLabel* LbRunCount;
    QPushButton* BtnRun;
    QPushButton* BtnCancel;
    QProgressBar* PbRuns;
    QLabel* LbProgress;
    QComboBox* CbResultMetric;
    QTabWidget* TabPictures;
    enum FitColumn { ColFitted, ColSigma };
    enum PictureTab { TabScatter, TabRanking, TabSobol, TabBand, TabSummary, TabMarginals, TabPairs, TabTraces };
    QCustomPlot* ChScatter;
    QCustomPlot* ChRanking;
    QCustomPlot* ChSobol;
    QLabel* LbBand;
    QPlainTextEdit* TxSummary;
    QCustomPlot* ChMarginals;
    QWidget* PnPairs;
    QComboBox* CbPairX;
    QComboBox* CbPairY;
    QCustomPlot* ChPairs;
    QCustomPlot* ChTraces;
    QPushButton* BtnSaveDesign;
    QPushButton* BtnSaveResults;
    QPushButton* BtnExportPicture;
    QPushButton* BtnExportNumbers;
    QPushButton* BtnShowBand;
    QLabel* LbStartsFrom;

    // Shows the window beside `main`, where the screen has room, at the size it had last (kept from
    // one start of the program to the next), never larger than the screen.
    void ShowBeside(const QWidget& main);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateControls();
    void FillParams();
    std::vector<TFactor> TickedFactors() const;
    // One row of TbFits per observed output of the display, keeping the choices made for each.
    void FillFits();
    void MethodChange();
    // Readies the window for `runs` runs on the worker thread.
    void BeginWork(std::size_t runs);
    void StartBayes();
    void ShowBayesProgress(long runs, const std::string& note);
    void ShowBayesPictures();
    void ShowPairs();
    QCustomPlot* CurrentPlot() const;
    void UpdateRunCount();
    void ShowProgress(std::size_t done, std::size_t failed);
    void Finished(std::shared_ptr<TStudyOutcome> outcome);
    void ShowPictures();
    void SetUpEnabled(bool enabled);
    // Times a run of the main window's site and times once for every site and times, for the estimate.
    void TimeOneRun();
    TStudyKind Kind() const;
    void Warn(const QString& text);

    TModelTables& tables_;
    IDialogs& dialogs_;
    TFmDisplayData& display_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> failures_{0};
    std::size_t runCount_ = 0;
    std::chrono::steady_clock::time_point started_;
    // Seconds a simulated step takes, measured by the last study or a run timed for the estimate.
    std::optional<double> secondsPerStep_;
    std::string timedSite_;  // the files and times the measure is for
    std::optional<TStudyOutcome> outcome_;
    QFormLayout* settingsForm_ = nullptr;
};
