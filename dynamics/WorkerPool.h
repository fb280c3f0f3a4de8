#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that run one job side by side and wait for the next. The
// calling thread takes part as worker 0, so a pool of n threads starts n − 1.
// A job is anything callable with the worker's number; run() returns once
// every worker has finished it, so the job may live on the caller's stack,
// and whatever the workers wrote is then visible to the caller. An exception
// a worker throws is rethrown by run() after all have finished (the first
// one, if several throw). Not for nesting: a job must not call run().
//
// Jobs here are short (a part of one step) and come in quick succession, so a
// waiting thread spins for a while before it sleeps: waking a sleeping thread
// takes longer than the whole job of a small step.
class WorkerPool {
public:
    explicit WorkerPool(int threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Threads in all, the caller's included.
    int size() const { return static_cast<int>(threads_.size()) + 1; }

    // Calls job(w) for w = 0 .. workers − 1 at once (workers capped at size()),
    // job(0) on the calling thread.
    template <class Job>
    void run(int workers, const Job& job) {
        runJob(workers, [](const void* j, int w) { (*static_cast<const Job*>(j))(w); }, &job);
    }

private:
    using Call = void (*)(const void*, int);
    void runJob(int workers, Call call, const void* job);
    void serve(int worker);
    // Waits for a job after `seen`; false when the pool stops.
    bool awaitJob(long& seen);
    // Runs the job as one worker, keeping the first exception.
    void work(int worker);

    std::vector<std::thread> threads_;
    std::mutex mutex_;                 // guards sleepers_, stopping_, error_
    std::condition_variable started_;  // a new job, or the pool stops
    int sleepers_ = 0;                 // threads asleep on started_
    bool stopping_ = false;
    std::exception_ptr error_;
    // The job: written before generation_ moves on, read after it has.
    Call call_ = nullptr;
    const void* job_ = nullptr;
    // Jobs handed out so far, times 256, plus the workers of the last: read in
    // one load, so that a thread not needed for one job cannot take the
    // worker count of the next for its own.
    std::atomic<long> generation_{0};
    static constexpr long workerBits = 8;
    std::atomic<int> pending_{0};      // started threads still at the current job
};
