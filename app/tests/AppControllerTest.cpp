/*
 * Drives an AppController through creation, kit load, playing, knob moves, device changes and
 * shutdown, and compares what it asked of its collaborators with what was expected. Recorder,
 * MidiRecorder and the small dialogs append to one shared call log, so the order of calls across
 * separate interfaces can be checked as a single list. The engine, mixer, capture and kit are
 * real, so sound, levels and names are read back from them after each step.
 * AppControllerWithKitFiles swaps the recorded kit loader for real KitFiles over a temporary
 * folder, which lets the tests follow unsaved changes through loading and exit. Order matters
 * throughout: attachments come before PrepareAtCreation, and LoadDefaultKit comes after it where
 * both are used.
 */
#include "app/AppController.h"
#include "app/MainWindowLayout.h"

#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "midi/MidiRouting.h"
#include "midi/MidiSettings.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "testsupport/TemporaryFolder.h"
#include "testsupport/Envelopes.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the main window asks of the audio side, the kit files and Save Wave, in call order.
struct Recorder : OutputControl, KitLoader, CaptureSaver {
    // MidiRecorder and the logging Dialog hold a reference to this vector, so entries from
    // different interfaces stand in true call order.
    std::vector<std::string> calls;
    std::vector<std::wstring> loadedKits;
    const KitMixer* mixer = nullptr;
    // Starts true, so a later false proves that StartOutput ran and found no kit attached to the
    // mixer.
    bool kitAttachedAtStart = true;
    bool noteOff = false;

    void ReadSettings() override { calls.push_back("ReadSettings"); }
    OutputStart started;  // what every start answers
    OutputStart StartOutput(void*) override {
        calls.push_back("StartOutput");
        // Sampled during the call, because the kit is attached later in the same PrepareAtCreation
        // and the moment would be lost afterwards. With no mixer set this reads false.
        kitAttachedAtStart = mixer && mixer->HasKit();
        return started;
    }
    bool NoteOffEnabled() const override { return noteOff; }
    void SetNoteOffEnabled(bool enabled) override { noteOff = enabled; }
    void StopOutput() override { calls.push_back("StopOutput"); }
    bool endedBySelf = false;
    bool OutputEndedBySelf() const override { return endedBySelf; }
    void WriteSettings() override { calls.push_back("WriteSettings"); }
    SystemSettingsValues SystemSettings() const override { return {noteOff, false}; }
    void StoreSystemSettings(const SystemSettingsValues& values) override { noteOff = values.noteOffEnabled; }
    // Reports success without touching the kit, so whatever the kit holds afterwards was put there
    // by the controller itself.
    bool LoadStartupKit(const std::wstring& folder) override {
        calls.push_back("LoadStartupKit");
        loadedKits.push_back(folder);
        return true;
    }
    bool LoadKitFile(const std::wstring& path) override {
        calls.push_back("LoadKitFile");
        loadedKits.push_back(path);
        return true;
    }
    void SaveWave(void*) override { calls.push_back("SaveWave"); }
    bool HasCapture() const override { return false; }
};

// The MIDI ports as the controller uses them, with the controller's readiness seen at each call.
struct MidiRecorder : MidiPortControl {
    std::vector<std::string>& calls;
    // Must be set before CloseInput can run, since that dereferences it unchecked.
    const AppController* controller = nullptr;
    std::vector<std::pair<int, double>> levels, pans;
    // Starts true so that false can come from nothing but a CloseInput made after readiness ended.
    bool readyAtClose = true;
    explicit MidiRecorder(std::vector<std::string>& log) : calls(log) {}
    void OpenPortsNamedInSettings() override { calls.push_back("OpenMidiPorts"); }
    bool CloseInput() override {
        calls.push_back("CloseMidiInput");
        readyAtClose = controller->IsReady();
        return true;
    }
    // Levels and pans go to their own lists and not to the call log, so knob moves do not disturb
    // comparisons of the call order.
    void SendLevel(int slot, double level) override { levels.emplace_back(slot, level); }
    void SendPan(int slot, double pan) override { pans.emplace_back(slot, pan); }
};

