// What the editing windows' tests share: the example site's tables and typing into a grid cell.
#pragma once

#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "ui/editors/newcontrols.h"
#include "engine/files/fileio.h"

#include <QLineEdit>
#include <QtTest>

#include <stdexcept>
#include <string>

// Start-up done, the example site's parameter file read and its driver file named.
inline void LoadSite(TModelTables& tables)
{
    StartUp(tables, "modelshell");
    const TModelDef& def = tables.ModelDef;
    const bool read = ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount,
                                    tables.States, [](const std::string& message) { throw std::runtime_error(message); });
    if (!read)
        throw std::runtime_error("the example parameter file was not read");
    tables.ParamFileName = EXAMPLE_PARAMS;
    tables.DriverFileName = EXAMPLE_DRIVERS;
}

// As the user types: the cell becomes current, its editor opens, the old text is selected and
// replaced key by key. The editor stays open.
inline void TypeIntoCell(TStringGrid& grid, int column, int row, const QString& text)
{
    grid.SetCurrentCell(column, row);
    QCOMPARE(grid.Col(), column);
    QCOMPARE(grid.Row(), row);
    if (grid.indexWidget(grid.currentIndex()) == nullptr)
        grid.edit(grid.currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
    QVERIFY(editor != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

// Clicks a cell of a grid that is on screen.
inline void ClickCell(TStringGrid& grid, int column, int row)
{
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row - 1, column)).center());
}
