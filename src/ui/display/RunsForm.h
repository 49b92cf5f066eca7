// The Runs list of the output display: shows, hides, renames and removes the kept runs.
#pragma once

#include <QDialog>

#include <functional>

class IDialogs;
class QListWidget;
class QPushButton;
class TKeptRuns;

class TFmRuns : public QDialog {
    Q_OBJECT
public:
    // changed runs after every change of the kept runs, for the chart to be drawn again.
    TFmRuns(TKeptRuns& runs, IDialogs& dialogs, std::function<void()> changed, QWidget* parent = nullptr);

    void FormShow();
    void BtnRenameClick();
    void BtnRemoveClick();

    // One checkable item per kept run, checked while it is shown.
    QListWidget* LbxRuns;
    QPushButton* BtnRename;
    QPushButton* BtnRemove;
    QPushButton* BtnClose;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateButtons();

    TKeptRuns& runs_;
    IDialogs& dialogs_;
    std::function<void()> changed_;
};
