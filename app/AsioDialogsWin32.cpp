/*
 * Shows what an ASIO driver reports, lets the user step the line assigned to each output, and
 * carries out the ASIO buttons of the device dialog. RunAsioButton opens the driver for one action
 * and then closes it. Both dialogs are modal and receive a pointer to data that outlives them
 * through WM_INITDIALOG. The line dialog gets its columns at run time: LayOutLines adds one per
 * output and resizes the window, and the procedure recovers the output index from the id of the
 * clicked button.
 */
#include "app/AsioDialogsWin32.h"

#include "audio/OutputStatus.h"
#include "model/Diagnostics.h"
#include "resources/resource.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>

namespace {

// Horizontal step in pixels from one output's column to the next; the widths of the dialog and
// group box and the position of the buttons scale with it.
constexpr int kColumn = 32;

// Lives on the stack of RunAsioLineSettingsDialog, which works because that call does not return
// before the dialog ends. lines points at the caller's map, and outputs is already clamped.
struct LineDialogState {
    AsioLineMap* lines;
    int outputs;
};

// Formats one line into a fixed buffer of 256 wide characters, terminator included, and ends it
// with CR LF, the break a multi-line edit control needs. The variadic arguments are not converted,
// so each must match its format: %ls takes a wide string, %ld a long.
void AppendLine(std::wstring& text, const wchar_t* format, ...) {
    wchar_t line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vswprintf(line, sizeof line / sizeof line[0], format, arguments);
    va_end(arguments);
    text += line;
    text += L"\r\n";
}

INT_PTR CALLBACK InformationProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, IDC_ASIO_INFORMATION_TEXT,
                        AsioInformationText(*reinterpret_cast<const AsioDriverRecord*>(lParam)).c_str());
        SetFocus(GetDlgItem(dialog, IDOK));  // the text shows unselected
        // FALSE tells the dialog manager to leave the focus where it was just put; TRUE would give
        // it to the default control.
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

// GetWindowRect gives screen coordinates. Mapping from the null window, which stands for the
// screen, turns the rectangle's two corners into the dialog's client coordinates.
RECT WindowRectIn(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Horizontal sizes grow with the output count. For n = 2 the columns start at x = 20 and 52, the
// group box runs from 10 to 91, OK and Cancel move to x = 100, and the dialog becomes 128 pixels
// wider than the OK button. With n = 0 no column is made and the same sums still apply.
void LayOutLines(HWND dialog, const LineDialogState& state) {
    const int n = state.outputs;
    wchar_t text[64];
    std::swprintf(text, 64, L" Output : %ld ", static_cast<long>(n));
    SetDlgItemTextW(dialog, IDC_ASIO_LINE_GROUP, text);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    // i counts from 1 for the visible label, while the map index and the control id use i - 1:
    // output 1 shows entry 0 and its button has the id IDC_ASIO_LINE_FIRST.
    for (int i = 1; i <= n; ++i) {
        std::swprintf(text, 64, L"%ld", static_cast<long>(i));
        HWND label = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE, 20 + kColumn * (i - 1), 25, 20, 20,
                                     dialog, nullptr, instance, nullptr);
        HWND button = CreateWindowExW(0, L"BUTTON", AsioLineText((*state.lines)[i - 1]),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 20 + kColumn * (i - 1), 45,
                                      20, 20, dialog,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ASIO_LINE_FIRST + i - 1)),
                                      instance, nullptr);
        // Controls made with CreateWindowExW do not take over the dialog's font, so it is sent to
        // each one.
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // Every size comes from the window rectangles as they were before anything moved.
    RECT window{};
    GetWindowRect(dialog, &window);
    HWND ok = GetDlgItem(dialog, IDOK);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    RECT okRect{}, cancelRect{};
    GetWindowRect(ok, &okRect);
    GetWindowRect(cancel, &cancelRect);
    const RECT okIn = WindowRectIn(dialog, ok);
    const int okWidth = okRect.right - okRect.left;
    SetWindowPos(dialog, nullptr, 0, 0, okWidth + n * kColumn + 64, cancelRect.bottom - window.top + 33,
                 SWP_NOMOVE | SWP_NOZORDER);
    const int okX = n * kColumn + 36;
    SetWindowPos(ok, nullptr, okX, 12, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Cancel keeps its vertical distance from OK: if the template puts it 20 pixels lower, it
    // lands at y = 32.
    SetWindowPos(cancel, nullptr, okX, 12 + (cancelRect.top - okRect.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    (void)okIn;
    SetWindowPos(GetDlgItem(dialog, IDC_ASIO_LINE_GROUP), nullptr, 10, 7, n * kColumn + 17,
                 cancelRect.bottom - okRect.top + 24, SWP_NOZORDER);
}

INT_PTR CALLBACK LineSettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Later messages do not carry the state pointer, so it is kept in the dialog's own storage
        // for WM_COMMAND.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        LayOutLines(dialog, *reinterpret_cast<LineDialogState*>(lParam));
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id);
            return TRUE;
        }
        auto* state = reinterpret_cast<LineDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const int k = id - IDC_ASIO_LINE_FIRST;
        // The null test covers a command that arrives before WM_INITDIALOG has stored the pointer.
        // With three outputs, only k from 0 to 2 counts as a line button; other ids fall through
        // unhandled.
        if (state && k >= 0 && k < state->outputs && HIWORD(wParam) == BN_CLICKED) {
            // Advance changes the caller's map at once, and the button then shows the new entry.
            // OK and Cancel differ only in the id they return.
            SetDlgItemTextW(dialog, id, AsioLineText(state->lines->Advance(k)));
            return TRUE;
        }
        break;
    }
    default: break;
    }
    return FALSE;
}

}  // namespace

