// vandra-vst3-view-host: the Windows part of our VST3 test host. It loads the win64 module from
// the bundle as a host does, opens the controller's plug view in a top-level window of its own,
// and uses it as a person does, with real input (SendInput) at the controls' centres, on the
// 1280 x 800 Wine desktop of the ctest entry vst3_view_wine64:
//   - a click on a pad is heard: the component's output after it is not silent;
//   - a click on a name button shows the voice edit dialog on the screen; a name typed in it
//     tells the host the project changed (setDirty), the host's restore of a state does not;
//   - Alt+/ typed into the view opens the About box through the host's plain message loop;
//   - a knob turned by the wheel is told to the host as begin, perform and end edit, and the
//     host's own change of a parameter moves the knob on the screen;
//   - closing the view with the voice edit dialog open closes the dialog; the view reopened
//     shows the kit as it was (the same state, the same knob on the screen);
//   - two instances at once: an edit in one leaves the other's state and output unchanged.
// Screenshots of the view and of the voice edit dialog go to the output folder.
// usage: vandra-vst3-view-host BUNDLE OUTPUT_FOLDER. Exit code 0 when every check passed.
#include "app/MainWindowLayout.h"
#include "plugin/PluginCore.h"
#include "resources/resource.h"
#include "testsupport/HostWindowWin32.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/UserInputWin32.h"
#include "vst3/host/Vst3HostInstance.h"
#include "vst3/host/Vst3HostObjects.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vst3;
using namespace vst3_host;

constexpr int kBlock = 512;  // at most the instance's longest block
constexpr DWORD kShowTimeout = 5000;
int g_failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

// The factory's component and controller classes.
bool FindClasses(IPluginFactory* factory, std::string& component, std::string& controller) {
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) != kResultOk) continue;
        if (std::string(info.category) == kVstAudioEffectClass) component.assign(info.cid, 16);
        if (std::string(info.category) == kVstComponentControllerClass) controller.assign(info.cid, 16);
    }
    return component.size() == 16 && controller.size() == 16;
}

class Frame final : public HostObject<IPlugFrame> {
public:
    tresult VANDRA_VST3_CALL resizeView(IPlugView*, ViewRect*) override {
        ++resizes;
        return kResultOk;
    }
    int resizes = 0;
};

// One instance as the portable part of the host runs it (at 44100 Hz, the main pair only), and
// its editor in a window of its own.
class Plugin {
public:
    Plugin(IPluginFactory* factory, const std::string& componentId, const wchar_t* title, int x, int y)
        : m_host(host_window::Create(title, x, y)), m_instance(factory, componentId) {
        m_started = m_instance.Made() && m_instance.Start(44100.0, kRealtime, false);
    }
    ~Plugin() {
        CloseView();
        if (m_host) DestroyWindow(m_host);
    }
    bool Made() const { return m_started && m_host; }

    // createView, the platform asked, the size taken, the window fitted, attached.
    bool OpenView() {
        if (!Made()) return false;
        m_view = m_instance.Controller()->createView(kEditorViewName);
        if (!m_view) {
            std::printf("createView gave no view\n");
            return false;
        }
        ViewRect size{};
        if (m_view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue || m_view->getSize(&size) != kResultOk) {
            std::printf("the view takes no HWND or has no size\n");
            return false;
        }
        viewSize = size;
        host_window::FitClientArea(m_host, size.right - size.left, size.bottom - size.top);
        m_view->setFrame(&m_frame);
        if (m_view->attached(m_host, kPlatformTypeHWND) != kResultOk) {
            std::printf("attached() refused the host's window\n");
            return false;
        }
        user_input::Pump(300);
        return View() != nullptr;
    }
    void CloseView() {
        if (!m_view) return;
        m_view->removed();
        m_view->setFrame(nullptr);
        m_view->release();
        m_view = nullptr;
    }
    IPlugView* PlugView() const { return m_view; }
    // The view's window: the one child of the host's window.
    HWND View() const { return m_host ? GetWindow(m_host, GW_CHILD) : nullptr; }
    HWND Control(int id) const { return GetDlgItem(View(), id); }
    HWND Host() const { return m_host; }
    IEditController* Controller() const { return m_instance.Controller(); }

