#pragma once

#include "base/result.h"

#include <optional>
#include <vector>

// The subcommands that drive the AirPlay sender from a terminal. Each blocks, prints its results on
// standard output and leaves it to the caller to report a failure.
namespace corvane {

namespace airplay {
class PairingStore;
}

/// A failure is the text to show.
using CommandResult = base::Result<void, std::string>;

/// Times are in seconds.
struct ProbeOptions {
    std::string host;
    std::uint64_t seconds = 8;
    /// In dB.
    float volume = -20;
    /// In Hz.
    double pitch = 440;
    std::vector<std::string> members;
    bool pulse = false;
    std::optional<double> pause_at;
    double pause_for = 2;
    std::uint32_t pauses = 1;
    bool marks = false;
    std::optional<double> skip_every;
};

/// Streams a test tone through a real session.
CommandResult airplay_probe(const ProbeOptions& options, airplay::PairingStore& store);
/// Reads the code from standard input.
CommandResult airplay_pair(const std::string& host, airplay::PairingStore& store);
CommandResult airplay_unpair(const std::string& host, airplay::PairingStore& store);

} // namespace corvane
