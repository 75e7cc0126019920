#include "app/MainWindowWin32.h"

#include "app/AppController.h"
#include "app/ExportKitDialogWin32.h"
#include "app/HeapUsageWin32.h"
#include "app/KitDialogsWin32.h"
#include "app/SystemSettingsDialogWin32.h"
#include "audio/OutputBackend.h"
#include "editors/VoiceEditDialogWin32.h"
#include "model/KitFiles.h"
#include "model/KitSettingsRules.h"
#include "resources/resource.h"
#include "sequencer/SongLink.h"
#include "ui/FileDialogsWin32.h"
#include "ui/GdiWin32.h"
#include "ui/GdiPlusBitmapWin32.h"
#include "ui/SubclassWin32.h"

#include <windowsx.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const COLORREF kWindowColour = RGB(54, 56, 48);

// The window being created on this thread: its procedure picks the object up at the first
// message. Per thread, as two hosts' views may be created on two threads.
thread_local MainWindow* g_creating = nullptr;

// ---- Pads ----

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    // LineTo leaves out the end pixel, so a caller that wants it drawn passes a coordinate one
    // further.
    LineTo(dc, x1, y1);
    // The old pen goes back first because a pen still selected into a device context cannot be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The pad record: a push button that paints itself as a colour pad and plays on button-up.
