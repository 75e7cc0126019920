// The life of one render thread of the program (DirectSound, WASAPI) with a bounded stop.
//
// The GUI thread creates the manual-reset stop event once and resets it at every start, starts
// the thread, signals the event and waits for the thread's end at most the path's bound. A
// thread that has not ended by then keeps everything: its handle, the stop event and whatever
// the path gave it; no new thread starts until a later Stop or Start sees it ended. Handles are
// closed only after the thread ended. The thread body waits on the stop event together with its
// device event (WaitForStopOr) so it sees a stop however the device behaves: DirectSound waits
// for its position event without a time limit; a path whose device may stall (WASAPI) passes
// its time-out, gets Wake::TimedOut and decides itself, and is built with its own stop bound.
#pragma once

#include <windows.h>

// Render thread, as it ends by itself: tells the owner window (kOutputEndedMessage). Nothing
// when there is no owner.
void PostOutputEnded(HWND owner);

class RenderThread {
public:
    // What a body's wait saw.
    enum class Wake { Stop, Work, TimedOut, Failed };
    using Body = DWORD(WINAPI*)(LPVOID context);

    explicit RenderThread(DWORD stopBoundMs) : m_stopBoundMs(stopBoundMs) {}
    // Closes the handles if the thread has ended; a late thread keeps them.
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // GUI thread. Resets (or first creates) the stop event and starts `body(context)`. False
    // when a thread of an earlier run is still alive, or the event or thread cannot be made.
    bool Start(Body body, void* context);
    // GUI thread. Signals the stop event and waits at most the bound. True when no thread is
    // alive any more (also when none ran): its handle is closed. False when the thread is late.
    bool Stop();
    // GUI thread. True from a successful Start until a Stop that saw the thread end.
    bool IsAlive() const { return m_thread != nullptr; }
    // GUI thread. Waits at most `ms` for `other` or for the thread's end, whichever comes first;
    // true when `other` was signalled.
    bool WaitForOrEnd(HANDLE other, DWORD ms) const;

    // The manual-reset stop event; valid from the first Start on, for the thread body to wait on.
    HANDLE StopEvent() const { return m_stopEvent; }
    DWORD StopBoundMs() const { return m_stopBoundMs; }

    // Render thread. Waits for the stop event or `work` (or the time-out); the stop event wins
    // when both are signalled.
    static Wake WaitForStopOr(HANDLE stopEvent, HANDLE work, DWORD timeoutMs);

private:
    const DWORD m_stopBoundMs;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_thread = nullptr;
};