    // The peak of the main pair over the next frames, as the host's audio thread runs it.
    double PeakOfNext(int frames) {
        const std::vector<plugin_host::Message> none;
        double peak = 0.0;
        for (int done = 0; done < frames; done += kBlock) {
            size_t next = 0;
            m_instance.Block(kBlock, none, next, 0, nullptr);
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(double(m_instance.Channel(0, side)[i])));
        }
        return peak;
    }
    // A project's state given back as a host does: to the component, then to the controller.
    void RestoreState(const std::string& bytes) {
        MemoryStream forComponent(bytes), forController(bytes);
        m_instance.Component()->setState(&forComponent);
        m_instance.Controller()->setComponentState(&forController);
    }
    std::string State() {
        MemoryStream stream;
        m_instance.Component()->getState(&stream);
        return stream.Bytes();
    }

    // What the controller told the host.
    ComponentHandler& Handler() { return m_instance.handler; }
    ViewRect viewSize{};

private:
    HWND m_host;
    Instance m_instance;
    bool m_started = false;
    IPlugView* m_view = nullptr;
    Frame m_frame;
    bool m_active = false;
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring Text(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

struct Found {
    HWND window = nullptr;
    HWND owner = nullptr;
};

BOOL CALLBACK FindVoiceEditDialog(HWND window, LPARAM lParam) {
    auto* found = reinterpret_cast<Found*>(lParam);
    if (IsWindowVisible(window) && Text(window).rfind(L"Edit Dialog", 0) == 0 && GetWindow(window, GW_OWNER) == found->owner) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
    std::printf("  window \"%s\" visible %d owner %p\n", Narrow(Text(window)).c_str(), IsWindowVisible(window) ? 1 : 0,
                static_cast<void*>(GetWindow(window, GW_OWNER)));
    return TRUE;
}

// The visible voice edit dialog owned by the host's window, or null.
HWND VoiceEditDialogOf(HWND host) {
    Found found;
    found.owner = host;
    EnumThreadWindows(GetCurrentThreadId(), &FindVoiceEditDialog, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

HWND WaitForVoiceEditDialog(HWND host) {
    HWND dialog = nullptr;
    user_input::PumpUntil([&] { return (dialog = VoiceEditDialogOf(host)) != nullptr; }, kShowTimeout);
    return dialog;
}

void ClickAndSettle(HWND control) {
    user_input::ClickControl(control);
    user_input::Pump(300);
}

// What the screen shows of a control, to tell whether it changed.
// The mouse is moved off every window first: a knob's tooltip would cover it.
std::uint64_t Looks(HWND control) {
    user_input::MoveTo(POINT{1275, 795});
    user_input::Pump(600);
    return ScreenHash(user_input::ScreenRect(control));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vandra-vst3-view-host BUNDLE OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string out = std::string(argv[2]) + "/";
    INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);
    HostModule module;
    std::string error, componentId, controllerId;
    if (!module.Load(argv[1], error) || !FindClasses(module.Factory(), componentId, controllerId)) {
        std::printf("FAILED: cannot load the module's classes: %s\n", error.c_str());
        return 1;
    }
    std::printf("module: %s\n", module.Path().c_str());
    IPluginFactory* factory = module.Factory();
    const int level3 = plugin_parameter::kFirstLevel + 3;

    {
        Plugin a(factory, componentId, L"Test host: Vandra", 0, 0);
        Check(a.Made(), "component and controller made, connected and processing");
        Check(a.OpenView(), "the plug view opens as a child of the host's window");
        IPlugView* view = a.PlugView();
        if (!view || !a.View()) return 1;
        const int width = a.viewSize.right - a.viewSize.left, height = a.viewSize.bottom - a.viewSize.top;
        RECT client;
        GetClientRect(a.Host(), &client);
        std::printf("view size %d x %d, host client area %ld x %ld\n", width, height, client.right, client.bottom);
        Check(width > 600 && height > 200 && client.right == width && client.bottom == height,
              "the view has the main window's own size, and the host's window fits it");
        Check(view->isPlatformTypeSupported("NSView") == kResultFalse && view->canResize() == kResultFalse,
              "HWND only, and a fixed size");
        Check((GetWindowLongPtrW(a.View(), GWL_STYLE) & WS_CHILD) && GetParent(a.View()) == a.Host(),
              "the main window is a child window in the host's");

        // A pad click is heard.
        const double before = a.PeakOfNext(8192);
        ClickAndSettle(a.Control(kInstrumentColumns[0].padId));
        const double after = a.PeakOfNext(8192);
        std::printf("pad click: the output's peak before %.4f, after %.4f\n", before, after);
        Check(before == 0.0 && after > 0.01, "a click on the bass drum pad is heard in the component's output");
        Check(SaveWindowPng(a.Host(), out + "vst3-plug-view.png"), "screenshot of the plug view");

        // A name button shows the voice edit dialog.
        const std::wstring name = Text(a.Control(kInstrumentColumns[1].nameButtonId));
        ClickAndSettle(a.Control(kInstrumentColumns[1].nameButtonId));
        HWND dialog = WaitForVoiceEditDialog(a.Host());
        std::printf("name button \"%s\": dialog \"%s\"\n", Narrow(name).c_str(), dialog ? Narrow(Text(dialog)).c_str() : "none");
        Check(dialog != nullptr, "a click on a name button shows the voice edit dialog");
        if (!dialog) {
            std::printf("host %p; the thread's windows:\n", static_cast<void*>(a.Host()));
            EnumThreadWindows(GetCurrentThreadId(), &PrintWindow, 0);
        }
        if (dialog) {
            user_input::Pump(500);
            Check(SaveWindowPng(dialog, out + "vst3-voice-edit.png"), "screenshot of the voice edit dialog");
            SaveWindowPng(GetDesktopWindow(), out + "vst3-desktop.png");
        }

        // A voice edited in the dialog marks the host's project changed; the host's own restore
        // of a state does not.
        if (dialog) {
            const std::string unedited = a.State();
            const int dirtiedBefore = a.Handler().dirtied;
            ClickAndSettle(GetDlgItem(dialog, IDC_VE_NAME));
            user_input::Key(VK_END);
            user_input::Type(L"Q");
            user_input::Pump(500);
            const std::wstring renamed = Text(a.Control(kInstrumentColumns[1].nameButtonId));
            const int dirtiedByEdit = a.Handler().dirtied - dirtiedBefore;
            std::printf("name typed: \"%s\", setDirty(1) %d times before, %d after the edit\n", Narrow(renamed).c_str(),
                        dirtiedBefore, dirtiedByEdit);
            Check(renamed == name + L"Q" && dirtiedByEdit >= 1 && a.Handler().cleaned == 0,
                  "a name typed in the voice edit dialog tells the host the project changed");
            // Restored with the dialog open, as a host loads a project or undoes behind it: the
            // component replaces the voices the dialog points into, so the dialog closes first.
            const int dirtiedBeforeRestore = a.Handler().dirtied;
            a.RestoreState(unedited);
            user_input::Pump(500);
            std::printf("restored behind the open dialog: dialog %s\n", IsWindow(dialog) ? "still open" : "closed");
            Check(!IsWindow(dialog), "a state restored behind the open voice edit dialog closes the dialog");
            std::printf("restored: name \"%s\", setDirty(1) %d times\n",
                        Narrow(Text(a.Control(kInstrumentColumns[1].nameButtonId))).c_str(),
                        a.Handler().dirtied - dirtiedBeforeRestore);
            Check(Text(a.Control(kInstrumentColumns[1].nameButtonId)) == name && a.State() == unedited &&
                      a.Handler().dirtied == dirtiedBeforeRestore,
                  "the host's restore of a state changes the kit without marking the project changed");
            // The dialog again, for the steps below.
            ClickAndSettle(a.Control(kInstrumentColumns[1].nameButtonId));
            dialog = WaitForVoiceEditDialog(a.Host());
            Check(dialog != nullptr, "the name button shows the dialog again after the restore");
        }

        // A shortcut through the host's plain loop: a click into the view gives it the keys.
        ClickAndSettle(a.Control(kInstrumentColumns[5].padId));
        const bool about = modal_dialog::Drive(
            L"About Vandra", [](HWND box) { modal_dialog::Click(box, IDOK); },
            [] {
                user_input::Chord({VK_MENU}, VK_OEM_2);
                user_input::Pump(1500);
            });
        Check(about, "Alt+/ in the view opens the About box");

        // A knob turned: the host hears the gesture. The host's change moves a knob.
        a.Handler().said.clear();
        const std::string stateBefore = a.State();
        user_input::WheelAt(user_input::Centre(a.Control(kInstrumentColumns[2].levelKnobId)), -3 * WHEEL_DELTA);
        user_input::Pump(400);
        const std::vector<std::string>& said = a.Handler().said;
        std::printf("the host heard:");
        for (const std::string& s : said) std::printf(" [%s]", s.c_str());
        std::printf("\n");
        Check(said.size() >= 3 && said.front() == "begin 2" && said[1].rfind("perform 2 ", 0) == 0 && said.back() == "end 2",
              "a knob turned in the view is told to the host as begin, perform and end edit");
        // A drag is one gesture: one begin, its performs, one end.
        a.Handler().said.clear();
        const POINT centre = user_input::Centre(a.Control(kInstrumentColumns[6].panKnobId));
        user_input::Drag(centre, POINT{centre.x + 30, centre.y - 25});
        user_input::Pump(400);
        const std::string pan6 = std::to_string(plugin_parameter::kFirstPan + 6);
        int begins = 0, performs = 0, ends = 0;
        for (const std::string& s : said) {
            begins += s == "begin " + pan6;
            performs += s.rfind("perform " + pan6 + " ", 0) == 0;
            ends += s == "end " + pan6;
        }
        std::printf("a drag of pan 7: %d begin, %d performs, %d end of %zu calls\n", begins, performs, ends, said.size());
        Check(said.size() >= 3 && said.front() == "begin " + pan6 && said.back() == "end " + pan6 && begins == 1 &&
                  ends == 1 && performs == static_cast<int>(said.size()) - 2,
              "a knob dragged in the view is one gesture for the host");
        const std::uint64_t knobBefore = Looks(a.Control(kInstrumentColumns[3].levelKnobId));
        a.Controller()->setParamNormalized(level3, 0.1);
        const std::uint64_t knobAfter = Looks(a.Control(kInstrumentColumns[3].levelKnobId));
        Check(knobBefore != knobAfter, "the host's change of a level moves its knob on the screen");
        a.Controller()->setParamNormalized(level3, 1.0);

        // Closing with the dialog open closes it; reopening shows the kit as it was.
        const std::string edited = a.State();
        const std::uint64_t turned = Looks(a.Control(kInstrumentColumns[2].levelKnobId));
        a.CloseView();
        user_input::Pump(300);
        Check(dialog && !IsWindow(dialog), "closing the view closes its voice edit dialog");
        Check(!a.View(), "the view's window is gone from the host's");
        Check(a.OpenView(), "the view opens again");
        Check(a.State() == edited && edited != stateBefore, "the kit is as it was, with the knob's edit");
        Check(Looks(a.Control(kInstrumentColumns[2].levelKnobId)) == turned && Text(a.Control(kInstrumentColumns[1].nameButtonId)) == name,
              "the reopened view shows the turned knob and the same names");
        a.CloseView();
    }

    // Two instances: an edit in one leaves the other as it was.
    {
        Plugin a(factory, componentId, L"Test host: Vandra A", 0, 0);
        Plugin b(factory, componentId, L"Test host: Vandra B", 0, 380);
        Check(a.OpenView() && b.OpenView(), "two views open at once");
        const std::string stateB = b.State();
        const std::string stateA = a.State();
        user_input::WheelAt(user_input::Centre(a.Control(kInstrumentColumns[4].levelKnobId)), -4 * WHEEL_DELTA);
        user_input::Pump(400);
        Check(a.State() != stateA && !a.Handler().said.empty(), "A's knob edits A's kit and A's host hears of it");
        Check(b.State() == stateB && b.Handler().said.empty(), "B's kit and B's host know nothing of it");
        a.PeakOfNext(4096);
        b.PeakOfNext(4096);
        ClickAndSettle(b.Control(kInstrumentColumns[0].padId));
        const double peakA = a.PeakOfNext(8192), peakB = b.PeakOfNext(8192);
        std::printf("pad of B: peak of A %.4f, of B %.4f\n", peakA, peakB);
        Check(peakB > 0.01 && peakA == 0.0, "B's pad plays B only");
        ClickAndSettle(b.Control(kInstrumentColumns[6].nameButtonId));
        HWND dialogB = WaitForVoiceEditDialog(b.Host());
        Check(dialogB && !VoiceEditDialogOf(a.Host()), "B's name button opens B's dialog, none of A's");
        a.CloseView();
        Check(dialogB && IsWindow(dialogB), "closing A's view leaves B's dialog open");
        b.CloseView();
        Check(dialogB && !IsWindow(dialogB), "closing B's view closes it");
    }

    std::printf(g_failures ? "vandra-vst3-view-host: %d checks FAILED\n" : "vandra-vst3-view-host: all checks passed\n",
                g_failures);
    return g_failures ? 1 : 0;
}