class Pad : public SubclassHandler {
public:
    Pad(int instrument, int controlId, COLORREF colour)
        : m_instrument(instrument), m_controlId(controlId), m_colour(colour) {}
    // True means that the message is finished and `result` is its answer; false passes it on to
    // the button's own procedure.
    bool HandleMessage(HWND pad, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool Pressed() const { return m_pressed; }

private:
    void Paint(HWND pad) const;

    int m_instrument;
    // Sent in the WM_COMMAND of a click, from which the parent works out the slot.
    int m_controlId;
    // Set from button-down until the release or the loss of the capture. It decides both how the
    // pad is drawn and whether a button-up plays.
    bool m_pressed = false;
    COLORREF m_colour;
};

void Pad::Paint(HWND pad) const {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(pad, &ps);
    RECT r;
    GetClientRect(pad, &r);
    HBRUSH brush = CreateSolidBrush(m_colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), grey = RGB(128, 128, 128);
    // The client rectangle's right and bottom lie just outside it: in a pad 40 wide and 30 high
    // the last column is 39 and the last row 29.
    const int right = r.right - 1, bottom = r.bottom - 1;
    // Light edges at the top left and dark ones at the bottom right make the pad look raised; the
    // other branch swaps them, so it looks pushed in.
    if (!m_pressed) {
        Line(dc, 0, 0, right, 0, white);
        Line(dc, 0, 0, 0, bottom, white);
        // Ending at right + 1 covers the corner pixel. The vertical line that follows stops one
        // row above it, so the corner keeps this line's colour.
        Line(dc, 0, bottom, right + 1, bottom, black);
        Line(dc, right, 0, right, bottom, black);
        Line(dc, 1, bottom - 1, right, bottom - 1, grey);
        Line(dc, right - 1, 1, right - 1, bottom - 1, grey);
    } else {
        Line(dc, 0, 0, right, 0, black);
        Line(dc, 0, 0, 0, bottom, black);
        Line(dc, 1, 1, right - 1, 1, grey);
        Line(dc, 1, 1, 1, bottom - 1, grey);
        Line(dc, 0, bottom, right + 1, bottom, white);
        Line(dc, right, 0, right, bottom, white);
    }
    EndPaint(pad, &ps);
}

bool Pad::HandleMessage(HWND pad, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        Paint(pad);
        result = 0;
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // the second click of a quick double click is a click too
        // With the capture held, the button-up reaches this pad even when the pointer has left it;
        // without it the pad could stay drawn as pressed.
        SetCapture(pad);
        m_pressed = true;
        // No erasing is needed, since Paint fills the whole client area first.
        InvalidateRect(pad, nullptr, FALSE);
        result = 0;
        return true;
    case WM_LBUTTONUP: {
        // Only a press that began on this pad plays it; where the button is released does not
        // matter. The press ends before the capture goes, so that the capture change finds none.
        const bool play = m_pressed;
        m_pressed = false;
        // The capture is given up only if it is still this pad's, so another window's capture is
        // left alone.
        if (GetCapture() == pad) ReleaseCapture();
        InvalidateRect(pad, nullptr, FALSE);
        if (play)
            SendMessageW(GetParent(pad), WM_COMMAND, MAKEWPARAM(m_controlId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(pad));
        result = 0;
        return true;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a switch to another program, a menu): the press is
        // over, and the button-up that may still come here later does not play.
        if (m_pressed && reinterpret_cast<HWND>(lParam) != pad) {
            m_pressed = false;
            InvalidateRect(pad, nullptr, FALSE);
        }
        return false;  // the button's own procedure keeps its state too
    default:
        return false;
    }
}

// About and the default-note list: OK or Cancel closes them.
INT_PTR CALLBACK SimpleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // TRUE lets the system put the focus on the dialog's first control.
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// ---- The template as a child window's ----

// A dialog unit string or ordinal field of a dialog template (none, 0xFFFF + ordinal, or a
// string ending in 0): its length in WORDs, or 0 when it runs past `end`.
size_t FieldWords(const WORD* at, const WORD* end) {
    if (at >= end) return 0;
    if (*at == 0x0000) return 1;
    if (*at == 0xFFFF) return at + 1 < end ? 2 : 0;
    for (const WORD* p = at; p < end; ++p)
        if (*p == 0) return static_cast<size_t>(p - at) + 1;
    return 0;
}

// The main window's extended template rebuilt for a child of the host's window: child and
// control-parent styles instead of the pop-up's, and no menu (a child window has none; the
// template's menu would be taken for its control id). The items follow unchanged at the next
// DWORD boundary, as they stood in the original. Empty when the resource is not an extended
// template.
std::vector<BYTE> ChildTemplate(HINSTANCE module, int id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));  // RT_DIALOG
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    const size_t size = found ? SizeofResource(module, found) : 0;
    constexpr size_t kHeader = 26;  // version, signature, help id, ex-style, style, count, x, y, cx, cy
    if (!bytes || size < kHeader + 6) return {};
    WORD version, signature;
    std::memcpy(&version, bytes, 2);
    std::memcpy(&signature, bytes + 2, 2);
    if (version != 1 || signature != 0xFFFF) return {};
    DWORD exStyle, style;
    std::memcpy(&exStyle, bytes + 8, 4);
    std::memcpy(&style, bytes + 12, 4);
    const WORD* words = reinterpret_cast<const WORD*>(bytes);
    const WORD* end = words + size / 2;
    const WORD* at = words + kHeader / 2;
    const size_t menu = FieldWords(at, end);
    if (!menu) return {};
    const WORD* afterMenu = at + menu;
    const WORD* p = afterMenu;
    for (int field = 0; field < 2; ++field) {  // class and title
        const size_t n = FieldWords(p, end);
        if (!n) return {};
        p += n;
    }
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        p += 3;  // point size, weight, italic and charset
        const size_t n = FieldWords(p, end);
        if (!n || *p == 0xFFFF) return {};
        p += n;
    }
    size_t items = static_cast<size_t>(reinterpret_cast<const BYTE*>(p) - bytes);
    items = (items + 3) & ~size_t{3};
    if (items > size) return {};

    std::vector<BYTE> out(bytes, bytes + kHeader);
    style = (style & ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) |
            WS_CHILD | WS_CLIPSIBLINGS | DS_CONTROL;
    exStyle |= WS_EX_CONTROLPARENT;
    std::memcpy(out.data() + 8, &exStyle, 4);
    std::memcpy(out.data() + 12, &style, 4);
    std::memset(out.data() + 18, 0, 4);  // at the parent's top left corner
    out.push_back(0);  // no menu
    out.push_back(0);
    out.insert(out.end(), reinterpret_cast<const BYTE*>(afterMenu), reinterpret_cast<const BYTE*>(p));
    while (out.size() % 4) out.push_back(0);
    out.insert(out.end(), bytes + items, bytes + size);
    return out;
}

