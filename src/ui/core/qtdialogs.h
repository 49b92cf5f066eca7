// The dialog service on Qt's own message boxes, file dialogs and input box.
#pragma once

#include "ui/core/dialogs.h"

class QWidget;

class TQtDialogs : public IDialogs {
public:
    explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool ExecuteFileDialog(const TFileDialog& dialog, QString& fileName) override;
    QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText) override;
    TModalResult ShowModal(QDialog& window) override;
    void Beep() override;

private:
    bool Acceptable(const TFileDialog& dialog, const QString& fileName);

    QWidget* parent_;
};

// "Description|pattern|..." as Qt name filters, each pattern named once; "*.*" means every file.
QStringList QtNameFilters(const QString& filter);
// The suffix a Qt name filter with one plain pattern gives ("PDF Files (*.pdf)" -> "pdf"); empty for
// several patterns or a wildcard one ("All Files (*)").
QString SuffixOfNameFilter(const QString& filter);