// Members are built in the order declared: the mixer and capture references need the engine, and
// the controller needs the kit, engine and recorder. Moving the controller or the references up
// would bind them to objects not yet constructed.
class AppControllerTest : public ::testing::Test {
protected:
    // The engine already exists here, because member initialisers run before the constructor body.
    AppControllerTest() { recorder.mixer = &engine->Mixer(); }
    Kit kit;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    KitMixer& mixer = engine->Mixer();
    WaveCapture& capture = engine->Capture();
    Recorder recorder;
    // The one recorder fills three roles: output control, kit loader and capture saver. The last
    // argument is the program folder, which the controller hands on to the kit loader.
    AppController controller{kit, *engine, recorder, recorder, recorder, L"C:\\Vandra\\"};
};

}  // namespace

// Starts from a kit with no voices and no noise generator, and with a wrong note in slot 0.
// Creation must rebuild all three: slot 0 goes from 99 back to 35.
TEST_F(AppControllerTest, CreationPreparesInOrderAndFillsAnEmptiedKit) {
    kit.m_voices.clear();
    kit.m_noiseGenerator.reset();
    kit.m_slots[0].note = 99;
    controller.PrepareAtCreation(nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"ReadSettings", "StartOutput"}));
    EXPECT_FALSE(recorder.kitAttachedAtStart);  // note-ons find the kit only after output started
    EXPECT_TRUE(mixer.HasKit());
    EXPECT_EQ(kit.m_voices.size(), 16u);
    EXPECT_TRUE(kit.m_noiseGenerator);
    EXPECT_EQ(controller.Note(0), 35);
    EXPECT_EQ(controller.Note(15), 52);
    EXPECT_EQ(capture.Length(), kCaptureLength);
}

TEST_F(AppControllerTest, CreationFillsTheCutoffRowsOfItsOwnEngine) {
    // Gives each slot its own offset, 100 for slot 0, 101 for slot 1 and so on, so a row written
    // for the wrong slot would show.
    for (int k = 0; k < kSlotCount; ++k) kit.Voice(k)->Partial(2)->m_vcfParam.m_offsetFreq = 100.0 + k;
    // A second engine in the same process must keep its zeros, which shows that the cutoff table
    // belongs to one engine and is not shared. The offsets are small whole numbers, exact as
    // float, so plain equality is enough.
    Engine other;
    controller.PrepareAtCreation(nullptr);
    for (int k = 0; k < kSlotCount; ++k) {
        EXPECT_EQ(engine->CutoffTable().Entry(k, 2, 40), static_cast<float>(100.0 + k)) << k;
        EXPECT_EQ(other.CutoffTable().Entry(k, 2, 40), 0.0f) << k;
    }
}

TEST_F(AppControllerTest, DefaultKitLoadsOnceThenTheProgramIsReady) {
    EXPECT_FALSE(controller.IsReady());
    EXPECT_TRUE(controller.LoadDefaultKit());
    // The refused second call must also leave the log alone: the list below still holds a single
    // LoadStartupKit.
    EXPECT_FALSE(controller.LoadDefaultKit());  // a second 32780 from any sender
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"LoadStartupKit"}));
    EXPECT_EQ(recorder.loadedKits, std::vector<std::wstring>{L"C:\\Vandra\\"});
    EXPECT_TRUE(mixer.IsEnabled());
    EXPECT_EQ(kit.Voice(0)->m_partialParam1.m_type, OSC_SAW);  // the built-in kit
    EXPECT_TRUE(controller.IsReady());
    controller.BeginShutdown();
    EXPECT_FALSE(controller.IsReady());
}

