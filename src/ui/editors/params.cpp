/*
 * Shows the parameters of each process on a page of its own and writes edited values back to the
 * shared model tables. The constructor builds the pages once; FormShow refreshes their values at
 * each opening and after each update. Update, Show all and OK read the grids through updateparams,
 * which puts the values straight into tables_.Params, so a later Cancel does not take them back.
 * ForEachPage pairs processes with pages and relies on the order in which the constructor made
 * them.
 */
#include "ui/editors/params.h"

#include "engine/core/numtext.h"
#include "engine/core/runstate.h"
#include "ui/editors/data.h"
#include "engine/files/fileio.h"
#include "engine/model/evaluation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFmParameter::TFmParameter(TModelTables& tables, IDialogs& dialogs, TDataForm& dataForm, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs), dataForm_(dataForm)
{
    setWindowTitle("Parameters");
    resize(652, 492);

    PageControl = new TMyPageControl(this);
    PageControl->SetMultiLine(true);
    PageControl->SetTabWidth(120);

    PlBottom = new QWidget(this);
    PlBottom->setFixedHeight(40);
    BtnUpdateProc = new QPushButton("&Update processes", PlBottom);
    BtnShowAllProcess = new QPushButton("&Show all processes", PlBottom);
    BtnOK = new QPushButton("&OK", PlBottom);
    BtnOK->setDefault(true);
    BtnClose = new QPushButton("&Cancel", PlBottom);
    auto* buttons = new QHBoxLayout(PlBottom);
    buttons->addWidget(BtnUpdateProc);
    buttons->addWidget(BtnShowAllProcess);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnClose);
    connect(BtnUpdateProc, &QPushButton::clicked, this, &TFmParameter::BtnUpdateProcClick);
    connect(BtnShowAllProcess, &QPushButton::clicked, this, &TFmParameter::BtnShowAllProcessClick);
    connect(BtnOK, &QPushButton::clicked, this, &TFmParameter::BtnOKClick);
    connect(BtnClose, &QPushButton::clicked, this, &TFmParameter::BtnCloseClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl, 1);
    layout->addWidget(PlBottom);

    // The catalogue does not change while the program runs, so the pages are built once.
    const TModelDef& def = tables_.ModelDef;
    // Processes are numbered from 1 and the first StateCount entries are passed over. One without
    // parameters gets no page, so page and process numbers drift apart; ForEachPage must skip by
    // the same rule.
    for (int32_t i = def.StateCount + 1; i <= def.ProcessCount; ++i) {
        const Tprocessvariable& process = tables_.Processes[i];
        if (process.ParamCount == 0)
            continue;
        auto* page = new TMyTabSheet(PageControl);
        page->SetPageControl(PageControl);
        // Numbered by process, not by page: with 10 states, process 13 gives the number 3 even if
        // an earlier process has no page.
        page->setObjectName("Ts" + ToQt(FloatToText(i - def.StateCount)));
        page->SetCaption(ToQt(process.Name));
        page->LblSymbol->setText(ToQt(process.Symbol));
        page->LblUnits->setText(ToQt(process.Units));
        TStringGrid* grid = page->StringGrid;
        grid->SetEditable(true);
        grid->OnSelectCell = [this](int column, int row) { return StringGridSelectCell(column, row); };
        grid->SetRowCount(process.ParamCount + 1);
        const int32_t offset = ParamOffset(tables_, i);
        for (int32_t r = 1; r <= process.ParamCount; ++r) {
            // A process's parameters lie at offset + 1 to offset + ParamCount: an offset of 7 and
            // three parameters give 8, 9 and 10.
            const Tparamvariable& param = tables_.Params[offset + r];
            grid->SetCells(0, r, ToQt(param.Symbol));
            grid->SetCells(1, r, ToQt(param.Name));
            grid->SetCells(2, r, ToQt(FloatToText(param.Value)));
            grid->SetCells(3, r, ToQt(param.Units));
        }
        grid->WidenColumnsToTexts();
        // Column 2 is the only one StringGridSelectCell allows, and row 1 exists because processes
        // without parameters were skipped.
        grid->SetCurrentCell(2, 1);
    }
}

// Here k counts pages while i counts processes: with 2 states, process 3 without parameters and
// process 4 with some, the first visit gets 4 and page 0. Moving or removing a page would break
// the pairing.
template <class Visit>
void TFmParameter::ForEachPage(Visit visit)
{
    const TModelDef& def = tables_.ModelDef;
    int k = 0;
    for (int32_t i = def.StateCount + 1; i <= def.ProcessCount; ++i) {
        if (tables_.Processes[i].ParamCount != 0)
            visit(i, *PageControl->Pages(k++));
    }
}

