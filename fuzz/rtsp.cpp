// Input: what a receiver sends on its control connection, taken both as plain text and as encrypted frames.

#include "airplay/crypto.h"
#include "airplay/rtsp_message.h"
#include "support/harness.h"

using namespace corvane::airplay;

namespace {

using Messages = std::vector<std::tuple<std::string, Headers, Bytes>>;

/// Those before the first error.
Messages read_messages(const std::vector<fuzz::Input>& reads) {
    Messages messages;
    Bytes received;
    for (const auto read : reads) {
        base::append(received, read);
        auto taken = take_message(received);
        for (; taken && *taken; taken = take_message(received)) {
            const Message& message = **taken;
            // The 0 stands for no request sent so far, so no message may count as an answer.
            fuzz::require(!answers_earlier_request(message, 0), "nothing comes before the first request");
            std::ignore = Response::from(message);
            // `message` refers into `taken`, which the loop overwrites next, so its parts are
            // copied here. As a tuple they can be compared between the two readings.
            messages.emplace_back(message.start_line, message.headers, message.body);
        }
        if (!taken) {
            break;
        }
    }
    return messages;
}

void check_encryption(fuzz::Input input) {
    const Key key{};
    auto forged = base::to_bytes(input);
    // An error and an empty result both count as not opened. The frames are read from a copy
    // because open_frames works on a buffer it can change.
    fuzz::require(ChannelCipher(key).open_frames(forged).value_or(Bytes()).empty(), "a forged frame does not open");

    const auto sealed = ChannelCipher(key).seal_frames(input);
    // One cipher opens all the pieces in order, apart from the one that sealed them.
    ChannelCipher cipher(key);
    Bytes received;
    Bytes opened;
    for (const auto read : fuzz::in_pieces(sealed)) {
        // A frame cut by a piece's end waits in `received` for the rest and must not be an error.
        // Once the last piece is in, nothing may be left there.
        base::append(received, read);
        base::append(opened, cipher.open_frames(received).value());
    }
    fuzz::require(std::ranges::equal(opened, input) && received.empty(), "bytes survive encryption");
}

} // namespace

void fuzz::exercise(Input input) {
    require(read_messages({input}) == read_messages(in_pieces(input)), "how the bytes arrive makes no difference");
    // The same input serves as frames that were never sealed and as plain bytes to seal.
    check_encryption(input);
}