TEST_F(AppControllerTest, WithoutAProgramFolderOnlyTheBuiltInKitIsSetUp) {
    // A second controller over the fixture's kit, engine and recorder. The log stays empty unless
    // this one calls the loader, because the fixture's own controller is not used here.
    AppController unplaced(kit, *engine, recorder, recorder, recorder, L"");
    EXPECT_TRUE(unplaced.LoadDefaultKit());
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(mixer.IsEnabled());
    EXPECT_TRUE(unplaced.IsReady());
}

TEST_F(AppControllerTest, PadPlaysAtFullVelocityWithAFreshCapture) {
    controller.PrepareAtCreation(nullptr);
    // Fills the first 100 capture samples with sound by hand, following the block protocol: arm,
    // begin, store, then end with the number of frames stored.
    capture.Arm(true);
    capture.BeginBlock();
    for (int i = 0; i < 100; ++i) capture.Store(0.5, 0.5);
    capture.EndBlock(100, true);
    // Without this check the zeros expected below could come from a capture that had never held
    // anything.
    ASSERT_NE(capture.Sample(0), 0.0);
    controller.LoadDefaultKit();
    controller.PlayInstrument(13);
    EXPECT_EQ(capture.Sample(0), 0.0);
    EXPECT_EQ(capture.Sample(99), 0.0);
    // 16 and -1 lie just outside the slots 0 to 15. They must be ignored, or the count of active
    // notes below would exceed 1.
    controller.PlayInstrument(16);
    controller.PlayInstrument(-1);
    // Full velocity: the same note as a velocity-127 note-on of a second engine.
    Engine reference;
    // The reference mixer shares the kit and has to be attached and enabled before its note-on.
    // Both mixers then render from the first frame of their note, so the buffers can be compared
    // sample by sample.
    reference.Mixer().AttachKit(&kit);
    reference.Mixer().Enable();
    reference.Mixer().NoteOn(13, 127);
    // 128 frames of two interleaved channels make 256 samples.
    std::vector<std::int16_t> played(256), expected(256);
    mixer.Render(played.data(), 128);
    reference.Mixer().Render(expected.data(), 128);
    EXPECT_EQ(mixer.ActiveNoteCount(), 1);  // the pads outside 0..15 played nothing
    EXPECT_EQ(played, expected);
    // Two silent buffers would be equal as well, so the match counts only if there is sound.
    EXPECT_NE(played, std::vector<std::int16_t>(256, 0));
}

// A note whose amplitude envelope holds its sustain never ends by itself; "All Notes Off" ends it
// (and every other note) without waiting for a note-off.
TEST_F(AppControllerTest, AllNotesOffEndsANoteThatHoldsItsSustain) {
    controller.PrepareAtCreation(nullptr);
    controller.LoadDefaultKit();
    // Slot 4 gets an envelope that holds its level. The edit is made in the kit after loading, so
    // the mixer is told to refresh that slot before the note starts.
    kit.Voice(4)->m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
    mixer.RefreshInstrument(*kit.Voice(4), 4);
    controller.PlayInstrument(4);
    controller.PlayInstrument(0);
    std::vector<std::int16_t> block(2 * 4096);
    for (int pass = 0; pass < 30; ++pass) mixer.Render(block.data(), 4096);  // 2.8 s: slot 1's note is over
    // The remaining note is slot 4's; slot 0's has run out. Together with the check for sound,
    // this proves that the note was still playing when StopAllNotes is called.
    ASSERT_EQ(mixer.ActiveNoteCount(), 1);
    ASSERT_NE(block, std::vector<std::int16_t>(block.size(), 0));
    controller.StopAllNotes();
    // The second pass overwrites the block, so silence is demanded from frame 4096 after the stop
    // onwards. What sounds during the first pass is not checked.
    for (int pass = 0; pass < 2; ++pass) mixer.Render(block.data(), 4096);
    EXPECT_EQ(mixer.ActiveNoteCount(), 0);
    EXPECT_EQ(block, std::vector<std::int16_t>(block.size(), 0));
}