// The menu bar's items that belong to the program alone: the wave capture, Exit, the device and
// settings-file dialogs and the sequencer.
bool ProgramOnlyItem(UINT id) {
    switch (id) {
    case IDM_SAVE_WAVE:
    case IDM_EXIT:
    case IDM_DEVICE:
    case IDM_SYSTEM:
    case IDM_SEQUENCER:
        return true;
    default:
        return false;
    }
}

// Removes the program-only items of a menu and of its submenus, then separators left at an end
// or doubled.
void RemoveProgramOnlyItems(HMENU menu) {
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            RemoveProgramOnlyItems(sub);
            if (GetMenuItemCount(sub) == 0) DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
        } else if (ProgramOnlyItem(GetMenuItemID(menu, i))) {
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
        }
    }
    auto separator = [menu](int i) { return (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0; };
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i)
        if (separator(i) && (i == 0 || i == GetMenuItemCount(menu) - 1 || separator(i - 1)))
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
}

}  // namespace

bool AttachPad(HWND pad, int slot, const InstrumentColumn& column) {
    return AttachSubclass(pad, std::make_unique<Pad>(slot, column.padId,
                                                     RGB(column.colour.r, column.colour.g, column.colour.b))) != nullptr;
}

bool IsPadPressed(HWND pad) {
    // The cast gives null both for a window without a handler and for one whose handler is not a
    // Pad, and either counts as not pressed.
    auto* record = dynamic_cast<Pad*>(FindSubclass(pad));
    return record && record->Pressed();
}

// ---- Knob images ----

void KnobImages::Load(HINSTANCE module) {
    m_level = CGdiPlusBitmapResource::Load(module, IDB_KNOB_LEVEL);
    m_pan = CGdiPlusBitmapResource::Load(module, IDB_KNOB_PAN);
    m_master = CGdiPlusBitmapResource::Load(module, IDB_KNOB_MASTER);
    m_logo = CGdiPlusBitmapResource::Load(module, IDB_LOGO);
    // The order level, pan, master fixes the rows of m_kinds; CreateKnobs picks its images by the
    // same indices 0, 1 and 2.
    const CGdiPlusBitmapResource* strips[3] = {m_level.get(), m_pan.get(), m_master.get()};
    const int defaultFrames[3] = {40, 40, 50};
    for (size_t kind = 0; kind < 3; ++kind) {
        KnobImage& row = m_kinds[kind];
        // A borrowed pointer: the strip belongs to the unique_ptr member, and this is null when
        // the strip could not be loaded.
        row.image = strips[kind];
        // Frames are square and stacked: both sides are the strip's width. A missing strip keeps
        // the size of the kind table and is never asked anything.
        int side = strips[kind] ? static_cast<int>(strips[kind]->Width()) : defaultFrames[kind];
        row.frameWidth = row.frameHeight = side;
        row.vertical = true;
    }
}

void KnobImages::Release() {
    // The borrowed pointers are cleared before their strips are deleted, so no row is left
    // pointing at a freed image.
    for (KnobImage& row : m_kinds) row.image = nullptr;
    m_level.reset();
    m_pan.reset();
    m_master.reset();
    m_logo.reset();
}

// ---- Main window ----

void MainWindowKitView::CloseVoiceEditor() { m_editor.Tracker().CloseEditor(); }
void MainWindowKitView::VoicesReplacing(int slot) { m_editor.Tracker().VoicesReplacing(slot); }
void MainWindowKitView::VoicesReplaced(int slot) { m_editor.Tracker().VoicesReplaced(slot); }
bool MainWindowKitView::MayDiscardChanges(int) {
    return AskToSaveChanges([this] { return m_window.RunSaveAll(); });
}

