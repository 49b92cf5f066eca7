// The main window.
#pragma once

#include "core/stypes.h"

#include <QMainWindow>

#include <string_view>

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Creating the main window runs the start-up sequence on `tables`.
    TMainForm(TModelTables& tables, std::string_view programFile, QWidget* parent = nullptr);

private:
    TModelTables& tables_;
};
