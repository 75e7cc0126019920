/*
 * Runs the kit dialogs as modal Win32 dialogs over a shared context of kit, file operations and
 * view. Each entry function puts a DialogState on its stack and hands it to RunDialog, which
 * blocks until the dialog ends. DialogProc stores the state's address in the window and passes
 * messages on to a handler struct chosen at compile time. Init fills the controls from the kit,
 * and OK reads them back and acts on the kit or its files. The result travels back in the state's
 * succeeded flag, not in the dialog's return code.
 */
#include "app/KitDialogsWin32.h"

#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "model/Kit.h"
#include "model/KitDialogRules.h"
#include "model/KitFiles.h"
#include "model/KitSettingsRules.h"
#include "resources/resource.h"
#include "ui/DialogTextWin32.h"
#include "ui/FileDialogsWin32.h"
#include "ui/ModalScopeWin32.h"
#include "ui/WindowPlacementWin32.h"

#include <array>
#include <string>
#include <vector>

namespace {

// One run of one dialog. It lives on the stack of the entry function, which is enough because the
// modal call returns only once the dialog is gone.
struct DialogState {
    explicit DialogState(const KitDialogContext& c) : context(c) {}
    // Held by reference: the caller's context has to stay alive until the entry function returns.
    const KitDialogContext& context;
    bool saving = false;     // the instrument dialog: save rather than load
    std::wstring folder;     // the instrument save dialog's chosen folder
    // False until an operation reports success, so Cancel, or a dialog that could not be created,
    // also reads as false.
    bool succeeded = false;
};

// Does not check the pointer. It is valid only after DialogProc has stored it on WM_INITDIALOG;
// the handlers rely on DialogProc holding back anything earlier.
DialogState& State(HWND dialog) { return *reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// Messages of the file operations: caption "Message Box", error icon, no owner (task-modal).
void ShowFileMessage(const std::wstring& text) {
    UserMessage message{text, L"Message Box", MessageIcon::Error, MessageButtons::Ok, nullptr};
    message.taskModal = true;
    ShowUserMessage(message);
}

// Unlike ShowFileMessage, this message is owned by the dialog, so it stays in front of it while
// the user looks up the row. The slot is 0-based.
void ShowNoteNumberError(HWND dialog, int slot) {
    ShowUserMessage(NoteNumberErrorText(slot), kNoteNumberErrorCaption, MessageIcon::None, MessageButtons::Ok, dialog);
}

// A relative or oddly separated path made into the full path it names now.
std::wstring FullPath(const std::wstring& path) {
    // Called without a buffer, the function returns the size needed including the terminating
    // null; called with one, it returns the length without it. For C:\Kits\a.b that is 12 first
    // and 11 afterwards.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // A result as large as the buffer means the full path grew between the two calls, for instance
    // because the current folder changed. The path is then returned as it was given.
    if (written == 0 || written >= needed) return path;
    // Drops the place kept for the terminating null, which would otherwise stay in the string as a
    // character and spoil anything appended to it, such as an extension.
    full.resize(written);
    return full;
}

// Returns a copy made while the Reading is still held, so callers can use the name after the voice
// has changed or gone. A slot without a voice gives an empty name.
std::wstring VoiceName(const Kit& kit, int slot) {
    const Kit::Reading reading(kit);
    const VoiceParam* voice = kit.Voice(slot);
    return voice ? voice->m_name : std::wstring();
}

// Entries are shown from 1 but their positions count from 0: the entry "1" is slot 0. SelectedSlot
// depends on this order, so the combo box must not sort its entries, or "10" would come before
// "2".
void FillSlotList(HWND dialog, int id) {
    for (int slot = 1; slot <= kSlotCount; ++slot)
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(slot).c_str()));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

// The list position is the 0-based slot itself. With nothing selected it falls back to slot 0
// rather than passing on CB_ERR, which is -1.
int SelectedSlot(HWND dialog, int id) {
    const LRESULT selected = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? 0 : static_cast<int>(selected);
}

// One instance is made per handler type, so the handler needs no place in the window data; only
// the state pointer is kept there.
template <class Handler>
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG. The pointer is still
    // null then, and a handler calling State would dereference it.
    if (!GetWindowLongPtrW(dialog, DWLP_USER)) return FALSE;
    return Handler::Handle(dialog, message, wParam, lParam);
}

