// An export on a worker thread of its own, for a program whose window stays alive while the kit
// renders: started with a copy of the kit, followed through its progress and cancelled from the
// thread that started it. What the export leaves is ExportKit's: the whole export or nothing.
//
// Threads: the owner (the program's GUI thread) calls everything here; the export runs on the
// worker, which writes only the progress counts and the finished flag.
#pragma once

#include "offline/KitExport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class KitExportJob {
public:
    KitExportJob() = default;
    KitExportJob(const KitExportJob&) = delete;
    KitExportJob& operator=(const KitExportJob&) = delete;
    // Cancels an export under way and waits for its worker.
    ~KitExportJob();

    // Starts the export of source into destination. False (nothing started) while an earlier
    // one has not been collected with Collect.
    bool Start(KitExportSource source, std::wstring destination, KitExportOptions options,
               std::vector<KitExportWriter> writers);
    // Asks the export to stop; it stops at its next render call (a few milliseconds).
    void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool Started() const { return m_worker.joinable(); }
    // True once the started export has ended, however it ended.
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // Hits rendered and hits expected so far (0 and 0 before the first count).
    int Done() const { return m_done.load(std::memory_order_relaxed); }
    int Total() const { return m_total.load(std::memory_order_relaxed); }
    // Waits for the worker and says how the export ended, with error set when it failed; the
    // job may then start again. Failed without error when none was started.
    KitExportResult Collect(std::wstring& error);

private:
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_done{0}, m_total{0};
    // Written by the worker before it sets m_finished, read by the owner after joining it.
    KitExportResult m_result = KitExportResult::Failed;
    std::wstring m_error;
};