MainWindow::MainWindow(HINSTANCE instance, AppController& controller, ProcessControl& processes)
    : m_instance(instance), m_controller(controller), m_launcher(processes, controller.ProgramFolder()) {
    // One brush serves the background, the static texts and the logo's surroundings, so it has to
    // live as long as the window.
    m_background = CreateSolidBrush(kWindowColour);
}

MainWindow::~MainWindow() {
    // Destroying the window runs OnDestroy on this object, so it happens while the members are
    // still whole, and the controller must still exist. After an ordinary close m_window is
    // already null and this does nothing.
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    // This menu is only tracked as a popup and never attached to the window, so destroying the
    // window does not free it.
    if (m_popupMenu) DestroyMenu(m_popupMenu);
    DeleteObject(m_background);
}

bool MainWindow::RegisterWindowClass(HINSTANCE instance, const wchar_t* className) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &MainWindow::WindowProc;
    // DefDlgProcW keeps its own data in these extra bytes; a dialog class registered without them
    // would not work.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_VANDRA));
    wc.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = MAKEINTRESOURCEW(IDC_VANDRA);
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0;
}

HWND MainWindow::CreateHosted(HWND parent) {
    const std::vector<BYTE> child = ChildTemplate(m_instance, IDD_MAIN);
    if (child.empty() || !parent) return nullptr;
    m_hosted = true;
    g_creating = this;
    HWND window = CreateDialogIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(child.data()), parent,
                                             &MainWindow::DialogProc, 0);
    g_creating = nullptr;
    if (!window) m_window = nullptr;
    return window;
}

HWND MainWindow::Create() {
    // CreateDialogParamW sends messages before it returns, so WindowProc needs the object before
    // the handle is known here. Clearing the pointer afterwards keeps a later window of this class
    // from attaching to this object.
    g_creating = this;
    HWND window = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, &MainWindow::DialogProc, 0);
    g_creating = nullptr;
    if (!window) m_window = nullptr;
    return window;
}

// Needs the window from Create, as the knobs are its children. Each knob gets the message that
// Handle maps back to its slot: level knob 3 sends 32799, pan knob 3 sends 32981.
void MainWindow::CreateKnobs(const KnobImages& images) {
    // Kept for drawing the logo, so `images` must stay alive as long as the window paints.
    m_images = &images;
    for (int k = 0; k < kInstrumentCount; ++k)
        m_levelKnobs[k] = CreateKnob(m_window, kInstrumentColumns[k].levelKnobId, KnobKind::Level,
                                     LevelKnobMessage(k), images.m_kinds[0]);
    m_masterKnob = CreateKnob(m_window, IDC_MASTER_KNOB, KnobKind::Master, kMasterKnobMessage, images.m_kinds[2]);
    for (int k = 0; k < kInstrumentCount; ++k)
        m_panKnobs[k] =
            CreateKnob(m_window, kInstrumentColumns[k].panKnobId, KnobKind::Pan, PanKnobMessage(k), images.m_kinds[1]);
    SetKnobsFromModel();
}

void MainWindow::ShowMasterKnob(int value) {
    if (m_masterKnob) m_masterKnob->ShowValue(value);
}

// The slot is tested before it indexes the array, and a knob that was not created yet is passed
// over.
void MainWindow::ShowLevelKnob(int slot, int value) {
    if (slot >= 0 && slot < kInstrumentCount && m_levelKnobs[static_cast<size_t>(slot)])
        m_levelKnobs[static_cast<size_t>(slot)]->ShowValue(value);
}

void MainWindow::ShowPanKnob(int slot, int value) {
    if (slot >= 0 && slot < kInstrumentCount && m_panKnobs[static_cast<size_t>(slot)])
        m_panKnobs[static_cast<size_t>(slot)]->ShowValue(value);
}

