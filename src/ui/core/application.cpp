/*
 * Catches whatever escapes an event handler, shows its message and lets the event loop carry on.
 */
#include "ui/core/application.h"

#include "ui/core/dialogs.h"

#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(dialogs_);
        return false;
    }
}

void TApplication::ShowException(IDialogs* dialogs)
{
    QString message;
    try {
        // Rethrows the current exception to learn its type; with none in flight this would end the
        // program.
        throw;
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
    } catch (...) {
        message = "Unknown error";
    }
    if (dialogs)
        dialogs->MessageDlg(message, TMsgDlgType::Error, TMsgDlgBtn::OK);
}
