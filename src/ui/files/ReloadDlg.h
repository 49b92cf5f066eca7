// The reload dialog: reads the current parameter file again and replaces the parameter values,
// the state values, or both.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TDlgReload : public QDialog {
    Q_OBJECT
public:
    TDlgReload(TModelTables& tables, IDialogs& dialogs, QWidget* parent = nullptr);

    // Replaces the values the check boxes name; an incompatible file changes nothing. Closes with OK.
    void OKBtnClick();

    QPlainTextEdit* MoDirections;
    QCheckBox* CbParams;
    QCheckBox* CbState;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    TModelTables& tables_;
    IDialogs& dialogs_;
};
