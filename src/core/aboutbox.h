// The About window.
#pragma once

#include "core/stypes.h"

#include <QDialog>
#include <QLabel>

// Declarations are enough here, since the header names these types only through pointers and
// references.
class IDialogs;
class QPlainTextEdit;
class QPushButton;

// A picture that reports clicks.
class TClickImage : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TFmAbout : public QDialog {
    Q_OBJECT
public:
    TFmAbout(const TModelTables& tables, IDialogs& dialogs, QWidget* parent = nullptr);

    void FormShow();

    TClickImage* Image1;
    QLabel* LblTavrin;
    QLabel* LblModel;
    QLabel* LblVersion;
    QPushButton* BtnOK;
    QPlainTextEdit* MoContact;

protected:
    void showEvent(QShowEvent* event) override;

    // Both are references to the caller's objects, not copies, so the tables and the dialogs must
    // outlive the window.
    const TModelTables& tables_;
    IDialogs& dialogs_;
};
