/*
 * Runs one thread at a time, from its creation to the closing of its handle, with a manual-reset
 * event as the stop signal. A non-null m_thread means that its end has not been seen yet, so
 * Start, Stop and the destructor check it first. Start touches the event only after an earlier
 * thread has ended; Stop signals it and waits a bounded time.
 */
#include "audio/RenderThreadWin32.h"

#include "audio/OutputBackend.h"

void PostOutputEnded(HWND owner) {
    // Posted, not sent: a GUI thread blocked in Stop could not answer, and each would wait for the
    // other.
    if (owner) PostMessageW(owner, kOutputEndedMessage, 0, 0);
}

#include "model/Diagnostics.h"

RenderThread::~RenderThread() {
    if (m_thread) {
        if (WaitForSingleObject(m_thread, 0) != WAIT_OBJECT_0) return;  // late: it may still wait on the event
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stopEvent) CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
}

bool RenderThread::Start(Body body, void* context) {
    if (m_thread) {
        if (WaitForSingleObject(m_thread, 0) != WAIT_OBJECT_0) {
            DebugTrace("RenderThread: the thread of the previous run has not ended\n");
            return false;
        }
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stopEvent) {
        // Still signalled from the last Stop; without the reset the new body's first WaitForStopOr
        // would return Wake::Stop.
        ResetEvent(m_stopEvent);
    } else {
        m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!m_stopEvent) return false;
    }
    m_thread = CreateThread(nullptr, 0, body, context, 0, nullptr);
    return m_thread != nullptr;
}

bool RenderThread::Stop() {
    if (!m_thread) return true;
    SetEvent(m_stopEvent);
    // After a time-out the event stays signalled, so the late thread can still end and a later
    // Stop can collect it.
    if (WaitForSingleObject(m_thread, m_stopBoundMs) != WAIT_OBJECT_0) {
        DebugTrace("RenderThread: the thread did not end within %lu ms\n", static_cast<unsigned long>(m_stopBoundMs));
        return false;
    }
    CloseHandle(m_thread);
    m_thread = nullptr;
    return true;
}

bool RenderThread::WaitForOrEnd(HANDLE other, DWORD ms) const {
    // With no thread to watch, this polls `other` and ignores `ms`.
    if (!m_thread) return WaitForSingleObject(other, 0) == WAIT_OBJECT_0;
    HANDLE waits[2] = {other, m_thread};
    return WaitForMultipleObjects(2, waits, FALSE, ms) == WAIT_OBJECT_0;
}

// Render thread.
RenderThread::Wake RenderThread::WaitForStopOr(HANDLE stopEvent, HANDLE work, DWORD timeoutMs) {
    HANDLE waits[2] = {stopEvent, work};
    switch (WaitForMultipleObjects(2, waits, FALSE, timeoutMs)) {
    case WAIT_OBJECT_0: return Wake::Stop;
    case WAIT_OBJECT_0 + 1: return Wake::Work;
    case WAIT_TIMEOUT: return Wake::TimedOut;
    default: return Wake::Failed;
    }
}