template <class Handler>
void RunDialog(DialogState& state, int templateId, HWND owner) {
    // Has to be created before the dialog and live past its end, so it covers the whole modal
    // loop; its destructor runs when this function returns.
    ThreadWindowsDisabled others(owner);
    // The return value is not used. If the dialog cannot be created, no handler runs and
    // state.succeeded keeps its false.
    DialogBoxParamW(state.context.instance, MAKEINTRESOURCEW(templateId), owner, &DialogProc<Handler>,
                    reinterpret_cast<LPARAM>(&state));
}

// ---- Save ALL ----

struct SaveAll {
    // Row controls are addressed as a FIRST id plus the slot, here and in the other dialogs with
    // rows. The resource ids of a column must therefore run without gaps for kSlotCount rows, in
    // slot order.
    static void CheckAll(HWND dialog, bool on) {
        for (int slot = 0; slot < kSlotCount; ++slot)
            CheckDlgButton(dialog, IDC_SAVE_ALL_CHECK_FIRST + slot, on ? BST_CHECKED : BST_UNCHECKED);
    }

    static void Init(HWND dialog) {
        const Kit& kit = State(dialog).context.kit;
        SetWindowTextW(dialog, L"Save Parameters");
        CheckAll(dialog, true);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            SetDlgItemTextW(dialog, IDC_SAVE_ALL_NAME_FIRST + slot, SaveAllNameText(VoiceName(kit, slot), slot).c_str());
            // The note is a single atomic, read without the Kit::Reading that VoiceName takes.
            // Relaxed order is enough because no other data is read on the strength of it.
            SetDlgItemInt(dialog, IDC_SAVE_ALL_NOTE_FIRST + slot,
                          static_cast<UINT>(kit.m_slots[static_cast<size_t>(slot)].note.load(std::memory_order_relaxed)),
                          FALSE);
        }
    }

    // Works in two stages: the typed notes go into the kit first, then the kit file is written.
    // The notes stay in the kit even when the save is refused and the user then cancels.
    static void Ok(HWND dialog) {
        DialogState& state = State(dialog);
        const KitDialogContext& context = state.context;
        const std::wstring path = ItemText(dialog, IDC_SAVE_ALL_PATH);
        // Checked before the notes are applied, so OK without a file name changes nothing in the
        // kit.
        if (path.empty()) {
            ShowFileMessage(L"Error : No filename!!");
            return;
        }
        std::array<std::wstring, kSlotCount> rows;
        for (int slot = 0; slot < kSlotCount; ++slot) rows[static_cast<size_t>(slot)] = ItemText(dialog, IDC_SAVE_ALL_NOTE_FIRST + slot);
        const int invalid = ApplyNoteRows(context.kit, rows);
        // A negative result means every row was taken; otherwise it is the first bad row. With a
        // result of 3, rows 0 to 2 are rewritten from the kit as plain numbers, while row 3 and
        // those after it keep the typed text for correction.
        const int taken = invalid < 0 ? kSlotCount : invalid;
        for (int slot = 0; slot < taken; ++slot)
            SetDlgItemInt(dialog, IDC_SAVE_ALL_NOTE_FIRST + slot,
                          static_cast<UINT>(context.kit.m_slots[static_cast<size_t>(slot)].note.load()), FALSE);
        // Comes before the error message, so the main window already shows the accepted notes
        // while the message is open.
        context.view.ShowNoteNumbers();
        // The first bad row is reported; it and the rows after it keep their notes, and the save goes on.
        if (invalid >= 0) ShowNoteNumberError(dialog, invalid);

        KitSaveRequest request;
        // Made absolute here so that a bare file name is resolved against the current folder as it
        // is at the moment of OK.
        request.path = FullPath(path);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const auto index = static_cast<size_t>(slot);
            request.checked[index] = IsDlgButtonChecked(dialog, IDC_SAVE_ALL_CHECK_FIRST + slot) == BST_CHECKED;
            // Taken from the dialog's fields, not from the voices, so the request carries the
            // names as they are shown at OK.
            request.names[index] = ItemText(dialog, IDC_SAVE_ALL_NAME_FIRST + slot);
        }
        // A refusal (two slots under one file name, a name the kit file cannot hold, a file that
        // cannot be written) keeps the dialog open for a correction.
        if (!context.files.saveKitFile(request)) return;
        state.succeeded = true;
        EndDialog(dialog, IDOK);
    }

    static INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            Init(dialog);
            return TRUE;
        }
        if (message != WM_COMMAND) return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_SAVE_ALL_ON:
        case IDC_SAVE_ALL_OFF:
            CheckAll(dialog, LOWORD(wParam) == IDC_SAVE_ALL_ON);
            return TRUE;
        case IDC_SAVE_ALL_FILE:
            // A cancelled chooser leaves the path field as it was.
            if (std::wstring path; AskSaveKitPath(dialog, path)) SetDlgItemTextW(dialog, IDC_SAVE_ALL_PATH, path.c_str());
            return TRUE;
        case IDOK:
            Ok(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
};

