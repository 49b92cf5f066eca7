/*
 * Runs start-up on the caller's tables first, because the window's title is then taken from them.
 */
#include "core/frontend.h"

#include "core/startup.h"

TMainForm::TMainForm(TModelTables& tables, std::string_view programFile, QWidget* parent)
    : QMainWindow(parent), tables_(tables)
{
    StartUp(tables_, programFile);
    setWindowTitle(QString::fromStdString(tables_.ModelDef.ModelName));
}
