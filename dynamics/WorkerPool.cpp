#include "dynamics/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace {

// How long a thread spins for the next job (or the caller for the workers)
// before it sleeps: longer than the gaps between the jobs of one large step,
// which run one after another on the calling thread (the sweep, the
// solver's rows), so that a pool stepping a world keeps its threads awake
// within a step; a world stepped now and then lets them sleep.
constexpr std::chrono::microseconds spinTime{200};

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
    const int started = std::max(threads, 1) - 1;
    threads_.reserve(static_cast<std::size_t>(started));
    for (int w = 1; w <= started; ++w) threads_.emplace_back([this, w] { serve(w); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        generation_.store(((generation_.load() >> workerBits) + 1) << workerBits, std::memory_order_release);
    }
    started_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::work(int worker) {
    try {
        call_(job_, worker);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::current_exception();
    }
}

void WorkerPool::runJob(int workers, Call call, const void* job) {
    workers = std::clamp(workers, 1, size());
    if (workers == 1) {
        call(job, 0);
        return;
    }
    call_ = call;
    job_ = job;
    pending_.store(workers - 1, std::memory_order_relaxed);
    bool wake = false;
    {
        // Under the lock, so that a thread about to sleep sees the new job.
        const std::lock_guard<std::mutex> lock(mutex_);
        const long jobs = (generation_.load(std::memory_order_relaxed) >> workerBits) + 1;
        generation_.store(jobs << workerBits | workers, std::memory_order_release);
        wake = sleepers_ > 0;
    }
    if (wake) started_.notify_all();
    work(0);
    // The others' part is short: spin, then give way to them.
    const auto until = std::chrono::steady_clock::now() + spinTime;
    for (int i = 0; pending_.load(std::memory_order_acquire) != 0; ++i) {
        if (i < 64 || std::chrono::steady_clock::now() < until)
            spinPause();
        else
            std::this_thread::yield();
    }
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        error = error_;
        error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

bool WorkerPool::awaitJob(long& seen) {
    const auto until = std::chrono::steady_clock::now() + spinTime;
    for (int i = 0;; ++i) {
        const long now = generation_.load(std::memory_order_acquire);
        if (now != seen) {
            seen = now;
            break;
        }
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleepers_;
            started_.wait(lock, [&] { return generation_.load(std::memory_order_acquire) != seen; });
            --sleepers_;
            seen = generation_.load(std::memory_order_acquire);
            break;
        }
        spinPause();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return !stopping_;
}

void WorkerPool::serve(int worker) {
    long seen = 0;
    while (awaitJob(seen)) {
        const long workers = seen & ((1L << workerBits) - 1);
        if (worker >= workers) continue;  // not needed for this job
        work(worker);
        pending_.fetch_sub(1, std::memory_order_release);
    }
}
