// Vandra's main window as the editor of a plugin instance inside a host's window: the same pads,
// knobs, name buttons and menus, a child of the host's window, driving that instance's kit and
// engine instead of the program's. Everything a window needs is held here, once per instance:
// two instances in one host share no window, no editor, no kit and no engine.
//
// Pads play through the instance's engine, whose note queue the instance's process call drains
// on the host's audio thread (no lock between the two). Knob moves are edits the host is told
// of; the host's automation moves the knobs. The host's message loop does not route keys to a
// child window's dialog manager or accelerators: a message hook of the view's thread does, and
// gives the view the focus when it is clicked.
//
// Threads: the GUI thread that opens the view (the host's), for every call.
#pragma once

#include "app/AppController.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class Engine;
class Kit;
class MainWindow;
class VoiceEditorHost;

// The instance a hosted window works on; the kit and the engine outlive the window.
struct HostedInstance {
    Kit* kit = nullptr;
    Engine* engine = nullptr;
    // The instance's own kit load (it keeps the file's path in its state); false when refused.
    std::function<bool(const std::wstring& path)> loadKitFile;
    HostEdits* edits = nullptr;  // null: knob moves are not reported
    // The window's own edits changed a voice of the kit (the voice edit dialog, its editors, a
    // kit file loaded): the project is no longer as saved. Called on the GUI thread, shortly
    // after the edit, never inside one; not for a kit the host itself restored. May be empty.
    std::function<void()> edited;
};

class HostedMainWindow {
public:
    // module: the plugin's own module, whose resources (templates, bitmaps, menus) and window
    // classes the window uses.
    HostedMainWindow(HINSTANCE module, HostedInstance instance);
    // Closes the window first.
    ~HostedMainWindow();
    HostedMainWindow(const HostedMainWindow&) = delete;
    HostedMainWindow& operator=(const HostedMainWindow&) = delete;

    // The window classes, once per module (later calls only report the first one's result);
    // opening and measuring the window register them.
    static bool RegisterClasses(HINSTANCE module);

    // Creates the window as a visible child of parent at its top left corner, showing the kit as
    // it is now. False when it cannot be created; an open window stays as it is.
    bool Open(HWND parent);
    // The voice edit dialog and its editor windows close first, then the window. The kit and
    // the engine stay as they are.
    void Close();
    bool IsOpen() const;
    HWND Handle() const;
    // The window's own size in pixels, known before it is first opened too (0 x 0 when the
    // template cannot be read).
    SIZE Size();

    // The host moved a parameter (its automation): the knob shows it. Values are 0..1.
    void ShowLevel(int slot, double level);
    void ShowPan(int slot, double pan);
    void ShowMaster(double master);
    // Around replacing the instance's kit behind the window (a restored state, a kit file the
    // host gave): before, the voice edit dialog, which points into the old voices, closes;
    // after, every control shows the new kit.
    void KitReplacing();
    void KitReplaced();

    // What the tests and the plug view reach.
    MainWindow* Window() const;
    VoiceEditorHost* Editor() const;

    // A key of this thread's message loop: true when this window's routing took it.
    bool RouteKey(MSG& msg);
    // A mouse button pressed in the window gives it the keyboard focus, as a click into a
    // program's window does: the host's window held it before.
    void MousePressed(const MSG& msg);

private:
    struct Session;
    // GUI thread: the timer of the open window tells the instance of edits made since.
    static void CALLBACK EditsTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
    void TellEdits();
    void InstallKeyboardHook();
    void RemoveKeyboardHook();

    HINSTANCE m_module;
    HostedInstance m_instance;
    SIZE m_size{0, 0};
    // The thread that made the window: only its changes of the kit are the window's edits (the
    // host restores states on threads of its own).
    DWORD m_thread;
    // Set by the kit's hook, which runs inside the edit's transaction with the kit held: the
    // instance is told later, from the timer, where the host may ask for the kit again.
    std::atomic<bool> m_edited{false};
    std::unique_ptr<Session> m_session;
};
