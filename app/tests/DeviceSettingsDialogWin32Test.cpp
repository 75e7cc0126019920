/*
 * Runs the real Device Settings dialog on in-memory settings, fake MIDI ports and fixed device
 * lists, and checks what OK, a refused OK and Cancel leave behind. The fixture points a
 * `DeviceDialogContext` at those parts, and `Run` opens the dialog while a callback operates its
 * controls. Checks inside the callback see the dialog's state; checks after it see the settings,
 * the ports and the recorded calls. The last test builds its own context to cover a system without
 * MIDI devices.
 */
#include "app/DeviceSettingsDialogWin32.h"
#include "midi/MidiPorts.h"
#include "midi/MidiRouting.h"
#include "resources/resource.h"
#include "testsupport/FakeMidiPorts.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/Recorders.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using modal_dialog::Click;

// Gives "(none)" when the list has no selection, so that case can be compared like an entry.
// `CB_GETLBTEXT` is told no buffer size, so each entry must fit in 300 characters with its
// terminator.
std::wstring Selected(HWND dialog, int id) {
    const LRESULT entry = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    if (entry == CB_ERR) return L"(none)";
    wchar_t text[300] = {};
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text));
    return text;
}

int Count(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0)); }

// `CB_SETCURSEL` does not notify the parent window, so the `CBN_SELCHANGE` a user's choice would
// cause is sent by hand. Without it the dialog would not learn of the new selection.
void Choose(HWND dialog, int id, int entry) {
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, entry, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The up-down control's upper arrow, clicked with the mouse.
void ClickUpArrow(HWND dialog) {
    HWND arrows = GetDlgItem(dialog, IDC_DEVICE_BUFFER_SPIN);
    RECT r;
    GetClientRect(arrows, &r);
    // A quarter of the way down lies inside the upper of the two stacked arrows: in a control 20
    // pixels high, y is 5.
    const LPARAM upper = MAKELPARAM(r.right / 2, r.bottom / 4);
    SendMessageW(arrows, WM_LBUTTONDOWN, MK_LBUTTON, upper);
    SendMessageW(arrows, WM_LBUTTONUP, 0, upper);
}

// Members are built in declaration order, so the settings, port system, target and ready flag
// exist before `ports` is made from them. The destructor body runs before any member goes, which
// lets it unhook `messages` while that recorder still exists.
class DeviceSettingsDialogWin32 : public ::testing::Test {
protected:
    DeviceSettingsDialogWin32() {
        SetUserMessageSink(&messages);
        // Mode 2 is the one the dialog shows as WASAPI; choosing ASIO stores 1.
        settings.m_audio.m_mode = 2;
        settings.m_audio.m_output = L"Speakers";
        settings.m_audio.m_bufferCount = 128;
        settings.m_midi.m_in = L"Pads";
        settings.m_midi.m_inCh = 3;
        // A channel is stored together with omni, so the test can tell that omni decides what the
        // list shows.
        settings.m_midi.m_inOmni = 1;
        context.settings = &settings;
        context.ports = &ports;
        context.devices = [](OutputMode mode) {
            switch (mode) {
            // The longer name comes first, so a lookup by prefix would pick "Speakers (USB)" for
            // the saved "Speakers".
            case OutputMode::Wasapi: return std::vector<std::wstring>{L"Speakers (USB)", L"Speakers"};
            case OutputMode::Asio: return std::vector<std::wstring>{L"Test ASIO", L"Other ASIO"};
            default: return std::vector<std::wstring>{L"Primary Sound Driver", L"Out: default"};
            }
        };
        // Records the button, the driver passed in and the output stored in the settings at that
        // moment. The last part shows whether the settings name the chosen driver while the button
        // does its work.
        context.asioButton = [this](HWND, int button, const std::wstring& driver) {
            asioCalls.push_back(std::to_wstring(button) + L" " + driver + L" " + settings.m_audio.m_output);
        };
    }
    ~DeviceSettingsDialogWin32() override {
        SetUserMessageSink(nullptr);
        if (resources) FreeLibrary(resources);
    }
    // These checks stand here because a GoogleTest ASSERT returns from its function, which a
    // constructor does not allow.
    void SetUp() override {
        ASSERT_NE(resources, nullptr);
        ASSERT_TRUE(ports.OpenInputByName(L"Pads"));
        // Drops the calls made while opening "Pads", so a later search of the log finds only what
        // the dialog caused.
        system.ClearCalls();
    }
    // Returns once the dialog has closed, with true for an accepted OK. Each callback therefore
    // ends by clicking OK or Cancel. If the dialog was never driven, the test fails and the result
    // stays false unless the call itself set it.
    bool Run(std::function<void(HWND)> act) {
        bool ok = false;
        const bool acted = modal_dialog::Drive(L"Device Settings", std::move(act),
                                               [&] { ok = RunDeviceSettingsDialog(resources, nullptr, context); });
        EXPECT_TRUE(acted);
        return ok;
    }

    HINSTANCE resources = modal_dialog::LoadProgramResources();
    RecordingMessages messages;
    FakeMidiPortSystem system{{L"Keys", L"Pads"}, {L"Synth"}};
    Settings settings;
    IgnoringMidiTarget target;
    std::atomic<bool> ready{true};
    MidiPorts ports{system, settings.m_midi, target, ready};
    DeviceDialogContext context;
    std::vector<std::wstring> asioCalls;
};

}  // namespace