TEST_F(AppControllerTest, MidiPortsOpenAtCreationReportKnobMovesAndCloseAfterReadinessEnds) {
    MidiRecorder midi(recorder.calls);
    midi.controller = &controller;
    // Attached before creation, because the ports are opened there, between reading the settings
    // and starting the output.
    controller.AttachMidi(&midi);
    controller.PrepareAtCreation(nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"ReadSettings", "OpenMidiPorts", "StartOutput"}));
    controller.LoadDefaultKit();
    controller.SetLevelFromKnob(3, 50);
    // 1000 is beyond the knob's range of 0 to 100 and is clamped before sending, so the port gets
    // 1.0 and not 10.0.
    controller.SetPanFromKnob(15, 1000);
    controller.SetMasterFromKnob(20);  // the master level is never sent
    // Slot 16 does not exist, so nothing may be added to the levels, which still hold just the
    // pair for slot 3.
    controller.SetLevelFromKnob(16, 50);
    EXPECT_EQ(midi.levels, (std::vector<std::pair<int, double>>{{3, 0.5}}));
    EXPECT_EQ(midi.pans, (std::vector<std::pair<int, double>>{{15, 1.0}}));
    // Ready now and not ready inside CloseInput means that CloseMidiInput itself ended readiness
    // before it closed the port.
    ASSERT_TRUE(controller.IsReady());
    EXPECT_TRUE(controller.CloseMidiInput());
    EXPECT_EQ(recorder.calls.back(), "CloseMidiInput");
    EXPECT_FALSE(midi.readyAtClose);
}

TEST_F(AppControllerTest, DeviceDialogRunsBetweenStopAndStartAndOnlyOkWritesTheSettings) {
    struct Dialog : DeviceDialog {
        std::vector<std::string>& calls;
        bool ok = true;
        explicit Dialog(std::vector<std::string>& log) : calls(log) {}
        bool Run(void*) override {
            calls.push_back("Dialog");
            return ok;
        }
    } dialog(recorder.calls);
    controller.ChangeDevice(nullptr);  // no dialog attached: nothing stops
    EXPECT_TRUE(recorder.calls.empty());
    controller.AttachDeviceDialog(&dialog);
    controller.ChangeDevice(nullptr);
    // Cancel still restarts the output, since it was stopped before the dialog ran, but skips
    // WriteSettings. The second half of the expected list is therefore one entry shorter.
    dialog.ok = false;
    controller.ChangeDevice(nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"StopOutput", "Dialog", "WriteSettings", "StartOutput",
                                                        "StopOutput", "Dialog", "StartOutput"}));
}

// A device that stalls ends the audio thread; the user hears nothing more and is told why. A
// notice that arrives after output was restarted is stale.
TEST_F(AppControllerTest, AnAudioThreadThatEndedByItselfIsStoppedAndReported) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    // The output has not ended by itself at this point, so the notice counts as stale and must not
    // stop anything.
    controller.OutputEnded(nullptr);
    EXPECT_TRUE(recorder.calls.empty());
    recorder.endedBySelf = true;
    controller.OutputEnded(nullptr);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"StopOutput"});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");
}

// The chosen device failed and DirectSound plays in its place: told once, and only when the main
// window shows (after the default kit's load); the status line names both devices.
TEST_F(AppControllerTest, AStartUpDeviceFailureIsToldOnceWhenTheWindowShowsAndTheStatusSaysWhatPlays) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    // The recorder returns this same answer from each start until a test changes it, so it has to
    // be filled in before PrepareAtCreation.
    recorder.started.m_status.m_playing = true;
    recorder.started.m_status.m_device = L"DirectSound: Out: default";
    recorder.started.m_status.m_failed = L"ASIO: Gone";
    recorder.started.m_notice = L"the notice";
    controller.PrepareAtCreation(nullptr);
    EXPECT_TRUE(messages.shown.empty()) << "nothing is shown while the window is hidden";
    EXPECT_EQ(controller.OutputStatusLine(), L"DirectSound: Out: default (in place of ASIO: Gone, which could not open)");
    controller.TellOutputNotice(nullptr);
    // The first call uses up the notice, so this one finds nothing to tell and the count stays at
    // 1.
    controller.TellOutputNotice(nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"the notice");
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");
}

