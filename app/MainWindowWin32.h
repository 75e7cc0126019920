// The main window: a modeless dialog (template 157) of its own window class. Its procedure turns
// pad clicks, knob messages and menu commands into calls of the AppController and keeps the
// pads, note numbers, name buttons and knobs in step with the model.
#pragma once

#include "app/MainWindowLayout.h"
#include "app/SequencerLauncher.h"
#include "midi/MidiRouting.h"
#include "model/KitFiles.h"
#include "ui/ImageButtonWin32.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>

class AppController;
class VoiceEditorHost;
class CGdiPlusBitmapResource;
class Kit;
class KitFiles;
class KitView;
class SongLink;

// The film strips and the logo; loaded once GDI+ runs, deleted before GDI+ shuts down.
struct KnobImages {
    std::unique_ptr<CGdiPlusBitmapResource> m_level, m_pan, m_master, m_logo;
    std::array<KnobImage, 3> m_kinds;  // by KnobKind
    void Load(HINSTANCE module);
    void Release();
};

class MainWindow : public MidiKnobView {
public:
    static constexpr const wchar_t* kDefaultClassName = L"ZOVURARAVE";

    MainWindow(HINSTANCE instance, AppController& controller, ProcessControl& processes);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Registers the window class under `className` (string 109). False when that fails.
    static bool RegisterWindowClass(HINSTANCE instance, const wchar_t* className);
    // Creates the window from template 157 without showing it; null on failure.
    HWND Create();
    // A plugin's view (the controller attached to a host): the same window without its menu
    // bar, as a hidden child of the host's window. Its menus open from a right click instead,
    // without what only the program has (the devices, the settings file, the sequencer, Exit).
    HWND CreateHosted(HWND parent);
    bool Hosted() const { return m_hosted; }
    // The menu a right click opens (null before creation).
    HMENU ContextMenu() const { return m_popupMenu ? GetSubMenu(m_popupMenu, 0) : nullptr; }
    // Entry point, after GDI+ is up: the 33 knobs, set from the model.
    void CreateKnobs(const KnobImages& images);

    HWND Handle() const { return m_window; }
    ImageButton* LevelKnob(int slot) const { return m_levelKnobs[static_cast<size_t>(slot)]; }
    ImageButton* PanKnob(int slot) const { return m_panKnobs[static_cast<size_t>(slot)]; }
    ImageButton* MasterKnob() const { return m_masterKnob; }
    // The voice edit dialog's host, before the window is created (none: the name buttons do
    // nothing). It outlives the window.
    void AttachVoiceEditor(VoiceEditorHost* editor) { m_editor = editor; }
    // VandraEdit's link (its songs by WM_COPYDATA, its transport and position messages), before
    // the window is created (none: those messages are not answered). It outlives the window.
    void AttachSongLink(SongLink* songs) { m_songs = songs; }

    // The kit-file operations the menus run, and the view their dialogs report to; before Create.
    void AttachKitFiles(Kit* kit, KitFiles* files, KitView* view);
    // "Save ALL" (command 32777); true when the kit was saved.
    bool RunSaveAll();
    // Exit and the close box: true when the kit may go (nothing unsaved, or the user said so).
    bool MayClose();

    // Kit view: what the file operations and MIDI ask the window to show.
    void RefreshPad(int slot);
    void RefreshAllPads();
    // The note labels under the pads and the choke group labels under them.
    void RefreshNoteNumbers();
    void SetKnobsFromModel();
    void SetKitTitle(const std::wstring& title);
    void ShowInstrumentControls(int slot, double level, double pan);
    // GUI thread: the master knob shows this value (0..1).
    void ShowMaster(double master);
    // MIDI input thread: knobs moved by controllers, redrawn by invalidation. The knobs exist
    // before MIDI input acts (the program is ready only once they do) and outlive it.
    void ShowMasterKnob(int value) override;
    void ShowLevelKnob(int slot, int value) override;
    void ShowPanKnob(int slot, int value) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void OnInitDialog();
    void OnCommand(int id);
    void OnDestroy();
    void OnLoadKit();
    bool OnNameButton(int id);
    void OnReopenEditor();
    // The status line under the pads: what plays, or why nothing does.
    void ShowOutputStatus();
    void OnDrawLogo(const DRAWITEMSTRUCT& item);
    void ShowPopupMenu(POINT clientPoint);
    // The right-click menu of a hosted window: the menu bar's menus but the program's own items.
    HMENU BuildHostedMenu() const;

    HINSTANCE m_instance;
    AppController& m_controller;
    SequencerLauncher m_launcher;
    HWND m_window = nullptr;
    bool m_hosted = false;
    HMENU m_popupMenu = nullptr;
    HBRUSH m_background = nullptr;
    const KnobImages* m_images = nullptr;
    std::array<ImageButton*, kInstrumentCount> m_levelKnobs{};
    std::array<ImageButton*, kInstrumentCount> m_panKnobs{};
    ImageButton* m_masterKnob = nullptr;
    VoiceEditorHost* m_editor = nullptr;
    SongLink* m_songs = nullptr;
    Kit* m_kit = nullptr;
    KitFiles* m_files = nullptr;
    KitView* m_view = nullptr;
    // Where "Export Kit…" wrote last: the dialog starts there the next time.
    std::wstring m_exportFolder;
};

// What the kit-file operations show: the main window's pads, title, knobs and note numbers, and
// its voice edit dialog.
class MainWindowKitView : public KitView {
public:
    MainWindowKitView(MainWindow& window, VoiceEditorHost& editor) : m_window(window), m_editor(editor) {}
    void RefreshPad(int slot) override { m_window.RefreshPad(slot); }
    void SetTitle(const std::wstring& title) override { m_window.SetKitTitle(title); }
    void ShowInstrumentControls(int slot, double level, double pan) override {
        m_window.ShowInstrumentControls(slot, level, pan);
    }
    void ShowNoteNumbers() override { m_window.RefreshNoteNumbers(); }
    void CloseVoiceEditor() override;
    void VoicesReplacing(int slot) override;
    void VoicesReplaced(int slot) override;
    // Yes runs "Save ALL"; cancelling that abandons the action as Cancel does.
    bool MayDiscardChanges(int) override;

private:
    MainWindow& m_window;
    VoiceEditorHost& m_editor;
};

// The colour pads: a push button with its own painting that plays on button release. False
// when the button cannot be subclassed.
bool AttachPad(HWND pad, int slot, const InstrumentColumn& column);
// True while a press on the pad is under way (drawn pressed). GUI thread.
bool IsPadPressed(HWND pad);