// Starts from WASAPI, switches to ASIO and changes the driver, buffer size, MIDI channel, MIDI
// output and exclusive mode before OK. The MIDI input is left alone, so its open port must not be
// closed.
TEST_F(DeviceSettingsDialogWin32, ShowsTheSettingsAndAppliesTheChosenOnesOnOk) {
    const bool ok = Run([&](HWND dialog) {
        EXPECT_EQ(Selected(dialog, IDC_DEVICE_OUTPUT), L"Speakers");  // its own entry, not the longer one
        EXPECT_TRUE(IsDlgButtonChecked(dialog, IDC_DEVICE_WASAPI) == BST_CHECKED);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_DEVICE_DISP_INFO)));
        EXPECT_EQ(modal_dialog::Text(GetDlgItem(dialog, IDC_DEVICE_BUFFER_SIZE)), L"128");
        EXPECT_EQ(Selected(dialog, IDC_DEVICE_MIDI_IN), L"Pads");
        EXPECT_EQ(Selected(dialog, IDC_DEVICE_MIDI_OUT), L"(none)");
        // OMNI and the sixteen MIDI channels make 17 entries.
        EXPECT_EQ(Count(dialog, IDC_DEVICE_MIDI_CHANNEL), 17);
        EXPECT_EQ(Selected(dialog, IDC_DEVICE_MIDI_CHANNEL), L"OMNI");

        Click(dialog, IDC_DEVICE_ASIO);
        EXPECT_EQ(Count(dialog, IDC_DEVICE_OUTPUT), 2);
        // "Speakers" is not among the ASIO drivers, so the refilled list falls back to its first
        // entry.
        EXPECT_EQ(Selected(dialog, IDC_DEVICE_OUTPUT), L"Test ASIO");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_DEVICE_LINE_SETTING)));
        Choose(dialog, IDC_DEVICE_OUTPUT, 1);
        Click(dialog, IDC_DEVICE_LINE_SETTING);  // works on the chosen driver, then `Output` is back
        ClickUpArrow(dialog);
        // One click adds 16 to the saved 128.
        EXPECT_EQ(modal_dialog::Text(GetDlgItem(dialog, IDC_DEVICE_BUFFER_SIZE)), L"144");
        Choose(dialog, IDC_DEVICE_MIDI_CHANNEL, 3);
        Choose(dialog, IDC_DEVICE_MIDI_OUT, 0);
        Click(dialog, IDC_DEVICE_EXCLUSIVE);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(asioCalls, std::vector<std::wstring>{std::to_wstring(IDC_DEVICE_LINE_SETTING) + L" Other ASIO Other ASIO"});
    EXPECT_EQ(settings.m_audio.m_mode, 1);
    EXPECT_EQ(settings.m_audio.m_output, L"Other ASIO");
    EXPECT_EQ(settings.m_audio.m_bufferCount, 144);
    EXPECT_EQ(settings.m_audio.m_exclMode, 1);
    EXPECT_EQ(settings.m_midi.m_inCh, 3);
    // Picking a single channel clears omni; entry 3 is stored as channel 3.
    EXPECT_EQ(settings.m_midi.m_inOmni, 0);
    EXPECT_EQ(settings.m_midi.m_out, L"Synth");
    EXPECT_TRUE(ports.OutputOpen());
    EXPECT_FALSE(system.Called("CloseInput")) << "the unchanged input port stays open";
    EXPECT_TRUE(messages.shown.empty());
}