// ---- Load / Save Inst. Parameter ----

struct InstrumentFile {
    // Builds the proposed path anew from the folder, the voice name and the slot. It replaces
    // whatever is in the field, including a path typed by hand.
    static void ShowSavePath(HWND dialog) {
        DialogState& state = State(dialog);
        const int slot = SelectedSlot(dialog, IDC_INSTRUMENT_FILE_SLOT);
        SetDlgItemTextW(dialog, IDC_INSTRUMENT_FILE_PATH,
                        InstrumentSavePathText(state.folder, VoiceName(state.context.kit, slot), slot).c_str());
    }

    // Loading keeps the template's own title and label; saving retitles it. The slot list must be
    // filled first, because ShowSavePath reads the selected slot.
    static void Init(HWND dialog) {
        FillSlotList(dialog, IDC_INSTRUMENT_FILE_SLOT);
        if (!State(dialog).saving) return;
        SetWindowTextW(dialog, L"Save Inst. Parameter");
        SetDlgItemTextW(dialog, IDC_INSTRUMENT_FILE_LABEL, L"Save Inst.-->");
        ShowSavePath(dialog);
    }

    // Loading ends the dialog at once. Saving keeps it open on an empty name or when the user
    // declines to replace a file; otherwise it closes, whatever the write returned.
    static void Ok(HWND dialog) {
        DialogState& state = State(dialog);
        const int slot = SelectedSlot(dialog, IDC_INSTRUMENT_FILE_SLOT);
        const std::wstring text = ItemText(dialog, IDC_INSTRUMENT_FILE_PATH);
        if (!state.saving) {
            // The load shows its own messages; the dialog closes whatever the result.
            KitFiles& files = state.context.files;
            // The text is passed on exactly as typed, without the full path or the extension that
            // the save branch adds.
            state.succeeded = state.context.startMixerOver ? files.loadParameterFileStartingMixerOver(slot, text)
                                                           : files.loadParameterFile(slot, text);
            EndDialog(dialog, IDOK);
            return;
        }
        if (text.empty()) {
            ShowFileMessage(L"File Name Error!!");
            return;
        }
        // The extension goes on before the existence check, so the question names the same file
        // that would be written.
        const std::wstring path = WithParameterExtension(FullPath(text));
        if (FileExists(path)) {
            const std::wstring question = path + L" already exists.\r\nDo you want to replace it?";
            if (ShowUserMessage(question, L"Save Inst. Parameter", MessageIcon::Warning, MessageButtons::YesNo, dialog) !=
                MessageResult::Yes)
                return;
        }
        state.succeeded = state.context.files.saveInstrumentFile(slot, path);
        EndDialog(dialog, IDOK);
    }