// The pointers are borrowed. Until all three are set, the commands that open a kit dialog leave
// the dialog out.
void MainWindow::AttachKitFiles(Kit* kit, KitFiles* files, KitView* view) {
    m_kit = kit;
    m_files = files;
    m_view = view;
}

bool MainWindow::RunSaveAll() {
    if (!m_kit || !m_files || !m_view) return false;
    const bool saved = RunSaveAllDialog(KitDialogContext{m_instance, *m_kit, *m_files, *m_view}, m_window);
    RefreshNoteNumbers();
    return saved;
}

// Without attached kit files there is nothing to ask about, so the window may close.
bool MainWindow::MayClose() { return !m_files || m_files->MayDiscardKit(); }

void MainWindow::SetKnobsFromModel() {
    for (int k = 0; k < kInstrumentCount; ++k) {
        if (m_levelKnobs[k]) m_levelKnobs[k]->SetValue(m_controller.Level(k));
        if (m_panKnobs[k]) m_panKnobs[k]->SetValue(m_controller.Pan(k));
    }
    if (m_masterKnob) m_masterKnob->SetValue(m_controller.Master());
}

void MainWindow::RefreshPad(int slot) {
    if (slot < 0 || slot >= kInstrumentCount || !m_window) return;
    SetDlgItemTextW(m_window, kInstrumentColumns[slot].nameButtonId, m_controller.InstrumentName(slot).c_str());
}

void MainWindow::RefreshAllPads() {
    for (int k = 0; k < kInstrumentCount; ++k) RefreshPad(k);
}

void MainWindow::RefreshNoteNumbers() {
    for (int k = 0; k < kInstrumentCount; ++k) {
        SetDlgItemTextW(m_window, kInstrumentColumns[k].noteNumberId, NoteNumberText(m_controller.Note(k)).c_str());
        // The choke groups come and go with the kit's notes (a kit load, the kit dialogs).
        SetDlgItemTextW(m_window, kInstrumentColumns[k].chokeGroupId, ChokeGroupLabel(m_controller.ChokeGroup(k)).c_str());
    }
}

void MainWindow::SetKitTitle(const std::wstring& title) { SetWindowTextW(m_window, title.c_str()); }

void MainWindow::ShowMaster(double master) {
    if (m_masterKnob) m_masterKnob->SetValue(master);
}

void MainWindow::ShowInstrumentControls(int slot, double level, double pan) {
    if (slot < 0 || slot >= kInstrumentCount) return;
    if (m_levelKnobs[slot]) m_levelKnobs[slot]->SetValue(level);
    if (m_panKnobs[slot]) m_panKnobs[slot]->SetValue(pan);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The first message of a new window finds no user data yet. The object is stored there and
    // learns its handle, so that Handle can already use m_window for this same message.
    if (!self && g_creating) {
        self = g_creating;
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Reached by a window that Create did not make, or by a message that comes after the link was
    // cut below.
    if (!self) return DefDlgProcW(window, message, wParam, lParam);
    LRESULT result = self->Handle(message, wParam, lParam);
    // WM_NCDESTROY is a window's last message. Cutting both links after handling it keeps the
    // destructor from destroying the window a second time.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
    }
    return result;
}

