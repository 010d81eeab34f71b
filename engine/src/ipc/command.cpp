#include "ipc/command.h"

#include "base/text.h"

namespace corvane::ipc {
namespace {

/// Nothing when the payload fails validation.
using Decoded = std::optional<Command>;

constexpr std::size_t max_host_length = 253;
constexpr std::size_t max_name_characters = 128;
constexpr std::size_t max_members = 8;

bool is_host(const std::optional<std::string>& text) {
    constexpr std::string_view allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:_-";
    return text && !text->empty() && text->size() <= max_host_length &&
           text->find_first_not_of(allowed) == std::string::npos;
}

std::string receiver_name(const Envelope& envelope) {
    return std::string(
        base::leading_text(envelope.field<std::string>("name").value_or("AirPlay"), max_name_characters));
}

std::optional<std::vector<std::string>> member_hosts(const Envelope& envelope) {
    std::vector<std::string> hosts;
    const base::Json* members = base::find_member(envelope.payload, "members");
    if (!members) {
        return hosts;
    }
    if (!members->is_array() || members->size() > max_members) {
        return std::nullopt;
    }
    for (const auto& member : *members) {
        const auto host = base::json_as<std::string>(member);
        if (!is_host(host)) {
            return std::nullopt;
        }
        hosts.push_back(*host);
    }
    return hosts;
}

template <class Variant>
Decoded plain(const Envelope&) {
    return Command{Variant{}};
}

template <class Variant>
Decoded switched(const Envelope& envelope) {
    const auto enabled = envelope.field<bool>("enabled");
    return enabled ? Decoded({Variant{*enabled}}) : std::nullopt;
}

Decoded seek(const Envelope& envelope) {
    const auto position = envelope.field<std::uint32_t>("position_ms");
    return position ? Decoded({Command::Seek{*position}}) : std::nullopt;
}

Decoded set_volume(const Envelope& envelope) {
    const auto volume = envelope.field<double>("volume");
    if (!volume || *volume < 0 || *volume > 1) {
        return std::nullopt;
    }
    return Command{Command::SetVolume{static_cast<float>(*volume)}};
}

Decoded select_output(const Envelope& envelope) {
    const auto kind = envelope.field<std::string>("kind");
    const bool hold = envelope.field<bool>("hold").value_or(false);
    if (kind == "local") {
        return Command{Command::SelectOutput{{OutputSelection::Local{}}, hold}};
    }
    const auto host = envelope.field<std::string>("host");
    const auto members = member_hosts(envelope);
    if (kind != "airplay" || !is_host(host) || !members) {
        return std::nullopt;
    }
    return Command{Command::SelectOutput{{OutputSelection::AirPlay{*host, receiver_name(envelope), *members}}, hold}};
}

Decoded pair_output(const Envelope& envelope) {
    const auto host = envelope.field<std::string>("host");
    return is_host(host) ? Decoded({Command::PairOutput{*host, receiver_name(envelope)}}) : std::nullopt;
}

Decoded submit_pairing_code(const Envelope& envelope) {
    const auto code = airplay::PairingCode::parse(envelope.field<std::string>("code").value_or(""));
    return code ? Decoded({Command::SubmitPairingCode{*code}}) : std::nullopt;
}

struct KnownCommand {
    std::string_view type;
    Decoded (*decode)(const Envelope&);
};

constexpr std::string_view type_prefix = "command.";

// In the order of the variants.
constexpr std::array<KnownCommand, std::variant_size_v<decltype(Command::value)> - 1> known_commands{{
    {"command.play", plain<Command::Play>},
    {"command.pause", plain<Command::Pause>},
    {"command.next", plain<Command::Next>},
    {"command.previous", plain<Command::Previous>},
    {"command.seek", seek},
    {"command.set_volume", set_volume},
    {"command.set_shuffle", switched<Command::SetShuffle>},
    {"command.set_repeat", switched<Command::SetRepeat>},
    {"command.select_output", select_output},
    {"command.release_output", plain<Command::ReleaseOutput>},
    {"command.pair_output", pair_output},
    {"command.submit_pairing_code", submit_pairing_code},
    {"command.cancel_pairing", plain<Command::CancelPairing>},
    {"command.sign_in", plain<Command::SignIn>},
    {"command.sign_out", plain<Command::SignOut>},
    {"command.check_connection", plain<Command::CheckConnection>},
    {"command.shutdown", plain<Command::Shutdown>},
}};

} // namespace

base::Result<Command, ProtocolError> Command::decode(const Envelope& envelope) {
    if (envelope.version != PROTOCOL_VERSION) {
        return base::fail(ProtocolError::version_mismatch(envelope.version));
    }
    const auto known = std::ranges::find(known_commands, envelope.type, &KnownCommand::type);
    if (known == known_commands.end()) {
        return Command{Unknown{envelope.type}};
    }
    if (auto command = known->decode(envelope)) {
        return std::move(*command);
    }
    return base::fail(ProtocolError::bad_payload(envelope.type));
}

std::string_view command_name(const Command& command) {
    const auto index = command.value.index();
    return index < known_commands.size() ? known_commands[index].type.substr(type_prefix.size()) : "unknown";
}

} // namespace corvane::ipc
