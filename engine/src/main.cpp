#include "airplay/keychain.h"
#include "base/async/runtime.h"
#include "base/log.h"
#include "base/overloaded.h"
#include "cli.h"
#include "config.h"
#include "parentwatch.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr base::Logger logger{"corvane"};

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void set_up_logging() {
    const auto style = environment("CORVANE_LOG_STYLE");
    const bool colour = style == "always" || (style != "never" && isatty(STDERR_FILENO));
    base::configure_logging(base::LogFilter(environment("CORVANE_LOG")), colour);
}

int print_version() {
    fmt::print("{}\n", HelperInfo::to_json());
    return EXIT_SUCCESS;
}

int run_server(const ServeOptions& options, const std::shared_ptr<airplay::PairingStore>& pairings) {
    if (options.exit_with_parent && !exit_with_parent(options.parent_pid)) {
        return EXIT_SUCCESS;
    }
    base::Runtime runtime;
    if (const auto served = runtime.run(serve(options, pairings)); !served) {
        logger.error("control server failed: {}", served.error().message);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

int exit_status(std::string_view activity, const CommandResult& result) {
    if (!result) {
        logger.error("{} failed: {}", activity, result.error());
    }
    return result ? EXIT_SUCCESS : EXIT_FAILURE;
}

int run(const Cli::Command& command) {
    const auto pairings = std::make_shared<airplay::KeychainPairingStore>(platform::system_keychain());
    return std::visit(base::Overloaded{
                          [](Cli::Version) { return print_version(); },
                          [&](const Cli::AirplayProbe& probe) {
                              return exit_status("airplay probe", airplay_probe(probe, *pairings));
                          },
                          [&](const Cli::AirplayPair& pair) {
                              return exit_status("airplay pairing", airplay_pair(pair.host, *pairings));
                          },
                          [&](const Cli::AirplayUnpair& unpair) {
                              return exit_status("airplay unpairing", airplay_unpair(unpair.host, *pairings));
                          },
                          [&](const Cli::Serve& options) { return run_server(options, pairings); },
                      },
                      command);
}

} // namespace
} // namespace corvane

int main(int argc, char** argv) {
    umask(S_IRWXG | S_IRWXO);
    std::signal(SIGPIPE, SIG_IGN);
    corvane::set_up_logging();
    const auto command = corvane::Cli::parse({argv + std::min(argc, 1), argv + argc});
    return command ? corvane::run(*command) : command.error();
}
