#pragma once

#include "base/result.h"
#include "base/text.h"

#include <iostream>

namespace corvane {

/// Flushes, so that a program which reads the output sees each line as it happens.
template <class... Args>
void print_line(fmt::format_string<Args...> format, Args&&... args) {
    std::cout << fmt::format(format, std::forward<Args>(args)...) << '\n' << std::flush;
}

/// The outcome, with an AirPlay error reduced to its text.
template <class T, base::HasText E>
base::Result<T, std::string> as_outcome(base::Result<T, E> result) {
    if (!result) {
        return base::fail(result.error().to_string());
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

} // namespace corvane
