/*
 * Checks the wording of an ASIO driver record, then presses the three ASIO buttons through
 * `RunAsioButton` against a test driver. The fixture installs and configures that driver, fills
 * the settings and creates an owner window before each test, and undoes this afterwards.
 * `modal_dialog::Drive` runs the button's call while a callback reads and clicks the dialog with
 * the given title. What the callback reads goes into locals that are checked once the dialog has
 * closed. User messages and pauses land in recorders, so a test can count them.
 */
#include "app/AsioDialogsWin32.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/TemporaryFolder.h"
#include "testsupport/TestAsioDriverWin32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using modal_dialog::Click;
using modal_dialog::Text;

// The dialog as drawn, as a PNG in the test build's folder, for a person to look at. The
// screen holds the dialog only when the tests run in a Wine virtual desktop
// (tools/wine-run.sh explorer /desktop=name,1024x768 vandra_win32_tests.exe ...).
void SaveScreenshot(HWND window, const std::string& name) { SaveWindowPng(window, name, 600); }

// The whole text is compared, so line order, the leading space of each line and the closing line
// break all count. The rate is printed with six decimals: 44100 becomes "44100.000000".
TEST(AsioInformationText, OneLinePerValueInTheRecordsOrder) {
    AsioDriverRecord record;
    record.asioVersion = 2;
    record.driverVersion = 7;
    record.name = L"Vandra Test ASIO";
    record.sampleRate = 44100;
    record.inputChannels = 2;
    record.inputLatency = 11;
    record.outputChannels = 8;
    record.outputLatency = 22;
    // These go in as minimum, maximum, preferred and granularity and come out on the last four
    // lines in that order; the granularity keeps its sign, so -1 is printed as -1.
    record.sizes = AsioBufferSizes{64, 2048, 256, -1};
    EXPECT_EQ(AsioInformationText(record),
              L" Name : Vandra Test ASIO\r\n ASIO Version : 2\r\n Driver Version : 7\r\n"
              L" SamplingRate : 44100.000000\r\n Input Channels : 2\r\n Input Latency : 11\r\n"
              L" Output Channels : 8\r\n Output Latency : 22\r\n Buffer min size : 64\r\n"
              L" Buffer max size : 2048\r\n Buffer preferred size : 256\r\n Buffer granularity size : -1\r\n");
}

class AsioDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = modal_dialog::LoadProgramResources();
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(test_asio::InstallDriver());
        // `out=4` is what gives the driver four outputs, which the record text and the line dialog
        // are both checked against. `Log` reads back the same calls.log path.
        test_asio::Configure(folder.Path("calls.log").string(), folder.Path("out").string(), "out=4;switches=5");
        settings.m_output = test_asio::kDriverName;
        // Outputs 0 and 1 start assigned and output 2 does not, so the third button of the line
        // dialog begins at "-".
        settings.m_lineMap.Set(0, 1);
        settings.m_lineMap.Set(1, 2);
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    // GoogleTest runs this even when an assertion in `SetUp` has failed, so `owner` can still be
    // null here.
    void TearDown() override {
        test_asio::ForgetConfiguration();
        test_asio::ClearDrivers();
        DestroyWindow(owner);
    }
    // Opens the file anew on each call, so it returns what has been written up to then, or an
    // empty string when there is no file.
    std::string Log() {
        std::ifstream in(folder.Path("calls.log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    HINSTANCE instance = nullptr;
    TemporaryFolder folder{"vandra-asio-dialogs"};
    StagingBuffer staging;
    std::vector<unsigned> pauses;
    // The callback notes the requested milliseconds and returns at once, so no test waits. It
    // writes to `pauses`, which is declared earlier and therefore outlives this object.
    AsioOutput asio{staging, [this](unsigned ms) { pauses.push_back(ms); }};
    OutputSettings settings;
    RecordingMessages messages;
    ScopedMessages scoped{messages};
    HWND owner = nullptr;
};

// No driver is open beforehand: the button has to load it, show its record and close it again.
// Exactly one pause is expected, and afterwards the output is neither running nor loaded.
TEST_F(AsioDialogsTest, DispInfoShowsTheOpenDriversRecordAndClosesWithTheShortPause) {
    std::wstring shown;
    const bool acted = modal_dialog::Drive(
        L"ASIO Informations",
        [&](HWND dialog) {
            shown = Text(GetDlgItem(dialog, IDC_ASIO_INFORMATION_TEXT));
            SaveScreenshot(dialog, "asio-informations.png");
            Click(dialog, IDOK);
        },
        [&] { RunAsioButton(instance, owner, IDC_DEVICE_DISP_INFO, asio, settings); });
    EXPECT_TRUE(acted);
    EXPECT_EQ(shown.find(L" Name : Vandra Test ASIO\r\n ASIO Version : 2\r\n Driver Version : 7\r\n"), 0u) << shown;
    EXPECT_NE(shown.find(L" Output Channels : 4\r\n"), std::wstring::npos);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(pauses, std::vector<unsigned>{AsioOutput::kShortPauseMs});
    EXPECT_FALSE(asio.IsRunning());
    EXPECT_FALSE(asio.IsLoaded());
}

// Works on the third output's button, which steps from "-" to "L" to "R" and back to "-". A fourth
// click leaves it at "L", which the line map holds as 1.
TEST_F(AsioDialogsTest, LineSettingsShowsAColumnPerOutputAndClicksStepTheLineMap) {
    std::wstring group, third[4];
    bool fifth = true;
    RECT ok{}, cancel{};
    const bool acted = modal_dialog::Drive(
        L"ASIO Line Settings",
        [&](HWND dialog) {
            group = Text(GetDlgItem(dialog, IDC_ASIO_LINE_GROUP));
            // Four outputs take the ids from +0 to +3, so a control at +4 would be a fifth column.
            fifth = GetDlgItem(dialog, IDC_ASIO_LINE_FIRST + 4) != nullptr;
            HWND button = GetDlgItem(dialog, IDC_ASIO_LINE_FIRST + 2);
            third[0] = Text(button);
            SaveScreenshot(dialog, "asio-line-settings.png");
            for (int i = 1; i < 4; ++i) {
                Click(dialog, IDC_ASIO_LINE_FIRST + 2);
                third[i] = Text(button);
            }
            Click(dialog, IDC_ASIO_LINE_FIRST + 2);  // left at "L"
            GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
            GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
            // `GetWindowRect` gives screen coordinates. A RECT is laid out as two points, so a
            // count of 2 converts both corners to the dialog's client area, where the expected
            // positions are measured.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&ok), 2);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&cancel), 2);
            Click(dialog, IDCANCEL);
        },
        [&] { RunAsioButton(instance, owner, IDC_DEVICE_LINE_SETTING, asio, settings); });
    ASSERT_TRUE(acted);
    EXPECT_EQ(group, L" Output : 4 ");
    EXPECT_FALSE(fifth);
    EXPECT_EQ(third[0], L"-");
    EXPECT_EQ(third[1], L"L");
    EXPECT_EQ(third[2], L"R");
    EXPECT_EQ(third[3], L"-");
    // For the four outputs this is 164; both buttons share that left edge.
    EXPECT_EQ(ok.left, 4 * 32 + 36);
    EXPECT_EQ(ok.top, 12);
    EXPECT_EQ(cancel.left, ok.left);
    // Cancel keeps what the clicks did.
    EXPECT_EQ(settings.m_lineMap[2], 1);
    EXPECT_EQ(settings.m_lineMap[0], 1);
}

// The control panel request is seen only in the driver's call log, as it shows no message. The
// cases after it each make opening fail in another way: initialisation fails, the chosen name is
// no ASIO driver, or none is installed.
TEST_F(AsioDialogsTest, ControlPanelAsksTheDriverAndADriverThatCannotLoadIsReportedInOneBox) {
    RunAsioButton(instance, owner, IDC_DEVICE_CONTROL_PANEL, asio, settings);
    EXPECT_NE(Log().find("controlPanel"), std::string::npos) << Log();
    EXPECT_TRUE(messages.shown.empty());

    const std::wstring head = L"ASIO Driver : Could not Open\r\n\r\n";
    struct Case {
        const char* options;  // of the test driver
        bool installed;
        const wchar_t* driver;
        std::wstring text;
    } cases[] = {
        {"fail=init", true, test_asio::kDriverName,
         head + L"The driver \"Vandra Test Driver\" could not be started."},
        {"", true, L"Out: default", head + L"\"Out: default\" is not an installed ASIO driver."},
        {"", false, test_asio::kDriverName, head + L"No ASIO driver is installed."},
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        // Nothing in the loop installs the driver again, so the case without one has to stay last
        // in the table.
        if (!c.installed) test_asio::ClearDrivers();
        test_asio::Configure(folder.Path("calls.log").string(), folder.Path("out").string(), c.options);
        settings.m_output = c.driver;
        RunAsioButton(instance, owner, IDC_DEVICE_DISP_INFO, asio, settings);
        // Stops the test on a wrong count, before the lines below index the first message.
        ASSERT_EQ(messages.shown.size(), 1u) << "one box, not the open's and the button's";
        // The driver's own words follow when it gave any.
        EXPECT_EQ(messages.shown[0].text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(messages.shown[0].caption, L"Error");
        EXPECT_EQ(messages.shown[0].owner, owner);
        EXPECT_FALSE(asio.IsLoaded());
    }
}

}  // namespace
