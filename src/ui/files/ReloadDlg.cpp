#include "ui/files/ReloadDlg.h"

#include "engine/files/fileio.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

TDlgReload::TDlgReload(TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs)
{
    setObjectName("DlgReload");
    setWindowTitle("Dialog");
    setFixedSize(313, 190);

    MoDirections = new QPlainTextEdit(this);
    MoDirections->setGeometry(8, 8, 297, 64);
    MoDirections->setReadOnly(true);
    MoDirections->setFrameShape(QFrame::NoFrame);
    MoDirections->setFocusPolicy(Qt::NoFocus);
    MoDirections->setLineWrapMode(QPlainTextEdit::NoWrap);
    MoDirections->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MoDirections->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = MoDirections->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    MoDirections->setPalette(palette);
    MoDirections->setPlainText("Choose which items to reload from the parameter file.  \n"
                               "Changes to parameters or state variables which \n"
                               "haven't been saved will be lost when you reload.");

    CbParams = new QCheckBox("Parameters", this);
    CbParams->setGeometry(24, 84, 200, 20);
    CbParams->setChecked(true);
    CbState = new QCheckBox("State Variables", this);
    CbState->setGeometry(24, 112, 200, 20);
    CbState->setChecked(true);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setGeometry(72, 150, 75, 26);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setGeometry(166, 150, 75, 26);
    connect(OKBtn, &QPushButton::clicked, this, &TDlgReload::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgReload::OKBtnClick()
{
    const TModelDef& def = tables_.ModelDef;
    // Read into copies first: a rejected or unreadable file must leave every value as it was.
    paramtable params = tables_.Params;
    statearray states = tables_.States;
    const bool read = ReadParamFile(tables_, tables_.ParamFileName, def.ParamCount, params, def.StateCount, states,
                                    ErrorBox(dialogs_));
    if (read) {
        if (CbState->isChecked()) {
            for (int32_t i = 1; i <= def.StateCount; ++i)
                tables_.States[i].Value = states[i].Value;
        }
        if (CbParams->isChecked()) {
            for (int32_t i = 1; i <= def.ParamCount; ++i)
                tables_.Params[i].Value = params[i].Value;
        }
    }
    done(int(TModalResult::OK));
}
