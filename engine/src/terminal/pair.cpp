/*
 * Pairs with an AirPlay receiver by a code typed in the terminal, and forgets such a pairing.
 * Pairing asks the receiver for a code, reads it, then submits it with the same request; a failed
 * step returns its text at once.
 */
#include "airplay/pairing.h"
#include "terminal/commands.h"
#include "terminal/output.h"

namespace corvane {

CommandResult airplay_pair(const std::string& host, airplay::PairingStore& store) {
    auto request = TRY(as_outcome(airplay::request_code(host, airplay::receiver_port, host)));

    // The prompt goes to standard error, which keeps standard output for results.
    std::cerr << "Enter the code " << host << " is showing: ";
    std::string line;
    // End of input is not a read error: the empty line goes on to `parse`.
    if (!std::getline(std::cin, line) && std::ferror(stdin)) {
        return base::fail(base::Error::from_errno().message);
    }
    const auto code = airplay::PairingCode::parse(base::trim(line));
    if (!code) {
        return base::fail(std::string(airplay::PairingCode::rule));
    }

    const auto receiver = TRY(as_outcome(airplay::submit_code(std::move(request), *code, store)));
    print_line("paired with {} ({})", host, receiver.key);
    return {};
}

CommandResult airplay_unpair(const std::string& host, airplay::PairingStore& store) {
    const auto key = TRY(as_outcome(airplay::receiver_key(host, airplay::receiver_port)));
    TRY(as_outcome(store.forget_receiver(key)));
    print_line("forgot the pairing with {} ({})", host, key);
    return {};
}

} // namespace corvane
