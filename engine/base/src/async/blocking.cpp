/*
 * Runs jobs that may block on detached threads, so that the submitter goes on at once.
 * `submit_blocking` queues a job and either wakes a waiting thread or starts one; a thread ends
 * after ten seconds without a job.
 */
#include "base/async/blocking.h"

#include "base/log.h"
#include "base/thread.h"

#include <condition_variable>

namespace base::detail {
namespace {

using Job = std::move_only_function<void()>;

class BlockingPool {
public:
    void submit(Job job) {
        const std::scoped_lock lock(mutex_);
        jobs_.push_back(std::move(job));
        // `idle_` counts threads that have not yet taken a job, even if already woken. With one
        // such thread, a second job queued before it wakes compares 1 with 2 and starts another.
        if (idle_ >= jobs_.size()) {
            has_job_.notify_one();
        } else if (auto thread = start_thread("blocking", [this] { work(); })) {
            ++idle_;
            thread->detach();
        } else {
            panic(fmt::format("could not start a thread: {}", thread.error().message));
        }
    }

private:
    void work() {
        constexpr std::chrono::seconds idle_limit{10};
        std::unique_lock lock(mutex_);
        while (has_job_.wait_for(lock, idle_limit, [this] { return !jobs_.empty(); })) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            --idle_;
            lock.unlock();
            // Destroys the job's captures before the lock is taken again, so their destructors may
            // submit more work.
            std::exchange(job, nullptr)();
            lock.lock();
            ++idle_;
        }
        --idle_;
    }

    std::mutex mutex_;
    std::condition_variable has_job_;
    std::deque<Job> jobs_;
    std::size_t idle_ = 0;
};

} // namespace

void submit_blocking(Job job) {
    // Never destroyed, because its threads are never joined.
    static auto* const pool = new BlockingPool;
    pool->submit(std::move(job));
}

} // namespace base::detail
