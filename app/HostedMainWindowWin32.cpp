#include "app/HostedMainWindowWin32.h"

#include "app/ApplicationWin32.h"
#include "app/DiagnosticsWin32.h"
#include "app/MainWindowWin32.h"
#include "app/ProcessControlWin32.h"
#include "editors/VoiceEditDialogWin32.h"
#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "resources/resource.h"
#include "ui/GdiPlusBitmapWin32.h"
#include "ui/KeyboardRoutingWin32.h"

#include <array>
#include <utility>

namespace {

// The questions and notices of the window's file operations ("Save changes?", a file that cannot
// be read) are shown in message boxes, as the program shows them; without a sink they would be
// answered unasked. The channel belongs to this module (the plugin's own copy of the model), and
// the sink holds nothing, so the windows of every instance share it. Installed once, where no
// other sink is, and never removed: it lives as long as the module.
void ShowMessagesInBoxes() {
    static MessageBoxSink boxes;
    static const bool installed = [] {
        UserMessageSink* previous = SetUserMessageSink(&boxes);
        if (previous) SetUserMessageSink(previous);  // the module's host already shows them
        return true;
    }();
    static_cast<void>(installed);
}

// A host plays the sound: no device, no settings file. Notes always end on note-off, as the
// instance routes its host's MIDI.
class HostedOutput : public OutputControl {
public:
    void ReadSettings() override {}
    OutputStart StartOutput(void*) override { return {}; }
    bool NoteOffEnabled() const override { return true; }
    void SetNoteOffEnabled(bool) override {}
    void StopOutput() override {}
    bool OutputEndedBySelf() const override { return false; }
    void WriteSettings() override {}
    SystemSettingsValues SystemSettings() const override { return {true, false}; }
    void StoreSystemSettings(const SystemSettingsValues&) override {}
};

class HostedKitLoader : public KitLoader {
public:
    explicit HostedKitLoader(std::function<bool(const std::wstring&)> load) : m_load(std::move(load)) {}
    bool LoadStartupKit(const std::wstring&) override { return false; }
    bool LoadKitFile(const std::wstring& path) override { return m_load && m_load(path); }

private:
    std::function<bool(const std::wstring&)> m_load;
};

// The instance keeps no capture: nothing to save.
class NoCapture : public CaptureSaver {
public:
    void SaveWave(void*) override {}
    bool HasCapture() const override { return false; }
};

// The hosted windows of this thread, for its keyboard hook. Plain storage: nothing is left to
// destroy when a host's thread ends.
constexpr int kMaxHostedWindows = 64;
thread_local std::array<HostedMainWindow*, kMaxHostedWindows> t_windows{};
thread_local int t_windowCount = 0;
thread_local HHOOK t_hook = nullptr;

// How soon after an edit the instance hears of it: well before a person closes the project.
constexpr UINT kEditsInterval = 100;

// GUI thread: every message the host's loop takes off the queue passes here first. A key the
// view's routing took becomes WM_NULL, which the host then dispatches as nothing.
LRESULT CALLBACK KeyboardHook(int code, WPARAM removed, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && removed == PM_REMOVE && msg &&
        (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN)) {
        for (int i = 0; i < t_windowCount; ++i) t_windows[static_cast<size_t>(i)]->MousePressed(*msg);
    }
    if (code == HC_ACTION && removed == PM_REMOVE && msg && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        for (int i = 0; i < t_windowCount; ++i)
            if (t_windows[static_cast<size_t>(i)]->RouteKey(*msg)) {
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
                break;
            }
    }
    return CallNextHookEx(t_hook, code, removed, lParam);
}

}  // namespace

