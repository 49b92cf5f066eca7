// The driver editor: the current driver file as editable text in aligned columns, saved back as
// the driver file.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TFmNote : public QDialog {
    Q_OBJECT
public:
    // chooseDriver runs the main window's driver-file choice with its dialog.
    TFmNote(TModelTables& tables, IDialogs& dialogs, std::function<void()> chooseDriver, QWidget* parent = nullptr);

    // Fills the editor: the header lines from the catalogue, then one line per record of the file.
    void FormActivate();
    void BtnChooseFileClick();
    // Closes with OK whether or not a name was confirmed.
    void BtnSaveFileClick();
    // Asks to save changed text; closes with OK if a file was written, else with Cancel.
    void BtnCloseClick();

    // Escape and the title bar's close button go through BtnCloseClick.
    void reject() override;

    QPlainTextEdit* MoDrivers;
    QWidget* Panel1;
    QPushButton* BtnChooseFile;
    QPushButton* BtnSaveFile;
    QPushButton* BtnClose;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs the save dialog and writes the text; true when a file was written.
    bool SaveDrivers();
    std::vector<std::string> EditorLines() const;

    TModelTables& tables_;
    IDialogs& dialogs_;
    std::function<void()> chooseDriver_;
};
