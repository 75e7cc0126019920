// The engine lock: it guards the list of sounding notes and nothing else. A recursive
// operating-system lock (a critical section on Windows, a recursive mutex elsewhere).
#pragma once

#include <memory>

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

private:
    struct Section;  // the operating system's lock, kept out of this portable header
    std::unique_ptr<Section> m_section;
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