    static INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            Init(dialog);
            return TRUE;
        }
        if (message != WM_COMMAND) return FALSE;
        DialogState& state = State(dialog);
        switch (LOWORD(wParam)) {
        case IDC_INSTRUMENT_FILE_SLOT:
            // The combo box sends other notifications under the same id, such as opening its list;
            // only a changed selection may rebuild the path. When loading, the chosen file stays,
            // since the slot is only its destination.
            if (HIWORD(wParam) == CBN_SELCHANGE && state.saving) ShowSavePath(dialog);
            return TRUE;
        case IDC_INSTRUMENT_FILE_FOLDER:
            // The same button picks a folder when saving and a file when loading.
            if (state.saving) {
                // A cancelled chooser leaves no folder: the name alone, in the current folder.
                state.folder.clear();
                AskFolder(dialog, state.folder);
                ShowSavePath(dialog);
            } else if (std::wstring path; AskOpenInstrumentPath(dialog, path)) {
                SetDlgItemTextW(dialog, IDC_INSTRUMENT_FILE_PATH, path.c_str());
            }
            return TRUE;
        case IDOK:
            Ok(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
};

// ---- Copy Parameter ----

struct CopyParameter {
    // Both lists start at their first entry, so OK without a choice asks to copy slot 0 onto
    // itself; what comes of that is left to copyInstrument. The dialog closes whatever the result.
    static INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            FillSlotList(dialog, IDC_COPY_SOURCE);
            FillSlotList(dialog, IDC_COPY_DESTINATION);
            return TRUE;
        }
        if (message != WM_COMMAND) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK: {
            DialogState& state = State(dialog);
            state.succeeded = state.context.files.copyInstrument(SelectedSlot(dialog, IDC_COPY_SOURCE),
                                                                 SelectedSlot(dialog, IDC_COPY_DESTINATION));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
};

// The messages of a dialog that sets itself up in Init, takes OK through its own Ok (which ends
// it or keeps it open) and ends on Cancel; Command answers its other buttons (false: not one).
template <class Dialog>
struct OkCancelHandling {
    // The derived struct names itself as Dialog, so Init, Ok and Command are bound at compile time
    // without virtual calls. DialogProc reaches this function as the derived struct's own Handle.
    // The body is instantiated only when used, by which time the derived struct is complete.
    static INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            Dialog::Init(dialog);
            return TRUE;
        }
        if (message != WM_COMMAND) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            Dialog::Ok(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return Dialog::Command(dialog, LOWORD(wParam)) ? TRUE : FALSE;
        }
    }
};

// ---- Inst. # <- Note# ----

struct NoteMapDialog : OkCancelHandling<NoteMapDialog> {
    // Rows are taken in order up to the first bad one. If row 5 is bad, rows 0 to 4 are already in
    // the kit, and a later Cancel does not take them back, though the dialog then reports false.
    static void Ok(HWND dialog) {
        DialogState& state = State(dialog);
        std::array<std::wstring, kSlotCount> notes, secondNotes;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            notes[static_cast<size_t>(slot)] = ItemText(dialog, IDC_NOTE_MAP_FIRST + slot);
            secondNotes[static_cast<size_t>(slot)] = ItemText(dialog, IDC_NOTE_MAP_SECOND_FIRST + slot);
        }
        const NoteRowProblem problem = ApplyNoteAndSecondNoteRows(state.context.kit, notes, secondNotes);
        // Runs before the result is checked, because a failed attempt may still have changed the
        // notes of earlier rows.
        state.context.view.ShowNoteNumbers();
        if (problem.slot >= 0) {
            // The rows before it are taken; the dialog stays open for a correction.
            ShowUserMessage(NoteRowErrorText(problem), kNoteNumberErrorCaption, MessageIcon::None, MessageButtons::Ok,
                            dialog);
            return;
        }
        state.succeeded = true;
        EndDialog(dialog, IDOK);
    }

    static void Init(HWND dialog) {
        const Kit& kit = State(dialog).context.kit;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotSettings& settings = kit.m_slots[static_cast<size_t>(slot)];
            SetDlgItemInt(dialog, IDC_NOTE_MAP_FIRST + slot, static_cast<UINT>(settings.note.load()), FALSE);
            SetDlgItemTextW(dialog, IDC_NOTE_MAP_SECOND_FIRST + slot, SecondNoteText(settings.secondNote.load()).c_str());
        }
    }

    static bool Command(HWND, int) { return false; }
};

// ---- Kit Settings ----

struct KitSettings : OkCancelHandling<KitSettings> {
    // The position of a choice is the value stored for it, so the order of the choices must match
    // the values and the combo box must not sort them.
    static void FillCombo(HWND dialog, int id, const std::vector<std::wstring>& choices) {
        for (const std::wstring& choice : choices)
            SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
    }

