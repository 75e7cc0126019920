// The voice edit dialog (template IDD_VOICE_EDIT): one instrument of the kit, one partial at a
// time, its audition panel and its menu; the metallic edit dialog beside it; the Copy Partial
// Parameter dialog; and the main window's side of them (VoiceEditorHost). Every edit goes
// straight into the kit's objects; the window procedures only call editors/VoiceEditRules.
//
// Threads: GUI thread, except the repeat thread, which only waits and posts kRepeatTickMessage.
#pragma once

#include "editors/VoiceEditRules.h"
#include "editors/VoiceEditorTracker.h"
#include "model/Kit.h"
#include "ui/WindowPlacementWin32.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

class Engine;
class KitFiles;
class WaveDisplayObserver;

constexpr UINT kPartialSelectedMessage = 32968;  // to the wave shaping editor and biquad dialog
constexpr UINT kRepeatTickMessage = 32969;
constexpr UINT kReopenEditorNotice = 32972;      // to the main window
// Posted by the dialog to itself when it has come to the front: its editor windows go back above it.
constexpr UINT kRaiseEditorsMessage = WM_APP + 0x262;

// Where the dialog asks for file names; tests answer without a common dialog.
class VoiceEditFileDialogs {
public:
    virtual ~VoiceEditFileDialogs() = default;
    // False when cancelled; path may come back empty.
    virtual bool AskOpenInstrument(HWND owner, std::wstring& path);
    virtual bool AskSaveInstrument(HWND owner, const std::wstring& initialName, std::wstring& path);
};

// What the dialog works on and whom it tells. The kit, the engine, the records and the dialogs
// outlive every dialog built on them.
struct VoiceEditServices {
    Kit* kit = nullptr;
    Engine* engine = nullptr;
    KitFiles* files = nullptr;
    AuditionSettings* auditions = nullptr;
    HINSTANCE resources = nullptr;                   // the program's templates and bitmaps
    HWND mainWindow = nullptr;                       // reopen requests go here
    HWND owner = nullptr;  // the window the dialog stays above; none: a window of its own
    std::function<void(int, const std::wstring&)> showName;  // the main window's name button
    std::function<bool()> waveMonitor;              // capture the audition for the wave display
    VoiceEditFileDialogs* fileDialogs = nullptr;     // null: the common dialogs
    WaveDisplayObserver* waveObserver = nullptr;     // the engine capture's repaint observer
};

// The editor windows the dialog opens. The envelope editor, the wave shaping editor and the
// biquad dialog plug in here when they exist; until then their handles stay null and their
// buttons do nothing.
struct EditorWindowHandles {
    HWND envelope = nullptr;
    HWND waveShaping = nullptr;
    HWND biquad = nullptr;
    HWND metallic = nullptr;
};

class VoiceEditDialog {
public:
    // Builds the dialog hidden on the kit's voice of the slot, with its editor windows; null
    // (nothing left behind) when the slot has no voice or the template is missing. The dialog
    // frees itself when its window is destroyed; onDestroyed is called then.
    static VoiceEditDialog* Create(const VoiceEditServices& services, int slot, std::function<void()> onDestroyed);
    static VoiceEditDialog* FromWindow(HWND dialog);
    // Repeat threads that have not ended yet (every dialog of the process).
    static int RunningRepeatThreads();

