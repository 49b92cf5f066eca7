// One window in two roles: the modal state table, where the user edits the state values and marks
// states held constant, and the modeless, read-only process table of the parameter editor.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"
#include "ui/editors/newcontrols.h"

#include <QDialog>

class QPushButton;
class QScrollArea;

class TDataForm : public QDialog {
    Q_OBJECT
public:
    // Puts an unchecked check box before every state row.
    TDataForm(TModelTables& tables, IDialogs& dialogs, QWidget* parent = nullptr);

    // Sets up the state table and shows it modally; returns when it closes.
    void ShowStates();
    // Sets up the process table and shows it beside the window that opened it.
    void ShowProcess();
    // Rewrites the process rows from Processes.
    void UpdateProcess();
    // Writes the value column and the check boxes into States, stopping at the first value that is
    // not a number; the rows stored before it leave the states changed and the output stale.
    void SaveStates();
    void ClearGrid();
    void BtnOKClick();
    void BtnCancelClick();
    bool AdvStringGrid1SelectCell(int column, int row) const;
    Qt::Alignment AdvStringGrid1GetAlignment(int row, int column) const;
    void AdvStringGrid1GetCellColor(int row, int column, QBrush& brush, QFont& font) const;
    void AdvStringGrid1DrawCell(QPainter& painter, const QRect& rect) const;
    void AdvStringGrid1CheckBoxClick(int row, bool state);

    // True while the window is, or was last, set up as the process table.
    bool ShowingProcesses() const { return showingProcesses_; }
    bool CheckBoxChecked(int row) const;

    QWidget* PnlTop;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QScrollArea* ScrollBox1;
    TStringGrid* AdvStringGrid1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetCheckBox(int row, bool checked);
    // Widens the window, never narrows it, to show every column of the grid.
    void ShowWholeGrid();
    // Makes the window stand on owner's window, so that a modal owner does not block it.
    void SetOwnerWindow(QWidget* owner);

    TModelTables& tables_;
    IDialogs& dialogs_;
    bool showingProcesses_ = false;
    statearray SavedStates;
};
