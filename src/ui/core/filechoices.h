// The file dialogs of the run's three files and of Output, From File, as the main window and the
// driver editor present them.
#pragma once

#include "ui/core/dialogs.h"

TFileDialog DlgOpenParam();
TFileDialog DlgSaveParam();
TFileDialog DlgOpenDriver();
TFileDialog DlgSaveDriver();
TFileDialog DlgSaveOutput();
TFileDialog DlgOpenOutput();
