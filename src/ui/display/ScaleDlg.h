// The axis scale dialog of the output display: linear or logarithmic, automatic or fixed range.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TEditBox;
class TFmDisplayData;
class TRadioGroup;
enum class TChartAxis;

class TDlgScale : public QDialog {
    Q_OBJECT
public:
    // Built like every window, with the shared tables and the dialog service; it needs neither.
    TDlgScale(TModelTables& tables, IDialogs& dialogs, QWidget* parent = nullptr);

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

    TFmDisplayData* FmDisplayData = nullptr;  // the display registers itself when it is created

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TChartAxis Axis() const;
};
