/*
 * Runs ExportKit on a thread that the job owns and joins. A joinable m_worker is the mark of a
 * started job: Start refuses while it holds, and Collect ends it by joining before it reads
 * m_result and m_error, which are plain members the worker writes.
 */
#include "offline/KitExportJob.h"

#include <utility>

KitExportJob::~KitExportJob() {
    // Destroying a std::thread that is still joinable ends the program, so a job left uncollected
    // is joined here.
    if (!m_worker.joinable()) return;
    Cancel();
    m_worker.join();
}

bool KitExportJob::Start(KitExportSource source, std::wstring destination, KitExportOptions options,
                         std::vector<KitExportWriter> writers) {
    if (m_worker.joinable()) return false;
    m_cancel.store(false);
    m_finished.store(false);
    m_done.store(0);
    m_total.store(0);
    m_error.clear();
    m_worker = std::thread([this, source = std::move(source), destination = std::move(destination), options,
                            writers = std::move(writers)] {
        // The worker thread: the whole export, then the finished flag for the owner's poll.
        KitExportControl control;
        control.cancel = &m_cancel;
        control.progress = [this](int done, int total) {
            m_done.store(done, std::memory_order_relaxed);
            m_total.store(total, std::memory_order_relaxed);
        };
        m_result = ExportKit(source, destination, options, writers, control, m_error);
        m_finished.store(true, std::memory_order_release);
    });
    return true;
}

KitExportResult KitExportJob::Collect(std::wstring& error) {
    if (!m_worker.joinable()) {
        error.clear();
        return KitExportResult::Failed;
    }
    m_worker.join();
    error = m_error;
    return m_result;
}
