#include "base/error.h"
#include "base/log_capture.h"

#include <gmock/gmock.h>

namespace base {
namespace {

TEST(LogFilter, TheLongestPrefixDecidesAndSpotifyPackagesNeverTrace) {
    using enum LogLevel;
    const struct {
        std::string_view directives;
        std::string_view target;
        LogLevel most_verbose;
    } cases[] = {
        {" , ", "corvane", Info},
        {"\xff", "corvane", Info},
        {"off", "corvane", Off},
        {"TRACE", "corvane::ipc", Trace},
        {"TRACE", "castora_core::session", Debug},
        {"cast=trace", "castora_core::session", Debug},
        {"warn, castora_connect", "castora_connect::spirc", Debug},
        {"warn, castora_connect", "castora_core", Warn},
        {"corvane::ipc = error, corvane=debug", "corvane::ipc::audio", Error},
        {"corvane=debug", "castora_core", Off},
    };
    for (const auto& [directives, target, most_verbose] : cases) {
        for (const auto level : {Error, Warn, Info, Debug, Trace}) {
            EXPECT_EQ(LogFilter(directives).allows(level, target), level <= most_verbose)
                << directives << " " << target;
        }
    }
}

TEST(Logger, WritesOneRecordWithIndentedContinuationLines) {
    const LogCapture log;
    Logger("corvane::ipc").warn("first\n{}", Error::from(std::make_error_code(std::errc::timed_out)));
    EXPECT_THAT(log.text(), testing::MatchesRegex("\\[[0-9-]{10}T[0-9:]{8}Z WARN  corvane::ipc\\] first\n"
                                                  "    Deadline expired before operation could complete \\{ .* \\}\n"));
}

} // namespace
} // namespace base
