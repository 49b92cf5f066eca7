/*
 * Describes file dialogs without showing any: a caller gets a TFileDialog by value and can alter
 * it without touching another's. TQtDialogs turns such a description into a real dialog.
 * PromptCreate and RefuseReadOnly are checked there once a name is chosen: the first asks before a
 * missing file is accepted, the second turns down an existing file that cannot be written.
 */
#include "ui/core/filechoices.h"

TFileDialog DlgOpenParam()
{
    TFileDialog d;
    d.DialogKind = TFileDialog::Kind::Open;
    d.Title = "Choose Parameter File";
    d.DefaultExt = "par";
    d.Filter = "Parameter FIles (*.par)|*.par|All Files|*.*";
    d.PromptCreate = true;
    d.RefuseReadOnly = true;
    return d;
}

TFileDialog DlgSaveParam()
{
    TFileDialog d;
    d.DialogKind = TFileDialog::Kind::Save;
    d.Title = "Save Parameter File";
    d.DefaultExt = "par";
    d.Filter = "Parameter Files (*.par)|*.par|All Files|*.*";
    d.PromptOverwrite = true;
    d.PromptCreate = true;
    d.RefuseReadOnly = true;
    return d;
}

TFileDialog DlgOpenDriver()
{
    // Starting from the parameter dialog keeps its Open kind, PromptCreate and RefuseReadOnly, so
    // changing those there changes this dialog too.
    TFileDialog d = DlgOpenParam();
    d.Title = "Open Driver File";
    d.DefaultExt = "drr";
    d.Filter = "Driver files (*.drr)|*.drr|All files|*.*";
    return d;
}

TFileDialog DlgSaveDriver()
{
    TFileDialog d;
    d.DialogKind = TFileDialog::Kind::Save;
    d.Title = "Save Driver File as";
    d.DefaultExt = "drr";
    d.Filter = "Driver Files (*.drr)|*.drr|All Files (*.*)|*.*";
    d.PromptOverwrite = true;
    return d;
}

TFileDialog DlgSaveOutput()
{
    TFileDialog d;
    d.DialogKind = TFileDialog::Kind::Save;
    d.Title = "Save Output File as";
    d.DefaultExt = "out";
    d.Filter = "Output Files (*.out)|*.out|All Files (*.*)|*.*";
    d.RefuseReadOnly = true;
    return d;
}

TFileDialog DlgOpenOutput()
{
    TFileDialog d;
    d.DialogKind = TFileDialog::Kind::Open;
    d.Title = "Open Output File";
    d.DefaultExt = "out";
    d.Filter = "Output Files (*.out)|*.out|All Files (*.*)|*.*";
    d.FileMustExist = true;
    return d;
}