// After the Device dialog the new start's notice is shown at once (a start-up one not yet shown
// is dropped), and the status follows each start; output that ended by itself says so.
TEST_F(AppControllerTest, TheStatusFollowsEveryStartAndTheEndOfOutput) {
    struct Dialog : DeviceDialog {
        bool Run(void*) override { return true; }
    } dialog;
    controller.AttachDeviceDialog(&dialog);
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    // The playing flag keeps its default here. With a failed device and no fallback named, the
    // status line takes its shorter "No sound" form.
    recorder.started.m_status.m_failed = L"WASAPI exclusive: Speakers";
    recorder.started.m_notice = L"start-up notice";
    controller.PrepareAtCreation(nullptr);
    EXPECT_EQ(controller.OutputStatusLine(), L"No sound: WASAPI exclusive: Speakers could not open");

    recorder.started.m_status.m_failed = L"ASIO: Gone";
    recorder.started.m_status.m_fallback = L"DirectSound: Out: default";
    recorder.started.m_notice = L"device notice";
    controller.ChangeDevice(nullptr);
    // One message and not two: the start-up notice was still waiting when the device changed, and
    // it gave way to the new one.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"device notice");
    EXPECT_EQ(controller.OutputStatusLine(), L"No sound: ASIO: Gone could not open, nor could DirectSound: Out: default");
    controller.TellOutputNotice(nullptr);
    EXPECT_EQ(messages.shown.size(), 1u) << "the start-up notice was dropped";

    // Starts from a fresh answer so that the failed device, the fallback and the notice of the
    // previous step do not carry over. With no notice set, the message count must not grow.
    recorder.started = OutputStart();
    recorder.started.m_status.m_playing = true;
    recorder.started.m_status.m_device = L"ASIO: Vandra Test Driver";
    controller.ChangeDevice(nullptr);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(controller.OutputStatusLine(), L"ASIO: Vandra Test Driver");
    recorder.endedBySelf = true;
    controller.OutputEnded(nullptr);
    EXPECT_EQ(controller.OutputStatusLine(), L"No sound: the output device stopped");
}

TEST_F(AppControllerTest, KnobMessagesSetClampedLevelsPansAndMaster) {
    controller.SetLevelFromKnob(0, 100);
    controller.SetPanFromKnob(3, 1000);
    controller.SetPanFromKnob(4, 30);
    // An all-ones message parameter has to be read as the signed value -1 and clamped to 0.0. Read
    // as unsigned it would be a huge number and clamp to full level instead.
    controller.SetMasterFromKnob(static_cast<uintptr_t>(-1));
    // The slots' levels and pans are the kit's; the master is the mixer's.
    EXPECT_DOUBLE_EQ(kit.m_slots[0].level, 1.0);
    EXPECT_DOUBLE_EQ(kit.m_slots[3].pan, 1.0);
    EXPECT_DOUBLE_EQ(kit.m_slots[4].pan, 0.3);
    EXPECT_DOUBLE_EQ(controller.Pan(4), 0.3);
    EXPECT_DOUBLE_EQ(mixer.MasterLevel(), 0.0);
}