// The size "abc" is refused with one message, and the dialog stays up. Cancel then has to leave
// the settings as they were, although the mode button was already switched to DirectSound.
TEST_F(DeviceSettingsDialogWin32, ARefusedOkKeepsTheDialogOpenAndCancelChangesNothing) {
    bool stillOpen = false;
    const bool ok = Run([&](HWND dialog) {
        Click(dialog, IDC_DEVICE_DIRECTSOUND);
        EXPECT_EQ(Selected(dialog, IDC_DEVICE_OUTPUT), L"Primary Sound Driver");
        SetDlgItemTextW(dialog, IDC_DEVICE_BUFFER_SIZE, L"abc");
        Click(dialog, IDOK);
        // Read inside the callback, because the window is gone by the time `Run` returns.
        stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
        Click(dialog, IDCANCEL);
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Buffer Size Error : 16 <= Buffer Size <= 8192");
    EXPECT_EQ(messages.shown[0].caption, L"Error");
    EXPECT_EQ(settings.m_audio.m_mode, 2);
    EXPECT_EQ(settings.m_audio.m_output, L"Speakers");
    EXPECT_EQ(settings.m_audio.m_bufferCount, 128);
    EXPECT_EQ(settings.m_midi.m_inOmni, 1);
    EXPECT_TRUE(ports.InputOpen());
}

// Wine has no MIDI devices: both lists say so, and OK with the hint chosen names no port.
TEST(DeviceSettingsDialogWin32NoMidi, TheListsShowTheHintAndOkSavesNoPortName) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    HINSTANCE resources = modal_dialog::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    FakeMidiPortSystem system{{}, {}};
    Settings settings;
    settings.m_midi.m_in = L"Drum Pads In";
    settings.m_midi.m_out = L"Drum Pads Out";
    IgnoringMidiTarget target;
    std::atomic<bool> ready{true};
    MidiPorts ports{system, settings.m_midi, target, ready};
    // No `asioButton` is set, as this test clicks none of the ASIO buttons.
    DeviceDialogContext context;
    context.settings = &settings;
    context.ports = &ports;
    context.devices = [](OutputMode) { return std::vector<std::wstring>{L"Out: default"}; };
    bool ok = false;
    EXPECT_TRUE(modal_dialog::Drive(L"Device Settings", [&](HWND dialog) {
        for (int id : {IDC_DEVICE_MIDI_IN, IDC_DEVICE_MIDI_OUT}) {
            EXPECT_EQ(Count(dialog, id), 1);
            EXPECT_EQ(Selected(dialog, id), L"(no MIDI device found)");
            // What the closed list shows is what a user reads.
            EXPECT_EQ(modal_dialog::Text(GetDlgItem(dialog, id)), L"(no MIDI device found)");
        }
        // Selects the hint as a user would, so that OK meets it as a chosen entry and still has to
        // store an empty name.
        Choose(dialog, IDC_DEVICE_MIDI_IN, 0);
        Click(dialog, IDOK);
    }, [&] { ok = RunDeviceSettingsDialog(resources, nullptr, context); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(settings.m_midi.m_in, L"");
    EXPECT_EQ(settings.m_midi.m_out, L"");
    // `rfind` from position 0 can match only at the start, so the result is 0 exactly when a call
    // begins with "Open". No port may be opened for the hint.
    for (const std::string& call : system.Calls()) EXPECT_NE(call.rfind("Open", 0), 0u) << call;
    EXPECT_TRUE(messages.shown.empty());
    FreeLibrary(resources);
}
