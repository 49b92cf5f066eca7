// The application object. Its default error handler shows the message of any exception that a
// window's handler lets go, and the action that raised it stops there.
#pragma once

#include <QApplication>

class IDialogs;

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    void SetDialogs(IDialogs* dialogs) { dialogs_ = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of the exception in flight; call only inside a catch block.
    static void ShowException(IDialogs* dialogs);

private:
    IDialogs* dialogs_ = nullptr;
};
