// File -> "Export Kit…": a modal dialog (template 1016) that exports the kit as it is now (the
// voices as edited, the notes, levels, pans and play rules) for another sampler. The export runs
// on a worker thread while the dialog shows its progress; Cancel (or Esc) stops it and leaves
// whatever was in the folder before. GUI thread.
#pragma once

#include <windows.h>

#include <string>

class Kit;

struct ExportKitDialogContext {
    HINSTANCE instance;  // holds the dialog template
    const Kit& kit;
    // The folder the dialog starts with; the folder of a finished export when it returns.
    std::wstring& folder;
};

// True when an export was written (a message then said what and where).
bool RunExportKitDialog(const ExportKitDialogContext& context, HWND owner);
