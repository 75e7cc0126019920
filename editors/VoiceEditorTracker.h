// Which instrument the main window edits and when its voice edit dialog must go: one dialog at a
// time, the instrument chosen by the name buttons, the reopen request (which may come from any
// sender), and the kit's voice replacements, before which a dialog that points into the old
// voice is torn down and after which it comes back on the new one. The main window implements
// the window side; tests use a fake.
//
// Threads: GUI thread only.
#pragma once

class VoiceEditorWindow {
public:
    virtual ~VoiceEditorWindow() = default;
    // Creates and shows the dialog on the kit's voice of the slot.
    virtual void OpenEditor(int slot) = 0;
    // Tears the open dialog down as its close box does (name stored, note ended, repeat
    // stopped), with its editor windows.
    virtual void CloseEditor() = 0;
    virtual bool EditorOpen() const = 0;
    // Asks for a reopen later, from the message loop (the caller may be the dialog itself).
    virtual void PostReopen() = 0;
};

class VoiceEditorTracker {
public:
    explicit VoiceEditorTracker(VoiceEditorWindow& window) : m_window(window) {}

    // No instrument until a name button has been pressed.
    int CurrentSlot() const { return m_current; }

    // A name button: the open dialog (of any instrument) closes, the slot's opens.
    void NameButtonClicked(int slot);
    // The reopen request: ignored while there is no current instrument.
    void ReopenRequested();
    // The kit is about to replace the voice of a slot (-1: every slot). A dialog that shows it is
    // torn down now and comes back once the replacement is done.
    void VoicesReplacing(int slot);
    void VoicesReplaced(int slot);
    // A kit load or the end of the program: the dialog goes and does not come back.
    void CloseEditor();

private:
    VoiceEditorWindow& m_window;
    int m_current = -1;
    bool m_reopenAfterReplace = false;
};
