// The progress window of an interactive run.
#pragma once

#include "engine/core/stypes.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The child widgets are owned by the dialog through Qt's parent mechanism, so the pointers below
// are valid only as long as it is.
class TFmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFmProgress(const TModelTables& tables, QWidget* parent = nullptr);

    void FormShow();
    [[noreturn]] void BtnCancelClick();

    // The bar's position, 0 to 100.
    int Position() const;
    // QProgressBar ignores a value outside its range, leaving the bar where it was.
    void SetPosition(int position);

    QLabel* LblBegin;
    QProgressBar* runProgressBar;
    QLabel* LblEnd;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Borrowed: the tables must outlive the window.
    const TModelTables& tables_;
};
