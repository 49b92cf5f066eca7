#include "ui/core/application.h"
#include "ui/main/frontend.h"
#include "ui/core/qtdialogs.h"
#include "engine/core/stypes.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    TModelTables tables;
    TQtDialogs dialogs;
    app.SetDialogs(&dialogs);
    // argv[0], not the resolved executable: a link named modelbatch must keep its name.
    TMainForm mainForm(tables, dialogs, argc > 0 ? argv[0] : "");
    dialogs.SetParent(&mainForm);
    mainForm.show();
    return app.exec();
}
