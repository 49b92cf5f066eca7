// Usage: chartshot PARFILE DRIVERFILE OBSFILE PICTUREDIR
// Plays a short session of the desktop program without a screen and saves the README's pictures
// in PICTUREDIR: the main window after a three-year run of the example site (mainwindow.png), the
// output display's chart of snow pack, soil water and ground water (chart.png), the same chart with
// the observations of OBSFILE (observations.png), the output as a table (table.png), the
// parameter editor (parameters.png) and that run kept as a reference under a run with slower
// drainage (compare.png).

#include "ui/core/dialogs.h"
#include "ui/core/frontend.h"
#include "ui/display/display.h"
#include "ui/display/keptruns.h"
#include "ui/editors/params.h"
#include "engine/core/numtext.h"
#include "engine/core/stypes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QWidget>

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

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
        QFile::remove(output);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
