// The main window as a plugin instance's editor inside a host's window, used as a person uses it:
// clicks, wheel turns and keys through the system's input queue at the controls' centres, on the
// 1280 x 800 desktop of the ctest entry hosted_window_on_screen. The test plays the host: its
// top-level windows hold the views, its plain message loop routes nothing, and it calls the
// instances' process call as a host's audio thread does.
//
// Only a Wine virtual desktop of that size holds the windows as a person sees them, so these
// tests run in that ctest entry and skip in the plain run of the Windows tests.
#include "app/HostedMainWindowWin32.h"
#include "app/MainWindowLayout.h"
#include "app/MainWindowWin32.h"
#include "editors/VoiceEditDialogWin32.h"
#include "plugin/PluginCore.h"
#include "resources/resource.h"
#include "testsupport/HostWindowWin32.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/UserInputWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDesktopWidth = 1280, kDesktopHeight = 800;
constexpr DWORD kShowTimeout = 5000;

// Knob moves the host is told of, as (parameter, value); parameters numbered as the plugin's.
class RecordedEdits : public HostEdits {
public:
    void LevelMoved(int slot, double level) override { moves.push_back({plugin_parameter::kFirstLevel + slot, level}); }
    void PanMoved(int slot, double pan) override { moves.push_back({plugin_parameter::kFirstPan + slot, pan}); }
    void MasterMoved(double master) override { moves.push_back({plugin_parameter::kMaster, master}); }
    // A drag's ends as (-1 begin / -2 end, parameter).
    void DragBegins(HostKnob knob, int slot) override { moves.push_back({-1, Parameter(knob, slot)}); }
    void DragEnds(HostKnob knob, int slot) override { moves.push_back({-2, Parameter(knob, slot)}); }
    static int Parameter(HostKnob knob, int slot) {
        return knob == HostKnob::Master  ? plugin_parameter::kMaster
               : knob == HostKnob::Level ? plugin_parameter::kFirstLevel + slot
                                         : plugin_parameter::kFirstPan + slot;
    }
    std::vector<std::pair<int, double>> moves;
};

// What the instance's main output plays over the next frames (the host's audio thread's part).
double PeakOfNext(PluginCore& core, int frames) {
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    PluginOutputs outputs;
    outputs.mainLeft = left.data();
    outputs.mainRight = right.data();
    for (int done = 0; done < frames; done += 512) {
        const int n = std::min(512, frames - done);
        PluginOutputs block = outputs;
        block.mainLeft += done;
        block.mainRight += done;
        core.Process(n, nullptr, 0, block);
    }
    double peak = 0.0;
    for (size_t i = 0; i < left.size(); ++i) peak = std::max({peak, std::fabs(double(left[i])), std::fabs(double(right[i]))});
    return peak;
}

// Every command of a menu and its submenus, in order; a separator is 0.
void CollectItems(HMENU menu, std::vector<UINT>& ids) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i))
            CollectItems(sub, ids);
        else
            ids.push_back((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) ? 0u
                                                                                                   : GetMenuItemID(menu, i));
    }
}

