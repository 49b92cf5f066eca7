/*
 * Carries out the dialog requests of the windows with Qt's own dialogs, parented to the widget
 * given to TQtDialogs. A file request has its filter text translated to Qt's form, runs the
 * dialog, and puts the chosen name through a check that may ask the user or refuse. A refused name
 * brings the same dialog up again, so the caller sees either an accepted name or a cancel.
 */
#include "ui/core/qtdialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

// Parts are taken in pairs, and a last description without a pattern is dropped. "Parameter Files
// (*.par)|*.par|All Files|*.*" gives "Parameter Files (*.par)" and "All Files (*)". Semicolons
// become spaces because Qt separates patterns that way.
QStringList QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace("*.*", "*");
        pattern.replace(';', ' ');
        // Qt shows the patterns after the description itself, so a description that names them
        // already ("Output Files (*.out)") gives them up.
        QString description = parts[i];
        const qsizetype open = description.lastIndexOf(" (");
        if (open >= 0 && description.endsWith(')'))
            description.truncate(open);
        filters << description + " (" + pattern + ")";
    }
    return filters;
}

QString SuffixOfNameFilter(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf('(');
    if (open < 0 || !filter.endsWith(')'))
        return {};
    // For "Output Files (*.out)" the bracket is at 13 and the length 20, so 5 characters from 14
    // are taken: "*.out", which yields "out".
    const QString patterns = filter.mid(open + 1, filter.size() - open - 2);
    if (!patterns.startsWith("*.") || patterns.contains(' '))
        return {};
    const QString suffix = patterns.mid(2);
    if (suffix.contains('*') || suffix.contains('?') || suffix.contains('['))
        return {};
    return suffix;
}

TModalResult TQtDialogs::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title = "Information";
    switch (type) {
    case TMsgDlgType::Warning:
        icon = QMessageBox::Warning;
        title = "Warning";
        break;
    case TMsgDlgType::Error:
        icon = QMessageBox::Critical;
        title = "Error";
        break;
    case TMsgDlgType::Information:
        break;
    case TMsgDlgType::Confirmation:
        icon = QMessageBox::Question;
        title = "Confirm";
        break;
    }
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent_);
    if (buttons.testFlag(TMsgDlgBtn::Yes))
        box.addButton(QMessageBox::Yes);
    if (buttons.testFlag(TMsgDlgBtn::No))
        box.addButton(QMessageBox::No);
    if (buttons.testFlag(TMsgDlgBtn::OK))
        box.addButton(QMessageBox::Ok);
    if (buttons.testFlag(TMsgDlgBtn::Cancel))
        box.addButton(QMessageBox::Cancel);
    // The result is the standard button that closed the box; whatever is not Yes, No or OK counts
    // as Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TModalResult::Yes;
    case QMessageBox::No:
        return TModalResult::No;
    case QMessageBox::Ok:
        return TModalResult::OK;
    default:
        return TModalResult::Cancel;
    }
}

// Judges a name after the file dialog has closed. A missing file passes unless PromptCreate is set
// and the user declines; the read-only test concerns existing files only, since a missing one has
// no permissions to look at.
bool TQtDialogs::Acceptable(const TFileDialog& dialog, const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (!dialog.PromptCreate)
            return true;
        return MessageDlg(fileName + "\nThis file does not exist. Create the file?", TMsgDlgType::Confirmation,
                          TMsgDlgBtn::Yes | TMsgDlgBtn::No) == TModalResult::Yes;
    }
    if (dialog.RefuseReadOnly && !info.isWritable()) {
        MessageDlg(fileName + "\nThis file is read-only. Choose another name.", TMsgDlgType::Warning, TMsgDlgBtn::OK);
        return false;
    }
    return true;
}

// fileName is both the preselected name and the result, and it changes only when true is returned.
bool TQtDialogs::ExecuteFileDialog(const TFileDialog& dialog, QString& fileName)
{
    QFileDialog box(parent_, dialog.Title);
    const QStringList filters = QtNameFilters(dialog.Filter);
    box.setNameFilters(filters);
    box.setDefaultSuffix(dialog.DefaultExt);
    // A name typed without a suffix takes that of the file type chosen, when the type has one.
    QObject::connect(&box, &QFileDialog::filterSelected, &box, [&box, &dialog](const QString& filter) {
        const QString suffix = SuffixOfNameFilter(filter);
        // Choosing "All Files (*)" yields no suffix, so DefaultExt applies again instead of the
        // suffix of the type chosen before.
        box.setDefaultSuffix(suffix.isEmpty() ? dialog.DefaultExt : suffix);
    });
    if (dialog.DialogKind == TFileDialog::Kind::Save) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
        if (!dialog.PromptOverwrite)
            box.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        box.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile lets the name of a missing file through, which is what gives Acceptable the
        // chance to offer creating it.
        box.setFileMode(dialog.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!fileName.isEmpty())
        box.selectFile(fileName);
    while (box.exec() == QDialog::Accepted) {
        const QStringList chosen = box.selectedFiles();
        if (chosen.isEmpty())
            continue;
        if (Acceptable(dialog, chosen.first())) {
            fileName = chosen.first();
            return true;
        }
    }
    return false;
}

// Cancelling returns defaultText, so a caller cannot tell it from accepting the default unchanged.
QString TQtDialogs::InputBox(const QString& caption, const QString& prompt, const QString& defaultText)
{
    QInputDialog box(parent_);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // The default text shows whole, with room to type more; the dialog's layout sizes it around the box.
    if (auto* edit = box.findChild<QLineEdit*>()) {
        const QFontMetrics metrics = edit->fontMetrics();
        edit->setMinimumWidth(metrics.horizontalAdvance(defaultText) + metrics.averageCharWidth() * 24);
    }
    return box.exec() == QDialog::Accepted ? box.textValue() : defaultText;
}

// The code the window finishes with is converted as it is, so a window run this way must finish
// with a TModalResult value.
TModalResult TQtDialogs::ShowModal(QDialog& window) { return static_cast<TModalResult>(window.exec()); }

void TQtDialogs::Beep() { QApplication::beep(); }