    // The counterpart of Rows: both must cover the same fields, or a setting would be shown and
    // then lost on OK, or read without having been shown. The group and trigger are list
    // positions, so a chokeGroup of 2 selects the third choice.
    static void ShowRow(HWND dialog, int slot, const KitSettingsRow& row) {
        SetDlgItemTextW(dialog, IDC_KIT_SETTINGS_NOTE_FIRST + slot, row.note.c_str());
        SetDlgItemTextW(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + slot, row.secondNote.c_str());
        SendDlgItemMessageW(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + slot, CB_SETCURSEL, static_cast<WPARAM>(row.chokeGroup), 0);
        SetDlgItemTextW(dialog, IDC_KIT_SETTINGS_CHOKE_MS_FIRST + slot, row.chokeMs.c_str());
        SendDlgItemMessageW(dialog, IDC_KIT_SETTINGS_TRIGGER_FIRST + slot, CB_SETCURSEL, static_cast<WPARAM>(row.trigger), 0);
        SetDlgItemTextW(dialog, IDC_KIT_SETTINGS_POLYPHONY_FIRST + slot, row.polyphony.c_str());
    }

    // Collects the fields as they stand, without judging them; ParseKitSettingsRows does that on
    // OK. A combo box with no selection gives -1 here.
    static std::array<KitSettingsRow, kSlotCount> Rows(HWND dialog) {
        std::array<KitSettingsRow, kSlotCount> rows;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            KitSettingsRow& row = rows[static_cast<size_t>(slot)];
            row.note = ItemText(dialog, IDC_KIT_SETTINGS_NOTE_FIRST + slot);
            row.secondNote = ItemText(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + slot);
            row.chokeGroup = static_cast<int>(SendDlgItemMessageW(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + slot, CB_GETCURSEL, 0, 0));
            row.chokeMs = ItemText(dialog, IDC_KIT_SETTINGS_CHOKE_MS_FIRST + slot);
            row.trigger = static_cast<int>(SendDlgItemMessageW(dialog, IDC_KIT_SETTINGS_TRIGGER_FIRST + slot, CB_GETCURSEL, 0, 0));
            row.polyphony = ItemText(dialog, IDC_KIT_SETTINGS_POLYPHONY_FIRST + slot);
        }
        return rows;
    }

    static void Init(HWND dialog) {
        const Kit& kit = State(dialog).context.kit;
        // Read once for all rows before the loop, so the rows show one set of values. Only the
        // names are fetched slot by slot.
        const auto values = KitSettingsOf(kit);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            SetDlgItemTextW(dialog, IDC_KIT_SETTINGS_CODE_FIRST + slot, InstrumentCode[static_cast<size_t>(slot)]);
            SetDlgItemTextW(dialog, IDC_KIT_SETTINGS_NAME_FIRST + slot, VoiceName(kit, slot).c_str());
            FillCombo(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + slot, ChokeGroupChoices());
            FillCombo(dialog, IDC_KIT_SETTINGS_TRIGGER_FIRST + slot, TriggerModeChoices());
            // Must follow the two FillCombo calls: a selection can only be set on entries that
            // already exist.
            ShowRow(dialog, slot, KitSettingsRowOf(values[static_cast<size_t>(slot)]));
        }
        // Below the main window, so that the pads stay in sight, and wholly inside the work area.
        HWND owner = GetWindow(dialog, GW_OWNER);
        const ScreenRect own = ScreenRectOf(dialog);
        // Without an owner the dialog's own position is the starting point, and only the fit into
        // the work area is applied.
        PlaceInsideWorkArea(dialog, owner ? Below(ScreenRectOf(owner)) : ScreenPoint{own.left, own.top}, owner);
    }

    // Gives the first id of a field's column; the caller adds the slot. A problem with the
    // polyphony of slot 4 leads to IDC_KIT_SETTINGS_POLYPHONY_FIRST + 4. A new field that can fail
    // needs a case here, or the note field is selected instead.
    static int FieldControl(KitSettingsField field) {
        switch (field) {
        case KitSettingsField::Note: return IDC_KIT_SETTINGS_NOTE_FIRST;
        case KitSettingsField::SecondNote: return IDC_KIT_SETTINGS_SECOND_FIRST;
        case KitSettingsField::ChokeTime: return IDC_KIT_SETTINGS_CHOKE_MS_FIRST;
        case KitSettingsField::Polyphony: return IDC_KIT_SETTINGS_POLYPHONY_FIRST;
        }
        return IDC_KIT_SETTINGS_NOTE_FIRST;
    }

    // All rows are parsed into a local array before the kit is touched, which is what makes OK
    // take every row or none. NoteMapDialog differs: it keeps the rows before a bad one.
    static void Ok(HWND dialog) {
        DialogState& state = State(dialog);
        std::array<KitSettingsValues, kSlotCount> values;
        const KitSettingsProblem problem = ParseKitSettingsRows(Rows(dialog), values);
        if (problem.Found()) {
            // Nothing is taken; the dialog stays open with the field to correct selected.
            ShowUserMessage(KitSettingsErrorText(problem), kKitSettingsErrorCaption, MessageIcon::None,
                            MessageButtons::Ok, dialog);
            HWND field = GetDlgItem(dialog, FieldControl(problem.field) + problem.slot);
            // Moves the focus through the dialog manager, which also keeps the default button
            // right, as a bare SetFocus would not. TRUE says that wParam is a window handle.
            SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
            // From 0 to -1 selects the whole text, so typing replaces the bad entry.
            SendMessageW(field, EM_SETSEL, 0, -1);
            return;
        }
        ApplyKitSettings(state.context.kit, values);
        state.context.view.ShowNoteNumbers();
        state.succeeded = true;
        EndDialog(dialog, IDOK);
    }

    // "Fill GM Notes": the rows show the filled second notes; OK takes them with the rest.
    static bool Command(HWND dialog, int id) {
        if (id != IDC_KIT_SETTINGS_FILL_GM) return false;
        // Works on the rows as displayed, so notes typed but not yet confirmed count. Only the
        // second note column is written back, and the kit is untouched until OK.
        std::array<KitSettingsRow, kSlotCount> rows = Rows(dialog);
        if (FillGeneralMidiSecondNoteRows(rows))
            for (int slot = 0; slot < kSlotCount; ++slot)
                SetDlgItemTextW(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + slot, rows[static_cast<size_t>(slot)].secondNote.c_str());
        // The button counts as handled even when nothing was filled.
        return true;
    }
};

}  // namespace

