/*
 * Runs the process from start-up to exit code. RunVandra installs the message and trace sinks, the
 * locale, COM and the common controls, registers the window classes and calls RunMainWindow, which
 * builds the program's objects, links them by pointer and pumps messages until quit. Construction
 * order carries the lifetimes: later objects borrow from earlier ones, and reverse destruction
 * ends the borrowers first. Links that point the other way, such as the attached view, are cut by
 * hand.
 */
#include "app/ApplicationWin32.h"

#include "app/AppController.h"
#include "app/DeviceSettingsDialogWin32.h"
#include "app/DiagnosticsWin32.h"
#include "app/MainWindowWin32.h"
#include "app/ProcessControlWin32.h"
#include "app/ProgramMidiWin32.h"
#include "app/ProgramServicesWin32.h"
#include "audio/AudioSystemWin32.h"
#include "editors/EnvelopeEditorWin32.h"
#include "editors/VoiceEditDialogWin32.h"
#include "editors/WaveShapingEditorWin32.h"
#include "editors/WaveDisplayWin32.h"
#include "engine/Engine.h"
#include "model/FileSystem.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "model/ProgramLocale.h"
#include "resources/resource.h"
#include "sequencer/SongLink.h"
#include "ui/GdiPlusBitmapWin32.h"
#include "ui/KeyboardRoutingWin32.h"

#include <commctrl.h>
#include <objbase.h>

namespace {

constexpr int kClassNameLength = 100;

// GetMessageW gives 0 for WM_QUIT, whose wParam is the exit code, and -1 on failure, so a plain
// truth test would keep looping on an error.
int MessageLoop(HWND mainWindow, HACCEL accelerators) {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) break;
        // Keyboard routing comes first, and a message it takes must not be dispatched as well, or
        // one key could act twice.
        if (RouteKeyboardMessage(msg, mainWindow, accelerators)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

// Members are built in the order of their declaration in the class: the mixer exists before the
// SongLink over it, and the SongLink before the audio system, which receives its raw pointer for
// rendering. Reordering the declarations could hand out pointers to objects not yet built.
Application::Application()
    : m_waveObserver(std::make_unique<WaveDisplayObserver>()),
      m_engine(std::make_unique<Engine>()),
      m_songs(std::make_unique<SongLink>(m_engine->Mixer())),
      m_audio(std::make_unique<AudioSystem>(RenderSource{&SongLink::Render, m_songs.get()}, SettingsFile())),
      m_instrumentControls(m_kit, m_engine->Mixer()),
      m_files(m_kit, m_view, m_instrumentControls),
      m_output(*m_audio),
      m_kitLoader(m_files),
      m_waves(m_engine->Capture()) {
    m_engine->Capture().SetObserver(m_waveObserver.get());
    // Each edit of a slot, when its transaction ends, gives the mixer the slot's new voice.
    m_kit.SetSlotChangedHook([this](int slot) { m_engine->Mixer().PublishSlot(slot); });
}

Application::~Application() {
    // The hook captures this and reaches the engine, while the mixer points at m_kit, which is
    // destroyed before the engine. Both links are cut before any member goes.
    m_kit.SetSlotChangedHook(nullptr);
    m_engine->Mixer().AttachKit(nullptr);
    if (!StopOutput()) {
        // A render thread outlived its stop bound and may still be inside the mixer or the
        // staging buffer: leave both (and the engine lock) to it while the process ends.
        static_cast<void>(m_audio.release());
        static_cast<void>(m_songs.release());
        static_cast<void>(m_engine.release());
        static_cast<void>(m_waveObserver.release());
    }
}

bool Application::StopOutput() { return m_audio->StopOutput(); }

// Everything that lives between COM's start and end: the objects here are gone before COM is.
static int RunMainWindow(HINSTANCE instance, int showCommand) {
    // Declared first so that it is destroyed last: the objects below borrow its kit, engine and
    // audio system.
    Application application;
    AppController controller(application.GetKit(), application.GetEngine(), application.Output(), application.Kits(),
                             application.Waves(), ProgramFolder());
    // Takes the controller's ready flag by reference, so the controller must be declared before
    // it. The controller gets a pointer back, attached before the window is created.
    ProgramMidi midi(application.GetKit(), application.GetEngine(), application.Audio().m_settings.m_midi,
                     controller.ReadyFlag());
    controller.AttachMidi(&midi);
    ProgramDeviceDialog devices(instance, application.Audio(), midi.Ports());
    controller.AttachDeviceDialog(&devices);
    ProcessControlWin32 processes;
    MainWindow window(instance, controller, processes);
    midi.ShowKnobsIn(&window);
    VoiceEditServices editing;
    editing.kit = &application.GetKit();
    editing.engine = &application.GetEngine();
    editing.files = &application.Files();
    editing.resources = instance;
    editing.showName = [&window](int slot, const std::wstring&) { window.RefreshPad(slot); };
    // Asks for the setting at each call instead of copying it, so a change made in the system
    // settings reaches the editor without rebuilding it.
    editing.waveMonitor = [&controller] { return controller.SystemSettings().waveMonitor; };
    editing.waveObserver = &application.WaveObserver();
    VoiceEditorHost editor(editing);
    window.AttachVoiceEditor(&editor);
    window.AttachSongLink(&application.Songs());
    MainWindowKitView view(window, editor);
    application.ShowKitIn(&view);
    window.AttachKitFiles(&application.GetKit(), &application.Files(), &view);

    int quitCode = 0;
    if (window.Create()) {
        editor.SetMainWindow(window.Handle());
        // Declared before the images, so GDI+ starts before they load and ends after them. If it
        // does not start, the images stay unloaded and CreateKnobs still runs.
        GdiPlusSession gdiplus;
        KnobImages images;
        if (gdiplus.Started()) images.Load(instance);
        window.CreateKnobs(images);
        ShowWindow(window.Handle(), showCommand);
        UpdateWindow(window.Handle());
        HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_VANDRA));
        quitCode = MessageLoop(window.Handle(), accelerators);
        // Every window is gone: sound stops, then the GDI+ images go before GDI+ itself.
        application.StopOutput();
        images.Release();
    }
    // The view and the window are destroyed before the Application and midi, so both must drop
    // their pointers first. This also runs when Create failed, because the pointers were attached
    // before it.
    application.ShowKitIn(nullptr);
    midi.ShowKnobsIn(nullptr);
    return quitCode;
}

