// The error window that reports a failed run.
#pragma once

#include "ui/core/aboutbox.h"

class TFmTrouble : public TFmAbout {
    Q_OBJECT
public:
    TFmTrouble(const TModelTables& tables, IDialogs& dialogs, QWidget* parent = nullptr);

    // Shows only this message: earlier ones are cleared.
    void ShowError(const QString& message);
    void Image1Click();

    QPlainTextEdit* MmError;
};
