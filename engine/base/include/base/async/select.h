#pragma once

#include "base/async/runtime.h"

#include <tuple>
#include <vector>

namespace base {
namespace detail {

enum class Until { First, All };

/// Runs the tasks side by side and returns when none is left.
Task<> run_group(std::vector<Task<>> tasks, Until until);

template <class... T>
Task<> run_group_into(Until until, std::tuple<std::optional<ValueOf<T>>...>& results, Task<T>... tasks) {
    std::vector<Task<>> arms;
    std::apply([&](auto&... slots) { (arms.push_back(run_into(std::move(tasks), slots)), ...); }, results);
    return run_group(std::move(arms), until);
}

} // namespace detail

/// Waits for the first task to finish and cancels the others. Exactly one of the results is set:
///
///     auto [command, tick] = co_await first_of(commands.recv(), sleep_for(2s));
///     if (command) { ... }
///
/// Of tasks that are ready at once the earliest argument wins. Channels, signals, joins and sleeps
/// lose nothing by being cancelled; an Asio read may, so give it a task of its own that feeds a channel.
template <class... T>
Task<std::tuple<std::optional<ValueOf<T>>...>> first_of(Task<T>... tasks) {
    std::tuple<std::optional<ValueOf<T>>...> results;
    co_await detail::run_group_into<T...>(detail::Until::First, results, std::move(tasks)...);
    co_return std::move(results);
}

/// Runs the tasks side by side and waits for all their results.
template <class... T>
Task<std::tuple<ValueOf<T>...>> all_of(Task<T>... tasks) {
    std::tuple<std::optional<ValueOf<T>>...> results;
    co_await detail::run_group_into<T...>(detail::Until::All, results, std::move(tasks)...);
    co_return std::apply([](auto&... slots) { return std::tuple<ValueOf<T>...>(std::move(*slots)...); }, results);
}

/// The task's result, or nothing when it had to be cancelled after `limit`.
template <class T>
Task<std::optional<ValueOf<T>>> timeout(Duration limit, Task<T> task) {
    co_return std::get<0>(co_await first_of(std::move(task), sleep_for(limit)));
}

} // namespace base