// The editors register their own classes, with their real procedures, when they are built.
bool RegisterWindowClasses(HINSTANCE instance) {
    wchar_t className[kClassNameLength] = {};
    // LoadStringW returns 0 when the string is missing; the default class name then takes its
    // place, limited to 99 characters and the terminator.
    if (LoadStringW(instance, IDS_CLASS_NAME, className, kClassNameLength) <= 0)
        lstrcpynW(className, MainWindow::kDefaultClassName, kClassNameLength);
    RegisterWaveShapingClass(instance);
    // Stored first so that a failure here does not short-circuit the main window's registration;
    // the result is true only when both succeed.
    const bool editors = RegisterEnvelopeEditorClasses(instance);
    return MainWindow::RegisterWindowClass(instance, className) && editors;
}

int RunVandra(HINSTANCE instance, int showCommand) {
    MessageBoxSink messageSink;
    OutputDebugStringSink traceSink;
    // The sinks are locals: they are installed before the other start-up work, so its messages
    // have somewhere to go, and unset at the end before they leave scope.
    SetUserMessageSink(&messageSink);
    SetTraceSink(&traceSink);

    InstallProgramLocale();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    RegisterWindowClasses(instance);
    const int quitCode = RunMainWindow(instance, showCommand);
    CoUninitialize();
    SetTraceSink(nullptr);
    SetUserMessageSink(nullptr);
    return quitCode;
}