std::wstring Text(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// One plugin instance with its editor, in its own host window.
struct Instance {
    Instance(HINSTANCE module, int x, const wchar_t* title)
        : core(nullptr, 1234), host(host_window::Create(title, x, 20)) {
        HostedInstance instance;
        instance.kit = &core.EditKit();
        instance.engine = &core.GetEngine();
        instance.loadKitFile = [this](const std::wstring&) { return false; };
        instance.edits = &edits;
        view = std::make_unique<HostedMainWindow>(module, instance);
    }
    ~Instance() {
        view.reset();
        if (host) DestroyWindow(host);
    }
    bool Open() {
        const SIZE size = view->Size();
        host_window::FitClientArea(host, size.cx, size.cy);
        return view->Open(host);
    }
    HWND Control(int id) const { return GetDlgItem(view->Handle(), id); }
    VoiceEditDialog* Dialog() const { return view->Editor() ? view->Editor()->Dialog() : nullptr; }

    PluginCore core;
    RecordedEdits edits;
    HWND host;
    std::unique_ptr<HostedMainWindow> view;
};

class HostedMainWindowOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (GetSystemMetrics(SM_CXSCREEN) != kDesktopWidth || GetSystemMetrics(SM_CYSCREEN) != kDesktopHeight)
            GTEST_SKIP() << "needs the 1280 x 800 virtual desktop of the ctest entry hosted_window_on_screen";
        // One module for the whole run, as a plugin has its own: the window classes are
        // registered once, for that module.
        static const HINSTANCE resources = modal_dialog::LoadProgramResources();
        module = resources;
        ASSERT_NE(module, nullptr) << "Vandra.exe beside the tests";
        INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&common);
        ASSERT_TRUE(HostedMainWindow::RegisterClasses(module));
    }
    // Plays a pad by a click at its centre; true once the press has ended.
    static void ClickAndSettle(HWND control) {
        user_input::ClickControl(control);
        user_input::Pump(300);
    }
    HINSTANCE module = nullptr;
};

TEST_F(HostedMainWindowOnScreen, APadClickPlaysThroughTheInstanceAndANameButtonOpensTheVoiceEditDialog) {
    Instance a(module, 0, L"Test host: Vandra");
    const SIZE size = a.view->Size();
    ASSERT_GT(size.cx, 600);
    ASSERT_GT(size.cy, 200);
    ASSERT_TRUE(a.Open());
    HWND view = a.view->Handle();
    EXPECT_EQ(GetParent(view), a.host);
    EXPECT_TRUE(GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD);
    RECT client;
    GetClientRect(a.host, &client);
    EXPECT_EQ(client.right, size.cx);
    EXPECT_EQ(client.bottom, size.cy);
    // The pads show the instance's kit, which the window did not load over.
    EXPECT_EQ(Text(a.Control(kInstrumentColumns[0].nameButtonId)), a.core.GetKit().Voice(0)->m_name);
    EXPECT_FALSE(a.core.GetKit().Voice(0)->m_name.empty());

    EXPECT_EQ(PeakOfNext(a.core, 8192), 0.0) << "silent before any note";
    ClickAndSettle(a.Control(kInstrumentColumns[0].padId));
    const double peak = PeakOfNext(a.core, 8192);
    std::printf("hosted view: peak of the instance's output after a pad click %.3f\n", peak);
    EXPECT_GT(peak, 0.01) << "the click on the bass drum pad is heard";
    EXPECT_TRUE(SaveWindowPng(a.host, "hosted-view.png"));

    ClickAndSettle(a.Control(kInstrumentColumns[1].nameButtonId));
    ASSERT_TRUE(user_input::PumpUntil([&] { return a.Dialog() && IsWindowVisible(a.Dialog()->Handle()); }, kShowTimeout));
    EXPECT_EQ(a.Dialog()->Slot(), 1);
    EXPECT_EQ(GetWindow(a.Dialog()->Handle(), GW_OWNER), a.host) << "it stays above the host's window";
    user_input::Pump(500);
    EXPECT_TRUE(SaveWindowPng(a.Dialog()->Handle(), "hosted-voice-edit.png"));
    EXPECT_TRUE(SaveWindowPng(GetDesktopWindow(), "hosted-desktop.png"));
}

