/*
 * Shows the driver file as editable text under two header lines and writes the text back under a
 * name the user confirms. FormActivate rebuilds the text from the model tables and the file at
 * each showing and after each file choice, and clears the document's modified flag. BtnCloseClick
 * relies on that flag to decide whether to ask about saving. The whole text is saved as it stands,
 * header lines included, and the dialog's result tells the main window whether the driver file may
 * have changed.
 */
#include "ui/files/note.h"

#include "ui/core/filechoices.h"
#include "engine/core/numtext.h"
#include "engine/core/runstate.h"
#include "engine/files/fileio.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Passed to PadCutLeft for titles, units and numbers alike, so that in the fixed-pitch font each
// value stands under its driver's name.
constexpr int ColumnWidth = 21;

std::string NumberColumn(double value) { return PadCutLeft(FormatGeneral(value, 15), ColumnWidth); }

}  // namespace

TFmNote::TFmNote(TModelTables& tables, IDialogs& dialogs, std::function<void()> chooseDriver, QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs), chooseDriver_(std::move(chooseDriver))
{
    setObjectName("FmNote");
    setWindowTitle("Driver Variables");
    resize(640, 400);

    MoDrivers = new QPlainTextEdit(this);
    MoDrivers->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MoDrivers->setLineWrapMode(QPlainTextEdit::NoWrap);
    MoDrivers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MoDrivers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Panel1 = new QWidget(this);
    BtnChooseFile = new QPushButton("C&hoose Driver File", Panel1);
    BtnSaveFile = new QPushButton("&Save File", Panel1);
    BtnClose = new QPushButton("&Close", Panel1);
    auto* buttons = new QHBoxLayout(Panel1);
    for (QPushButton* button : {BtnChooseFile, BtnSaveFile, BtnClose}) {
        // Enter belongs to the editor, never to a button.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MoDrivers, 1);
    layout->addWidget(Panel1);

    connect(BtnChooseFile, &QPushButton::clicked, this, &TFmNote::BtnChooseFileClick);
    connect(BtnSaveFile, &QPushButton::clicked, this, &TFmNote::BtnSaveFileClick);
    connect(BtnClose, &QPushButton::clicked, this, &TFmNote::BtnCloseClick);
}

void TFmNote::FormActivate()
{
    const std::string& fileName = tables_.DriverFileName;
    setWindowTitle(QString::fromStdString("Driver Variables - " +
                                          (fileName.empty() ? std::string("No driver file selected") : fileName)));

    const TModelDef& def = tables_.ModelDef;
    std::string titles = PadCutLeft("Time", ColumnWidth);
    std::string units = PadCutLeft(def.TimeUnit, ColumnWidth);
    // Driver entries count from 1. The time column comes before them, so two drivers give three
    // columns.
    for (int32_t i = 1; i <= def.DriverCount; ++i) {
        titles += PadCutLeft(tables_.Drivers[i].Name, ColumnWidth);
        units += PadCutLeft(tables_.Drivers[i].Units, ColumnWidth);
    }
    std::string text = titles + '\n' + units;
    // Shown before the file is read, so that a failed read leaves the header lines.
    MoDrivers->setPlainText(QString::fromStdString(text));
    // Filling the editor is not an edit. BtnCloseClick asks about saving only when this flag is
    // set.
    MoDrivers->document()->setModified(false);
    if (fileName.empty())
        return;

    TDriverFile file;
    OpenDriverFile(file, def, fileName, def.DriverCount, tables_.Drivers, false, ErrorBox(dialogs_));
    double time = 0;
    // Each record is read into the shared driver table, so filling the editor also replaces the
    // drivers' current values there.
    while (ReadDriverRecord(file, time, def.DriverCount, tables_.Drivers)) {
        text += '\n';
        text += NumberColumn(time);
        for (int32_t i = 1; i <= def.DriverCount; ++i)
            text += NumberColumn(tables_.Drivers[i].Value);
    }
    CloseDriverFile(file);
    MoDrivers->setPlainText(QString::fromStdString(text));
    MoDrivers->document()->setModified(false);
}

void TFmNote::BtnChooseFileClick()
{
    chooseDriver_();
    // Runs whether or not the choice was confirmed, so the text matches the file the tables name
    // now.
    FormActivate();
}

void TFmNote::BtnSaveFileClick()
{
    SaveDrivers();
    done(int(TModalResult::OK));
}

void TFmNote::BtnCloseClick()
{
    // Stays false when nothing was edited, when the user answers No, and when Yes is followed by a
    // cancelled file dialog; the window then closes with Cancel.
    bool saved = false;
    if (MoDrivers->document()->isModified() &&
        dialogs_.MessageDlg("The changes you made to the drivers are about to be lost. "
                            "Do you want to save the driver file before proceeding?",
                            TMsgDlgType::Warning, TMsgDlgBtn::Yes | TMsgDlgBtn::No) == TModalResult::Yes)
        saved = SaveDrivers();
    // A written file is a changed driver file, whichever button closed the window.
    done(int(saved ? TModalResult::OK : TModalResult::Cancel));
}

void TFmNote::reject() { BtnCloseClick(); }

void TFmNote::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TFmNote::SaveDrivers()
{
    QString fileName = QString::fromStdString(tables_.DriverFileName);
    if (!dialogs_.ExecuteFileDialog(DlgSaveDriver(), fileName))
        return false;
    // The run goes on with the file it had until the new one is written: a failed save must not leave
    // it naming a file that does not exist.
    SaveTextLines(fileName.toStdString(), EditorLines());
    tables_.DriverFileName = fileName.toStdString();
    // The main window's ChooseDriver takes the same step for a file that exists, as this one now
    // does.
    ExistingDriverFileNamed(tables_);
    return true;
}

std::vector<std::string> TFmNote::EditorLines() const
{
    std::vector<std::string> lines;
    const QString text = MoDrivers->toPlainText();
    // Splitting an empty string would give one empty line, so an empty editor is answered with no
    // lines at all. Text ending in a line break keeps its last empty line: "a\n" gives "a" and "".
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}
