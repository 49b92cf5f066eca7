// The main window: the three files of a run, the time settings, Run, and the menus that open the
// other windows.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"
#include "ui/core/widgets.h"
#include "ui/main/recentsites.h"
#include "engine/files/fileio.h"

#include <QMainWindow>

#include <string_view>

class QAction;
class QMenu;
class QPushButton;
class TDlgReload;
class TDlgDriverChanges;
class TDataForm;
class TFmParameter;
class TFmDisplayData;
class TFmAbout;
class TFmNote;
class TFmProgress;
class TFmTrouble;
class TFmStudy;
class TFmQuickStart;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Creating the main window runs the start-up sequence on `tables`, then creates the other
    // windows, which build themselves from the model.
    TMainForm(TModelTables& tables, IDialogs& dialogs, std::string_view programFile, QWidget* parent = nullptr);

    // Handlers that serve several events tell them apart by their sender.
    void ChooseParamFile(QObject* sender);
    void ChooseDriver(QObject* sender);
    void ChooseOutputFile(QObject* sender);
    void MIOpenExampleClick();
    void MISaveParamClick();
    void MISaveAsParamClick();
    void MIEditParamClick();
    void MIEditStatesClick();
    void MIEditDrvClick();
    void MIDriverChangesClick();
    void BtnReloadClick();
    void BtnRunClick();
    void DisplayOutput(QObject* sender);
    void MIViewOutFileClick();
    void MIObservationsClick();
    void MIClearObservationsClick();
    void MIAboutClick();
    void MIStudyClick();
    void MIExitClick();
    void UpdateMainForm();
    // Lists the sites run last in Files > Recent Sites; each item names its files and times again.
    void FillRecentSites();

    void StartBoxChange();
    void StopBoxChange();
    void StepBoxChange();
    void MIOutTimeStepClick();

    TGradientPanel* DummyChart;
    TClickLabel* ParamLabel;
    TEditBox* ParamBox;
    TClickLabel* DriverLabel;
    TEditBox* DriverBox;
    TClickLabel* OutputLabel;
    TEditBox* OutputBox;
    QLabel* StartLabel;
    TEditBox* MEStartTime;
    QLabel* StopLabel;
    TEditBox* MEStopTime;
    QLabel* StepLabel;
    TEditBox* METimeStep;
    QPushButton* BtnRun;
    QLabel* PresentLabel;
    QLineEdit* PresentBox;
    QPushButton* BtnReload;
    QLabel* LbDriverChanges;  // the changes to the weather while any is set

    QAction* MIChooseParam;
    QAction* MISaveParam;
    QAction* MISaveAsParam;
    QAction* MIChooseDrv;
    QAction* MIEditDrv;
    QAction* MIOutputFile;
    QAction* MIOpenExample;
    QMenu* MIRecentSites;
    QAction* MIExit;
    QAction* MIEditParam;
    QAction* MIEditStates;
    QAction* MIEditDrv2;
    QAction* MIDriverChanges;
    QMenu* MICalculate;
    QAction* MICalTime;
    QAction* MICalcSS;
    QAction* MIChart;
    QAction* MITable;
    QAction* MIViewOutFile;
    QAction* MIOutTimeStep;
    QAction* MIObservations;
    QAction* MIClearObservations;
    QAction* MIStudy;
    QAction* MIAbout;
    QAction* MIQuickStart;

    TDlgReload* DlgReload;
    TDlgDriverChanges* DlgDriverChanges;
    TDataForm* DataForm;
    TFmParameter* FmParameter;
    TFmNote* FmNote;
    TFmDisplayData* FmDisplayData;
    TFmAbout* FmAbout;
    TFmTrouble* FmTrouble;
    TFmProgress* FmProgress;
    TFmStudy* FmStudy;
    TFmQuickStart* FmQuickStart;

protected:
    // The close box asks about unsaved parameters as Files > Exit does.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void TimeBoxChange(TEditBox* box, double& setting);
    void CorrectOutputStepWithMessage();
    // Writes the parameter file under ParamFileName, refusing when no file is named.
    bool SaveParams();
    bool SaveParamsAs();
    // Asks whether to save changed parameters; false when the user stays.
    bool LeavingConfirmed();
    // While a study runs, an edit of its inputs is refused with a message: true then.
    bool RefusedWhileStudyRuns();
    void OpenRecentSite(const TRecentSite& site);

    TModelTables& tables_;
    IDialogs& dialogs_;
};
