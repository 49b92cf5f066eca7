// The series chooser of the output display: the independent series, or the dependent ones.
#pragma once

#include "ui/display/displaychart.h"

#include <QDialog>

class QPushButton;
class TListBox;

class TFmSeries : public QDialog {
    Q_OBJECT
public:
    // Chooses for the axis that chart names when the dialog is shown.
    explicit TFmSeries(IDisplayChart& chart, QWidget* parent = nullptr);

    void FormShow();
    void OKBtnClick();
    void BtnClearSelectionClick();
    void FormResize();

    QWidget* Panel1;
    TListBox* LbxChooseSeries;
    QWidget* Panel2;
    QPushButton* BtnClearSelection;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IDisplayChart& chart_;
};