namespace {

// The main window's kit load over the real kit files of this test's engine; the unsaved-changes
// question is answered as told and counted.
class AppControllerWithKitFiles : public ::testing::Test, KitLoader, KitView {
protected:
    // The name is set before the instrument is saved, so that Kick.prm carries it and a later load
    // can show it. RememberKit comes last and takes the finished state as saved, so each test
    // begins with no unsaved changes.
    AppControllerWithKitFiles() {
        initDefaultKit(kit);
        engine->Mixer().AttachKit(&kit);  // as the program does at its creation
        kit.Voice(0)->m_name = L"Kick";
        ScopedMessages scope(messages);
        files.saveInstrumentFile(0, folder.Wide("Kick.prm"));
        // The leading 1 is slot 0 and 36 becomes its note, as the test of a failed load checks.
        folder.Write("kit.allprm", "1,Kick.prm,36,127,64\n");
        // The first line can be loaded and the second names a file that is not written, so loading
        // fails after slot 0 has already been replaced.
        folder.Write("broken.allprm", "1,Kick.prm,36,127,64\n2,missing.prm\n");
        folder.Write("notes.txt", "not\na kit\n");
        files.RememberKit();
    }
    bool LoadStartupKit(const std::wstring& programFolder) override { return files.loadStartupKit(programFolder); }
    bool LoadKitFile(const std::wstring& path) override { return files.loadKitFile(path); }
    // Stands for the user's answer: true lets the load go ahead, false is Cancel. The count grows
    // either way.
    bool MayDiscardChanges(int) override {
        ++questions;
        return discard;
    }
    bool Load(const char* name) {
        // Messages raised while loading go to the recorder for the length of this call, so a
        // failing load does not stop the test with a dialog.
        ScopedMessages scope(messages);
        return controller.LoadKit(folder.Wide(name));
    }
    // Exit: the controller's kit asks only when something is unsaved.
    int QuestionsAtExit() {
        // Returns just the questions asked by this call, but leaves them in the running total and
        // leaves the answer at Cancel. A test that wants a later load to go ahead must set discard
        // back to true, and one that counts afresh must zero questions.
        const int before = questions;
        discard = false;
        files.MayDiscardKit();
        return questions - before;
    }

    // Declaration order is construction order: the controls need the kit and the engine's mixer,
    // the files need the controls, and the controller comes after them. The constructor body runs
    // last, when the folder and messages it uses exist too.
    Kit kit;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    KitInstrumentControls controls{kit, engine->Mixer()};
    KitFiles files{kit, *this, controls};
    Recorder recorder;
    // The fixture takes the kit loader's place, so LoadKit reaches the real KitFiles, while output
    // and capture stay recorded.
    AppController controller{kit, *engine, recorder, *this, recorder, L""};
    TemporaryFolder folder;
    RecordingMessages messages;
    bool discard = true;
    int questions = 0;
};

}  // namespace

