/*
 * Shows the two switches as check boxes in a modal dialog. RunSystemSettingsDialog passes the
 * address of its local copy as the init parameter, the procedure keeps that pointer in DWLP_USER,
 * and OK writes the boxes through it. The copy stays valid throughout, because DialogBoxParamW
 * returns only after the dialog has ended.
 */
#include "app/SystemSettingsDialogWin32.h"

#include "resources/resource.h"

namespace {

INT_PTR CALLBACK SystemSettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const auto* values = reinterpret_cast<const SystemSettingsValues*>(lParam);
        CheckDlgButton(dialog, IDC_ENABLE_NOTE_OFF, values->noteOffEnabled ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_WAVE_MONITOR, values->waveMonitor ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            auto* values = reinterpret_cast<SystemSettingsValues*>(GetWindowLongPtrW(dialog, DWLP_USER));
            values->noteOffEnabled = IsDlgButtonChecked(dialog, IDC_ENABLE_NOTE_OFF) == BST_CHECKED;
            values->waveMonitor = IsDlgButtonChecked(dialog, IDC_WAVE_MONITOR) == BST_CHECKED;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // FALSE leaves the message to the dialog manager's own handling.
    return FALSE;
}

}  // namespace

bool RunSystemSettingsDialog(HINSTANCE instance, HWND owner, SystemSettingsValues& values) {
    // The dialog writes a copy: Cancel, and a dialog that never appears, change nothing.
    SystemSettingsValues edited = values;
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SYSTEM_SETTINGS), owner,
                                           &SystemSettingsProc, reinterpret_cast<LPARAM>(&edited));
    // Cancel gives IDCANCEL and a dialog that could not be created gives 0 or -1; none of these
    // equals IDOK.
    if (result != IDOK) return false;
    values = edited;
    return true;
}
