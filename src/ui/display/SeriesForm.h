// The series chooser of the output display: the independent series, or the dependent ones.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"

#include <QDialog>

class QPushButton;
class TFmDisplayData;
class TListBox;

class TFmSeries : public QDialog {
    Q_OBJECT
public:
    // Registers itself with the display, which shows it from its Define items. Built like every
    // window, with the shared tables and the dialog service; it needs neither.
    TFmSeries(TModelTables& tables, IDialogs& dialogs, TFmDisplayData& display, QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void BtnClearSelectionClick();
    void FormResize();

    QWidget* Panel1;
    TListBox* LbxChooseSeries;
    QWidget* Panel2;
    QPushButton* BtnClearSelection;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    TFmDisplayData* FmDisplayData;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