// The dialog side of the same window. Depending on the system, the initialisation message
// reaches the window procedure (which handles it there) or only the dialog procedure; every
// other message is the window procedure's.
INT_PTR CALLBACK MainWindow::DialogProc(HWND window, UINT message, WPARAM, LPARAM) {
    // FALSE hands the message back to DefDlgProcW, which then gives it the default treatment.
    if (message != WM_INITDIALOG) return FALSE;
    if (auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) self->OnInitDialog();
    return TRUE;
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (int slot = SlotOfLevelKnobMessage(message); slot >= 0) {
        m_controller.SetLevelFromKnob(slot, wParam);
        return 0;
    }
    if (int slot = SlotOfPanKnobMessage(message); slot >= 0) {
        m_controller.SetPanFromKnob(slot, wParam);
        return 0;
    }
    // VandraEdit's transport and position query; any sender may send them, so the link checks
    // every value.
    if (m_songs) {
        bool handled = false;
        const long answer = m_songs->OnMessage(message, static_cast<std::uintptr_t>(wParam), handled);
        if (handled) return static_cast<LRESULT>(answer);
    }
    switch (message) {
    case WM_CREATE:
        OnCreate();
        break;
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_COPYDATA: {
        // A song from VandraEdit, or from anyone: the link takes only a payload whose every byte
        // is right, and anything else changes nothing.
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!m_songs || !copy) return FALSE;
        return m_songs->TakePayload(static_cast<std::uint64_t>(copy->dwData), copy->lpData, copy->cbData) ? TRUE : FALSE;
    }
    case kMasterKnobMessage:
        m_controller.SetMasterFromKnob(wParam);
        return 0;
    case kKnobGestureMessage:
        m_controller.KnobDrag(static_cast<unsigned>(lParam), wParam != 0);
        return 0;
    case kStartSequencerMessage:
        if (!m_hosted) m_launcher.Launch(m_window);
        return 0;
    case kOutputEndedMessage:
        if (m_hosted) return 0;
        m_controller.OutputEnded(m_window);
        ShowOutputStatus();
        return 0;
    case kReopenEditorMessage:
        OnReopenEditor();
        return 0;
    case WM_INITMENUPOPUP:
        // "Save Wave..." has nothing to save before a capture exists (Wave Monitor on, then a
        // note played): greyed, rather than a command that silently does nothing.
        if (!m_hosted && GetMenu(m_window))
            EnableMenuItem(GetMenu(m_window), IDM_SAVE_WAVE,
                           MF_BYCOMMAND | (m_controller.CanSaveWave() ? MF_ENABLED : MF_GRAYED));
        return 0;
    case kLiveGdiObjectsQuery:
        return vandra::LiveGdiObjects();
    case kHeapInUseQuery:
        return static_cast<LRESULT>(HeapBytesInUse() / 1024);
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(m_window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, m_background);
        return 1;
    }
    case WM_CTLCOLORDLG:
        return reinterpret_cast<LRESULT>(m_background);
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(m_background);
    }
    case WM_DRAWITEM:
        if (wParam == IDC_LOGO) {
            OnDrawLogo(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_RBUTTONUP:
        ShowPopupMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_CLOSE:
        // A dialog would turn the close box into IDCANCEL; the main window ends instead. A
        // hosted window ends when the host closes its view.
        if (!m_hosted && MayClose()) DestroyWindow(m_window);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        break;
    }
    return DefDlgProcW(m_window, message, wParam, lParam);
}

void MainWindow::OnCreate() {
    if (!m_hosted) SetWindowLongPtrW(m_window, GWL_STYLE, GetWindowLongPtrW(m_window, GWL_STYLE) | WS_MINIMIZEBOX);
    m_controller.PrepareAtCreation(m_window);
    m_popupMenu = m_hosted ? BuildHostedMenu() : LoadMenuW(m_instance, MAKEINTRESOURCEW(IDR_POPUP_MENU));
    PostMessageW(m_window, WM_COMMAND, kLoadDefaultKitCommand, 0);
}

void MainWindow::OnInitDialog() {
    for (int k = 0; k < kInstrumentCount; ++k) {
        const InstrumentColumn& column = kInstrumentColumns[k];
        if (HWND pad = GetDlgItem(m_window, column.padId)) AttachPad(pad, k, column);
        SetDlgItemTextW(m_window, column.padId, L"");
        SetDlgItemTextW(m_window, column.columnNumberId, ColumnNumberText(k).c_str());
    }
    RefreshNoteNumbers();
    ShowOutputStatus();
    // The host plays the sound: there is no output of the window's own to tell of.
    if (m_hosted) ShowWindow(GetDlgItem(m_window, IDC_OUTPUT_STATUS), SW_HIDE);
}

