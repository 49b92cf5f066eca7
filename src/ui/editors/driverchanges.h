// Drivers > Change...: changes to the weather of the next runs, per driver an offset, a factor and
// a constant, and a table of changes by month, as modelrun's --set and --driver-changes give them.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;

class TDlgDriverChanges : public QDialog {
    Q_OBJECT
public:
    TDlgDriverChanges(TModelTables& tables, IDialogs& dialogs, QWidget* parent = nullptr);

    enum Column { ColAdd = 1, ColMultiply = 2, ColReplace = 3 };

    // Sets the tables' changes from the cells and the monthly table and closes with OK; a cell
    // that is no number or a value a change cannot take is named in a message and the dialog stays.
    void OKBtnClick();
    // A monthly table for the changes; one that cannot be used is refused with its message.
    void BtnMonthlyClick();
    void BtnClearClick();

    QTableWidget* TbChanges;
    QLabel* LbMonthly;
    QPushButton* BtnMonthly;
    QPushButton* BtnClear;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowMonthlyFile();

    TModelTables& tables_;
    IDialogs& dialogs_;
    // What OK accepted last, shown again when the dialog opens after a Cancel.
    QStringList acceptedCells_;
    QString acceptedMonthly_;
    QString monthlyFile_;
};
