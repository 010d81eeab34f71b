#include "base/log.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fmt/chrono.h>
#include <mutex>

namespace base {
namespace {

constexpr std::array<std::string_view, 6> level_names{"OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
constexpr std::array<int, 6> level_colours{0, 31, 33, 32, 34, 36};

struct Logging {
    std::mutex mutex;
    LogFilter filter{""};
    bool colour = false;
    LogOutput output;
};

// Never destroyed: detached threads may still log while the program exits.
Logging& logging() {
    static auto* const instance = new Logging;
    return *instance;
}

std::optional<LogLevel> parse_level(std::string_view word) {
    for (std::size_t i = 0; i < level_names.size(); ++i) {
        if (equals_ignoring_case(word, level_names[i])) {
            return static_cast<LogLevel>(i);
        }
    }
    return std::nullopt;
}

std::string format_record(LogLevel level, std::string_view target, std::string_view message, bool colour) {
    const auto index = static_cast<std::size_t>(level);
    const auto paint = [colour](int code, std::string_view text) {
        return colour ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : std::string(text);
    };
    constexpr int dim = 2;
    return fmt::format("{}{:%Y-%m-%dT%H:%M:%S}Z {} {}{} {}\n", paint(dim, "["), fmt::gmtime(std::time(nullptr)),
                       paint(level_colours[index], fmt::format("{:<5}", level_names[index])), target, paint(dim, "]"),
                       fmt::join(split(message, '\n'), "\n    "));
}

} // namespace

LogFilter::LogFilter(std::string_view directives) {
    for (const auto piece : split(is_utf8(directives) ? directives : "", ',')) {
        const auto equals = piece.find('=');
        const auto head = trim(piece.substr(0, equals));
        if (equals != std::string_view::npos) {
            if (const auto level = parse_level(trim(piece.substr(equals + 1)))) {
                directives_.push_back({std::string(head), *level});
            }
        } else if (const auto level = parse_level(head)) {
            directives_.push_back({"", *level});
        } else if (!head.empty()) {
            directives_.push_back({std::string(head), LogLevel::Trace});
        }
    }
    if (directives_.empty()) {
        directives_.push_back({"", LogLevel::Info});
    }
}

bool LogFilter::allows(LogLevel level, std::string_view target) const {
    // Capped by the record's target, so that no spelling of a directive gets around it.
    if (level == LogLevel::Trace && target.starts_with("castora")) {
        return false;
    }
    const Directive* best = nullptr;
    for (const auto& directive : directives_) {
        if (target.starts_with(directive.prefix) && (!best || directive.prefix.size() >= best->prefix.size())) {
            best = &directive;
        }
    }
    return best && level <= best->level;
}

void configure_logging(LogFilter filter, bool colour, LogOutput output) {
    auto& state = logging();
    const std::scoped_lock lock(state.mutex);
    state.filter = std::move(filter);
    state.colour = colour;
    state.output = std::move(output);
}

bool Logger::enabled(LogLevel level) const {
    auto& state = logging();
    const std::scoped_lock lock(state.mutex);
    return state.filter.allows(level, target_);
}

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args args) const {
    if (!enabled(level)) {
        return;
    }
    const auto message = fmt::vformat(format, args);
    auto& state = logging();
    const std::scoped_lock lock(state.mutex);
    const auto record = format_record(level, target_, message, state.colour);
    if (state.output) {
        state.output(record);
    } else {
        std::fwrite(record.data(), 1, record.size(), stderr);
    }
}

void panic(std::string_view reason) {
    Logger("corvane").error("{}", reason);
    std::abort();
}

} // namespace base