void TFmParameter::FormShow(QObject* sender)
{
    // A real opening starts afresh, with the question still to be asked. A refresh after an update
    // comes with BtnUpdateProc as sender and keeps the confirmation and the "Close" caption.
    if (sender != BtnUpdateProc) {
        updateConfirmed_ = false;
        BtnClose->setText("&Cancel");
    }
    setWindowTitle("Parameters - File: " + ToQt(tables_.ParamFileName));
    if (tables_.DriverFileName.empty()) {
        dialogs_.MessageDlg("No Driver File. Process values will not be calculated.", TMsgDlgType::Warning,
                            TMsgDlgBtn::OK);
    } else if (!tables_.NewParamFile && !tables_.NewDriverFile) {
        // A failed calculation is reported but does not stop the window: the pages are still
        // filled below from what the tables hold.
        try {
            CalculateProcesses();
        } catch (const std::exception&) {
            dialogs_.MessageDlg("Invalid Parameter. Process values will not be calculated.", TMsgDlgType::Warning,
                                TMsgDlgBtn::OK);
        }
    }
    // Parameter cells are rewritten from Params, so text typed before a Cancel and never written
    // back is gone at the next opening.
    ForEachPage([this](int32_t i, TMyTabSheet& page) {
        const Tprocessvariable& process = tables_.Processes[i];
        page.LblValue->setText(ToQt(FormatGeneral(process.Value, 5)));
        const int32_t offset = ParamOffset(tables_, i);
        for (int32_t r = 1; r <= process.ParamCount; ++r)
            page.StringGrid->SetCells(2, r, ToQt(FloatToText(tables_.Params[offset + r].Value)));
        page.StringGrid->WidenColumnsToTexts();
    });
}

// The drivers for CalcTime are read into tables_.Drivers first, as the processes are computed from
// the tables afterwards.
void TFmParameter::CalculateProcesses()
{
    const TModelDef& def = tables_.ModelDef;
    TDriverFile file;
    OpenDriverFile(file, def, tables_.DriverFileName, def.DriverCount, tables_.Drivers, false, ErrorBox(dialogs_));
    RestartDriverReader(tables_);
    DriversAtTime(file, tables_, tables_.Drivers, tables_.CalcTime);
    CloseDriverFile(file);
    ComputeProcesses(tables_, tables_.States, tables_.CalcTime, tables_.Processes, false);
}

void TFmParameter::updateparams()
{
    // Declared outside the try block so that the handler can tell whether anything was stored and
    // which cell was being read.
    bool written = false;
    TMyTabSheet* readingPage = nullptr;
    int32_t readingRow = 0;
    try {
        ForEachPage([this, &written, &readingPage, &readingRow](int32_t i, TMyTabSheet& page) {
            const int32_t offset = ParamOffset(tables_, i);
            readingPage = &page;
            for (readingRow = 1; readingRow <= tables_.Processes[i].ParamCount; ++readingRow) {
                // A bad text throws before the store, so its parameter keeps the old value. If the
                // third cell is bad, the first two are already new and stay so.
                tables_.Params[offset + readingRow].Value =
                    StrToFloat(page.StringGrid->Cells(2, readingRow).toStdString());
                written = true;
            }
        });
    } catch (...) {
        // The cells before the bad one are in Params: unsaved, and no longer what the output came from.
        if (written) {
            ParamsEdited(tables_);
            OutputInvalidated(tables_);
        }
        // The message names only the text: the editor shows where it stands.
        if (readingPage) {
            // The page has to be active first, as a grid on a hidden page cannot take the focus.
            PageControl->SetActivePage(readingPage);
            readingPage->StringGrid->SetCurrentCell(2, readingRow);
            readingPage->StringGrid->setFocus();
        }
        // Passing the exception on stops the callers: OK does not close the window, and an update
        // computes nothing from half-read values.
        throw;
    }
    ParamsEdited(tables_);
}

// Returns false only when the user declines the question; a bad cell leaves by exception instead.
// Once confirmed, the question does not return until the window is opened again.
bool TFmParameter::UpdateProcesses()
{
    if (!updateConfirmed_) {
        if (dialogs_.MessageDlg("Previous parameter values will be lost if you proceed. Continue?",
                                TMsgDlgType::Warning, TMsgDlgBtn::OK | TMsgDlgBtn::Cancel) != TModalResult::OK)
            return false;
        // From now on leaving the window cannot undo the write-back.
        BtnClose->setText("&Close");
        updateConfirmed_ = true;
    }
    updateparams();
    FormShow(BtnUpdateProc);
    // The data window is refreshed only if it is open and showing processes; otherwise it is left
    // alone.
    if (dataForm_.isVisible() && dataForm_.ShowingProcesses())
        dataForm_.UpdateProcess();
    return true;
}

void TFmParameter::BtnUpdateProcClick() { UpdateProcesses(); }

void TFmParameter::BtnShowAllProcessClick()
{
    if (UpdateProcesses())
        dataForm_.ShowProcess();
}

void TFmParameter::BtnOKClick()
{
    // Comes first because it throws on a bad cell, which leaves this window and the data window
    // open for a correction.
    updateparams();
    if (dataForm_.isVisible())
        dataForm_.hide();
    accept();
}

// Drops only text that was not yet written back; values stored by an earlier update stay in
// Params.
void TFmParameter::BtnCloseClick()
{
    if (dataForm_.isVisible())
        dataForm_.hide();
    reject();
}

bool TFmParameter::StringGridSelectCell(int column, int) const { return column == 2; }

void TFmParameter::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimized window also sends a show event, and refilling the grids then would
    // overwrite values being typed.
    if (!event->spontaneous())
        FormShow(this);
}

// Escape goes through BtnClose so that the data window is hidden too; QDialog's own handling would
// only reject this one.
void TFmParameter::keyPressEvent(QKeyEvent* event)
{
    if (!PressCancelButton(event, BtnClose))
        QDialog::keyPressEvent(event);
}
