// Usage: chartshot PARFILE DRIVERFILE OBSFILE PICTUREDIR
// Plays a short session of the desktop program without a screen and saves the README's pictures
// in PICTUREDIR: the main window after a three-year run of the example site (mainwindow.png), the
// output display's chart of snow pack, soil water and ground water (chart.png), the same chart with
// the observations of OBSFILE (observations.png), the output as a table (table.png), the
// parameter editor (parameters.png), that run kept as a reference under a run with slower
// drainage (compare.png), the first winter's snow pack under days and nights 0, 2 and 4 degrees
// warmer (climate.png), and the study window's Morris screening (morris.png), uncertainty band of soil
// water over ten years (band.png), and a Bayesian calibration's pairs plot (pairs.png) and predictive
// band of soil water (predictive.png).

#include "ui/core/dialogs.h"
#include "ui/main/frontend.h"
#include "ui/display/display.h"
#include "ui/display/keptruns.h"
#include "ui/editors/driverchanges.h"
#include "ui/files/ReloadDlg.h"
#include "ui/editors/params.h"
#include "engine/core/numtext.h"
#include "ui/study/study.h"
#include "engine/core/stypes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Nobody is there to answer: any question ends the program with its text, and modal windows are
// shown by the session itself.
class TNoUser : public IDialogs {
public:
    TModalResult MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons) override
    {
        throw std::runtime_error(text.toStdString());
    }
    bool ExecuteFileDialog(const TFileDialog&, QString&) override { return false; }
    QString InputBox(const QString&, const QString&, const QString& defaultText) override { return defaultText; }
    TModalResult ShowModal(QDialog&) override { return TModalResult::Cancel; }
    void Beep() override {}
};

void Save(QWidget& window, const QDir& folder, const QString& name)
{
    window.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name);
    if (!window.grab().save(path))
        throw std::runtime_error("cannot write " + path.toStdString());
    window.hide();
}

// Types a name into one of the main window's file boxes and leaves it, as the user does.
void Name(TMainForm& form, TEditBox* box, const QString& text, void (TMainForm::*leave)(QObject*))
{
    box->setText(text);
    (form.*leave)(box);
}

// Ticks only these parameters, with their ranges (log-uniform for a range whose third text is "log").
void Tick(TFmStudy& study, const std::vector<std::array<const char*, 3>>& factors)
{
    for (int g = 0; g < study.TvParams->topLevelItemCount(); ++g)
        for (int k = 0; k < study.TvParams->topLevelItem(g)->childCount(); ++k)
            study.TvParams->topLevelItem(g)->child(k)->setCheckState(0, Qt::Unchecked);
    for (const auto& [symbol, low, high] : factors) {
        QTreeWidgetItem* item = study.ParamItem(symbol);
        item->setCheckState(0, Qt::Checked);
        item->setText(2, low);
        item->setText(3, high);
    }
}

void WaitForTheEnd(TFmStudy& study)
{
    study.BtnRun->click();
    while (study.Running()) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    QApplication::processEvents();
}

// Ticks the parameters with their ranges, runs the study to its end and checks that every run went well.
void RunStudy(TFmStudy& study, int method, int n, const std::vector<std::array<const char*, 3>>& factors)
{
    study.CbMethod->setCurrentIndex(method);
    study.EdN->setValue(n);
    Tick(study, factors);
    WaitForTheEnd(study);
    for (const auto& result : study.Outcome()->Results)
        if (!result || result->Status != TRunStatus::Ok)
            throw std::runtime_error("a run of the study failed");
}

