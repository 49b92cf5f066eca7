// The About window.
#pragma once

#include "engine/core/stypes.h"

#include "ui/core/widgets.h"

#include <QDialog>
#include <QLabel>

class IDialogs;
class QPlainTextEdit;
class QPushButton;

// Shows details of the model held in the tables passed in, reading them again at each show.
class TFmAbout : public QDialog {
    Q_OBJECT
public:
    TFmAbout(const TModelTables& tables, IDialogs& dialogs, QWidget* parent = nullptr);

    void FormShow();

    TClickLabel* Image1;
    QLabel* LblTavrin;
    QLabel* LblModel;
    QLabel* LblVersion;
    QPushButton* BtnOK;
    QPlainTextEdit* MoContact;

protected:
    void showEvent(QShowEvent* event) override;

    // Both references are borrowed, so the tables and the dialog service must outlive the window.
    const TModelTables& tables_;
    IDialogs& dialogs_;
};