void MainWindow::ShowOutputStatus() {
    SetDlgItemTextW(m_window, IDC_OUTPUT_STATUS, m_controller.OutputStatusLine().c_str());
}

void MainWindow::OnCommand(int id) {
    if (OnNameButton(id)) return;
    // The program's own commands do nothing in a host, from whatever sender.
    if (m_hosted && (ProgramOnlyItem(static_cast<UINT>(id)) || id == IDM_DISABLE_NOTE_OFF || id == IDM_ENABLE_NOTE_OFF))
        return;
    if (int slot = SlotOfPad(id); slot >= 0) {
        m_controller.PlayInstrument(slot);
        return;
    }
    switch (id) {
    case kLoadDefaultKitCommand:
        if (m_controller.LoadDefaultKit()) {
            RefreshAllPads();
            RefreshNoteNumbers();
            SetKnobsFromModel();
            // The window shows by now: a device that failed at start-up is told over it.
            m_controller.TellOutputNotice(m_window);
        }
        break;
    case IDM_LOAD_KIT:
        OnLoadKit();
        break;
    case IDM_SAVE_WAVE:
        m_controller.SaveWave(m_window);
        break;
    case IDM_EXPORT_KIT:
        if (m_kit) RunExportKitDialog(ExportKitDialogContext{m_instance, *m_kit, m_exportFolder}, m_window);
        break;
    case IDM_EXIT:
        if (MayClose()) DestroyWindow(m_window);
        break;
    case IDM_SAVE_KIT:
        RunSaveAll();
        break;
    case IDM_LOAD_INSTRUMENT:
        // As a kit load does, the mixer's levels, pans and master start over, once a file is taken.
        if (m_kit && m_files && m_view)
            RunLoadInstrumentDialog(KitDialogContext{m_instance, *m_kit, *m_files, *m_view, true}, m_window);
        SetKnobsFromModel();
        break;
    case IDM_SAVE_INSTRUMENT:
        if (m_kit && m_files && m_view)
            RunSaveInstrumentDialog(KitDialogContext{m_instance, *m_kit, *m_files, *m_view}, m_window);
        break;
    case IDM_COPY_PARAMETER:
        if (m_kit && m_files && m_view)
            RunCopyParameterDialog(KitDialogContext{m_instance, *m_kit, *m_files, *m_view}, m_window);
        break;
    case IDM_KIT_SETTINGS:
        if (m_kit && m_files && m_view)
            RunKitSettingsDialog(KitDialogContext{m_instance, *m_kit, *m_files, *m_view}, m_window);
        RefreshNoteNumbers();
        break;
    case IDM_NOTE_MAP:
        if (m_kit && m_files && m_view)
            RunNoteMapDialog(KitDialogContext{m_instance, *m_kit, *m_files, *m_view}, m_window);
        RefreshNoteNumbers();
        m_controller.WriteSettings();
        break;
    case IDM_ABOUT:
        DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), m_window, &SimpleDialogProc, 0);
        break;
    case IDM_SHOW_DEFAULT_NOTES:
        DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_DEFAULT_NOTES), m_window, &SimpleDialogProc, 0);
        break;
    case IDM_SEQUENCER:
        SendMessageW(m_window, kStartSequencerMessage, 0, 0);
        break;
    case IDM_DISABLE_NOTE_OFF:
    case IDM_ENABLE_NOTE_OFF:
        m_controller.SetNoteOffEnabled(id == IDM_ENABLE_NOTE_OFF);
        break;
    case IDM_SYSTEM:
        if (SystemSettingsValues values = m_controller.SystemSettings();
            RunSystemSettingsDialog(m_instance, m_window, values))
            m_controller.ApplySystemSettings(values);
        break;
    case IDM_DEVICE:
        m_controller.ChangeDevice(m_window);
        ShowOutputStatus();
        break;
    case IDM_ALL_NOTES_OFF:
        m_controller.StopAllNotes();
        break;
    default:
        break;
    }
}

