/*
 * Lets the user choose parameters, state variables or both, and on OK reads the current parameter
 * file again and copies the chosen values into the shared model tables. The file goes into local
 * copies first, and the tables change only after the read has succeeded. Cancel goes straight to
 * QDialog::reject and touches nothing. Output made from the old values is marked by the main
 * window, which acts on the OK result.
 */
#include "ui/files/ReloadDlg.h"

#include "engine/files/fileio.h"
#include "ui/core/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDlgReload::TDlgReload(TModelTables& tables, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs)
{
    setObjectName("DlgReload");
    setWindowTitle("Dialog");

    MoDirections = new QPlainTextEdit(this);
    MoDirections->setReadOnly(true);
    MoDirections->setFrameShape(QFrame::NoFrame);
    MoDirections->setFocusPolicy(Qt::NoFocus);
    MoDirections->setLineWrapMode(QPlainTextEdit::NoWrap);
    MoDirections->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MoDirections->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The base colour becomes the window colour, so the read-only text looks like a label on the
    // dialog.
    QPalette palette = MoDirections->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    MoDirections->setPalette(palette);
    MoDirections->setPlainText("Choose which items to reload from the parameter file.  \n"
                               "Changes to parameters or state variables which \n"
                               "haven't been saved will be lost when you reload.");
    // Measured after the text is set: with wrapping and scroll bars off, text outside the box
    // could not be reached.
    MoDirections->setFixedSize(MemoTextSize(*MoDirections));

    CbParams = new QCheckBox("Parameters", this);
    CbParams->setChecked(true);
    CbState = new QCheckBox("State Variables", this);
    CbState->setChecked(true);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    connect(OKBtn, &QPushButton::clicked, this, &TDlgReload::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* boxes = new QVBoxLayout;
    boxes->setContentsMargins(16, 0, 0, 0);
    boxes->addWidget(CbParams);
    boxes->addWidget(CbState);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 12);
    layout->addWidget(MoDirections);
    layout->addLayout(boxes);
    layout->addStretch(1);
    layout->addLayout(buttons);
    FixSizeAtLeast(*this, QSize(313, 190));
}

void TDlgReload::OKBtnClick()
{
    const TModelDef& def = tables_.ModelDef;
    // Read into copies first: a rejected or unreadable file must leave every value as it was.
    paramtable params = tables_.Params;
    statearray states = tables_.States;
    // The counts come from the model definition, and a false result skips both copy loops below.
    const bool read = ReadParamFile(tables_, tables_.ParamFileName, def.ParamCount, params, def.StateCount, states,
                                    ErrorBox(dialogs_));
    if (read) {
        // Only Value is copied, entry by entry, so the rest of each table entry stays as it was.
        // The tables count from 1: with a StateCount of 3, entries 1 to 3 are copied.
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
