#pragma once

#include "ipc/protocol.h"

namespace corvane::ipc {

/// Makes the envelopes that the engine sends.
struct Event {
    using Name = std::optional<std::string>;

    /// Any event without an id.
    static Envelope of(std::string type, base::Json payload = nullptr);

    static Envelope ready(std::string_view helper_version, std::string_view castora_version);
    static Envelope ack(MessageId id);
    static Envelope error(std::string_view code, std::string_view message, MessageId id = {});
    static Envelope audio_format(std::string_view sample_format, std::uint32_t sample_rate, std::uint8_t channels);
    static Envelope registered(bool active);
    static Envelope reconnecting(std::uint32_t attempt);
    static Envelope output_changed(std::string_view kind, const Name& name);
    static Envelope output_failed(std::string_view kind, const Name& name, std::string_view cause,
                                  std::string_view reason);
    /// A receiver of the group is left out, and the others play on.
    static Envelope member_lost(std::string_view host, std::string_view reason);
    static Envelope receiver_volume(float volume);
    static Envelope pairing_code_shown(const Name& name);
    static Envelope paired(const Name& name);
    static Envelope pairing_failed(const Name& name, std::string_view cause, std::string_view reason);
};

} // namespace corvane::ipc
