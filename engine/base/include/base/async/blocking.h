#pragma once

#include "base/async/channel.h"

namespace base {
namespace detail {

void submit_blocking(std::move_only_function<void()> job);

} // namespace detail

/// Calls `work` on a pool thread and waits for its result. The pool grows, so a stuck job delays
/// no other, and nothing waits for it at exit. Cancelling abandons the job, which runs on:
/// `work` must own everything it touches.
template <class Work, class T = std::invoke_result_t<Work&>>
Task<T> run_blocking(Work work) {
    auto done = make_channel<ValueOf<T>>();
    detail::submit_blocking([job = std::optional(std::move(work)), sender = std::move(done.sender)]() mutable {
        // The job's captures are released before the waiting task goes on.
        if constexpr (std::is_void_v<T>) {
            (*job)();
            job.reset();
            sender.send({});
        } else {
            T result = (*job)();
            job.reset();
            sender.send(std::move(result));
        }
    });
    [[maybe_unused]] auto result = co_await done.receiver.recv();
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*result);
    }
}

} // namespace base