bool RunSaveAllDialog(const KitDialogContext& context, HWND owner) {
    DialogState state(context);
    RunDialog<SaveAll>(state, IDD_SAVE_ALL, owner);
    return state.succeeded;
}

void RunLoadInstrumentDialog(const KitDialogContext& context, HWND owner) {
    DialogState state(context);
    RunDialog<InstrumentFile>(state, IDD_INSTRUMENT_FILE, owner);
}

void RunSaveInstrumentDialog(const KitDialogContext& context, HWND owner) {
    DialogState state(context);
    // Must be set before the dialog runs, because Init reads it on WM_INITDIALOG to choose between
    // the two forms of the shared template.
    state.saving = true;
    RunDialog<InstrumentFile>(state, IDD_INSTRUMENT_FILE, owner);
}

bool RunCopyParameterDialog(const KitDialogContext& context, HWND owner) {
    DialogState state(context);
    RunDialog<CopyParameter>(state, IDD_COPY_PARAMETER, owner);
    return state.succeeded;
}

// False does not mean an unchanged kit: rows accepted before a failed OK stay in it after Cancel.
bool RunNoteMapDialog(const KitDialogContext& context, HWND owner) {
    DialogState state(context);
    RunDialog<NoteMapDialog>(state, IDD_NOTE_MAP, owner);
    return state.succeeded;
}

// False means that this dialog applied no settings, since the kit is written only after every row
// has parsed.
bool RunKitSettingsDialog(const KitDialogContext& context, HWND owner) {
    DialogState state(context);
    RunDialog<KitSettings>(state, IDD_KIT_SETTINGS, owner);
    return state.succeeded;
}
