#include "editors/MetallicEditDialogWin32.h"

#include "editors/VoiceEditDialogWin32.h"
#include "editors/VoiceEditRules.h"
#include "resources/resource.h"
#include "ui/DialogTextWin32.h"

#include <memory>
#include <optional>
#include <string>

namespace {

struct MetallicDialog {
    HWND voiceDialog;
    std::function<PartialParam*()> selected;
    Kit* kit;
    int slot;

    // A change of the selected partial's values, as an edit of the kit when there is one.
    template <class Change>
    void Edit(Change&& change) const {
        std::optional<Kit::Transaction> edit;
        if (kit) edit.emplace(*kit, slot);
        change();
    }
};

void Load(HWND dialog, const MetallicParam& metallic) {
    const MetallicForm form = FormatMetallic(metallic);
    SetDlgItemTextW(dialog, IDC_METALLIC_FREQUENCY_H, form.frequencyH.c_str());
    SetDlgItemTextW(dialog, IDC_METALLIC_FREQUENCY_L, form.frequencyL.c_str());
    SetDlgItemTextW(dialog, IDC_METALLIC_DUTY, form.duty.c_str());
    SetDlgItemTextW(dialog, IDC_METALLIC_COUNT, form.count.c_str());
    CheckDlgButton(dialog, IDC_METALLIC_THRU, metallic.m_bThru ? BST_CHECKED : BST_UNCHECKED);
}

void Show(HWND dialog, const MetallicDialog& state) {
    PartialParam* partial = state.selected ? state.selected() : nullptr;
    if (!partial) return;
    Load(dialog, partial->m_metallic);
    // Below the voice edit dialog at every showing, but never with OK and CANCEL off the screen.
    PlaceEditorWindow(dialog, Below(ScreenRectOf(state.voiceDialog)), state.voiceDialog, HWND_TOPMOST,
                      SWP_SHOWWINDOW);
}

void TakeOver(HWND dialog, const MetallicDialog& state) {
    PartialParam* partial = state.selected ? state.selected() : nullptr;
    if (!partial) return;
    const MetallicForm form{ItemText(dialog, IDC_METALLIC_FREQUENCY_H), ItemText(dialog, IDC_METALLIC_FREQUENCY_L),
                            ItemText(dialog, IDC_METALLIC_DUTY), ItemText(dialog, IDC_METALLIC_COUNT)};
    // A refused count leaves the dialog open with what was typed. The form is taken into a copy
    // first: its refusal shows a message box, which must not be up while the kit is held.
    MetallicParam taken = partial->m_metallic;
    if (!TakeMetallicForm(form, taken, dialog)) return;
    state.Edit([&] { partial->m_metallic = taken; });
    ShowWindow(dialog, SW_HIDE);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<MetallicDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND:
        if (!state) return FALSE;
        switch (LOWORD(wParam)) {
        case ID_SHOW_METALLIC:
            Show(dialog, *state);
            return TRUE;
        case ID_PARTIAL_SELECTED:
        case IDCANCEL:
            ShowWindow(dialog, SW_HIDE);
            return TRUE;
        case IDOK:
            TakeOver(dialog, *state);
            return TRUE;
        case IDC_METALLIC_THRU:
            if (PartialParam* partial = state->selected ? state->selected() : nullptr) {
                const int thru = IsDlgButtonChecked(dialog, IDC_METALLIC_THRU) == BST_CHECKED ? 1 : 0;
                state->Edit([&] { partial->m_metallic.m_bThru = thru; });
            }
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE:
        ShowWindow(dialog, SW_HIDE);
        return TRUE;
    case WM_NCDESTROY:
        delete state;
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

HWND CreateMetallicEditDialog(HINSTANCE resources, HWND voiceDialog, std::function<PartialParam*()> selected,
                              Kit* kit, int slot) {
    auto state = std::make_unique<MetallicDialog>(MetallicDialog{voiceDialog, std::move(selected), kit, slot});
    // Owned by the voice edit dialog: a click there (PLAY) must not bury it.
    HWND dialog = CreateDialogParamW(resources, MAKEINTRESOURCEW(IDD_METALLIC_EDIT), voiceDialog, &Procedure,
                                     reinterpret_cast<LPARAM>(state.get()));
    if (dialog) state.release();  // the window owns it now
    return dialog;
}