bool MainWindow::OnNameButton(int id) {
    const int slot = SlotOfNameButton(id);
    if (slot < 0) return false;
    if (m_editor) m_editor->Tracker().NameButtonClicked(slot);
    // True even without an editor: the id was a name button's, so OnCommand must not look further.
    return true;
}

// Any sender may ask; before any instrument was chosen there is nothing to reopen.
void MainWindow::OnReopenEditor() {
    if (m_editor) m_editor->Tracker().ReopenRequested();
}

// The mixer starts over inside the load, once the file is known to be a kit: a cancelled dialog
// or a refused file keeps every level, pan and the master.
void MainWindow::OnLoadKit() {
    if (std::wstring path; AskOpenKitPath(m_window, path)) m_controller.LoadKit(path);
    // A plugin instance loads the file itself, with no view of it: the window shows what it took.
    if (m_hosted) RefreshAllPads();
    SetKnobsFromModel();
    RefreshNoteNumbers();
    m_controller.EnableMixer();
}

void MainWindow::OnDrawLogo(const DRAWITEMSTRUCT& item) {
    // Filled first, so the area shows the window colour when the logo could not be loaded.
    FillRect(item.hDC, &item.rcItem, m_background);
    if (m_images && m_images->m_logo) m_images->m_logo->Draw(item.hDC, 0, 0, 220, 37, 0, 0, 220, 37);
}

HMENU MainWindow::BuildHostedMenu() const {
    HMENU bar = LoadMenuW(m_instance, MAKEINTRESOURCEW(IDC_VANDRA));
    if (!bar) return nullptr;
    RemoveProgramOnlyItems(bar);
    // The menu bar's menus become submenus of the one pop-up that TrackPopupMenu shows.
    HMENU holder = CreateMenu();
    HMENU popup = CreatePopupMenu();
    wchar_t text[128];
    while (GetMenuItemCount(bar) > 0) {
        HMENU sub = GetSubMenu(bar, 0);
        text[0] = 0;
        GetMenuStringW(bar, 0, text, 128, MF_BYPOSITION);
        RemoveMenu(bar, 0, MF_BYPOSITION);
        if (sub) AppendMenuW(popup, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), text);
    }
    DestroyMenu(bar);
    AppendMenuW(holder, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), L"Vandra");
    return holder;
}

void MainWindow::ShowPopupMenu(POINT clientPoint) {
    HMENU popup = ContextMenu();
    if (!popup) return;
    if (m_hosted) {
        ClientToScreen(m_window, &clientPoint);
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, clientPoint.x, clientPoint.y, 0, m_window, nullptr);
        return;
    }
    const bool noteOff = m_controller.NoteOffEnabled();
    CheckMenuItem(popup, IDM_DISABLE_NOTE_OFF, MF_BYCOMMAND | (noteOff ? MF_UNCHECKED : MF_CHECKED));
    CheckMenuItem(popup, IDM_ENABLE_NOTE_OFF, MF_BYCOMMAND | (noteOff ? MF_CHECKED : MF_UNCHECKED));
    ClientToScreen(m_window, &clientPoint);
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, clientPoint.x, clientPoint.y, 0, m_window, nullptr);
}

void MainWindow::OnDestroy() {
    // The voice edit dialog, its editor windows and its repeat thread point into the kit: they go
    // first. Whatever reads the kit from other threads stops next; the kit goes last.
    if (m_editor) m_editor->Tracker().CloseEditor();
    // A hosted window's kit and engine are the instance's, which goes on playing.
    if (m_hosted) return;
    // A MIDI callback that outlived its bounded wait may still read the voices: they stay then,
    // as long as the program runs.
    const bool midiClosed = m_controller.CloseMidiInput();
    m_launcher.CloseOnExit();
    if (midiClosed) m_controller.ReleaseKit();
    PostQuitMessage(0);
}
