#pragma once

#include "base/text.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

enum class LogLevel { Off, Error, Warn, Info, Debug, Trace };

/// Decides which records are written.
class LogFilter {
public:
    /// Comma-separated directives: a level ("warn"), a target prefix ("corvane::ipc", every level) or
    /// "prefix=level". Without any the filter is "info"; one with an unknown level is passed over.
    explicit LogFilter(std::string_view directives);

    /// The longest matching prefix decides. The Spotify-side packages never get trace.
    bool allows(LogLevel level, std::string_view target) const;

private:
    struct Directive {
        std::string prefix;
        LogLevel level;
    };
    std::vector<Directive> directives_;
};

/// Receives each record as whole lines, one call at a time.
using LogOutput = std::function<void(std::string_view record)>;

/// Replaces the default of "info" without colour. Records go to standard error unless `output` is given.
void configure_logging(LogFilter filter, bool colour, LogOutput output = {});

/// Writes records for one target, from any thread:
///
///     constexpr base::Logger logger{"corvane::ipc::audio"};
///     logger.warn("audio write failed: {}", error);
class Logger {
public:
    constexpr explicit Logger(std::string_view target) : target_(target) {}

    template <class... Args>
    void error(fmt::format_string<const Args&...> format, const Args&... args) const {
        write(LogLevel::Error, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void warn(fmt::format_string<const Args&...> format, const Args&... args) const {
        write(LogLevel::Warn, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void info(fmt::format_string<const Args&...> format, const Args&... args) const {
        write(LogLevel::Info, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void debug(fmt::format_string<const Args&...> format, const Args&... args) const {
        write(LogLevel::Debug, format, fmt::make_format_args(args...));
    }
    template <class... Args>
    void trace(fmt::format_string<const Args&...> format, const Args&... args) const {
        write(LogLevel::Trace, format, fmt::make_format_args(args...));
    }

    /// For records whose arguments are costly to make.
    bool enabled(LogLevel level) const;

private:
    void write(LogLevel level, fmt::string_view format, fmt::format_args args) const;

    std::string_view target_;
};

/// A broken invariant: logs the reason and stops the program.
[[noreturn]] void panic(std::string_view reason);

} // namespace base
