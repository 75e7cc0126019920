/*
 * Checks the launcher's rules for starting, holding and closing the sequencer without creating a
 * process. The launcher works against a fake process layer that logs its calls, and the message
 * boxes it would show land in a recorder. A test ends the sequencer by emptying the fake's running
 * set, which the launcher can notice only by asking IsRunning.
 */
#include "app/SequencerLauncher.h"

#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Handles are counter values 1, 2 and so on, so they are distinct and not null. They are only
// compared, not dereferenced.
class FakeProcesses : public ProcessControl {
public:
    std::set<std::wstring> files;
    std::vector<std::wstring> started;
    std::set<void*> running;
    std::vector<void*> closed;
    std::vector<uint32_t> askedToClose;
    int nextHandle = 1;

    bool FileExists(const std::wstring& path) override { return files.count(path) != 0; }
    Started Start(const std::wstring& path) override {
        started.push_back(path);
        Started s;
        s.ok = true;
        s.process = reinterpret_cast<void*>(static_cast<intptr_t>(nextHandle++));
        // The path is already in the list here, so the first start gets thread 1001 and the second
        // 1002.
        s.threadId = 1000u + static_cast<uint32_t>(started.size());
        running.insert(s.process);
        return s;
    }
    bool IsRunning(void* process) override { return running.count(process) != 0; }
    void CloseHandle(void* process) override { closed.push_back(process); }
    void PostCloseToThreadWindows(uint32_t threadId) override { askedToClose.push_back(threadId); }
};

const std::wstring kFolder = L"C:\\Program Files\\Vandra\\";
const std::wstring kPath = kFolder + L"VandraEdit.exe";

class SequencerLauncherTest : public ::testing::Test {
protected:
    // By default the sequencer exists beside the program; a test that needs it missing replaces
    // the set.
    SequencerLauncherTest() { processes.files.insert(kPath); }
    FakeProcesses processes;
    RecordingMessages messages;
    ScopedMessages scope{messages};
    // Declared last because it is built from processes, and it is destroyed first, while the fake
    // and the message scope still exist.
    SequencerLauncher launcher{processes, kFolder};
};

}  // namespace

TEST_F(SequencerLauncherTest, SecondLaunchWhileRunningWarnsOnceAndStartsNothing) {
    launcher.Launch(nullptr);
    launcher.Launch(nullptr);
    ASSERT_EQ(processes.started, std::vector<std::wstring>{kPath});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"VandraEdit alrady active. Multiple activation is not possible.");
    EXPECT_EQ(messages.shown[0].caption, L"Message");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
}

TEST_F(SequencerLauncherTest, AfterTheSequencerEndedANewOneStartsAndTheOldHandleIsClosed) {
    launcher.Launch(nullptr);
    // Kept before the set is cleared, to compare with the handle closed by the second launch.
    void* first = *processes.running.begin();
    processes.running.clear();
    launcher.Launch(nullptr);
    EXPECT_EQ(processes.started.size(), 2u);
    EXPECT_EQ(processes.closed, std::vector<void*>{first});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SequencerLauncherTest, OnlyTheCopyBesideTheProgramIsStarted) {
    // The assignment also drops the full path added by the fixture, so only the bare name exists.
    processes.files = {L"VandraEdit.exe"};  // e.g. in the current folder
    launcher.Launch(nullptr);
    EXPECT_TRUE(processes.started.empty());
    EXPECT_FALSE(launcher.HoldsProcess());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Can not activation sequencer!! (rc=2)");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
}

TEST_F(SequencerLauncherTest, ClosingAsksOnlyARunningSequencerToClose) {
    launcher.Launch(nullptr);
    launcher.CloseOnExit();
    EXPECT_FALSE(launcher.HoldsProcess());
    EXPECT_EQ(processes.askedToClose, std::vector<uint32_t>{1001u});
    EXPECT_EQ(processes.closed.size(), 1u);

    // The second round ends the process first: its handle is still closed, giving two closes in
    // all but one close request.
    launcher.Launch(nullptr);
    processes.running.clear();
    launcher.CloseOnExit();
    EXPECT_EQ(processes.askedToClose.size(), 1u);  // the ended one is not asked
    EXPECT_EQ(processes.closed.size(), 2u);
}
