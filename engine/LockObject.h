// The engine lock: it guards the list of sounding notes and nothing else. A recursive
// operating-system lock (a critical section on Windows, a recursive mutex elsewhere).
#pragma once

#include <atomic>
#include <memory>
#include <thread>

class LockObject {
public:
    virtual ~LockObject() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class CriticalLock : public LockObject {
public:
    CriticalLock();
    ~CriticalLock() override;
    CriticalLock(const CriticalLock&) = delete;
    CriticalLock& operator=(const CriticalLock&) = delete;

    // Any thread. Held only for short list accesses, never while a note is built or rendered.
    void lock() override;
    void unlock() override;
    // Any thread: whether the calling thread holds the lock (tests check what happens under it).
    bool HeldByCurrentThread() const {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    struct Section;  // the operating system's lock, kept out of this portable header
    std::unique_ptr<Section> m_section;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;  // written only by the holder
};

// Holds a LockObject for the lifetime of a scope.
class ScopedLock {
public:
    explicit ScopedLock(LockObject& lock) : m_lock(lock) { m_lock.lock(); }
    ~ScopedLock() { m_lock.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    LockObject& m_lock;
};
