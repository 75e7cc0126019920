/*
 * Collects the export options in a modal dialog and runs the export on a worker while the window
 * goes on answering. StartExport parses the fields, takes the kit's present state, starts the job
 * and sets a timer; on each tick FollowExport shows the progress and, once the worker has ended,
 * collects the result and unlocks the dialog. ExportDialogState, reached through DWLP_USER, ties
 * these steps together. Its `running` flag locks the fields, bars a second start and decides
 * whether Cancel stops the export or closes the dialog. Results are collected only from the timer,
 * so it must run as long as the export does.
 */
#include "app/ExportKitDialogWin32.h"

#include "app/KitExportDialogRules.h"
#include "model/Diagnostics.h"
#include "offline/KitExportJob.h"
#include "resources/resource.h"
#include "ui/DialogTextWin32.h"
#include "ui/FileDialogsWin32.h"
#include "ui/ModalScopeWin32.h"
#include "ui/WindowPlacementWin32.h"

#include <commctrl.h>

#include <vector>

namespace {

constexpr UINT_PTR kProgressTimer = 1;
// About twenty updates a second; it is also roughly how long a finished export may wait before the
// dialog notices.
constexpr UINT kProgressMilliseconds = 50;

// The controls a person may change while no export runs.
constexpr int kFieldIds[] = {IDC_EXPORT_FORMAT, IDC_EXPORT_FOLDER, IDC_EXPORT_BROWSE, IDC_EXPORT_LAYERS,
                             IDC_EXPORT_ROUND_ROBINS, IDC_EXPORT_RATE, IDOK};

// Lives on RunExportKitDialog's stack, so it outlasts the window that points to it.
struct ExportDialogState {
    explicit ExportDialogState(const ExportKitDialogContext& c) : context(c) {}
    const ExportKitDialogContext& context;
    KitExportJob job;
    KitExportRequest request;  // of the export under way
    // True from a successful start until FollowExport has collected the result, so it can still be
    // set for a moment after the worker has ended.
    bool running = false;
    bool exported = false;
};

ExportDialogState& State(HWND dialog) {
    return *reinterpret_cast<ExportDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Gives -1 for no selection; SelectedFormat turns that into null, and Fields passes it on for
// ParseKitExportFields to judge.
int Selected(HWND dialog, int id) {
    const LRESULT selected = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

KitExportFields Fields(HWND dialog) {
    KitExportFields fields;
    fields.format = Selected(dialog, IDC_EXPORT_FORMAT);
    fields.folder = ItemText(dialog, IDC_EXPORT_FOLDER);
    fields.layers = ItemText(dialog, IDC_EXPORT_LAYERS);
    fields.roundRobins = ItemText(dialog, IDC_EXPORT_ROUND_ROBINS);
    fields.rate = Selected(dialog, IDC_EXPORT_RATE);
    return fields;
}

// The list index is used directly as an index into OfferedExportFormats, so that function must
// give the same order here as when Init filled the list.
const ExportFormat* SelectedFormat(HWND dialog) {
    const std::vector<const ExportFormat*> formats = OfferedExportFormats();
    const int index = Selected(dialog, IDC_EXPORT_FORMAT);
    return index >= 0 && index < static_cast<int>(formats.size()) ? formats[static_cast<size_t>(index)] : nullptr;
}

// The round robins field is open only for a format that keeps them; the note says why not.
void ShowFormat(HWND dialog) {
    const ExportFormat* format = SelectedFormat(dialog);
    const bool running = State(dialog).running;
    EnableWindow(GetDlgItem(dialog, IDC_EXPORT_ROUND_ROBINS), !running && format && format->roundRobins);
    SetDlgItemTextW(dialog, IDC_EXPORT_NOTE, format ? ExportRoundRobinNote(*format).c_str() : L"");
}

// The order matters. The flag is set first because ShowFormat reads it, and ShowFormat comes after
// the loop because the loop opens the round robins field whatever the format; ShowFormat closes it
// again where the format keeps none.
void ShowRunning(HWND dialog, bool running) {
    State(dialog).running = running;
    for (const int id : kFieldIds) EnableWindow(GetDlgItem(dialog, id), !running);
    ShowFormat(dialog);
    if (running) {
        // The focus may be on a control just disabled, which would leave the keyboard without
        // effect. WM_NEXTDLGCTL moves it to Cancel and makes that the default button.
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDCANCEL)), TRUE);
    } else {
        // Gives Enter back to the export button, since Cancel became the default when the run
        // began.
        SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    }
}

