// Input: what the application reads from the control socket, taken both as frames and as the body of one.

#include "IPCProtocol/ControlDecoder.h"
#include "IPCProtocol/FrameCodec.h"
#include "support/harness.h"

using namespace larkmoor;
using fuzz::require;

namespace {

/// Those before the first error.
QByteArrayList readFrames(const std::vector<fuzz::Input>& reads) {
    QByteArrayList frames;
    FrameDecoder decoder;
    for (const auto read : reads) {
        decoder.append(QByteArrayView(read.data(), std::ssize(read)));
        // The first test fails on an error, the second when no whole frame is buffered. Either one
        // ends this loop, and the next read is still appended.
        for (auto frame = decoder.nextFrame(); frame && *frame; frame = decoder.nextFrame()) {
            frames.append(**frame);
        }
    }
    return frames;
}

void check(const ControlEvent& event) {
    // A missing URL passes. QUrl keeps schemes in lower case, so an address written with HTTPS
    // passes as well.
    const auto isSecure = [](const std::optional<QUrl>& url) { return !url || url->scheme() == u"https"; };
    if (const auto* auth = event.as<ControlEvent::AuthRequired>()) {
        require(isSecure(auth->verificationURL), "only https is opened in the browser");
    } else if (const auto* changed = event.as<ControlEvent::TrackChanged>()) {
        // Taking value() relies on every decoded TrackChanged having a track.
        require(isSecure(changed->track.value().artworkURL), "only https is fetched");
    }
}

} // namespace

void fuzz::exercise(Input input) {
    require(readFrames({input}) == readFrames(in_pieces(input)), "how the bytes arrive makes no difference");

    // Here the input is the bare body, without the framing that readFrames expects.
    const auto envelope = Envelope::decode(QByteArrayView(input.data(), std::ssize(input)).toByteArray());
    if (!envelope) {
        return;
    }
    const auto event = ControlDecoder::event(*envelope);
    // This stands before the test of `event` so that failures are compared too: an envelope that
    // gives no event must give the same result after encoding.
    require(ControlDecoder::event(envelope->encoded()) == event, "an event survives encoding");
    if (event) {
        check(*event);
    }
}
