// Input: what the engine reads from its control socket, taken both as frames and as the body of one.

#include "base/text.h"
#include "ipc/command.h"
#include "support/harness.h"

using namespace corvane::ipc;
using fuzz::require;

namespace {

/// Those before the first error.
std::vector<Envelope> read_frames(const std::vector<fuzz::Input>& reads) {
    std::vector<Envelope> envelopes;
    base::Bytes received;
    for (const auto read : reads) {
        base::append(received, read);
        // take_frame has three outcomes: an error, no whole frame yet, or an envelope. The loop
        // runs on the third only, and `taken` is declared outside it so that the other two can be
        // told apart afterwards.
        auto taken = take_frame(received);
        for (; taken && *taken; taken = take_frame(received)) {
            envelopes.push_back(std::move(**taken));
        }
        // An error ends the reading for good. Going on with later pieces could add envelopes that
        // the reading in one go, which has no later piece, would not have.
        if (!taken) {
            break;
        }
    }
    return envelopes;
}

void check_receiver(const std::string& host, const std::string& name) {
    // A space or a line break would split the request line, and a slash would begin a path.
    require(!host.empty() && host.find_first_of(" /\r\n") == std::string::npos, "a host is safe in a request line");
    require(base::is_utf8(name), "a name is cut between characters");
}

void check(const Command& command) {
    if (const auto* set = std::get_if<Command::SetVolume>(&command.value)) {
        // Both ends, 0 and 1, are allowed.
        require(set->volume >= 0 && set->volume <= 1, "a volume is in range");
    } else if (const auto* pair = std::get_if<Command::PairOutput>(&command.value)) {
        check_receiver(pair->host, pair->name);
    } else if (const auto* select = std::get_if<Command::SelectOutput>(&command.value)) {
        if (const auto* receiver = std::get_if<OutputSelection::AirPlay>(&select->output.value)) {
            check_receiver(receiver->host, receiver->name);
        }
    }
}

} // namespace

void fuzz::exercise(Input input) {
    require(read_frames({input}) == read_frames(in_pieces(input)), "how the bytes arrive makes no difference");

    const auto envelope = decode_envelope(base::as_text(input));
    if (!envelope) {
        return;
    }
    // An envelope that cannot be encoded is passed over. One that can must come back as exactly
    // one equal envelope.
    if (const auto frame = encode_frame(*envelope)) {
        require(read_frames({*frame}) == std::vector{*envelope}, "an envelope survives encoding");
    }
    if (const auto command = Command::decode(*envelope)) {
        const std::string name(command_name(*command));
        // If command_name gives "next", the envelope's type must have been "command.next". The
        // name "unknown" is exempt, as it need not match the type.
        require(name == "unknown" || envelope->type == "command." + name, "a command is the one that was named");
        check(*command);
    }
}
