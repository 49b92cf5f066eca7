// The dialog service: every message box, file dialog, input box and modal window goes through it,
// so that window tests can answer them with a script.
#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <string>

class QDialog;

enum class TMsgDlgType { Warning, Error, Information, Confirmation };

enum class TMsgDlgBtn { Yes = 1, No = 2, OK = 4, Cancel = 8 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// The result of a message box or of a modal window; Cancel and OK are QDialog's Rejected and Accepted.
enum class TModalResult { Cancel = 0, OK = 1, Yes = 2, No = 3 };

struct TFileDialog {
    enum class Kind { Open, Save };
    Kind DialogKind = Kind::Open;
    QString Title;
    QString DefaultExt;      // without the dot
    QString Filter;          // "Description|pattern|Description|pattern"
    bool FileMustExist = false;
    bool PromptCreate = false;     // a missing file is accepted after asking to create it
    bool PromptOverwrite = false;  // an existing file is replaced only after asking
    bool RefuseReadOnly = false;
};

class IDialogs {
public:
    virtual ~IDialogs() = default;

    virtual TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // fileName: in the preset name, out the chosen one; false when the user cancels.
    virtual bool ExecuteFileDialog(const TFileDialog& dialog, QString& fileName) = 0;
    // A cancelled input box answers its default text.
    virtual QString InputBox(const QString& caption, const QString& prompt, const QString& defaultText) = 0;
    virtual TModalResult ShowModal(QDialog& window) = 0;
    virtual void Beep() = 0;
};

// Shows an engine's message in an error box with an OK button.
inline std::function<void(const std::string&)> ErrorBox(IDialogs& dialogs)
{
    return [&dialogs](const std::string& message) {
        dialogs.MessageDlg(QString::fromStdString(message), TMsgDlgType::Error, TMsgDlgBtn::OK);
    };
}