// The snow pack of the first winter and spring with days and nights 0, 2 and 4 degrees warmer, set
// through Drivers > Change...: the first two runs kept, each from the parameter file's states.
void SaveClimatePicture(TMainForm& form, const TModelTables& tables, const QDir& pictures)
{
    form.MEStopTime->setText("181");
    form.MEStopTime->setModified(true);
    form.StopBoxChange();
    TFmDisplayData& display = *form.FmDisplayData;
    while (display.KeptRuns->Count() > 0)
        display.KeptRuns->Remove(0);
    display.LbxSeries->clearSelection();
    display.LbxSeries->findItems("Snow Pack", Qt::MatchExactly).first()->setSelected(true);
    TDlgDriverChanges& changes = *form.DlgDriverChanges;
    QTableWidgetItem* minima = changes.TbChanges->item(0, TDlgDriverChanges::ColAdd);
    QTableWidgetItem* maxima = changes.TbChanges->item(1, TDlgDriverChanges::ColAdd);
    if (!changes.TbChanges->item(0, 0)->text().startsWith("Tn ") || !changes.TbChanges->item(1, 0)->text().startsWith("Tx "))
        throw std::runtime_error("the first drivers are not Tn and Tx");
    for (const QString warming : {"0", "2", "4"}) {
        // Shown again after the run, the display reads the new output.
        display.hide();
        minima->setText(warming);
        maxima->setText(warming);
        changes.OKBtnClick();
        form.DlgReload->OKBtnClick();
        form.UpdateMainForm();
        form.BtnRunClick();
        if (tables.PresentTime != tables.StopTime)
            throw std::runtime_error("a run with warmer maxima failed");
        display.show();
        display.BtnUpdateChartClick();
        if (warming != "4") {
            display.MIKeepReferenceClick();
            display.KeptRuns->Rename(display.KeptRuns->Count() - 1, "+" + warming + " C");
        }
    }
    Save(display, pictures, "climate.png");
    minima->setText("");
    maxima->setText("");
    changes.OKBtnClick();
    form.DlgReload->OKBtnClick();
    form.UpdateMainForm();
}

