// The axis scale dialog of the output display: linear or logarithmic, automatic or fixed range.
#pragma once

#include "ui/display/displaychart.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TEditBox;
class TRadioGroup;

class TDlgScale : public QDialog {
    Q_OBJECT
public:
    // Works on the axis that chart names when the dialog is shown.
    explicit TDlgScale(IDisplayChart& chart, QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void EditExit(QObject* sender);
    void RGAxisTypeExit();

    QFrame* Bevel1;
    TRadioGroup* RGAxisType;
    QLabel* LblScale;
    QLabel* LblMin;
    TEditBox* EdMinValue;
    QLabel* LblMax;
    TEditBox* EdMaxValue;
    QLabel* LblIncrem;
    TEditBox* EdIncrem;
    QCheckBox* CBAuto;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IDisplayChart& chart_;
};
