/*
 * After construction alone, the main form must show the model's name as its title, and the tables
 * must hold 13 states with batch mode off.
 */
#include "core/frontend.h"
#include "core/stypes.h"
#include "support/fakedialogs.h"

#include <QtTest>

class FrontendTest : public QObject {
    Q_OBJECT
private slots:
    void captionIsTheModelName()
    {
        TModelTables tables;
        TFakeDialogs dialogs;
        TMainForm form(tables, dialogs, "/usr/bin/modelshell");
        QCOMPARE(form.windowTitle(), QString("Water"));
        QCOMPARE(tables.ModelDef.StateCount, 13);
        QVERIFY(!tables.BatchMode);
    }
};

QTEST_MAIN(FrontendTest)
#include "frontend_test.moc"