void ShowProgress(HWND dialog) {
    const KitExportJob& job = State(dialog).job;
    // The position has to be on the scale from 0 to 1000 that Init sets for the bar.
    SendDlgItemMessageW(dialog, IDC_EXPORT_PROGRESS, PBM_SETPOS,
                        static_cast<WPARAM>(ExportProgressPosition(job.Done(), job.Total())), 0);
    SetDlgItemTextW(dialog, IDC_EXPORT_STATUS, ExportProgressText(job.Done(), job.Total()).c_str());
}

void FocusField(HWND dialog, KitExportField field) {
    int id = IDC_EXPORT_FORMAT;
    switch (field) {
    case KitExportField::Folder: id = IDC_EXPORT_FOLDER; break;
    case KitExportField::Layers: id = IDC_EXPORT_LAYERS; break;
    case KitExportField::RoundRobins: id = IDC_EXPORT_ROUND_ROBINS; break;
    case KitExportField::Rate: id = IDC_EXPORT_RATE; break;
    default: break;
    }
    HWND control = GetDlgItem(dialog, id);
    // TRUE says that wParam is a window handle. Unlike a bare SetFocus, this also keeps the
    // default button's state right. The control must be enabled by now, so FollowExport unlocks
    // the fields before it calls this.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    // Selects the whole text of an edit field, so that typing replaces the rejected value.
    SendMessageW(control, EM_SETSEL, 0, -1);
}

void StartExport(HWND dialog) {
    ExportDialogState& state = State(dialog);
    // The job under way must not be started again, nor its stored request replaced.
    if (state.running) return;
    KitExportRequest request;
    // Filled by the parser and used only when it reports None; the format pointer is then
    // dereferenced below without a check.
    const KitExportField bad = ParseKitExportFields(Fields(dialog), request);
    if (bad != KitExportField::None) {
        ShowUserMessage(KitExportFieldErrorText(bad), kKitExportCaption, MessageIcon::Error, MessageButtons::Ok, dialog);
        FocusField(dialog, bad);
        return;
    }
    // The kit as it is at this moment: the program may go on playing and editing meanwhile.
    KitExportSource source = KitExportSourceOf(state.context.kit, ExportKitName(request.folder));
    // If the job does not start, nothing has been changed yet: the fields stay open and no timer
    // runs.
    if (!state.job.Start(std::move(source), request.folder, request.options, {ExportFormatWriter(*request.format)}))
        return;
    // Kept because the closing message and the remembered folder must describe the export that
    // ran, not whatever the fields hold later.
    state.request = request;
    ShowRunning(dialog, true);
    ShowProgress(dialog);
    SetTimer(dialog, kProgressTimer, kProgressMilliseconds, nullptr);
}

// The timer: the progress so far, and once the worker has ended, what came of it.
void FollowExport(HWND dialog) {
    ExportDialogState& state = State(dialog);
    // KillTimer does not remove a WM_TIMER already in the queue; such a late tick ends here
    // instead of collecting a second time.
    if (!state.running) return;
    ShowProgress(dialog);
    if (!state.job.Finished()) return;
    // Stopped before the message boxes below, whose own message loops would otherwise go on
    // delivering ticks.
    KillTimer(dialog, kProgressTimer);
    std::wstring error;
    const KitExportResult result = state.job.Collect(error);
    ShowRunning(dialog, false);
    switch (result) {
    case KitExportResult::Done:
        state.exported = true;
        // The context is const, but its folder is a reference, so this writes to the caller's
        // string. A cancelled or failed export leaves that string alone.
        state.context.folder = state.request.folder;
        SendDlgItemMessageW(dialog, IDC_EXPORT_PROGRESS, PBM_SETPOS, 1000, 0);
        SetDlgItemTextW(dialog, IDC_EXPORT_STATUS, L"Done.");
        ShowUserMessage(ExportDoneText(state.request), kKitExportCaption, MessageIcon::Information,
                        MessageButtons::Ok, dialog);
        EndDialog(dialog, IDOK);
        break;
    // The dialog stays open with its fields unlocked, so the user can change them and start again.
    case KitExportResult::Cancelled:
        SendDlgItemMessageW(dialog, IDC_EXPORT_PROGRESS, PBM_SETPOS, 0, 0);
        SetDlgItemTextW(dialog, IDC_EXPORT_STATUS, L"Cancelled: the folder holds what it held before.");
        break;
    case KitExportResult::Failed:
        SendDlgItemMessageW(dialog, IDC_EXPORT_PROGRESS, PBM_SETPOS, 0, 0);
        SetDlgItemTextW(dialog, IDC_EXPORT_STATUS, L"");
        ShowUserMessage(error, kKitExportCaption, MessageIcon::Error, MessageButtons::Ok, dialog);
        // Puts the user back on the folder, with its text selected, for another try.
        FocusField(dialog, KitExportField::Folder);
        break;
    }
}

