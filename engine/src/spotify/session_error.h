#pragma once

#include "base/error.h"

#include <chrono>

namespace corvane::spotify {

/// Why a session could not be started. Other failures are plain sentences.
namespace session_error {
constexpr std::string_view credentials_missing = "credentials_missing";
constexpr std::string_view premium_required = "premium_required";
constexpr std::string_view authentication_failed = "authentication_failed";
constexpr std::string_view network_unavailable = "network_unavailable";
constexpr std::string_view session_failed = "session_failed";
} // namespace session_error

/// The code for a failed start of the Connect device, by the words in the error's text.
std::string classify_session_error(const base::Error& error);

/// Whether trying again cannot help.
constexpr bool is_final(std::string_view code) {
    return code == session_error::premium_required || code == session_error::authentication_failed;
}

/// The wait before that attempt at a new session, counted from 1: 0, 2, 4, 8, 16 and then 30 s.
std::chrono::seconds reconnect_delay(std::uint32_t attempt);

} // namespace corvane::spotify