TEST_F(HostedMainWindowOnScreen, AShortcutKeyWorksInsideTheHostAndTheProgramsOwnMenuItemsAreGone) {
    Instance a(module, 0, L"Test host: Vandra");
    ASSERT_TRUE(a.Open());
    // A click into the view gives it the keyboard, which the host's window held.
    SetFocus(a.host);
    ClickAndSettle(a.Control(kInstrumentColumns[3].padId));
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == a.view->Handle() || IsChild(a.view->Handle(), focus));

    // Alt+/ (the About shortcut) through the host's plain loop opens the About box.
    bool shown = modal_dialog::Drive(
        L"About Vandra", [](HWND about) { modal_dialog::Click(about, IDOK); },
        [] {
            user_input::Chord({VK_MENU}, VK_OEM_2);
            user_input::Pump(1500);
        });
    EXPECT_TRUE(shown) << "Alt+/ opened the About box";

    // The right-click menu holds the menu bar's kit commands, without the program's own.
    std::vector<UINT> items;
    CollectItems(a.view->Window()->ContextMenu(), items);
    EXPECT_EQ(items, (std::vector<UINT>{IDM_LOAD_KIT, IDM_SAVE_KIT, IDM_EXPORT_KIT, IDM_COPY_PARAMETER, IDM_KIT_SETTINGS, 0,
                                        IDM_ALL_NOTES_OFF, IDM_NOTE_MAP, IDM_ABOUT}));
    // The program's own commands do nothing here, from whatever sender.
    SendMessageW(a.view->Handle(), WM_COMMAND, IDM_EXIT, 0);
    SendMessageW(a.view->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(a.view->IsOpen());
}

TEST_F(HostedMainWindowOnScreen, ClosingTheViewClosesItsEditorsAndReopeningShowsTheKitAsItIs) {
    Instance a(module, 0, L"Test host: Vandra");
    ASSERT_TRUE(a.Open());
    ImageButton* knob = a.view->Window()->LevelKnob(2);
    ASSERT_NE(knob, nullptr);
    const int before = knob->Value();
    user_input::WheelAt(user_input::Centre(a.Control(kInstrumentColumns[2].levelKnobId)), -3 * WHEEL_DELTA);
    ASSERT_TRUE(user_input::PumpUntil([&] { return knob->Value() != before; }, kShowTimeout));
    const int turned = knob->Value();
    const double level = a.core.GetKit().m_slots[2].level.load();
    EXPECT_LT(level, 1.0);
    ASSERT_FALSE(a.edits.moves.empty());
    EXPECT_EQ(a.edits.moves.back().first, plugin_parameter::kFirstLevel + 2);
    EXPECT_DOUBLE_EQ(a.edits.moves.back().second, level);

    // A drag of a knob is one gesture for the host: its moves come between a begin and an end.
    a.edits.moves.clear();
    const POINT centre = user_input::Centre(a.Control(kInstrumentColumns[6].panKnobId));
    user_input::Drag(centre, POINT{centre.x + 30, centre.y - 25});
    ASSERT_TRUE(user_input::PumpUntil([&] { return !a.edits.moves.empty() && a.edits.moves.back().first == -2; },
                                      kShowTimeout));
    const int pan6 = plugin_parameter::kFirstPan + 6;
    const std::vector<std::pair<int, double>> drag = a.edits.moves;
    ASSERT_GE(drag.size(), 3u);
    EXPECT_EQ(drag.front(), (std::pair<int, double>{-1, pan6}));
    EXPECT_EQ(drag.back(), (std::pair<int, double>{-2, pan6}));
    for (size_t i = 1; i + 1 < drag.size(); ++i) EXPECT_EQ(drag[i].first, pan6) << i;
    EXPECT_DOUBLE_EQ(drag[drag.size() - 2].second, a.core.GetKit().m_slots[6].pan.load());

    ClickAndSettle(a.Control(kInstrumentColumns[4].nameButtonId));
    ASSERT_TRUE(user_input::PumpUntil([&] { return a.Dialog() && IsWindowVisible(a.Dialog()->Handle()); }, kShowTimeout));
    HWND dialog = a.Dialog()->Handle();
    const EditorWindowHandles editors = a.Dialog()->Editors();
    a.view->Close();
    EXPECT_FALSE(a.view->IsOpen());
    EXPECT_FALSE(IsWindow(dialog)) << "the voice edit dialog closed with the view";
    for (HWND editor : {editors.envelope, editors.waveShaping, editors.biquad, editors.metallic})
        EXPECT_FALSE(editor && IsWindow(editor));

    ASSERT_TRUE(a.Open());
    EXPECT_EQ(a.view->Window()->LevelKnob(2)->Value(), turned);
    EXPECT_EQ(a.core.GetKit().m_slots[2].level.load(), level);
    for (int slot = 0; slot < kInstrumentCount; ++slot)
        EXPECT_EQ(Text(a.Control(kInstrumentColumns[slot].nameButtonId)), a.core.GetKit().Voice(slot)->m_name) << slot;
    // The host's automation moves the knob.
    a.view->ShowLevel(2, 0.25);
    EXPECT_EQ(a.view->Window()->LevelKnob(2)->Value(), 25);
}