TEST_F(AppControllerWithKitFiles, LevelAndPanMovesFromKnobsAndControllersAreUnsavedChanges) {
    MidiSettings settings;  // input channel 10
    MidiKnobView knobs;
    EngineMidiTarget midi(kit, *engine, knobs);
    const auto controlChange = [&](int controller, int value) {
        // Packs a short MIDI message: the status in the low byte, the controller number in bits 8
        // to 15 and the value in bits 16 to 23. 0xB9 is a control change on channel 10, as
        // channels count from 0 on the wire, which matches the settings' input channel.
        RouteShortMessage(0xB9u | static_cast<std::uint32_t>(controller) << 8 | static_cast<std::uint32_t>(value) << 16,
                          settings, midi);
    };
    // The lambdas run later, inside the loop, against the state prepared for their own case. The
    // last column says whether the move must count as an unsaved change.
    const struct {
        const char* move;
        std::function<void()> make;
        bool unsaved;
    } cases[] = {
        {"level knob", [&] { controller.SetLevelFromKnob(2, 40); }, true},
        {"pan knob", [&] { controller.SetPanFromKnob(5, 80); }, true},
        {"level controller", [&] { controlChange(midi::kFirstLevelController + 7, 30); }, true},
        {"pan controller", [&] { controlChange(midi::kFirstPanController + 9, 10); }, true},
        // What no kit file keeps is no change: the master, and a knob at the value the file holds.
        {"master knob", [&] { controller.SetMasterFromKnob(20); }, false},
        {"level knob at full", [&] { controller.SetLevelFromKnob(3, 100); }, false},
        {"pan knob at the centre", [&] { controller.SetPanFromKnob(3, 50); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        // Puts the controls back and takes that state as saved, so neither an earlier case's move
        // nor a kit it loaded can count as a change in this one.
        engine->Mixer().ResetInstrumentControls();
        files.RememberKit();
        ASSERT_FALSE(files.HasUnsavedChanges());
        c.make();
        EXPECT_EQ(files.HasUnsavedChanges(), c.unsaved);
        // This also sets the answer to Cancel for the load below, which is why that load must fail
        // exactly when the move is unsaved.
        EXPECT_EQ(QuestionsAtExit(), c.unsaved ? 1 : 0);
        // Loading another kit asks too, and Cancel keeps the move.
        const double level = controller.Level(2);
        EXPECT_EQ(Load("kit.allprm"), !c.unsaved);
        // Two questions for an unsaved move: one from the exit check and one from the load. With
        // nothing unsaved neither asks.
        EXPECT_EQ(questions, c.unsaved ? 2 : 0);
        if (c.unsaved) {
            EXPECT_DOUBLE_EQ(controller.Level(2), level);
        }
        questions = 0;
    }
}

TEST_F(AppControllerWithKitFiles, OnlyATakenKitStartsTheMixerOverAndAFailedLoadStillAsksAtExit) {
    controller.SetLevelFromKnob(2, 10);
    controller.SetPanFromKnob(2, 70);
    controller.SetMasterFromKnob(20);
    ASSERT_TRUE(files.HasUnsavedChanges());

    EXPECT_FALSE(Load("notes.txt"));  // refused before any question: nothing changed
    EXPECT_EQ(questions, 0);
    // A refused file must leave the controls as the knobs set them: 10, 70 and 20 percent read
    // back as 0.1, 0.7 and 0.2.
    EXPECT_DOUBLE_EQ(controller.Level(2), 0.1);
    EXPECT_DOUBLE_EQ(controller.Pan(2), 0.7);
    EXPECT_DOUBLE_EQ(controller.Master(), 0.2);
    EXPECT_EQ(QuestionsAtExit(), 1);

    discard = true;  // "No": the load goes ahead, and an instrument file of it is missing
    EXPECT_FALSE(Load("broken.allprm"));
    // Once the load goes ahead, the slot controls start over even though it then fails. Slot 2
    // returns from 0.1 to 1.0, and slot 0 already has the note from the file's first line.
    EXPECT_EQ(controller.Level(2), 1.0);
    EXPECT_EQ(controller.Note(0), 36);
    EXPECT_EQ(QuestionsAtExit(), 1);  // the half-loaded kit is in no file

    // Clears the questions counted so far, and the next line undoes the Cancel left by the exit
    // check, so the following load can be counted and succeed.
    questions = 0;
    discard = true;
    EXPECT_TRUE(Load("kit.allprm"));
    // The half-loaded kit still counts as unsaved, so even a good file is preceded by a question.
    EXPECT_EQ(questions, 1);
    EXPECT_DOUBLE_EQ(controller.Level(2), 1.0);
    EXPECT_DOUBLE_EQ(controller.Pan(2), 0.5);
    EXPECT_DOUBLE_EQ(controller.Master(), 1.0);
    EXPECT_EQ(controller.InstrumentName(0), L"Kick");
    EXPECT_EQ(QuestionsAtExit(), 0);
}

TEST_F(AppControllerTest, NamesComeFromTheKitUntilItIsReleased) {
    kit.Voice(1)->m_name = L"\u30b9\u30cd\u30a2";
    EXPECT_EQ(controller.InstrumentName(1), L"\u30b9\u30cd\u30a2");
    EXPECT_EQ(controller.InstrumentName(0), L"NO NAME");
    controller.ReleaseKit();
    EXPECT_TRUE(kit.m_voices.empty());
    // With the voices gone, the name lookup has to give an empty text and not reach into the
    // emptied list.
    EXPECT_EQ(controller.InstrumentName(1), L"");
}

namespace {

// Each move as the parameter's name and its value in percent.
struct HostEditRecorder : HostEdits {
    std::vector<std::pair<std::string, long>> moves;
    void LevelMoved(int slot, double level) override { Add("level " + std::to_string(slot), level); }
    void PanMoved(int slot, double pan) override { Add("pan " + std::to_string(slot), pan); }
    void MasterMoved(double master) override { Add("master", master); }
    // The start and end of a drag carry no value, so they are logged with 0 and told apart from
    // moves by their name.
    void DragBegins(HostKnob knob, int slot) override { Add("begin " + Name(knob, slot), 0.0); }
    void DragEnds(HostKnob knob, int slot) override { Add("end " + Name(knob, slot), 0.0); }
    static std::string Name(HostKnob knob, int slot) {
        return knob == HostKnob::Master ? "master" : (knob == HostKnob::Level ? "level " : "pan ") + std::to_string(slot);
    }
    // Rounding to whole percent lets levels such as 0.4 be compared as exact integers, free of
    // floating-point error.
    void Add(const std::string& name, double value) { moves.emplace_back(name, std::lround(value * 100.0)); }
};

}  // namespace

TEST_F(AppControllerTest, AHostedWindowLeavesTheInstancesKitAndTheDevicesAloneAndReportsKnobMoves) {
    HostEditRecorder host;
    // Attached before creation, since the host's presence decides whether PrepareAtCreation and
    // LoadDefaultKit touch the settings, the device and the kit.
    controller.AttachHost(&host);
    EXPECT_TRUE(controller.Hosted());
    // A note that differs from the built-in kit's 35 for this slot, so a kit filled in by mistake
    // would be noticed.
    kit.m_slots[0].note = 60;  // the instance's own note map
    kit.Voice(0)->m_name = L"From the host's project";
    controller.PrepareAtCreation(nullptr);
    EXPECT_TRUE(controller.LoadDefaultKit());
    EXPECT_FALSE(controller.LoadDefaultKit());
    EXPECT_TRUE(controller.IsReady());
    EXPECT_TRUE(recorder.calls.empty()) << "no settings, no device, no start-up kit";
    EXPECT_EQ(controller.Note(0), 60);
    EXPECT_EQ(controller.InstrumentName(0), L"From the host's project");
    // No capture buffer is set up for a hosted window, whereas creation without a host gives it
    // kCaptureLength.
    EXPECT_EQ(capture.Length(), 0);

    controller.SetLevelFromKnob(2, 40);
    controller.SetPanFromKnob(5, 1000);
    controller.SetMasterFromKnob(70);
    EXPECT_EQ(host.moves, (std::vector<std::pair<std::string, long>>{{"level 2", 40}, {"pan 5", 100}, {"master", 70}}));
    EXPECT_DOUBLE_EQ(kit.m_slots[2].level, 0.4);
    EXPECT_DOUBLE_EQ(controller.Master(), 0.7);
    // A drag's ends, named by the knob's own message; other messages are no knob's.
    host.moves.clear();
    controller.KnobDrag(LevelKnobMessage(7), true);
    controller.KnobDrag(PanKnobMessage(15), false);
    controller.KnobDrag(kMasterKnobMessage, true);
    // One past the master knob's message belongs to no knob, so the expected list ends with the
    // master's entry.
    controller.KnobDrag(kMasterKnobMessage + 1, true);
    EXPECT_EQ(host.moves,
              (std::vector<std::pair<std::string, long>>{{"begin level 7", 0}, {"end pan 15", 0}, {"begin master", 0}}));

    // The view closing leaves the kit to the instance.
    EXPECT_TRUE(controller.CloseMidiInput());
    // Without a host this call empties the voices. Here the kit outlives the window, so the voices
    // and the name must still be there.
    controller.ReleaseKit();
    EXPECT_EQ(kit.m_voices.size(), 16u);
    EXPECT_EQ(controller.InstrumentName(0), L"From the host's project");
}