struct HostedMainWindow::Session {
    Session(HINSTANCE module, const HostedInstance& instance)
        : loader(instance.loadKitFile),
          controller(*instance.kit, *instance.engine, output, loader, capture, std::wstring()),
          window(module, controller, processes),
          editor(EditorServices(module, instance)),
          view(window, editor),
          controls(*instance.kit, instance.engine->Mixer()),
          files(*instance.kit, view, controls) {
        controller.AttachHost(instance.edits);
        window.AttachVoiceEditor(&editor);
        window.AttachKitFiles(instance.kit, &files, &view);
        accelerators = LoadAcceleratorsW(module, MAKEINTRESOURCEW(IDC_VANDRA));
    }
    ~Session() {
        // The window (and with it the voice edit dialog) goes before the images it draws.
        if (HWND handle = window.Handle(); handle && IsWindow(handle)) DestroyWindow(handle);
        images.Release();
        if (accelerators) DestroyAcceleratorTable(accelerators);
    }

    VoiceEditServices EditorServices(HINSTANCE module, const HostedInstance& instance) {
        VoiceEditServices services;
        services.kit = instance.kit;
        services.engine = instance.engine;
        services.files = &files;  // built below; only its address is taken here
        services.resources = module;
        services.showName = [this](int slot, const std::wstring&) { window.RefreshPad(slot); };
        services.waveMonitor = [] { return false; };
        return services;
    }

    HostedOutput output;
    HostedKitLoader loader;
    NoCapture capture;
    AppController controller;
    ProcessControlWin32 processes;
    MainWindow window;
    VoiceEditorHost editor;
    MainWindowKitView view;
    KitInstrumentControls controls;
    KitFiles files;
    GdiPlusSession gdiplus;
    KnobImages images;
    HACCEL accelerators = nullptr;
};

HostedMainWindow::HostedMainWindow(HINSTANCE module, HostedInstance instance)
    : m_module(module), m_instance(std::move(instance)), m_thread(GetCurrentThreadId()) {
    // Each edit of a slot, when its transaction ends, gives the instance's mixer the slot's new
    // voice, as the program does: the host's notes play the voice as edited. The hook runs on
    // whichever thread changed the kit (this one, or the host's thread restoring a state).
    if (Kit* kit = m_instance.kit; kit && m_instance.engine) {
        Engine* engine = m_instance.engine;
        kit->SetSlotChangedHook([this, engine](int slot) {
            engine->Mixer().PublishSlot(slot);
            if (GetCurrentThreadId() == m_thread) m_edited.store(true);
        });
    }
}

HostedMainWindow::~HostedMainWindow() {
    Close();
    if (m_instance.kit) m_instance.kit->SetSlotChangedHook(nullptr);
}

bool HostedMainWindow::RegisterClasses(HINSTANCE module) {
    // Once per module: a second registration of the same classes would fail.
    static const bool registered = RegisterWindowClasses(module);
    return registered;
}