TEST_F(HostedMainWindowOnScreen, TwoInstancesKeepTheirOwnKitEngineAndWindows) {
    Instance a(module, 0, L"Test host: Vandra A"), b(module, 0, L"Test host: Vandra B");
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    RECT ra;
    GetWindowRect(a.host, &ra);
    SetWindowPos(b.host, nullptr, ra.left, ra.bottom + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    user_input::Pump(300);

    // A knob turned in A: A's kit and A's host hear of it, B's do not.
    const double levelB = b.core.GetKit().m_slots[5].level.load();
    user_input::WheelAt(user_input::Centre(a.Control(kInstrumentColumns[5].levelKnobId)), -4 * WHEEL_DELTA);
    ASSERT_TRUE(user_input::PumpUntil([&] { return !a.edits.moves.empty(); }, kShowTimeout));
    EXPECT_LT(a.core.GetKit().m_slots[5].level.load(), levelB);
    EXPECT_EQ(b.core.GetKit().m_slots[5].level.load(), levelB);
    EXPECT_TRUE(b.edits.moves.empty());
    EXPECT_EQ(b.view->Window()->LevelKnob(5)->Value(), static_cast<int>(levelB * 100.0 + 1e-9));

    // A voice edit dialog of each, each on its own instance's voice. The desktop holds both views
    // and one dialog: each dialog is moved aside, as a person drags it, off the other's controls.
    const auto moveAside = [](HWND dialog) {
        SetWindowPos(dialog, nullptr, 640, 560, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        user_input::Pump(300);
    };
    ClickAndSettle(a.Control(kInstrumentColumns[0].nameButtonId));
    ASSERT_TRUE(user_input::PumpUntil([&] { return a.Dialog() && IsWindowVisible(a.Dialog()->Handle()); }, kShowTimeout));
    moveAside(a.Dialog()->Handle());
    ClickAndSettle(b.Control(kInstrumentColumns[0].nameButtonId));
    ASSERT_TRUE(user_input::PumpUntil([&] { return b.Dialog() && IsWindowVisible(b.Dialog()->Handle()); }, kShowTimeout));
    EXPECT_NE(a.Dialog()->Handle(), b.Dialog()->Handle());
    EXPECT_NE(a.Dialog()->Selected(), b.Dialog()->Selected());
    // An edit in A's dialog (its voice's name) leaves B's voice as it was.
    const std::wstring nameB = b.core.GetKit().Voice(0)->m_name;
    a.core.EditKit().Edit(0, [&] { a.core.EditKit().Voice(0)->m_name = L"Edited in A"; });
    EXPECT_EQ(b.core.GetKit().Voice(0)->m_name, nameB);
    EXPECT_NE(b.core.GetKit().Voice(0), a.core.GetKit().Voice(0));
    // Closing A's view leaves B's dialog open.
    a.view->Close();
    EXPECT_TRUE(b.Dialog() && IsWindow(b.Dialog()->Handle()));

    // A pad of B plays B only.
    moveAside(b.Dialog()->Handle());
    PeakOfNext(a.core, 2048);
    PeakOfNext(b.core, 2048);
    ClickAndSettle(b.Control(kInstrumentColumns[0].padId));
    EXPECT_GT(PeakOfNext(b.core, 8192), 0.01);
    EXPECT_EQ(PeakOfNext(a.core, 8192), 0.0);
}

}  // namespace
