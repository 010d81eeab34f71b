#pragma once

#include "base/async/select.h"
#include "base/async/spawn.h"
#include "base/bytes.h"
#include "castora_core/error.h"

namespace castora_core {

struct HashCashSolution {
    base::ByteArray<16> suffix;
    base::Duration elapsed;
};

/// Finds a suffix with which the prefix hashes to `length` trailing zero bits, or gives up at the
/// limit of real time. It computes all that while: call it through `run_blocking`.
Result<HashCashSolution> solve_hash_cash(base::ByteView context, base::ByteView prefix, std::int32_t length,
                                         std::chrono::seconds limit = std::chrono::seconds(5));

/// What goes between the URL and one more query parameter.
inline std::string_view get_next_query_separator(std::string_view url) {
    return url.contains('?') ? "&" : "?";
}

/// Owns a running task. Where dropping a `TaskHandle` cancels at once, dropping this grants a grace
/// period first, so the task must own whatever it uses.
template <class T = void>
class TimeoutOnDrop {
public:
    TimeoutOnDrop(base::TaskHandle<T> task, base::Duration grace) : task_(std::move(task)), grace_(grace) {}
    TimeoutOnDrop(TimeoutOnDrop&&) noexcept = default;
    ~TimeoutOnDrop() {
        if (task_.running()) {
            base::spawn(drain(std::move(task_), grace_)).detach();
        }
    }

    base::Task<T> join() const { return task_.join(); }

private:
    static base::Task<> drain(base::TaskHandle<T> task, base::Duration grace) {
        co_await base::timeout(grace, task.join());
    }

    base::TaskHandle<T> task_;
    base::Duration grace_;
};

} // namespace castora_core
