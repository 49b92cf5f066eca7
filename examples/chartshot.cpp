// Usage: chartshot PARFILE DRIVERFILE PNGFILE
// Runs the example site for three years and saves a picture of the output display's chart of snow
// pack, soil water and ground water: the chart shown in the README.

#include "ui/core/dialogs.h"
#include "engine/core/run.h"
#include "engine/core/startup.h"
#include "engine/core/stypes.h"
#include "ui/display/display.h"
#include "engine/files/fileio.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>

#include <exception>
#include <iostream>
#include <stdexcept>

namespace {

// Nobody is there to answer: any question ends the program with its text.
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: chartshot PARFILE DRIVERFILE PNGFILE\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        TModelTables tables;
        StartUp(tables, "chartshot");
        TNoUser dialogs;
        const TModelDef& def = tables.ModelDef;
        if (!ReadParamFile(tables, argv[1], def.ParamCount, tables.Params, def.StateCount, tables.States,
                           ErrorBox(dialogs)))
            return 1;
        tables.StopTime = 1096;
        tables.DriverFileName = argv[2];
        tables.OutputFileName = QDir::temp().filePath("chartshot.out").toStdString();
        RunSimulation(tables, nullptr, ErrorBox(dialogs));

        TFmDisplayData display(tables, dialogs, [] {});
        tables.DisplayFile = tables.OutputFileName;
        tables.TableMode = false;
        tables.ReloadNeeded = true;
        display.resize(900, 620);
        display.show();
        for (const char* name : {"Snow Pack", "Soil Water", "ground water"}) {
            const auto items = display.LbxSeries->findItems(name, Qt::MatchExactly);
            if (items.isEmpty())
                throw std::runtime_error(std::string("no series ") + name);
            items.first()->setSelected(true);
        }
        display.BtnUpdateChartClick();
        QApplication::processEvents();
        if (!display.grab().save(argv[3]))
            throw std::runtime_error(std::string("cannot write ") + argv[3]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
