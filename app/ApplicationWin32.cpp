#include "app/ApplicationWin32.h"

#include "app/AppController.h"
#include "app/DiagnosticsWin32.h"
#include "app/GdiPlusBitmapWin32.h"
#include "app/MainWindowWin32.h"
#include "app/ProcessControlWin32.h"
#include "app/ProgramServicesWin32.h"
#include "audio/AudioSystemWin32.h"
#include "engine/KitMixer.h"
#include "engine/WaveCapture.h"
#include "model/FileSystem.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "model/ProgramLocale.h"
#include "resources/resource.h"

#include <commctrl.h>
#include <objbase.h>

namespace {

constexpr int kClassNameLength = 100;

// The drawing windows of the sound editors keep a pointer to their state in their extra bytes.
void RegisterEditorClasses(HINSTANCE instance) {
    for (const wchar_t* name : {L"DrawEnvWindow", L"DrawWaveWindow", L"DrawWaveShaping"}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
    }
}

// The program's audio system. It is never destroyed: an audio thread that outlived its stop
// bound may still use it while the process ends.
AudioSystem& ProgramAudio() {
    static AudioSystem* audio = new AudioSystem(RenderSource{&RenderKitMixer, nullptr}, SettingsFile());
    return *audio;
}

// What the kit-file operations show: the main window's pads, title, knobs and note numbers.
class MainWindowKitView : public KitView {
public:
    explicit MainWindowKitView(MainWindow& window) : m_window(window) {}
    void RefreshPad(int slot) override { m_window.RefreshPad(slot); }
    void SetTitle(const std::wstring& title) override { m_window.SetKitTitle(title); }
    void ShowInstrumentControls(int slot, double level, double pan) override {
        m_window.ShowInstrumentControls(slot, level, pan);
    }
    void ShowNoteNumbers() override { m_window.RefreshNoteNumbers(); }

private:
    MainWindow& m_window;
};

int MessageLoop(HACCEL accelerators) {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) break;
        // Accelerators are translated against the window the key is addressed to.
        if (accelerators && msg.hwnd && TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

int RunVandra(HINSTANCE instance, int showCommand) {
    MessageBoxSink messageSink;
    OutputDebugStringSink traceSink;
    SetUserMessageSink(&messageSink);
    SetTraceSink(&traceSink);

    InstallProgramLocale();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    wchar_t className[kClassNameLength] = {};
    if (LoadStringW(instance, IDS_CLASS_NAME, className, kClassNameLength) <= 0)
        lstrcpynW(className, MainWindow::kDefaultClassName, kClassNameLength);
    RegisterEditorClasses(instance);
    MainWindow::RegisterWindowClass(instance, className);

    KitMixer& mixer = DefaultMixer();  // the mix buffers
    WaveCapture& capture = DefaultCapture();
    AudioSystem& audio = ProgramAudio();
    Kit kit;
    ProgramServices services(kit, mixer, capture, audio);
    AppController controller(kit, capture, services, ProgramFolder());
    ProcessControlWin32 processes;
    MainWindow window(instance, controller, processes);
    MainWindowKitView view(window);
    ProgramInstrumentControls instrumentControls(services);
    KitFiles files(kit, view, instrumentControls);
    services.UseKitFiles(&files);
    KitFiles* previousFiles = SetKitFiles(&files);

    int quitCode = 0;
    if (window.Create()) {
        GdiPlusSession gdiplus;
        KnobImages images;
        if (gdiplus.Started()) images.Load(instance);
        window.CreateKnobs(images);
        ShowWindow(window.Handle(), showCommand);
        UpdateWindow(window.Handle());
        HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_VANDRA));
        quitCode = MessageLoop(accelerators);
        // Every window is gone: sound stops, then the GDI+ images go before GDI+ itself.
        audio.StopOutput();
        images.Release();
    }
    audio.StopOutput();
    SetKitFiles(previousFiles);
    mixer.AttachKit(nullptr);
    CoUninitialize();
    SetTraceSink(nullptr);
    SetUserMessageSink(nullptr);
    return quitCode;
}