// The study window after a Morris screening of five parameters of the example site over ten
// years, and the band of soil water from a Monte Carlo study with the observations over it.
void SaveStudyPictures(TMainForm& form, const QDir& pictures, const char* observations)
{
    form.MEStopTime->setText("3652");
    form.MEStopTime->setModified(true);
    form.StopBoxChange();
    TFmStudy& study = *form.FmStudy;
    study.resize(1000, 760);
    form.MIStudyClick();
    study.EdSeed->setValue(7);
    study.TbMetrics->setRowCount(0);
    study.AddMetric("ET", "sum");
    study.AddMetric("SW", "mean");
    RunStudy(study, 0, 10,
             {{"mQ", "2", "4"}, {"ar", "1", "2"}, {"kW", "0.2", "0.8"}, {"WF", "250", "350"}, {"Tcrit", "0", "2"}});
    study.TabPictures->setCurrentIndex(0);
    Save(study, pictures, "morris.png");

    TFmDisplayData& display = *form.FmDisplayData;
    display.LoadObservations(observations);
    study.show();
    study.CbBandSeries->setCurrentIndex(study.CbBandSeries->findData("SW"));
    RunStudy(study, 2, 200, {{"kW", "0.3", "0.6"}, {"WF", "270", "330"}, {"mQ", "2.5", "4"}});
    study.hide();
    study.BtnShowBandClick();
    Save(display, pictures, "band.png");

    // The README's twin experiment: three parameters from ten years of soil water, whose error of
    // 3 mm is known; the snow pack's relative error is no normal one, so it is not fitted.
    study.show();
    study.CbMethod->setCurrentIndex(3);
    Tick(study, {{"kW", "0.1", "1"}, {"mQ", "2", "6"}, {"ar", "0.5", "3"}});
    study.ParamItem("kW")->setCheckState(4, Qt::Checked);
    study.EdBudget->setValue(15000);
    study.EdSeed->setValue(1);
    for (int row = 0; row < study.TbFits->rowCount(); ++row) {
        QTableWidgetItem* fitted = study.TbFits->item(row, TFmStudy::ColFitted);
        const bool soilWater = fitted->text() == "SW";
        fitted->setCheckState(soilWater ? Qt::Checked : Qt::Unchecked);
        study.TbFits->item(row, TFmStudy::ColSigma)->setText(soilWater ? "3" : "");
    }
    WaitForTheEnd(study);
    if (study.Outcome()->Band.Runs == 0)
        throw std::runtime_error("the Bayesian calibration gave no band: " + study.Outcome()->BandNote);
    study.TabPictures->setCurrentIndex(TFmStudy::TabPairs);
    study.CbPairX->setCurrentText("mQ");
    study.CbPairY->setCurrentText("ar");
    Save(study, pictures, "pairs.png");
    study.hide();
    while (display.KeptRuns->Count() > 0)
        display.KeptRuns->Remove(0);
    study.BtnShowBandClick();
    // The driest summer of the ten years, where the band is widest.
    display.show();
    display.ChOutput->xAxis->setRange(1450, 1850);
    display.ChOutput->replot();
    Save(display, pictures, "predictive.png");
    display.ClearObservations();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: chartshot PARFILE DRIVERFILE OBSFILE PICTUREDIR\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        const QDir pictures(QString::fromLocal8Bit(argv[4]));
        const QString output = QDir::temp().filePath("site.out");
        QFile::remove(output);

        TModelTables tables;
        TNoUser dialogs;
        TMainForm form(tables, dialogs, "modelshell");
        form.show();
        Name(form, form.ParamBox, QString::fromLocal8Bit(argv[1]), &TMainForm::ChooseParamFile);
        Name(form, form.DriverBox, QString::fromLocal8Bit(argv[2]), &TMainForm::ChooseDriver);
        Name(form, form.OutputBox, output, &TMainForm::ChooseOutputFile);
        form.MEStopTime->setText("1096");
        form.MEStopTime->setModified(true);
        form.StopBoxChange();
        form.BtnRunClick();
        if (tables.PresentTime != tables.StopTime)
            throw std::runtime_error("the run of the example site failed");
        Save(form, pictures, "mainwindow.png");

        TFmDisplayData& display = *form.FmDisplayData;
        display.setWindowState(Qt::WindowNoState);
        display.resize(900, 620);
        tables.TableMode = true;
        Save(display, pictures, "table.png");
        tables.TableMode = false;
        for (const char* name : {"Snow Pack", "Soil Water", "ground water"}) {
            const auto items = display.LbxSeries->findItems(name, Qt::MatchExactly);
            if (items.isEmpty())
                throw std::runtime_error(std::string("no series ") + name);
            items.first()->setSelected(true);
        }
        display.show();
        display.BtnUpdateChartClick();
        Save(display, pictures, "chart.png");
        display.LoadObservations(argv[3]);
        display.BtnUpdateChartClick();
        Save(display, pictures, "observations.png");
        display.ClearObservations();

        TFmParameter& editor = *form.FmParameter;
        editor.PageControl->SetActivePage(editor.PageControl->Pages(3));
        Save(editor, pictures, "parameters.png");

        // The run above kept, then the same three years with a tenth of the drain constant.
        Tparamvariable* kW = nullptr;
        for (int i = 1; i <= tables.ModelDef.ParamCount; ++i) {
            if (tables.Params[i].Symbol == "kW")
                kW = &tables.Params[i];
        }
        if (!kW)
            throw std::runtime_error("no parameter kW");
        display.LbxSeries->findItems("Snow Pack", Qt::MatchExactly).first()->setSelected(false);
        display.BtnUpdateChartClick();
        display.MIKeepReferenceClick();
        display.KeptRuns->Rename(0, QString::fromStdString("kW = " + FloatToText(kW->Value) + " day-1"));
        const double exampleKW = kW->Value;
        kW->Value /= 10;
        form.BtnRunClick();
        if (tables.PresentTime != tables.StopTime)
            throw std::runtime_error("the second run of the example site failed");
        display.MILinesBetweenPoints->setChecked(true);
        display.MIUnitsInLegend->setChecked(true);
        display.MILegendOutside->setChecked(true);
        display.show();
        display.BtnUpdateChartClick();
        Save(display, pictures, "compare.png");
        kW->Value = exampleKW;
        SaveClimatePicture(form, tables, pictures);
        SaveStudyPictures(form, pictures, argv[3]);
        QFile::remove(output);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
