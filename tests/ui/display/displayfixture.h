// The output display with its two dialogs, built as the main window builds them, and output files
// written by the engine with chosen values.
#pragma once

#include "ui/core/application.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "ui/display/ScaleDlg.h"
#include "ui/display/SeriesForm.h"
#include "ui/display/display.h"
#include "engine/files/fileio.h"
#include "support/fakedialogs.h"
#include "support/tempdir.h"

#include <QListWidgetItem>
#include <QString>
#include <QTest>
#include <qcustomplot.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Value of table column `column` (1 = first driver, ...) in the record at `time`.
using TValueOf = std::function<double(double time, int column)>;

inline void WriteOutput(const TModelTables& tables, const std::string& fileName, const std::vector<double>& times,
                        const TValueOf& valueOf)
{
    TModelTables w = tables;
    const TModelDef& def = w.ModelDef;
    TOutputFile file;
    OpenOutputFile(file, w, fileName, def.StateCount, w.States, def.ProcessCount, w.Processes, true);
    for (double time : times) {
        int column = 1;
        for (int i = 1; i <= def.DriverCount; ++i)
            w.Drivers[i].Value = valueOf(time, column++);
        for (int i = 1; i <= def.StateCount; ++i)
            w.States[i].Value = valueOf(time, column++);
        for (int i = 1; i <= def.ProcessCount; ++i)
            w.Processes[i].Value = valueOf(time, column++);
        WriteOutputRecord(file, w, def.StateCount, w.States, def.ProcessCount, w.Processes, time);
    }
    CloseOutputFile(file);
}

// The display's own message boxes and the application's error reports both land in Dialogs.
struct TDisplayFixture {
    explicit TDisplayFixture(const std::function<void(TModelTables&)>& adjustModel = {})
    {
        StartUp(tables, "modelshell");
        if (adjustModel)
            adjustModel(tables);
        static_cast<TApplication*>(QCoreApplication::instance())->SetDialogs(&dialogs);
        display = std::make_unique<TFmDisplayData>(tables, dialogs, [this] { ViewOutFile(); });
        scale = display->DlgScale;
        series = display->FmSeries;
    }
    ~TDisplayFixture() { static_cast<TApplication*>(QCoreApplication::instance())->SetDialogs(nullptr); }

    // Writes an output file and makes it the one the display shows next.
    std::string Output(const std::string& name, const std::vector<double>& times, const TValueOf& valueOf)
    {
        const std::string fileName = dir.File(name);
        WriteOutput(tables, fileName, times, valueOf);
        tables.DisplayFile = fileName;
        return fileName;
    }

    // Shows the display as the main window's Chart item does; the fake service leaves it open.
    void ShowChart()
    {
        tables.TableMode = false;
        display->show();
    }

    void Select(const QStringList& names)
    {
        for (const QString& name : names) {
            const QList<QListWidgetItem*> found = display->LbxSeries->findItems(name, Qt::MatchExactly);
            QVERIFY2(found.size() == 1, qPrintable(name));
            found.first()->setSelected(true);
        }
    }

    int Column(const std::string& name) const { return display->FindColumn(name); }

    QString Cell(int col, int row) const { return QString::fromStdString(std::string(display->SgModelOutput->Cells(col, row))); }

    // Keys and values of one chart series.
    std::vector<std::pair<double, double>> Points(int j) const { return GraphPoints(display->Series[j]); }
    // Keys and values of the observations drawn over series j.
    std::vector<std::pair<double, double>> ObservedPoints(int j) const
    {
        return GraphPoints(display->ObservedSeries[j]);
    }

    static std::vector<std::pair<double, double>> GraphPoints(const QCPGraph* graph)
    {
        std::vector<std::pair<double, double>> points;
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            points.emplace_back(it->key, it->value);
        return points;
    }

    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const auto& message : dialogs.Messages)
            texts << message.Text;
        return texts;
    }

    std::function<void()> ViewOutFile = [] {};

    TModelTables tables;
    TFakeDialogs dialogs;
    TempDir dir;
    std::unique_ptr<TFmDisplayData> display;
    TDlgScale* scale = nullptr;
    TFmSeries* series = nullptr;
};

// Runs a window test program inside the application object, whose default error handler reports
// what a handler lets go.
#define DISPLAY_TEST_MAIN(TestObject)                      \
    int main(int argc, char** argv)                        \
    {                                                      \
        TApplication app(argc, argv);                      \
        TestObject test;                                   \
        return QTest::qExec(&test, argc, argv);            \
    }
