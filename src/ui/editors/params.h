// The parameter editor: one page per process that owns parameters, with the process's value at
// the driver file's CalcTime.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"
#include "ui/editors/newcontrols.h"

#include <QDialog>

class QPushButton;
class TDataForm;

class TFmParameter : public QDialog {
    Q_OBJECT
public:
    // Builds one page per process with parameters from the catalogue in `tables`; `dataForm` is
    // the window that serves as the process table.
    TFmParameter(TModelTables& tables, IDialogs& dialogs, TDataForm& dataForm, QWidget* parent = nullptr);

    // Each showing; the update buttons call it with BtnUpdateProc, which keeps the current showing.
    void FormShow(QObject* sender);
    void CalculateProcesses();
    // Writes every value cell into Params, stopping at the first that is not a number; the cells
    // written before it leave the parameters changed and the output stale.
    void updateparams();
    // Asks once per showing, then writes the cells back and recomputes; false when the user cancels.
    bool UpdateProcesses();
    void BtnUpdateProcClick();
    void BtnShowAllProcessClick();
    void BtnOKClick();
    void BtnCloseClick();
    bool StringGridSelectCell(int column, int row) const;

    // True once the user agreed, in this showing, that typed values are written back before closing.
    bool UpdateConfirmed() const { return updateConfirmed_; }

    TMyPageControl* PageControl;
    QWidget* PlBottom;
    QPushButton* BtnUpdateProc;
    QPushButton* BtnShowAllProcess;
    QPushButton* BtnOK;
    QPushButton* BtnClose;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Calls visit(process, page) for each process with parameters and its page, in page order.
    template <class Visit>
    void ForEachPage(Visit visit);

    TModelTables& tables_;
    IDialogs& dialogs_;
    TDataForm& dataForm_;
    bool updateConfirmed_ = false;
};
