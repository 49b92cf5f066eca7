#include "core/frontend.h"
#include "core/stypes.h"

#include <QtTest>

class FrontendTest : public QObject {
    Q_OBJECT
private slots:
    void captionIsTheModelName()
    {
        TModelTables tables;
        TMainForm form(tables, "/usr/bin/modelshell");
        QCOMPARE(form.windowTitle(), QString("Water"));
        QCOMPARE(tables.ModelDef.StateCount, 13);
        QVERIFY(!tables.BatchMode);
    }
};

QTEST_MAIN(FrontendTest)
#include "frontend_test.moc"