std::wstring AsioInformationText(const AsioDriverRecord& r) {
    std::wstring text;
    AppendLine(text, L" Name : %ls", r.name.c_str());
    AppendLine(text, L" ASIO Version : %ld", r.asioVersion);
    AppendLine(text, L" Driver Version : %ld", r.driverVersion);
    AppendLine(text, L" SamplingRate : %lf", r.sampleRate);
    AppendLine(text, L" Input Channels : %ld", r.inputChannels);
    AppendLine(text, L" Input Latency : %ld", r.inputLatency);
    AppendLine(text, L" Output Channels : %ld", r.outputChannels);
    AppendLine(text, L" Output Latency : %ld", r.outputLatency);
    // The sizes are cast to long because %ld reads exactly that type from the argument list.
    AppendLine(text, L" Buffer min size : %ld", static_cast<long>(r.sizes.minimum));
    AppendLine(text, L" Buffer max size : %ld", static_cast<long>(r.sizes.maximum));
    AppendLine(text, L" Buffer preferred size : %ld", static_cast<long>(r.sizes.preferred));
    AppendLine(text, L" Buffer granularity size : %ld", static_cast<long>(r.sizes.granularity));
    return text;
}

// The record is passed by address and read while the dialog initialises; the call blocks until the
// dialog closes, so the reference stays valid.
void RunAsioInformationDialog(HINSTANCE instance, HWND owner, const AsioDriverRecord& record) {
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ASIO_INFORMATION), owner, &InformationProc,
                    reinterpret_cast<LPARAM>(&record));
}

INT_PTR RunAsioLineSettingsDialog(HINSTANCE instance, HWND owner, AsioLineMap& lines, int outputs) {
    // Keeps the count between 0 and kMaxOutputs: -1 becomes 0, which shows an empty group box.
    LineDialogState state{&lines, std::max(0, std::min(outputs, AsioStream::kMaxOutputs))};
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ASIO_LINE_SETTINGS), owner, &LineSettingsProc,
                           reinterpret_cast<LPARAM>(&state));
}

void RunAsioButton(HINSTANCE instance, HWND dialog, int button, AsioOutput& asio, OutputSettings& settings) {
    // A driver that cannot be loaded is told once, in one box that says which and why; a
    // driver that loaded but failed later is told by the open, and the button still acts.
    HeldMessages held;
    asio.Open(MakeOutputRequest(settings, dialog));
    held.Release(asio.IsLoaded());
    if (asio.IsLoaded()) {
        switch (button) {
        case IDC_DEVICE_CONTROL_PANEL: asio.Driver()->controlPanel(); break;
        case IDC_DEVICE_DISP_INFO: RunAsioInformationDialog(instance, dialog, asio.Record()); break;
        case IDC_DEVICE_LINE_SETTING:
            // The line map is edited in place inside the settings object; writing the settings
            // file is left to the caller.
            RunAsioLineSettingsDialog(instance, dialog, settings.m_lineMap, asio.Record().outputBuffers);
            break;
        default: break;
        }
    } else {
        ShowUserMessage(AsioDriverNotOpenedText(settings.m_output, asio.ListDevices(), asio.Record().errorMessage),
                        L"Error", MessageIcon::Error, MessageButtons::Ok, dialog);
    }
    // Reached whether or not the driver loaded, so a button press does not leave it open.
    asio.Close(AsioOutput::kShortPauseMs);
}
