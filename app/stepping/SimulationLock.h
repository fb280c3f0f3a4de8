#pragma once

#include <atomic>
#include <mutex>

// The one lock that keeps the steps apart from every other use of the
// simulation (drawing, capture, mouse, menus, figures). It is fair to those
// other uses: while any of them waits, the stepping thread takes no further
// step, so at "Maximum speed" a menu command does not wait behind a thread that
// takes the lock straight back after each step. Being Lockable, it is taken
// with std::lock_guard like a mutex, and that is the fair path: there is no
// other way for the GUI thread to take it.
class SimulationLock {
public:
    // Any thread but the stepping thread's own steps: waits ahead of the next step.
    void lock() {
        waiting.fetch_add(1);
        mutex.lock();
        waiting.fetch_sub(1);
    }
    bool try_lock() { return mutex.try_lock(); }
    // As lock, but gives up after patience (a step that takes seconds): the
    // caller then goes on without the simulation. Counts as waiting meanwhile.
    template <class Duration>
    bool try_lock_for(const Duration& patience) {
        waiting.fetch_add(1);
        const bool locked = mutex.try_lock_for(patience);
        waiting.fetch_sub(1);
        return locked;
    }
    void unlock() { mutex.unlock(); }

    // Any thread but the stepping thread: holds the steps back, as a waiter
    // does, without taking the lock (for a use that must wait out a long
    // step and then come before the next); releaseSteps ends it.
    void holdSteps() { waiting.fetch_add(1); }
    void releaseSteps() { waiting.fetch_sub(1); }

    // Stepping thread: whether another use waits, so that the thread holds
    // back before its next step.
    bool othersWaiting() const { return waiting.load() > 0; }
    // Stepping thread: takes the lock for one step without counting as a
    // waiter (it yields to waiters through othersWaiting first).
    void lockForStep() { mutex.lock(); }

private:
    std::timed_mutex mutex;
    std::atomic<int> waiting{0};
};
