#include "app/AppController.h"

#include "engine/WaveCapture.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

class RecordingServices : public ShellServices {
public:
    std::vector<std::string> calls;
    std::vector<std::wstring> loadedKits;
    std::vector<std::pair<int, int>> notes;
    std::array<double, 16> levels{}, pans{};
    double master = 0.25;
    WaveCapture* capture = nullptr;
    bool captureWasClearAtNoteOn = false;

    void ReadSettings() override { calls.push_back("ReadSettings"); }
    void StartOutput(void*) override { calls.push_back("StartOutput"); }
    void SeedNoiseSource() override { calls.push_back("SeedNoiseSource"); }
    void RefreshInstrument(int) override { calls.push_back("RefreshInstrument"); }
    void NoteOn(int slot, int velocity) override {
        notes.emplace_back(slot, velocity);
        captureWasClearAtNoteOn = capture && capture->Sample(0) == 0.0 && capture->Sample(kCaptureLength - 1) == 0.0;
    }
    void EnableMixer() override { calls.push_back("EnableMixer"); }
    void SetInstrumentLevel(int slot, double v) override { levels[static_cast<size_t>(slot)] = v; }
    void SetInstrumentPan(int slot, double v) override { pans[static_cast<size_t>(slot)] = v; }
    void SetMasterLevel(double v) override { master = v; }
    void ResetInstrumentControls() override {
        levels.fill(1.0);
        pans.fill(0.5);
    }
    double InstrumentLevel(int slot) const override { return levels[static_cast<size_t>(slot)]; }
    double InstrumentPan(int slot) const override { return pans[static_cast<size_t>(slot)]; }
    double MasterLevel() const override { return master; }
    void InitDefaultKit(Kit&) override { calls.push_back("InitDefaultKit"); }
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
    bool NoteOffEnabled() const override { return noteOff; }
    void SetNoteOffEnabled(bool enabled) override { noteOff = enabled; }
    bool noteOff = false;
};

class AppControllerTest : public ::testing::Test {
protected:
    AppControllerTest() { services.capture = &capture; }
    Kit kit;
    WaveCapture capture;
    RecordingServices services;
    AppController controller{kit, capture, services, L"C:\\Vandra\\"};
};

}  // namespace

TEST_F(AppControllerTest, CreationPreparesInOrderAndFillsAnEmptiedKit) {
    kit.m_voices.clear();
    kit.m_noiseGenerator.reset();
    kit.NoteMap[0] = 99;
    controller.PrepareAtCreation(nullptr);
    const std::vector<std::string> head(services.calls.begin(), services.calls.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::string>{"ReadSettings", "StartOutput", "SeedNoiseSource"}));
    EXPECT_EQ(services.calls.size(), 3u + 16u);
    EXPECT_EQ(kit.m_voices.size(), 16u);
    EXPECT_TRUE(kit.m_noiseGenerator);
    EXPECT_EQ(controller.Note(0), 35);
    EXPECT_EQ(controller.Note(15), 52);
    EXPECT_EQ(capture.Length(), kCaptureLength);
}

TEST_F(AppControllerTest, DefaultKitLoadsOnceThenTheProgramIsReady) {
    EXPECT_FALSE(controller.IsReady());
    EXPECT_TRUE(controller.LoadDefaultKit());
    EXPECT_FALSE(controller.LoadDefaultKit());  // a second 32780 from any sender
    EXPECT_EQ(services.calls, (std::vector<std::string>{"InitDefaultKit", "EnableMixer", "LoadStartupKit"}));
    EXPECT_EQ(services.loadedKits, std::vector<std::wstring>{L"C:\\Vandra\\"});
    EXPECT_TRUE(controller.IsReady());
    controller.BeginShutdown();
    EXPECT_FALSE(controller.IsReady());
}

TEST_F(AppControllerTest, WithoutAProgramFolderOnlyTheBuiltInKitIsSetUp) {
    AppController unplaced(kit, capture, services, L"");
    EXPECT_TRUE(unplaced.LoadDefaultKit());
    EXPECT_EQ(services.calls, (std::vector<std::string>{"InitDefaultKit", "EnableMixer"}));
    EXPECT_TRUE(unplaced.IsReady());
}

TEST_F(AppControllerTest, PadPlaysAtFullVelocityWithAFreshCapture) {
    controller.PrepareAtCreation(nullptr);
    capture.Arm(true);
    capture.BeginBlock();
    for (int i = 0; i < 100; ++i) capture.Store(0.5, 0.5);
    capture.EndBlock(100, true);
    ASSERT_NE(capture.Sample(0), 0.0);
    controller.PlayInstrument(13);
    ASSERT_EQ(services.notes, (std::vector<std::pair<int, int>>{{13, 127}}));
    EXPECT_TRUE(services.captureWasClearAtNoteOn);
    controller.PlayInstrument(16);
    controller.PlayInstrument(-1);
    EXPECT_EQ(services.notes.size(), 1u);
}

TEST_F(AppControllerTest, KnobMessagesSetClampedLevelsPansAndMaster) {
    controller.SetLevelFromKnob(0, 100);
    controller.SetPanFromKnob(3, 1000);
    controller.SetPanFromKnob(4, 30);
    controller.SetMasterFromKnob(static_cast<uintptr_t>(-1));
    EXPECT_DOUBLE_EQ(services.levels[0], 1.0);
    EXPECT_DOUBLE_EQ(services.pans[3], 1.0);
    EXPECT_DOUBLE_EQ(services.pans[4], 0.3);
    EXPECT_DOUBLE_EQ(services.master, 0.0);
}

TEST_F(AppControllerTest, KitLoadResetIsVisibleThroughTheKnobValues) {
    controller.SetLevelFromKnob(2, 10);
    controller.SetMasterFromKnob(20);
    controller.ResetMixerControls();
    EXPECT_DOUBLE_EQ(controller.Level(2), 1.0);
    EXPECT_DOUBLE_EQ(controller.Pan(2), 0.5);
    EXPECT_DOUBLE_EQ(controller.Master(), 1.0);
}

TEST_F(AppControllerTest, NamesComeFromTheKitUntilItIsReleased) {
    kit.Voice(1)->m_name = L"\u30b9\u30cd\u30a2";
    EXPECT_EQ(controller.InstrumentName(1), L"\u30b9\u30cd\u30a2");
    EXPECT_EQ(controller.InstrumentName(0), L"NO NAME");
    controller.ReleaseKit();
    EXPECT_TRUE(kit.m_voices.empty());
    EXPECT_EQ(controller.InstrumentName(1), L"");
}