    HWND Handle() const { return m_window; }
    int Slot() const { return m_slot; }
    int SelectedPartial() const { return m_selected; }
    const EditorWindowHandles& Editors() const { return m_editors; }
    const SoloMuteModel& SoloMute() const { return m_soloMute; }
    const AuditionRecord& Audition() const { return m_audition; }
    bool RepeatPlaying() const { return m_repeatPlaying; }
    // The partial the per-partial controls show.
    PartialParam* Selected() const;
    // Something else copied into the shown voice in place (a copy between instruments): the
    // mute flags follow the S/M buttons again and every control takes its field's value.
    void RefreshAfterCopy();

private:
    // A change of the shown voice, made in an edit of its slot; returns what the change returns.
    template <class Change>
    decltype(auto) EditVoice(Change&& change) {
        return m_services.kit->Edit(m_slot, std::forward<Change>(change));
    }
    VoiceEditDialog(const VoiceEditServices& services, int slot, std::function<void()> onDestroyed);
    ~VoiceEditDialog();
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnInit();
    void OnCommand(int id, int code, HWND control);
    void SelectPartialIndex(int partial);
    void RefreshSelection();
    void OnTypeChanged();
    void OnSoloMute(int id);
    void OnPlay();
    void OnStop();
    void OnRepeatTick();
    void StopRepeatThread();
    bool StartRepeatThread(int interval);
    void OnLoad();
    void OnSave();
    void OnCopy();
    void OnNameChanged();
    void StoreNoteNumber();
    void ShowNoteNumber();
    void OnClose();
    // The voice as notes started from now on play it (pads, MIDI input and the audition).
    void PublishVoice();
    void RaiseEditors();
    void CreateEnvelopeEditorWindow();
    void ShowEnvelopeEditor();
    int ReadVelocity();
    friend class PlayDurationButton;
    friend class NoteNumberEdit;
    void PlayDurationDown();
    void PlayDurationUp();

    VoiceEditServices m_services;
    int m_slot;
    VoiceParam* m_voice = nullptr;
    std::function<void()> m_onDestroyed;
    HWND m_window = nullptr;
    int m_selected = 0;
    AuditionRecord m_audition;
    bool m_repeatPlaying = false;
    HANDLE m_repeatStop = nullptr;  // this dialog's handle of the running repeat thread's stop event
    SoloMuteModel m_soloMute;
    EditorWindowHandles m_editors;
    bool m_closing = false;

    struct Bars;
    std::unique_ptr<Bars> m_bars;
};

// Moves an editor window of the voice edit dialog to `wanted` (beside or below the dialog) when
// it fits on the dialog's monitor; otherwise to a place on that monitor that leaves the dialog's
// PLAY button uncovered and covers the least of the dialog. The editor windows are owned by the
// dialog and stay above it, so whatever they cover the user reaches only by moving them.
bool PlaceEditorWindow(HWND editor, ScreenPoint wanted, HWND voiceDialog, HWND insertAfter = nullptr,
                       UINT flags = SWP_NOZORDER | SWP_NOACTIVATE);

// The "Copy Partial Parameter" dialog, modal and topmost: true on OK with the partial indexes
// 0..7 chosen as source and destination.
bool RunCopyPartialDialog(HINSTANCE resources, HWND owner, int& source, int& destination);

// The main window's side: at most one dialog, placed below the main window.
class VoiceEditorHost : public VoiceEditorWindow {
public:
    explicit VoiceEditorHost(VoiceEditServices services);
    ~VoiceEditorHost() override;
    void SetMainWindow(HWND mainWindow) { m_services.mainWindow = mainWindow; }
    // A main window inside a host's window: the dialog stays above the host's window.
    void SetOwner(HWND owner) { m_services.owner = owner; }
    VoiceEditorTracker& Tracker() { return m_tracker; }
    VoiceEditDialog* Dialog() const { return m_dialog; }
    AuditionSettings& Auditions() { return m_auditions; }

    void OpenEditor(int slot) override;
    void CloseEditor() override;
    bool EditorOpen() const override { return m_dialog != nullptr; }
    void PostReopen() override;
    // After a copy into the voice the open dialog shows (if any).
    void RefreshAfterCopy() {
        if (m_dialog) m_dialog->RefreshAfterCopy();
    }

private:
    VoiceEditServices m_services;
    AuditionSettings m_auditions;
    VoiceEditorTracker m_tracker{*this};
    VoiceEditDialog* m_dialog = nullptr;
};
