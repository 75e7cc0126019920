#include "editors/VoiceEditorTracker.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A stand-in for the dialog: while open it holds pointers into the kit's voice, as the bars do,
// and its close writes through them, as the close box's tear-down does (name, audition record).
class FakeEditor : public VoiceEditorWindow {
public:
    explicit FakeEditor(Kit& kit) : m_kit(kit) {}
    void OpenEditor(int slot) override {
        VoiceParam* voice = m_kit.Voice(slot);
        ASSERT_NE(voice, nullptr);
        m_name = &voice->m_name;
        m_level = &voice->Partial(0)->m_partialLevel;
        log.push_back("open " + std::to_string(slot));
    }
    void CloseEditor() override {
        *m_name = *m_name;   // stores the name edit's text
        *m_level += 0.0;     // a bar's field
        m_name = nullptr;
        m_level = nullptr;
        log.push_back("close");
    }
    bool EditorOpen() const override { return m_name != nullptr; }
    void PostReopen() override { log.push_back("post"); }
    const double* Level() const { return m_level; }

    std::vector<std::string> log;

private:
    Kit& m_kit;
    std::wstring* m_name = nullptr;
    double* m_level = nullptr;
};

class TrackerView : public KitView {
public:
    explicit TrackerView(VoiceEditorTracker& tracker) : m_tracker(tracker) {}
    void CloseVoiceEditor() override { m_tracker.CloseEditor(); }
    void VoicesReplacing(int slot) override { m_tracker.VoicesReplacing(slot); }
    void VoicesReplaced(int slot) override { m_tracker.VoicesReplaced(slot); }

private:
    VoiceEditorTracker& m_tracker;
};

using Log = std::vector<std::string>;

TEST(VoiceEditorTracker, ReopenBeforeAnyInstrumentIsIgnored) {
    Kit kit;
    FakeEditor editor(kit);
    VoiceEditorTracker tracker(editor);
    EXPECT_EQ(tracker.CurrentSlot(), -1);
    tracker.ReopenRequested();
    EXPECT_TRUE(editor.log.empty());
}

TEST(VoiceEditorTracker, NameButtonsOpenOneDialogAtATime) {
    Kit kit;
    FakeEditor editor(kit);
    VoiceEditorTracker tracker(editor);
    tracker.NameButtonClicked(2);
    tracker.NameButtonClicked(5);
    tracker.NameButtonClicked(16);  // no such column
    tracker.ReopenRequested();
    EXPECT_EQ(editor.log, (Log{"open 2", "close", "open 5", "close", "open 5"}));
    EXPECT_EQ(tracker.CurrentSlot(), 5);
}

TEST(VoiceEditorTracker, ReplacementOfAnotherSlotLeavesTheDialogAlone) {
    Kit kit;
    FakeEditor editor(kit);
    VoiceEditorTracker tracker(editor);
    tracker.NameButtonClicked(3);
    tracker.VoicesReplacing(4);
    tracker.VoicesReplaced(4);
    EXPECT_EQ(editor.log, (Log{"open 3"}));
    tracker.VoicesReplacing(-1);
    tracker.VoicesReplaced(-1);
    tracker.CloseEditor();  // a kit load: gone for good
    tracker.VoicesReplaced(3);
    EXPECT_EQ(editor.log, (Log{"open 3", "close", "post"}));
}

// Loading an instrument file into the slot the dialog shows: the dialog lets go of the old voice
// before it is disposed of and comes back on the new one (ASan reports any use of the old one).
TEST(VoiceEditorTracker, InstrumentLoadIntoTheShownSlotTearsDownFirstAndReopensOnTheNewVoice) {
    Kit kit;
    FakeEditor editor(kit);
    VoiceEditorTracker tracker(editor);
    TrackerView view(tracker);
    InstrumentControls controls;
    KitFiles files(kit, view, controls);
    RecordingMessages messages;
    ScopedMessages scope(messages);
    TemporaryFolder folder;

    kit.Voice(6)->Partial(0)->m_partialLevel = 0.25;
    ASSERT_TRUE(files.saveInstrumentFile(6, folder.Wide("six.prm")));
    tracker.NameButtonClicked(3);
    const VoiceParam* old = kit.Voice(3);
    ASSERT_TRUE(files.loadParameterFile(3, folder.Wide("six.prm")));
    EXPECT_NE(kit.Voice(3), old);
    EXPECT_EQ(editor.log, (Log{"open 3", "close", "post"}));
    tracker.ReopenRequested();  // the posted request arrives
    ASSERT_TRUE(editor.EditorOpen());
    EXPECT_EQ(editor.Level(), &kit.Voice(3)->Partial(0)->m_partialLevel);
    EXPECT_DOUBLE_EQ(*editor.Level(), 0.25);
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