void Init(HWND dialog) {
    const ExportDialogState& state = State(dialog);
    for (const ExportFormat* format : OfferedExportFormats())
        SendDlgItemMessageW(dialog, IDC_EXPORT_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(format->name));
    SendDlgItemMessageW(dialog, IDC_EXPORT_FORMAT, CB_SETCURSEL, 0, 0);
    for (const int rate : OfferedExportRates())
        SendDlgItemMessageW(dialog, IDC_EXPORT_RATE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(ExportRateText(rate).c_str()));
    SendDlgItemMessageW(dialog, IDC_EXPORT_RATE, CB_SETCURSEL, 0, 0);
    // A default-constructed KitExportFields supplies the first layer and round robin texts, so the
    // defaults are kept in one place.
    const KitExportFields defaults;
    SetDlgItemTextW(dialog, IDC_EXPORT_FOLDER, state.context.folder.c_str());
    SetDlgItemTextW(dialog, IDC_EXPORT_LAYERS, defaults.layers.c_str());
    SetDlgItemTextW(dialog, IDC_EXPORT_ROUND_ROBINS, defaults.roundRobins.c_str());
    // Two characters hold typed numbers to 99 at most. The limit applies to typing, not to text
    // set by code, so the parser still has to check the value.
    SendDlgItemMessageW(dialog, IDC_EXPORT_LAYERS, EM_SETLIMITTEXT, 2, 0);
    SendDlgItemMessageW(dialog, IDC_EXPORT_ROUND_ROBINS, EM_SETLIMITTEXT, 2, 0);
    SendDlgItemMessageW(dialog, IDC_EXPORT_PROGRESS, PBM_SETRANGE32, 0, 1000);
    // Needs the format selected above; without a selection it would close the round robins field
    // and clear the note.
    ShowFormat(dialog);
    // Over the middle of the main window, and wholly inside the work area.
    HWND owner = GetWindow(dialog, GW_OWNER);
    const ScreenRect own = ScreenRectOf(dialog);
    ScreenPoint wanted{own.left, own.top};
    if (owner) {
        const ScreenRect o = ScreenRectOf(owner);
        // Centres the dialog across the owner and puts it 40 pixels below the owner's top. With an
        // owner from 100 to 1100 and a dialog 400 wide, (100 + 1100 - 400) / 2 gives 400: the
        // dialog spans 400 to 800, around the owner's middle at 600.
        wanted = {(o.left + o.right - (own.right - own.left)) / 2, o.top + 40};
    }
    PlaceInsideWorkArea(dialog, wanted, owner);
}

INT_PTR CALLBACK ExportDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG. The slot is still
    // zero then, and State would yield a null reference.
    if (!GetWindowLongPtrW(dialog, DWLP_USER)) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        Init(dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam == kProgressTimer) FollowExport(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_EXPORT_FORMAT:
            if (HIWORD(wParam) == CBN_SELCHANGE) ShowFormat(dialog);
            return TRUE;
        case IDC_EXPORT_BROWSE: {
            std::wstring folder;
            // Leaving the folder chooser without a choice keeps the text already in the field.
            if (AskFolder(dialog, folder)) SetDlgItemTextW(dialog, IDC_EXPORT_FOLDER, folder.c_str());
            return TRUE;
        }
        case IDOK:
            StartExport(dialog);
            return TRUE;
        case IDCANCEL:
            // During an export Cancel (and Esc, and the close box) stops it; the dialog stays.
            if (State(dialog).running) {
                // Only asks the worker to stop. The fields stay locked until a later tick finds
                // the job finished and collects its result.
                State(dialog).job.Cancel();
                SetDlgItemTextW(dialog, IDC_EXPORT_STATUS, L"Cancelling...");
            } else {
                EndDialog(dialog, IDCANCEL);
            }
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // Covers a dialog destroyed in the middle of an export, when FollowExport has not stopped
        // the timer.
        KillTimer(dialog, kProgressTimer);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

bool RunExportKitDialog(const ExportKitDialogContext& context, HWND owner) {
    // The progress bar's window class has to be registered before the template is loaded, or the
    // dialog could not be created.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    ExportDialogState state(context);
    {
        ThreadWindowsDisabled others(owner);
        // The return value is not needed: `exported` is set only by a finished export, so a dialog
        // that could not be created also answers false.
        DialogBoxParamW(context.instance, MAKEINTRESOURCEW(IDD_EXPORT_KIT), owner, &ExportDialogProc,
                        reinterpret_cast<LPARAM>(&state));
    }
    // The job's destructor cancels and waits for a worker still running (a dialog that ended
    // some other way than through its buttons).
    return state.exported;
}
