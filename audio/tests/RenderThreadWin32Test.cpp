#include "audio/RenderThreadWin32.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A render thread body: counts work events until the stop event; can be held at a gate first.
struct Worker {
    const RenderThread* thread = nullptr;
    HANDLE work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // open unless a test closes it
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> wakes{0};
    std::atomic<bool> ended{false};

    ~Worker() {
        CloseHandle(work);
        CloseHandle(gate);
        CloseHandle(entered);
    }
    static DWORD WINAPI Body(LPVOID context) {
        auto& w = *static_cast<Worker*>(context);
        SetEvent(w.entered);
        WaitForSingleObject(w.gate, INFINITE);
        while (RenderThread::WaitForStopOr(w.thread->StopEvent(), w.work, INFINITE) == RenderThread::Wake::Work) ++w.wakes;
        w.ended = true;
        return 0;
    }
};

TEST(RenderThreadWin32, RunsUntilStoppedAndStartsAgain) {
    RenderThread thread(2000);
    Worker worker;
    worker.thread = &thread;
    EXPECT_TRUE(thread.Stop());  // nothing runs yet
    for (int run = 0; run < 3; ++run) {
        worker.ended = false;
        ASSERT_TRUE(thread.Start(&Worker::Body, &worker));
        EXPECT_TRUE(thread.IsAlive());
        HANDLE stop = thread.StopEvent();
        ASSERT_NE(stop, nullptr);
        EXPECT_NE(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);  // reset for every run
        SetEvent(worker.work);
        const DWORD before = GetTickCount();
        EXPECT_TRUE(thread.Stop());
        EXPECT_LT(GetTickCount() - before, 500u);
        EXPECT_TRUE(worker.ended);
        EXPECT_FALSE(thread.IsAlive());
        EXPECT_EQ(thread.StopEvent(), stop);  // one event for every run
    }
}

TEST(RenderThreadWin32, ALateThreadKeepsItsHandlesAndBlocksARestartUntilItEnds) {
    RenderThread thread(100);
    Worker worker;
    worker.thread = &thread;
    ResetEvent(worker.gate);
    ASSERT_TRUE(thread.Start(&Worker::Body, &worker));
    ASSERT_EQ(WaitForSingleObject(worker.entered, 2000), WAIT_OBJECT_0);

    const DWORD before = GetTickCount();
    EXPECT_FALSE(thread.Stop());  // the thread waits at its gate past the 100 ms bound
    EXPECT_LT(GetTickCount() - before, 1000u);
    EXPECT_TRUE(thread.IsAlive());
    EXPECT_FALSE(thread.Start(&Worker::Body, &worker));  // refused while it lives
    // The stop event stays signalled and open for the late thread.
    EXPECT_EQ(WaitForSingleObject(thread.StopEvent(), 0), WAIT_OBJECT_0);

    SetEvent(worker.gate);  // the thread now sees the stop event and ends
    ResetEvent(worker.entered);
    bool restarted = false;  // a start reaps the ended thread by itself
    for (int i = 0; i < 200 && !(restarted = thread.Start(&Worker::Body, &worker)); ++i) Sleep(10);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(worker.ended);
    EXPECT_EQ(WaitForSingleObject(worker.entered, 2000), WAIT_OBJECT_0);
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.IsAlive());
}

TEST(RenderThreadWin32, TheStopEventWinsAndATimeOutIsReported) {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(RenderThread::WaitForStopOr(stop, work, 10), RenderThread::Wake::TimedOut);
    SetEvent(work);
    EXPECT_EQ(RenderThread::WaitForStopOr(stop, work, 10), RenderThread::Wake::Work);
    SetEvent(work);
    SetEvent(stop);
    EXPECT_EQ(RenderThread::WaitForStopOr(stop, work, 10), RenderThread::Wake::Stop);
    CloseHandle(stop);
    CloseHandle(work);
}

}  // namespace