bool HostedMainWindow::Open(HWND parent) {
    if (IsOpen()) return true;
    if (!m_instance.kit || !m_instance.engine || !parent || !RegisterClasses(m_module)) return false;
    ShowMessagesInBoxes();
    m_session.reset();
    auto session = std::make_unique<Session>(m_module, m_instance);
    HWND window = session->window.CreateHosted(parent);
    if (!window) return false;
    session->editor.SetMainWindow(window);
    session->editor.SetOwner(GetAncestor(parent, GA_ROOT));
    if (session->gdiplus.Started()) session->images.Load(m_module);
    session->window.CreateKnobs(session->images);
    // The kit as it is: what the posted start-up command would show, at once.
    SendMessageW(window, WM_COMMAND, kLoadDefaultKitCommand, 0);
    RECT r;
    GetWindowRect(window, &r);
    m_size = SIZE{r.right - r.left, r.bottom - r.top};
    m_session = std::move(session);
    // What opening the window set up is no edit of the user's.
    m_edited.store(false);
    if (m_instance.edited) SetTimer(window, reinterpret_cast<UINT_PTR>(this), kEditsInterval, &EditsTimer);
    InstallKeyboardHook();
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

void HostedMainWindow::Close() {
    if (!m_session) return;
    // An edit made just before the window closes still counts.
    if (HWND window = m_session->window.Handle(); window && IsWindow(window))
        KillTimer(window, reinterpret_cast<UINT_PTR>(this));
    TellEdits();
    RemoveKeyboardHook();
    m_session.reset();
}

bool HostedMainWindow::IsOpen() const {
    return m_session && m_session->window.Handle() && IsWindow(m_session->window.Handle());
}

HWND HostedMainWindow::Handle() const { return m_session ? m_session->window.Handle() : nullptr; }

SIZE HostedMainWindow::Size() {
    if (m_size.cx > 0 || IsOpen()) return m_size;
    // Measured on a hidden window of the same template under a message-only parent.
    if (m_instance.kit && m_instance.engine && RegisterClasses(m_module)) {
        Session probe(m_module, m_instance);
        if (HWND window = probe.window.CreateHosted(HWND_MESSAGE)) {
            RECT r;
            GetWindowRect(window, &r);
            m_size = SIZE{r.right - r.left, r.bottom - r.top};
        }
    }
    return m_size;
}

void HostedMainWindow::ShowLevel(int slot, double level) {
    if (IsOpen()) m_session->window.ShowInstrumentControls(slot, level, m_session->controller.Pan(slot));
}

void HostedMainWindow::ShowPan(int slot, double pan) {
    if (IsOpen()) m_session->window.ShowInstrumentControls(slot, m_session->controller.Level(slot), pan);
}

void HostedMainWindow::ShowMaster(double master) {
    if (IsOpen()) m_session->window.ShowMaster(master);
}

void HostedMainWindow::KitReplacing() {
    if (IsOpen()) m_session->editor.Tracker().CloseEditor();
}

void HostedMainWindow::KitReplaced() {
    // The host's own state is what its project holds: nothing the user edited.
    m_edited.store(false);
    if (!IsOpen()) return;
    m_session->window.RefreshAllPads();
    m_session->window.RefreshNoteNumbers();
    m_session->window.SetKnobsFromModel();
}

MainWindow* HostedMainWindow::Window() const { return m_session ? &m_session->window : nullptr; }
VoiceEditorHost* HostedMainWindow::Editor() const { return m_session ? &m_session->editor : nullptr; }

void CALLBACK HostedMainWindow::EditsTimer(HWND, UINT, UINT_PTR id, DWORD) {
    reinterpret_cast<HostedMainWindow*>(id)->TellEdits();
}

void HostedMainWindow::TellEdits() {
    if (m_edited.exchange(false) && m_instance.edited) m_instance.edited();
}

bool HostedMainWindow::RouteKey(MSG& msg) {
    if (!IsOpen()) return false;
    return RouteHostedKeyboardMessage(msg, m_session->window.Handle(), m_session->accelerators, m_module);
}

void HostedMainWindow::MousePressed(const MSG& msg) {
    if (!IsOpen()) return;
    HWND view = m_session->window.Handle();
    if (msg.hwnd != view && !IsChild(view, msg.hwnd)) return;
    HWND focus = GetFocus();
    if (focus != view && !IsChild(view, focus)) SetFocus(view);
}

void HostedMainWindow::InstallKeyboardHook() {
    if (t_windowCount >= kMaxHostedWindows) return;
    t_windows[static_cast<size_t>(t_windowCount++)] = this;
    if (!t_hook) t_hook = SetWindowsHookExW(WH_GETMESSAGE, &KeyboardHook, nullptr, GetCurrentThreadId());
}

void HostedMainWindow::RemoveKeyboardHook() {
    for (int i = 0; i < t_windowCount; ++i)
        if (t_windows[static_cast<size_t>(i)] == this) {
            t_windows[static_cast<size_t>(i)] = t_windows[static_cast<size_t>(t_windowCount - 1)];
            --t_windowCount;
            break;
        }
    if (t_windowCount == 0 && t_hook) {
        UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
}
