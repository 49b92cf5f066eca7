// The progress window of an interactive run.
#pragma once

#include "engine/core/stypes.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TFmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFmProgress(const TModelTables& tables, QWidget* parent = nullptr);

    void FormShow();
    [[noreturn]] void BtnCancelClick();

    QLabel* LblBegin;
    QProgressBar* runProgressBar;
    QLabel* LblEnd;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TModelTables& tables_;
};
