#include "core/frontend.h"
#include "core/stypes.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TModelTables tables;
    // argv[0], not the resolved executable: a link named modelbatch must keep its name.
    TMainForm mainForm(tables, argc > 0 ? argv[0] : "");
    mainForm.show();
    return app.exec();
}
