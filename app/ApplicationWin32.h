// The program from its entry point to its exit code, and the one object that owns what the
// program runs on: the engine, the kit, the kit-file operations, the audio system with the
// settings, and the narrow services the main window uses over them.
#pragma once

#include "app/ProgramServicesWin32.h"
#include "engine/KitInstrumentControls.h"
#include "model/Kit.h"
#include "model/KitFiles.h"

#include <windows.h>

#include <memory>

class AudioSystem;
class Engine;
class SongLink;
class WaveDisplayObserver;

// Lets the kit-file operations exist before the window that shows the kit does.
class KitViewSlot : public KitView {
public:
    void Attach(KitView* view) { m_view = view; }
    void RefreshPad(int slot) override { if (m_view) m_view->RefreshPad(slot); }
    void SetTitle(const std::wstring& title) override { if (m_view) m_view->SetTitle(title); }
    void ShowInstrumentControls(int slot, double level, double pan) override {
        if (m_view) m_view->ShowInstrumentControls(slot, level, pan);
    }
    void ShowNoteNumbers() override { if (m_view) m_view->ShowNoteNumbers(); }
    void CloseVoiceEditor() override { if (m_view) m_view->CloseVoiceEditor(); }
    void VoicesReplacing(int slot) override { if (m_view) m_view->VoicesReplacing(slot); }
    void VoicesReplaced(int slot) override { if (m_view) m_view->VoicesReplaced(slot); }
    bool MayDiscardChanges(int slot) override { return !m_view || m_view->MayDiscardChanges(slot); }

private:
    KitView* m_view = nullptr;
};

class Application {
public:
    // GUI thread, at start-up: builds the engine (oscillator tables, mix, noise buffers), the
    // audio system over its mixer and the program's settings file, and the kit-file operations.
    Application();
    // Stops output. The engine and the audio system are freed only when every render thread has
    // ended; otherwise they stay allocated (with the engine lock) for the late thread while the
    // process ends.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Engine& GetEngine() { return *m_engine; }
    Kit& GetKit() { return m_kit; }
    KitFiles& Files() { return m_files; }
    AudioSystem& Audio() { return *m_audio; }
    OutputControl& Output() { return m_output; }
    KitLoader& Kits() { return m_kitLoader; }
    CaptureSaver& Waves() { return m_waves; }
    // The capture's repaint observer; the wave display publishes its window there.
    WaveDisplayObserver& WaveObserver() { return *m_waveObserver; }
    // VandraEdit's songs and transport, played on the audio thread inside the render call.
    SongLink& Songs() { return *m_songs; }
    // What the file operations show the user (the main window), or nullptr.
    void ShowKitIn(KitView* view) { m_view.Attach(view); }

    // GUI thread: stops output; true when every render thread has ended.
    bool StopOutput();

private:
    // Before the engine: it must outlive every render call that may tell it of new sound.
    std::unique_ptr<WaveDisplayObserver> m_waveObserver;
    std::unique_ptr<Engine> m_engine;
    // Between the engine and the audio system: the render source plays it, over the engine.
    std::unique_ptr<SongLink> m_songs;
    std::unique_ptr<AudioSystem> m_audio;
    Kit m_kit;
    KitViewSlot m_view;
    KitInstrumentControls m_instrumentControls;
    KitFiles m_files;
    ProgramOutputControl m_output;
    ProgramKitLoader m_kitLoader;
    ProgramCaptureSaver m_waves;
};

// GUI thread, at start-up: the window classes the program itself registers (the main window's,
// named by the string table, and the envelope editor's panes and wave display). True when
// registered.
bool RegisterWindowClasses(HINSTANCE instance);

// GUI thread (the process's first thread). Returns the message loop's quit code, or 0 when the
// main window cannot be created.
int RunVandra(HINSTANCE instance, int showCommand);
