#pragma once

#include "serve/serve.h"
#include "terminal/commands.h"

#include <span>
#include <variant>

namespace corvane {

/// The command line.
struct Cli {
    struct Version {};
    struct AirplayPair {
        std::string host;
    };
    struct AirplayUnpair {
        std::string host;
    };
    using AirplayProbe = ProbeOptions;
    using Serve = ServeOptions;
    using Command = std::variant<Version, AirplayProbe, AirplayPair, AirplayUnpair, Serve>;

    /// The subcommand to run. After printing help or a usage error it gives the exit status instead.
    static base::Result<Command, int> parse(std::span<const char* const> arguments);
};

} // namespace corvane
