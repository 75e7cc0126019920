// The export as the program runs it: from a copy of its kit as edited, on a worker thread that
// reports its progress, stops soon after Cancel and leaves either the whole export or nothing.
#include "offline/KitExportJob.h"
#include "offline/SfzWriter.h"

#include "model/DefaultKit.h"
#include "model/Kit.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Waits for the worker from the owner's side, as the dialog's timer does.
void WaitUntilFinished(const KitExportJob& job) {
    for (int i = 0; i < 6000 && !job.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The peak of the bass drum's one hit when the kit exports at one layer and one round robin,
// with what the writer was handed.
struct BassDrumExport {
    KitExportResult result = KitExportResult::Failed;
    std::wstring error;
    KitExport kit;
};

BassDrumExport ExportOneLayer(KitExportSource source, const std::wstring& folder) {
    KitExportOptions options;
    options.layers = 1;
    options.roundRobins = 1;
    BassDrumExport out;
    KitExportJob job;
    const KitExportWriter keep = [&out](const KitExport& kit, const std::wstring&) {
        out.kit = kit;  // the worker writes it; read only after Collect has joined it
        return true;
    };
    EXPECT_TRUE(job.Start(std::move(source), folder, options, {keep, WriteSfz}));
    WaitUntilFinished(job);
    EXPECT_TRUE(job.Finished());
    out.result = job.Collect(out.error);
    return out;
}

const ExportSlot* SlotIn(const KitExport& kit, int slot) {
    for (const ExportSlot& s : kit.slots)
        if (s.slot == slot) return &s;
    return nullptr;
}

}  // namespace

TEST(KitExportJob, ExportsTheKitAsEditedWhenCopiedAndLaterEditsDoNotReachIt) {
    TemporaryFolder temp("vandra-export-job");
    Kit kit;
    initDefaultKit(kit);
    const BassDrumExport plain = ExportOneLayer(KitExportSourceOf(kit, L"plain"), temp.Wide("plain"));
    ASSERT_EQ(plain.result, KitExportResult::Done) << Narrow(plain.error);

    kit.Edit(0, [&] { kit.Voice(0)->m_voiceLevel *= 0.5; });
    kit.m_slots[0].note.store(60);
    kit.m_slots[0].level.store(0.25);
    PlayRules rules;
    rules.chokeGroup = 3;
    kit.m_slots[0].SetRules(rules);
    KitExportSource edited = KitExportSourceOf(kit, L"Edited Kit");
    // What happens to the kit after the copy is not exported.
    kit.Edit(0, [&] { kit.Voice(0)->m_voiceLevel = 0.0; });
    kit.m_slots[0].note.store(36);
    const BassDrumExport after = ExportOneLayer(std::move(edited), temp.Wide("edited"));
    ASSERT_EQ(after.result, KitExportResult::Done) << Narrow(after.error);

    const ExportSlot* before = SlotIn(plain.kit, 0);
    const ExportSlot* now = SlotIn(after.kit, 0);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(now, nullptr);
    ASSERT_FALSE(before->layers.at(0).hits.empty());
    ASSERT_FALSE(now->layers.at(0).hits.empty());
    const double ratio = now->layers[0].hits[0].peak / before->layers[0].hits[0].peak;
    std::printf("the bass drum at half its voice level peaks at %.3f of its plain peak\n", ratio);
    EXPECT_NEAR(ratio, 0.5, 0.02);
    EXPECT_EQ(now->note, 60);
    EXPECT_DOUBLE_EQ(now->level, 0.25);
    EXPECT_EQ(now->rules.chokeGroup, 3);
    EXPECT_EQ(before->note, DefaultNoteMap[0]);
    EXPECT_EQ(after.kit.kitName, L"Edited Kit");
    EXPECT_TRUE(std::filesystem::exists(temp.Path("edited/EditedKit.sfz")));
    EXPECT_FALSE(std::filesystem::exists(temp.Path("edited.export-tmp")));
}

TEST(KitExportJobConcurrency, ReportsProgressStopsSoonAfterCancelAndLeavesTheEarlierExport) {
    TemporaryFolder temp("vandra-export-job");
    ASSERT_TRUE(std::filesystem::create_directories(temp.Path("kit")));
    ASSERT_TRUE(temp.Write("kit/earlier.sfz", "an earlier export"));
    Kit kit;
    initDefaultKit(kit);
    KitExportJob job;
    EXPECT_TRUE(job.Start(KitExportSourceOf(kit, L"kit"), temp.Wide("kit"), KitExportOptions{}, {WriteSfz}));
    EXPECT_FALSE(job.Start(KitExportSourceOf(kit, L"kit"), temp.Wide("kit"), KitExportOptions{}, {WriteSfz}))
        << "one export at a time";
    for (int i = 0; i < 6000 && job.Done() < 4 && !job.Finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(job.Finished()) << "the whole kit at 8 layers and 4 round robins takes longer than four hits";
    const int doneAtCancel = job.Done(), total = job.Total();
    EXPECT_GT(total, 100);
    const auto cancelledAt = std::chrono::steady_clock::now();
    job.Cancel();
    while (!job.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelledAt).count();
    std::printf("the export ended %.1f ms after Cancel, at hit %d of %d\n", ms, job.Done(), total);
    EXPECT_LE(job.Done(), doneAtCancel + 1) << "at most the hit under way is finished";
    std::wstring error = L"untouched";
    EXPECT_EQ(job.Collect(error), KitExportResult::Cancelled);
    EXPECT_TRUE(error.empty()) << Narrow(error);
    EXPECT_EQ(temp.Read("kit/earlier.sfz"), "an earlier export");
    EXPECT_FALSE(std::filesystem::exists(temp.Path("kit.export-tmp")));

    // Collected, the job starts again: into a folder that cannot be made, it fails naming it.
    ASSERT_TRUE(temp.Write("file", "not a folder"));
    KitExportOptions quick;
    quick.layers = 1;
    quick.roundRobins = 1;
    const std::wstring impossible = temp.Wide("file") + L"/kit";
    EXPECT_TRUE(job.Start(KitExportSourceOf(kit, L"kit"), impossible, quick, {WriteSfz}));
    WaitUntilFinished(job);
    EXPECT_EQ(job.Collect(error), KitExportResult::Failed);
    EXPECT_EQ(error, L"Could not write the export into " + impossible);
}
